/*
 * Turns tutorial messages into what the overlay shows. Start subscribes to the step and stop
 * events and hides everything; OnGuideStep then places the hole, finger and tip panel and starts
 * TypeTips, which reveals the tip one character at a time. The stop event, the skip button and a
 * step that arrives after the tutorial is finished all end in OnGuideStop. The tip is chosen by
 * the stored guide step, not by the message, so that step must be up to date before the event is
 * sent.
 */
#include "board/GuildPop.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "board/CatGuild.h"
#include "board/GuideMessageInfo.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <cstddef>

using qg::Ref;

namespace {

// The length in bytes of the UTF-8 character that starts with `lead`.
std::size_t CharLength(unsigned char lead) {
    // Tested from the highest range down, so one lower bound per length is enough: 0xE4 fails the
    // first test, passes the second and gives 3. A stray continuation byte such as 0x80 gives 1,
    // so the typing loop still moves forward.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

void Hide(qg::GameObject* o) {
    if (o) o->SetActive(false);
}

} // namespace

void GuildPop::Reflect(qg::FieldVisitor& v) {
    GuidePopupBase::Reflect(v);
    v.Object("GoFinger", GoFinger);
    v.Component("BtnSkip", BtnSkip);
    v.Component("GoGuide", GoGuide);
    v.Object("GoTips", GoTips);
    v.Component("TxtTips", TxtTips);
    v.Field("tipsStr", tipsStr);
}

void GuildPop::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_GUIDE_STEP, {this, &GuildPop::OnGuideStep});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_GUIDE_STOP, {this, &GuildPop::OnGuideStop});
    // Lets OnDestroy skip the unregistering when Start never ran.
    registered_ = true;
    if (CatGuild* guide = GoGuide.Get()) guide->SetActive(false);
    Hide(GoFinger.Get());
    if (qg::Button* skip = BtnSkip.Get()) {
        skip->gameObject()->SetActive(false);
        // The listener looks the popup up at the click, so a click after the popup is gone does
        // nothing.
        Ref<GuildPop> self(this);
        skip->onClick.AddListener([self] {
            if (GuildPop* popup = self.Get()) popup->OnBtnSkipClick();
        });
    }
    Hide(GoTips.Get());
}

void GuildPop::OnDestroy() {
    if (!registered_) return;
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_GUIDE_STEP, {this, &GuildPop::OnGuideStep});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_GUIDE_STOP, {this, &GuildPop::OnGuideStop});
    registered_ = false;
}

void GuildPop::OnGuideStep(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for empty data or another type instead of throwing,
    // and such a message is ignored.
    const auto* info = std::any_cast<GuideMessageInfo>(&data);
    if (!info) return;
    if (GameDataManager::Instance().IsFinishGuide()) {
        OnGuideStop();
        return;
    }
    CatGuild* guide = GoGuide.Get();
    if (guide) guide->SetActive(true);
    if (GoFinger) GoFinger->SetActive(true);
    if (guide) {
        if (info->complete) guide->ShowTargetRectOut(info->rectTransform.Get(), info->complete);
        else guide->ShowTargetRectOut(info->rectTransform.Get());
        if (info->clickGo) guide->target = info->clickGo;
    }
    // The former step's typing has to end first, or two routines would write to the same text in
    // turn.
    typingCoroutine.Stop();
    typingCoroutine = {};

    if (qg::GameObject* finger = GoFinger.Get()) {
        finger->transform()->SetPosition(info->point);
        // Read back after the world position is set, because the tip panel is placed in local
        // coordinates. A finger at y 200 puts the panel at -300, one at -200 puts it at 300, and
        // one at exactly 0 puts it at 500.
        const float y = finger->transform()->localPosition().y;
        if (GoTips) GoTips->transform()->SetLocalPosition({0, y > 0 ? y - kTipOffset : y + kTipOffset, 0});
    }

    const int step = GameDataManager::Instance().GetGuideStep();
    std::string tip;
    // A step outside the list leaves the tip empty. The panel is then hidden, while the hole and
    // the finger stay as just set.
    if (step >= 0 && step < static_cast<int>(tipsStr.size())) tip = ToolUtil::GetConfigLanStr(tipsStr[static_cast<std::size_t>(step)]);
    if (tip.empty()) {
        Hide(GoTips.Get());
        return;
    }
    showStr = tip;
    // A step with a tip shows the tip panel and the way out of the tutorial.
    if (GoTips) GoTips->SetActive(true);
    if (BtnSkip) BtnSkip->gameObject()->SetActive(true);
    typingCoroutine = StartCoroutine(TypeTips());
}

qg::Routine GuildPop::TypeTips() {
    if (qg::Text* text = TxtTips.Get()) text->SetText("");
    // A copy of its own keeps the byte offsets valid across the waits, even if showStr is replaced
    // meanwhile.
    const std::string shown = showStr;
    std::size_t at = 0;
    while (at < shown.size()) {
        at += CharLength(static_cast<unsigned char>(shown[at]));
        // A text cut off inside its last character would carry the offset past the end: a lead
        // byte of 0xE4 as the final byte adds 3 where 1 is left.
        if (at > shown.size()) at = shown.size();
        if (qg::Text* text = TxtTips.Get()) text->SetText(std::string_view(shown).substr(0, at));
        co_await qg::WaitSeconds{kTypingSeconds};
    }
    typingCoroutine = {};
}

void GuildPop::OnGuideStop(std::uint32_t, const std::any&) {
    if (CatGuild* guide = GoGuide.Get()) guide->SetActive(false);
    Hide(GoFinger.Get());
    if (BtnSkip) BtnSkip->gameObject()->SetActive(false);
    Hide(GoTips.Get());
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_FINGER_SET_TIME);
}

void GuildPop::OnBtnSkipClick() {
    // A click that the helper turns down leaves both the tutorial's progress and the overlay as
    // they are.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    GameDataManager::Instance().SetGuideStepSkip();
    OnGuideStop();
}
