/*
 * Turns a SHOW_TOAST message into one routine per part of its text, each waiting for its turn and
 * then running its own copy of the template from growth to destruction. While a copy is up, its
 * position is checked against the pressable buttons three times, since popups may appear or grow
 * meanwhile. Separate messages aren't queued behind each other, so their toasts can be up
 * together.
 */
#include "app/Toast.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <string_view>
#include <vector>

void Toast::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Object("tipGo", tipGo);
    v.Component("tipTxt", tipTxt);
}

void Toast::Start() { GameConst::Messenger().RegisterEvent(EventName::SHOW_TOAST, {this, &Toast::ShowToast}); }

void Toast::OnDestroy() { GameConst::Messenger().UnRegisterEvent(EventName::SHOW_TOAST, {this, &Toast::ShowToast}); }

void Toast::ShowToast(std::uint32_t /*messageId*/, const std::any& data) {
    std::string text;
    // any_cast needs the exact type, so a string and a C string are tried in turn; a null C string
    // falls through to the warning.
    if (auto* s = std::any_cast<std::string>(&data)) text = *s;
    else if (auto* c = std::any_cast<const char*>(&data); c && *c != nullptr) text = *c;
    else {
        qg::Log::Warn("SHOW_TOAST without a text");
        return;
    }
    // Every "#" splits, so "a##b" holds an empty toast between "a" and "b".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t hash = text.find('#', start);
        parts.push_back(text.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
        if (hash == std::string::npos) break;
        start = hash + 1;
    }
    // The routines all start now with growing delays: "a#b#c" shows its parts at 0, 1.7 and 3.4 s.
    // One toast takes about 1.4 s at normal game speed, so it is gone before the next.
    for (std::size_t i = 0; i < parts.size(); ++i)
        StartCoroutine(ShowPart(std::move(parts[i]), static_cast<double>(i) * kPartSpacingSeconds));
}

void Toast::HideSelf() { gameObject()->SetActive(false); }

namespace {

// The root itself counts as under the root.
bool Under(const qg::GameObject* go, const qg::GameObject* root) {
    for (; go; go = go->parent())
        if (go == root) return true;
    return false;
}

// The comparisons are strict, so rects that only share an edge don't overlap.
bool Overlaps(const qg::Rect& a, const qg::Rect& b) {
    return a.xMin() < b.xMax() && b.xMin() < a.xMax() && a.yMin() < b.yMax() && b.yMin() < a.yMax();
}

} // namespace

void Toast::KeepClearOfButtons(qg::GameObject& tip, float homeY) {
    qg::RectTransform* t = tip.transform();
    // The buttons a player may press now, not the toast's own nor a full-screen catcher.
    std::vector<qg::Rect> buttons;
    for (auto& root : qg::Scene::Current().roots()) {
        if (!root->Alive() || !root->activeSelf()) continue;
        for (qg::Button* button : root->GetComponentsInChildren<qg::Button>()) {
            qg::GameObject* go = button->gameObject();
            if (!button->IsInteractable() || Under(go, gameObject())) continue;
            const qg::Rect r = go->transform()->WorldRect();
            // Empty rects can't be covered, and a width of 900 or more is taken as a full-screen
            // catcher, which would block every height.
            if (r.width * r.height > 0 && r.width < 900) buttons.push_back(r);
        }
    }
    const qg::Vec3 scale = t->localScale();
    t->SetLocalScale({1, 1, 1});  // placed at its full size
    // Tried in this order, with the template's own height first.
    const float ys[] = {homeY, 640, 0, -760, 300};
    for (float y : ys) {
        t->SetAnchoredPosition({t->anchoredPosition().x, y});
        const qg::Rect at = t->WorldRect();
        if (std::none_of(buttons.begin(), buttons.end(), [&](const qg::Rect& b) { return Overlaps(at, b); })) break;
        // Reached only when the last height is blocked too; the toast then goes back to its home
        // height.
        if (y == ys[std::size(ys) - 1]) t->SetAnchoredPosition({t->anchoredPosition().x, homeY});
    }
    // The caller may be in the middle of scaling, so its scale is put back.
    t->SetLocalScale(scale);
}

qg::Routine Toast::ShowPart(std::string part, double delaySeconds) {
    if (delaySeconds > 0) co_await qg::WaitSeconds{delaySeconds};
    // Held by Ref because the toast can be destroyed during any of the waits below; hence the
    // checks after them.
    qg::Ref<qg::GameObject> tip(qg::Templates::Instantiate(tipGo.Get(), transform()));
    if (!tip) co_return;
    if (auto* text = tip->GetComponentInChildren<qg::Text>(true)) text->SetText(part);
    tip->SetActive(true);
    // Read before the first move, so that later checks start from the template's height and not
    // from a height chosen earlier. A toast can thus return home once its place is free.
    const float homeY = tip->transform()->anchoredPosition().y;
    KeepClearOfButtons(*tip, homeY);
    tip->transform()->SetLocalScale({0.3f, 0.3f, 0.3f});
    co_await qg::DOScale(tip->transform(), 1, 0.2f).SetEase(qg::Ease::InSine).Completion();
    // A popup that opened with the toast has grown to its size by now.
    if (tip) KeepClearOfButtons(*tip, homeY);
    co_await qg::WaitSecondsRealtime{0.3};
    // The last check, 0.3 s into the hold; the remaining 0.7 s complete the 1 s.
    if (tip) KeepClearOfButtons(*tip, homeY);
    co_await qg::WaitSecondsRealtime{0.7};
    if (!tip) co_return;
    co_await qg::DOScale(tip->transform(), 0, 0.2f).Completion();
    qg::GameObject::Destroy(tip.Get());
}
