/*
 * Plays one named entry at a time as a timer and draws it as a picture or ring that grows and
 * fades. SetAnimation fills the current entry and resets the clock, Update advances it and fires
 * Complete, and Draw turns Progress into size and opacity.
 */
#include "platform/ui/SkeletonAnimation.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/media/Resources.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qg {

const SkeletonAnimation::TrackEntry* SkeletonAnimation::SetAnimation(int track, const std::string& name, bool loop) {
    bool known = std::find(animations.begin(), animations.end(), name) != animations.end();
    if (!known) Log::Warn("animation '" + name + "' not found on " + this->name());
    // The length is copied, so later changes to duration affect only later plays. An unknown name
    // gets length 0, which the next Update ends even when looping.
    current_ = TrackEntry{track, name, loop, known ? duration : 0.0f};
    elapsed_ = 0;
    Changed();
    // Points into the current entry, so it must not be used after the play has ended or been
    // cleared.
    return &*current_;
}

void SkeletonAnimation::ClearTracks() {
    current_.reset();
    Changed();
}

float SkeletonAnimation::Progress() const {
    if (!current_ || current_->duration <= 0) return current_ ? 1.0f : 0.0f;
    return std::clamp(elapsed_ / current_->duration, 0.0f, 1.0f);
}

void SkeletonAnimation::Reflect(FieldVisitor& v) {
    Graphic::Reflect(v);
    v.Field("animations", animations);
    v.Field("duration", duration);
    v.Field("sprite", sprite);
}

void SkeletonAnimation::Update() {
    if (!current_) return;
    elapsed_ += Time::deltaTime;
    Changed();
    if (elapsed_ + 1e-6f < current_->duration) return;
    // Copied, and the state settled, before the event fires: a handler may start the next
    // animation without having it wiped here.
    TrackEntry ended = *current_;
    if (ended.loop && ended.duration > 0) {
        // Keeps the overshoot so loops do not drift: 0.52 into a length of 0.5 goes on from 0.02.
        elapsed_ = std::fmod(elapsed_, ended.duration);
    } else {
        current_.reset();
    }
    Complete.Invoke(ended);
}

void SkeletonAnimation::Draw(UiDrawContext& context) {
    if (!current_) return;
    float t = Progress();
    // The size runs from 0.6 to 1.4 of the rect, reaching its true size halfway.
    float grow = 0.6f + 0.8f * t;
    Color tint = color_;
    tint.a *= (1 - t) * context.groupAlpha;
    RectTransform* rt = rectTransform();
    Rect r = rt->WorldRect();
    Vec2 c = r.center();
    Rect dst{c.x - r.width * grow / 2, c.y - r.height * grow / 2, r.width * grow, r.height * grow};
    if (!sprite.empty()) {
        // The name is remembered even if loading gave nothing, so a missing sprite is not loaded
        // again each frame and the ring is drawn instead.
        if (loadedSprite_ != sprite) {
            texture_ = Resources::LoadSprite(sprite);
            loadedSprite_ = sprite;
        }
        if (texture_) {
            context.renderer.DrawTexture(texture_, dst, tint);
            return;
        }
    }
    // A ring: two circles of triangles between an inner and an outer radius.
    constexpr int kSegments = 32;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    float outer = std::min(dst.width, dst.height) / 2;
    float inner = outer * 0.8f;
    // Runs one step past the last segment, repeating the first pair of points, so the index loop
    // needs no wrap-around. Even indices are outer points, odd ones inner.
    for (int i = 0; i <= kSegments; ++i) {
        double a = 2 * std::numbers::pi * i / kSegments;
        Vec2 dir{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        vertices.push_back({c + dir * outer, tint, {}});
        vertices.push_back({c + dir * inner, tint, {}});
    }
    for (int i = 0; i < kSegments; ++i) {
        int o0 = i * 2, i0 = o0 + 1, o1 = o0 + 2, i1 = o0 + 3;
        indices.insert(indices.end(), {o0, i0, o1, o1, i0, i1});
    }
    context.renderer.DrawGeometry(Texture{}, vertices, indices);
}

} // namespace qg
