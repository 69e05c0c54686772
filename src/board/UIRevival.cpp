/*
 * Offers a revival for an ad and routes the player's answer. The ad button requests an ad and
 * names the event on which OnAdFinish gets the reply; a result other than "Failed" counts the ad,
 * sends the revival event and closes the popup. Declining shows the give-up popup first and then
 * closes this one. Both endings set closing_, and the event handler lives from Start to OnDestroy.
 */
#include "board/UIRevival.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/TweenShortcuts.h"

#include <cstdint>
#include <string>

using qg::Ref;

void UIRevival::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnAd", BtnAd);
}

void UIRevival::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &UIRevival::OnAdFinish});
    registered_ = true;

    const std::string level = std::to_string(GameDataManager::Instance().GetGameLevel()) + "-" +
                              std::to_string(GameLevelInfoManager::GameStage());
    IOSManager::Instance().SendBI("revival_grid",
                                  {{"level", level}, {"type", static_cast<std::int32_t>(GameDataManager::GameType())}});

    ButtonHelper::Wire(BtnAd, this, &UIRevival::OnBtnAdClick);
    ButtonHelper::Wire(BtnClose, this, &UIRevival::OnBtnCloseClick);

    // The decline button grows in late so that the ad is the first offer; a press needs the
    // button at full size (a point-sized button is still under the pointer at its centre).
    if (qg::Button* decline = BtnClose.Get()) {
        decline->SetInteractable(false);
        qg::Transform* t = decline->gameObject()->transform();
        t->SetLocalScale({0, 0, 1});
        // The tween ends about 2.25 s after Start (2 s delay plus 0.25 s growth), when the button
        // may be gone, so the callback holds a Ref and checks it.
        Ref<qg::Button> button(decline);
        qg::DOScale(t, 1.0f, kCloseGrowSeconds).SetDelay(kCloseDelaySeconds).OnComplete([button] {
            if (qg::Button* b = button.Get()) b->SetInteractable(true);
        });
    }
}

void UIRevival::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &UIRevival::OnAdFinish});
    registered_ = false;
}

void UIRevival::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), EventName::EVENT_GAME_REVIVAL_BY_AD, 0);
}

void UIRevival::OnAdFinish(std::uint32_t, const std::any& data) {
    // A reply that comes in while the popup is already closing has been counted once.
    if (closing_) return;
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such a message is ignored.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info) return;
    // closing_ is still false here, so after a failed ad the player can ask again or decline.
    if (info->result == "Failed") {
        ToolUtil::Log("ad Failed");
        return;
    }
    closing_ = true;
    // The count is raised before the event goes out, so that its receivers already find this
    // revival recorded.
    GameRevivalManager::Instance().IncrementAdCount(GameDataManager::Instance().GetGameLevel(), GameDataManager::GameType());
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS);
    Close(UIConst::UIRevival, 0);
}

void UIRevival::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::UIPassLevel);
    // ClosePopup tests and sets closing_ itself; setting it here beforehand would make it return
    // without closing.
    ClosePopup();
}

void UIRevival::ClosePopup() {
    if (closing_) return;
    closing_ = true;
    Close(UIConst::UIRevival, 0);
}
