/*
 * Keeps the hole as two corners, inner_rt and inner_lb, and builds the overlay mesh around them. A
 * jump measures the corners from inner_trans at once, while a move lets the RefreshAnim coroutine
 * interpolate them frame by frame; both mark the mesh dirty. PopulateMesh takes the outer corners
 * from the rect being drawn and hands over to BuildGeometry, which works from the stored corners
 * and settings. Taps are decided separately, by target, so moving the hole does not move the area
 * that lets them through.
 */
#include "board/CatGuild.h"

#include "platform/core/Time.h"
#include "platform/render/Renderer.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

using qg::Vec2;
using qg::Vertex;

namespace {

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

} // namespace

void CatGuild::Reflect(qg::FieldVisitor& v) {
    MeshGraphic::Reflect(v);
    v.Field("radius", radius);
    v.Field("triangleNum", triangleNum);
    v.Component("inner_trans", inner_trans);
    v.Object("target", target);
}

void CatGuild::Awake() {
    // outer_trans has to be set before CalcBounds, which skips the outer corners without it.
    outer_trans.Reset(rectTransform());
    CalcBounds();
    SetVerticesDirty();
    SetShowHollowOut(true);
}

void CatGuild::SetShowHollowOut(bool show) {
    showHollowOut_ = show;
    SetVerticesDirty();
}

void CatGuild::InnerBounds(Vec2& rt, Vec2& lb) const {
    // Both corners start at zero, so a missing element gives a hole without size and BuildGeometry
    // draws a closed overlay.
    rt = lb = {0, 0};
    const qg::RectTransform* inner = inner_trans.Get();
    const qg::RectTransform* own = rectTransform();
    if (!inner || !own) return;
    const qg::Rect bounds = inner->BoundsIn(*own);
    const Vec2 centre = bounds.center();
    const Vec2 extents{bounds.width / 2, bounds.height / 2};
    rt = {centre.x + extents.x, centre.y + extents.y};
    lb = {centre.x - extents.x, centre.y - extents.y};
}

void CatGuild::CalcBounds() {
    InnerBounds(inner_rt, inner_lb);
    if (const qg::RectTransform* own = outer_trans.Get()) {
        const qg::Rect r = own->rect();
        outer_rt = {r.xMax(), r.yMax()};
        outer_lb = {r.xMin(), r.yMin()};
    }
}

void CatGuild::ShowTargetRectOut(qg::RectTransform* showRect) {
    inner_trans.Reset(showRect);
    m_AnimComplate = true;
    CalcBounds();
    SetVerticesDirty();
}

void CatGuild::ShowTargetRectOut(qg::RectTransform* showRect, std::function<void()> complete) {
    m_AnimComplate = false;
    // A move starts from the old hole, so inner_rt and inner_lb are not measured anew here:
    // RefreshAnim still finds the former corners in them.
    if (inner_trans && showRect) {
        inner_trans.Reset(showRect);
        StartCoroutine(RefreshAnim(std::move(complete)));
        return;
    }
    inner_trans.Reset(showRect);
    CalcBounds();
    SetVerticesDirty();
    // `complete` runs while AnimComplate() is still false, as at the end of a move.
    if (complete) complete();
    m_AnimComplate = true;
}

float CatGuild::MoveDuration(Vec2 goalRt, Vec2 goalLb) const {
    // The corner that travels farther sets the time: half the reference width gives 0.25 + 0.25 *
    // 0.5 = 0.375 seconds, a full width or more gives 0.5.
    const float distance = std::max(Distance(inner_rt, goalRt), Distance(inner_lb, goalLb));
    const float screenWidth = qg::Renderer::kReferenceSize.x;
    return 0.25f + 0.25f * std::clamp(distance / screenWidth, 0.0f, 1.0f);
}

qg::Routine CatGuild::RefreshAnim(std::function<void()> complate) {
    Vec2 goalRt, goalLb;
    // The goal is measured once, so an element that shifts during the move is not followed;
    // RefreshInfo measures it again.
    InnerBounds(goalRt, goalLb);
    const Vec2 startRt = inner_rt, startLb = inner_lb;
    const float duration = MoveDuration(goalRt, goalLb);
    float elapsed = 0;
    while (elapsed < duration) {
        elapsed += qg::Time::deltaTime;
        const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
        inner_rt = qg::Lerp(startRt, goalRt, t);
        inner_lb = qg::Lerp(startLb, goalLb, t);
        SetVerticesDirty();
        // Leaves in the frame that reaches the goal instead of waiting one more before `complate`
        // runs.
        if (elapsed >= duration) break;
        co_await qg::NextFrame{};
    }
    inner_rt = goalRt;
    inner_lb = goalLb;
    SetVerticesDirty();
    if (complate) complate();
    m_AnimComplate = true;
}

void CatGuild::RefreshInfo() {
    CalcBounds();
    SetVerticesDirty();
}

void CatGuild::SetAlpha(int alpha) {
    qg::CanvasGroup* group = gameObject()->GetComponent<qg::CanvasGroup>();
    if (!group) group = gameObject()->AddComponent<qg::CanvasGroup>();
    // There is no partial fade: an alpha of 1 and one of 255 both give full opacity.
    group->SetAlpha(alpha == 0 ? 0.0f : 1.0f);
}

void CatGuild::SetActive(bool isActive) { gameObject()->SetActive(isActive); }

bool CatGuild::IsRaycastLocationValid(Vec2 worldPoint) const {
    if (const qg::GameObject* through = target.Get())
        if (through->transform()->ContainsWorldPoint(worldPoint)) return false;
    return MeshGraphic::IsRaycastLocationValid(worldPoint);
}

void CatGuild::PopulateMesh(std::vector<Vertex>& vertices, std::vector<int>& indices) {
    // The overlay covers the rect it is drawn for.
    const qg::Rect r = meshRect();
    outer_rt = {r.xMax(), r.yMax()};
    outer_lb = {r.xMin(), r.yMin()};
    BuildGeometry(vertices, indices);
}

void CatGuild::AddVert(std::vector<Vertex>& vertices, Vec2 p, float w, float h) const {
    // Texture coordinates are relative to the hole's size, with the origin at 0.5. This divides by
    // w and h, so neither may be zero.
    vertices.push_back({p, color(), {p.x / w + 0.5f, p.y / h + 0.5f}});
}

void CatGuild::BuildGeometry(std::vector<Vertex>& vertices, std::vector<int>& indices) const {
    const float cornerDivisor = std::max(radius, 0.0f);
    const int segments = std::max(triangleNum, 1);
    const Vec2 lb = inner_lb, rt = inner_rt;
    const float w = std::abs(lb.x - rt.x);
    const float h = std::abs(lb.y - rt.y);
    float c = w * 0.5f;
    // A width of 200 with radius 40 gives corners of 5; a radius below 2 stops at half the width,
    // where the left and right arcs meet.
    if (cornerDivisor > 0) c = std::min(c, w / cornerDivisor);
    c = std::max(0.0f, c);

    const qg::Color tint = color();
    // The index lists below depend on this order: 0 to 3 are the overlay's corners and 4 to 7 the
    // hole's, both from left-bottom over left-top and right-top to right-bottom.
    auto add = [&](Vec2 p) { vertices.push_back({p, tint, {0, 0}}); };
    add(outer_lb);
    add({outer_lb.x, outer_rt.y});
    add(outer_rt);
    add({outer_rt.x, outer_lb.y});
    add(lb);
    add({lb.x, rt.y});
    add(rt);
    add({rt.x, lb.y});

    if (!showHollowOut_) {
        indices.insert(indices.end(), {0, 1, 2, 2, 3, 0});
        return;
    }
    indices.insert(indices.end(), {4, 0, 1, 4, 1, 5, 5, 1, 2, 5, 2, 6, 6, 2, 3, 6, 3, 7, 7, 3, 0, 7, 0, 4});

    // A hole without width or height has nothing to round (and no size to map its texture
    // coordinates on): the frame alone covers the whole overlay.
    if (w <= 0 || h <= 0) return;

    struct Corner {
        Vec2 k, m, s;
        float a0;
    };
    constexpr float pi = std::numbers::pi_v<float>;
    const Corner corners[4] = {
        {{lb.x, lb.y}, {lb.x + c, lb.y + c}, {lb.x, lb.y + c}, pi},
        {{lb.x, rt.y}, {lb.x + c, rt.y - c}, {lb.x + c, rt.y}, pi / 2},
        {{rt.x, rt.y}, {rt.x - c, rt.y - c}, {rt.x, rt.y - c}, 0},
        {{rt.x, lb.y}, {rt.x - c, lb.y + c}, {rt.x - c, lb.y}, 3 * pi / 2},
    };
    // Each corner is a fan around the hole's corner point k that fills the area outside the arc.
    // The arc runs a quarter turn from s around m; with 10 segments it steps by 9 degrees and adds
    // 12 vertices and 10 triangles.
    for (const Corner& corner : corners) {
        const int k = static_cast<int>(vertices.size());
        AddVert(vertices, corner.k, w, h);
        AddVert(vertices, corner.s, w, h);
        for (int i = 1; i <= segments; ++i) {
            const float angle = corner.a0 + static_cast<float>(i) * (pi / 2) / static_cast<float>(segments);
            AddVert(vertices, {corner.m.x + c * std::cos(angle), corner.m.y + c * std::sin(angle)}, w, h);
            indices.insert(indices.end(), {k, k + i, k + i + 1});
        }
    }
}
