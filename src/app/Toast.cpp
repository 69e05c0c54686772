#include "app/Toast.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Templates.h"
#include "platform/tween/Ease.h"
#include "platform/ui/TweenShortcuts.h"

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
    for (std::size_t i = 0; i < parts.size(); ++i)
        StartCoroutine(ShowPart(std::move(parts[i]), static_cast<double>(i) * kPartSpacingSeconds));
}

void Toast::HideSelf() { gameObject()->SetActive(false); }

qg::Routine Toast::ShowPart(std::string part, double delaySeconds) {
    if (delaySeconds > 0) co_await qg::WaitSeconds{delaySeconds};
    qg::Ref<qg::GameObject> tip(qg::Templates::Instantiate(tipGo.Get(), transform()));
    if (!tip) co_return;
    if (auto* text = tip->GetComponentInChildren<qg::Text>(true)) text->SetText(part);
    tip->SetActive(true);
    tip->transform()->SetLocalScale({0.3f, 0.3f, 0.3f});
    co_await qg::DOScale(tip->transform(), 1, 0.2f).SetEase(qg::Ease::InSine).Completion();
    co_await qg::WaitSecondsRealtime{1};
    if (!tip) co_return;
    co_await qg::DOScale(tip->transform(), 0, 0.2f).Completion();
    qg::GameObject::Destroy(tip.Get());
}
