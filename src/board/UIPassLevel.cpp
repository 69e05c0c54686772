/*
 * Runs the give-up popup: Start reports the page view, wires the button and hides it, and a
 * coroutine brings it back after the delay. A press sets closing_, opens a result popup chosen by
 * level type and closes this one. For level types other than Extra and Special, the stage is saved
 * as 0 and the level's stored data deleted before the result opens.
 */
#include "board/UIPassLevel.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/TweenShortcuts.h"

#include <string>

using qg::Ref;

void UIPassLevel::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
}

void UIPassLevel::Start() {
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("skipInWin")}});

    if (qg::Button* giveUp = BtnClose.Get()) {
        Ref<UIPassLevel> self(this);
        giveUp->onClick.AddListener([self] {
            if (UIPassLevel* popup = self.Get()) popup->OnBtnCloseClick();
        });
        giveUp->gameObject()->SetActive(false);
    }
    StartCoroutine(ShowCloseButton());
}

qg::Routine UIPassLevel::ShowCloseButton() {
    co_await qg::WaitSeconds{kCloseDelaySeconds};
    qg::Button* giveUp = BtnClose.Get();
    if (!giveUp) co_return;
    qg::Transform* t = giveUp->gameObject()->transform();
    // The scale goes to zero before the button is activated; the other way round it could show at
    // full size before the tween starts.
    t->SetLocalScale({0, 0, 1});
    giveUp->gameObject()->SetActive(true);
    qg::DOScale(t, 1.0f, kCloseGrowSeconds);
}

void UIPassLevel::OnBtnCloseClick() {
    // OnButtonClick stands first, so it runs on each press, even on one that closing_ then turns
    // away.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    PopupManager* popups = GameConst::PopupMgr().Get();
    switch (GameDataManager::GameType()) {
    case LevelType::Extra:
        if (popups) popups->ShowPopup(UIConst::UIExtraLevelResult);
        break;
    case LevelType::Special:
        if (popups) popups->ShowPopup(UIConst::UISpecialLevelResult);
        break;
    default:
        GameLevelInfoManager::Instance().SaveStage(0);
        GameRevivalManager::Instance().DeleteLevelData(GameDataManager::Instance().GetGameLevel(), GameDataManager::GameType());
        if (popups) popups->ShowPopup(UIConst::NewGameResult);
        break;
    }
    Close(UIConst::UIPassLevel, 0);
}
