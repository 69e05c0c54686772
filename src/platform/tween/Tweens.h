#pragma once
#include "platform/core/Math.h"
#include "platform/tween/SequenceRef.h"
#include "platform/tween/TweenRef.h"

#include <functional>

namespace qg {

// Creating and finding tweens. Everything works on getters and setters, never on scene types:
// the scene's shortcuts (move, scale, fade...) are built on To and SetLink.
//
// Timing: tweens advance in the loop's Tweens step by the frame's scaled delta (or unscaled,
// see SetUpdate), and their callbacks run there. A tween starts counting at the first Tweens
// step after its creation: one made between frames, or earlier in a frame, moves in that
// frame's step; one made by a callback during the step moves from the next frame on. So a 1 s
// tween made before loop.Advance(1.0) completes in the 60th frame. Time left over when a frame
// crosses the end of a loop or of a sequence item goes into the next one.
// Several tweens may drive one value at once; nothing is killed automatically.
// Without a main loop, To and Sequence log an error and return an empty handle.
class Tweens {
public:
    // Tweens the value that `getter` reads and `setter` writes to `endValue` over `duration`
    // seconds. The start value is read through the getter when the tween starts (after its delay).
    static TweenRef To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration);
    static TweenRef To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 endValue, float duration);
    static TweenRef To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 endValue, float duration);
    static TweenRef To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration);

    // An empty sequence, to build with Append, Join, Insert...
    static SequenceRef Sequence();

    // Kills every top-level tween and sequence whose id is `targetId` (with `complete`: jumps
    // each to its end first); tweens with that id inside sequences are silenced, their sequence
    // goes on. Returns how many were hit. A null id hits nothing.
    static int Kill(const void* targetId, bool complete = false);
    static int KillAll(bool complete = false);
    // Top-level tweens and sequences alive in the current loop.
    static int ActiveCount();
};

} // namespace qg
