/*
 * Runs an endless fall of flowers on coroutines. Start launches DropFlowers, which calls DropOne
 * for each flower of a batch; DropOne places a copy, starts its spin and launches a separate Fall
 * for it. Fall moves the flower frame by frame and destroys it at the end. ScreenSize supplies
 * both the sideways spread and the depth of the fall.
 */
#include "screens/FlowerDropper.h"

#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/host/Input.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>

using qg::GameObject;
using qg::Ref;
using qg::Vec2;
using qg::Vec3;

namespace {
// Every flower turns once around, clockwise, in this time.
constexpr float kSpinSeconds = 15;
// Flowers start between this far below the parent's origin and the origin.
constexpr int kStartDepth = 500;
} // namespace

void FlowerDropper::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Field("flower1Prefab", flower1Prefab);
    v.Field("flower2Prefab", flower2Prefab);
    v.Component("transParent", transParent);
    v.Field("dropInterval", dropInterval);
}

void FlowerDropper::Start() { StartCoroutine(DropFlowers()); }

Vec2 FlowerDropper::ScreenSize() const {
    qg::RectTransform* root = nullptr;
    // The walk goes on past the first canvas and overwrites root, so the outermost canvas wins
    // over nested ones.
    for (GameObject* o = transParent ? transParent->gameObject() : nullptr; o; o = o->parent())
        if (o->GetComponent<qg::Canvas>()) root = o->transform();
    if (root) {
        Vec2 size = root->size();
        if (size.x > 0 && size.y > 0) return size;
    }
    return {static_cast<float>(qg::Screen::width()), static_cast<float>(qg::Screen::height())};
}

qg::Routine FlowerDropper::DropFlowers() {
    while (true) {
        // The upper bound is exclusive, so this gives 2 or 3.
        const int count = qg::Random::Range(2, 4);
        for (int i = 0; i < count; ++i) DropOne();
        co_await qg::WaitSeconds{dropInterval};
    }
}

void FlowerDropper::DropOne() {
    const std::string& name = qg::Random::Value() > 0.5f ? flower1Prefab : flower2Prefab;
    const int halfWidth = static_cast<int>(ScreenSize().x) / 2;
    const int x = qg::Random::Range(-halfWidth, halfWidth);
    const int y = qg::Random::Range(-kStartDepth, 0);
    if (!transParent) return;
    GameObject* flower = qg::Templates::Instantiate(name, transParent.Get(), false);
    if (!flower) return;  // the template's absence was logged
    flower->SetTag("Flower");
    flower->transform()->SetLocalPosition({static_cast<float>(x), static_cast<float>(y), 0});
    // FastBeyond360 makes the tween go through the full turn, where a shortest-path rotation by
    // 360 degrees would not move. Linear easing keeps the speed even where one loop joins the
    // next.
    qg::DORotateZ(flower->transform(), -360, kSpinSeconds, qg::RotateMode::FastBeyond360)
        .SetEase(qg::Ease::Linear)
        .SetLoops(-1, qg::LoopType::Restart);
    StartCoroutine(Fall(Ref<GameObject>(flower)));
}

qg::Routine FlowerDropper::Fall(Ref<GameObject> flower) {
    if (!flower) co_return;
    const Vec3 start = flower->transform()->localPosition();
    const Vec3 end{start.x, -ScreenSize().y, 0};
    const float duration = dropInterval;
    float elapsed = 0;
    // The Ref turns null when the flower is destroyed elsewhere, for instance with its parent, and
    // that ends the loop.
    while (flower) {
        if (elapsed >= duration) {
            GameObject::Destroy(flower.Get());
            co_return;
        }
        const float t = duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
        // From y -200 on a screen 1920 high with a duration of 30, the flower is at -1060 after 15
        // seconds.
        flower->transform()->SetLocalPosition(start + (end - start) * t);
        elapsed += qg::Time::deltaTime;
        co_await qg::NextFrame{};
    }
}
