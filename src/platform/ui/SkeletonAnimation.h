#pragma once
#include "platform/core/Event.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

#include <optional>
#include <string>
#include <vector>

namespace qg {

// A stand-in for a skeletal animation view: it knows its animations by name and length, plays
// one on a track (once or looping) and reports each end through Complete. It draws a short
// effect of its own while it plays: its sprite (or a ring in its colour) growing and fading.
class SkeletonAnimation : public Graphic {
public:
    const char* TypeName() const override { return "SkeletonAnimation"; }

    struct TrackEntry {
        int track = 0;
        std::string animation;
        bool loop = false;
        float duration = 0;
    };

    // Starts `name` on `track`, replacing what played there. An unknown name plays nothing:
    // it is logged and reported complete in the next frame, so nobody waits forever.
    const TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
    void ClearTracks();
    bool IsPlaying() const { return current_.has_value(); }
    float Progress() const;  // 0..1 through the current animation

    // Called at the end of a play (every loop for a looping one).
    Event<const TrackEntry&> Complete;

    // Animations this view knows; templates list them by name with one length for all.
    std::vector<std::string> animations{"tavo rin"};
    float duration = 0.5f;
    std::string sprite;

    void Reflect(FieldVisitor& v) override;
    void Update() override;
    void Draw(UiDrawContext& context) override;

private:
    std::optional<TrackEntry> current_;
    float elapsed_ = 0;
    Texture texture_;
    std::string loadedSprite_;
};

} // namespace qg
