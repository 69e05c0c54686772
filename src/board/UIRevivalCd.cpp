/*
 * Runs a revival offer whose shown time bonus and ad type come from the game configuration. Start
 * registers for the ad reply, fills the label, wires both buttons and starts the coroutine that
 * reveals the decline button later. A reply that has not failed sends the revival event and closes
 * the popup; declining opens the give-up popup instead. Whichever comes first sets closing_, which
 * shuts out the other.
 */
#include "board/UIRevivalCd.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <cstdint>
#include <string>

using qg::Ref;

void UIRevivalCd::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("TxtTime", TxtTime);
    v.Component("BtnAd", BtnAd);
}

void UIRevivalCd::Start() {
    // UIRevival listens to this same event, so the reply does not tell which popup asked; the
    // handler must be removed in OnDestroy.
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &UIRevivalCd::OnAdFinish});
    registered_ = true;
    const std::string level = std::to_string(GameDataManager::Instance().GetGameLevel()) + "-" +
                              std::to_string(GameLevelInfoManager::GameStage());
    IOSManager::Instance().SendBI("revival_cd",
                                  {{"level", level}, {"type", static_cast<std::int32_t>(GameDataManager::GameType())}});
    // Without a configuration _configInfo keeps its initial values, and both the label and the ad
    // request use those. An addTime of 30 is shown as "+30S".
    if (GameConst::gameConfig()) _configInfo = GameConst::gameConfig()->RevivalInfoCD;
    if (qg::Text* time = TxtTime.Get()) time->SetText("+" + std::to_string(_configInfo.addTime) + "S");

    Ref<UIRevivalCd> self(this);
    if (qg::Button* ad = BtnAd.Get())
        ad->onClick.AddListener([self] {
            if (UIRevivalCd* popup = self.Get()) popup->OnBtnAdClick();
        });
    if (qg::Button* decline = BtnClose.Get()) {
        decline->onClick.AddListener([self] {
            if (UIRevivalCd* popup = self.Get()) popup->OnBtnCloseClick();
        });
        decline->gameObject()->SetActive(false);
    }
    StartCoroutine(ShowCloseButton());
}

qg::Routine UIRevivalCd::ShowCloseButton() {
    co_await qg::WaitSeconds{kCloseDelaySeconds};
    qg::Button* decline = BtnClose.Get();
    // The button is fetched again after the wait, as it may have gone during those seconds.
    if (!decline) co_return;
    qg::Transform* t = decline->gameObject()->transform();
    t->SetLocalScale({0, 0, 1});
    decline->gameObject()->SetActive(true);
    qg::DOScale(t, 1.0f, kCloseGrowSeconds);
}

void UIRevivalCd::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &UIRevivalCd::OnAdFinish});
    registered_ = false;
}

void UIRevivalCd::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    ShowAdManager::Instance().CheckShowAd(_configInfo.adType, EventName::EVENT_GAME_REVIVAL_BY_AD, {});
}

void UIRevivalCd::OnAdFinish(std::uint32_t, const std::any& data) {
    if (closing_) return;
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    // A payload of another type and a failed ad both leave the popup open with closing_ false, so
    // the ad button still works.
    if (!info || info->result == "Failed") return;
    closing_ = true;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS);
    Close(UIConst::UIRevivalCd, 0);
}

void UIRevivalCd::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    // Set before ShowPopup, so that an ad reply arriving from here on cannot also revive the
    // board.
    closing_ = true;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::UIPassLevel);
    Close(UIConst::UIRevivalCd, 0);
}
