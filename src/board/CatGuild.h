#pragma once
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"
#include "platform/ui/MeshGraphic.h"

#include <functional>
#include <vector>

namespace qg {
class FieldVisitor;
class RectTransform;
} // namespace qg

// The tutorial overlay graphic: darkens its whole rect except a hole with rounded corners
// around an element, and lets taps through only on the rectangle of `target`. The hole either
// jumps to a new element or moves there over 0.25 to 0.5 seconds (longer for longer moves).
class CatGuild : public qg::MeshGraphic {
public:
    const char* TypeName() const override { return "CatGuild"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Awake() override;

    // ---- Template fields ----
    float radius = 40;      // divisor of the corner size: corners of the hole's width / radius
    int triangleNum = 10;   // segments per rounded corner (at least 1 is drawn)

    qg::Ref<qg::RectTransform> inner_trans;  // the element the hole surrounds (may be missing)
    qg::Ref<qg::RectTransform> outer_trans;  // the overlay's own rectangle
    // The hole's and the overlay's corners in the overlay's own space.
    qg::Vec2 inner_rt{}, inner_lb{};
    qg::Vec2 outer_rt{}, outer_lb{};
    qg::Ref<qg::GameObject> target;          // taps inside its rect pass through (may be missing)

    // The hole jumps to `showRect`.
    void ShowTargetRectOut(qg::RectTransform* showRect);
    // The hole moves from its former element to `showRect`, then `complete` runs; with no former
    // element (or no new one) it jumps and `complete` runs at once.
    void ShowTargetRectOut(qg::RectTransform* showRect, std::function<void()> complete);
    void RefreshInfo();
    void UpdateClickObj(qg::GameObject* clickTarget) { target.Reset(clickTarget); }
    // 0 hides the overlay (its canvas group's alpha), anything else shows it.
    void SetAlpha(int alpha);
    void SetActive(bool isActive);
    bool AnimComplate() const { return m_AnimComplate; }
    bool ShowHollowOut() const { return showHollowOut_; }
    void SetShowHollowOut(bool show);

    // Taps inside target's rect pass through to what lies below; every other tap is taken.
    bool IsRaycastLocationValid(qg::Vec2 worldPoint) const override;

    // The overlay's geometry for its current corners (see PopulateMesh).
    void BuildGeometry(std::vector<qg::Vertex>& vertices, std::vector<int>& indices) const;
    // How long a move of the hole to the goal corners takes, in seconds.
    float MoveDuration(qg::Vec2 goalRt, qg::Vec2 goalLb) const;

protected:
    void PopulateMesh(std::vector<qg::Vertex>& vertices, std::vector<int>& indices) override;

private:
    void CalcBounds();
    // The bounds of inner_trans in the overlay's space (right-top, left-bottom); zero without it.
    void InnerBounds(qg::Vec2& rt, qg::Vec2& lb) const;
    qg::Routine RefreshAnim(std::function<void()> complate);
    void AddVert(std::vector<qg::Vertex>& vertices, qg::Vec2 p, float w, float h) const;

    bool m_AnimComplate = true;
    bool showHollowOut_ = false;
};
