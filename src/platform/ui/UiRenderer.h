#pragma once
#include "platform/core/Math.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qg {

class GameObject;
class Graphic;

// Draws the UI: every canvas root in drawing order (Canvas::RootsInDrawOrder), each subtree
// depth-first with children in sibling order (last on top), skipping inactive objects.
// Canvas groups multiply their alpha down the tree (a group that ignores its parents starts
// afresh); a subtree whose alpha comes to 0 is skipped whole, including any group inside it
// that would ignore its parents. A RectMask2D or a Mask clips its children to its rect (the
// axis-aligned bounds of its world corners); a Mask's own graphic is drawn only when
// showMaskGraphic. Each enabled graphic draws itself with its world matrix, which the walk
// works out top-down from the transforms' local values (no per-object climb to the root).
//
// Damage tracking: for every graphic drawn it keeps what it was drawn with (world matrix,
// rect, alpha, clip, place in the drawing order, its draw and content versions) and the
// output pixels it touched. DrawIfNeeded walks the tree first without drawing; a graphic
// whose record differs (or that is new) is measured (drawn with the renderer measuring) and
// both its old and its new pixels are damaged, as are the old pixels of every graphic no
// longer drawn (hidden, disabled, destroyed). The damage, merged into a few rectangles, is
// cleared and redrawn, each rectangle with everything that reaches into it in drawing order.
// The whole output is redrawn after Scene::MarkDirty, a redraw request of the renderer
// (resize, reference size), a new clear colour, a change in the canvases' order, and on a
// renderer that does not keep its frame.
//
// One per loop (the engine host owns it, or use it as a Loop service). Main loop only.
class UiRenderer {
public:
    static constexpr Color kDefaultClearColor{0.12f, 0.12f, 0.13f, 1};
    // Damage is merged into at most this many rectangles.
    static constexpr std::size_t kMaxDamageRects = 6;

    Color clearColor() const { return clearColor_; }
    // The colour behind everything (letterbox bars included); a change is drawn next time.
    void SetClearColor(Color color);

    // Clears the output and draws every canvas; does not present.
    void Draw(Renderer& renderer);
    // Draws and presents only when the scene changed since the last time (Scene::MarkDirty,
    // Scene::MarkChanged) or the renderer asked for a redraw, and then only what changed;
    // otherwise does nothing. True when it drew.
    bool DrawIfNeeded(Renderer& renderer);

    // Off: every frame DrawIfNeeded draws is drawn whole (on by default).
    void SetDamageTracking(bool on) { damageTracking_ = on; }
    bool damageTracking() const { return damageTracking_; }

    // Graphics drawn by the last frame (counted once however many rectangles it reached), and
    // how many frames were drawn so far.
    std::size_t graphicsDrawn() const { return graphicsDrawn_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // The rectangles (output pixels) the last frame drew: the whole output after a full one.
    const std::vector<PixelRect>& lastDamage() const { return damage_; }
    bool lastFrameWasWhole() const { return lastWhole_; }

private:
    struct Node {
        Affine2D world;
        Vec2 size;
        Vec2 pivot;
        float alpha = 1;
        std::uint64_t order = 0;
    };
    struct Key {
        std::array<float, 11> values{};
        PixelRect clip;
        std::uint64_t order = 0;
        std::uint64_t version = 0;
        std::uint64_t content = 0;
        bool operator==(const Key&) const = default;
    };
    struct Record {
        Ref<Graphic> graphic;
        Key key;
        PixelRect bounds;
        std::uint64_t frame = 0;
    };
    // One step of a frame, in drawing order.
    struct Op {
        enum class Kind { Draw, PushClip, PopClip };
        Kind kind = Kind::Draw;
        Graphic* graphic = nullptr;
        Record* record = nullptr;
        Affine2D world;
        Rect rect;
        float alpha = 1;
    };
    void Collect(GameObject& object, const Node* parent, Renderer& renderer, bool whole);
    void Note(Graphic& graphic, Renderer& renderer, const Node& node, Rect rect, bool whole);
    void AddDamage(PixelRect r, const PixelRect& output);
    // Draws the ops; with `area`, only those reaching into it. Records the bounds when `record`.
    void Replay(Renderer& renderer, const PixelRect* area, bool record);

    Color clearColor_ = kDefaultClearColor;
    bool clearColorChanged_ = false;
    bool damageTracking_ = true;
    bool lastWhole_ = false;
    std::vector<GameObject*> roots_;
    std::vector<GameObject*> lastRoots_;
    std::vector<Op> ops_;
    std::unordered_map<const Graphic*, Record> records_;
    std::vector<PixelRect> damage_;
    std::vector<char> counted_;
    std::size_t graphicsDrawn_ = 0;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t walks_ = 0;
    std::uint64_t rendererId_ = 0;
};

} // namespace qg
