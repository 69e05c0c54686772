/*
 * Fills the extra-level popup and starts the level of the card that is played. Start wires the
 * controls, shows the locked cards and, if there are none yet, has them built and refreshes the
 * list afterwards. A played card arrives as a message, which OnUnlockSuss unpacks for
 * OpenUnlockGame. Playing and closing share closing_, so the first of them wins and the other does
 * nothing.
 */
#include "screens/UIExtraLevel.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/GameLevelManager.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "progression/ExtraLevelManager.h"
#include "screens/SimpleList.h"

#include <exception>
#include <string>

using qg::Ref;

void UIExtraLevel::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("TogAll", TogAll);
    v.Component("TogUnlock", TogUnlock);
    v.Component("TxtAllLabel", TxtAllLabel);
    v.Component("TxtUnlockLabel", TxtUnlockLabel);
    v.Component("ShowRect", ShowRect);
}

void UIExtraLevel::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("extraLevel")}});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_EATRA_LEVEL_UNLOCK_SUCC, {this, &UIExtraLevel::OnUnlockSuss});
    registered_ = true;

    // The callbacks hold this Ref and test it before use, since a click or the finished build may
    // come after the popup is gone.
    Ref<UIExtraLevel> self(this);
    if (BtnClose) {
        BtnClose->onClick.AddListener([self] {
            if (UIExtraLevel* popup = self.Get()) popup->OnBtnCloseClick();
        });
    }
    // The tabs switch without a sound or a network check.
    auto wireTab = [&](const Ref<qg::Toggle>& toggle, const Ref<qg::Text>& label, bool isAll) {
        if (!toggle) return;
        Ref<qg::Text> labelRef = label;
        toggle->onValueChanged.AddListener([self, labelRef, isAll](bool on) {
            // Both changes of a toggle set its label, but a toggle going off stops there;
            // otherwise leaving a tab would fill the list with that tab's cards.
            if (qg::Text* text = labelRef.Get()) text->gameObject()->SetActive(on);
            if (!on) return;
            if (UIExtraLevel* popup = self.Get()) popup->OnChangeShow(isAll);
        });
    };
    wireTab(TogAll, TxtAllLabel, true);
    wireTab(TogUnlock, TxtUnlockLabel, false);
    if (TxtUnlockLabel) TxtUnlockLabel->gameObject()->SetActive(false);

    ExtraLevelManager& extra = ExtraLevelManager::Instance();
    if (ShowRect) ShowRect->InitList(extra._allLockItem);
    else qg::Log::Warn("UIExtraLevel: the template has no card list");

    if (extra._allLockItem.empty()) {
        // The locked cards are built from the photo pools; they show when they are in.
        qg::Task<void> build = extra.InitAllLockItem();
        build.Forget();
        build.OnCompleted([self] {
            UIExtraLevel* popup = self.Get();
            // When the build ends on the unlocked tab, a refresh would put the locked cards under
            // the wrong label and flip showsAll_, so it is skipped.
            if (!popup || popup->closing_ || !popup->showsAll_) return;
            popup->OnChangeShow(true);
        });
    }
}

void UIExtraLevel::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_EATRA_LEVEL_UNLOCK_SUCC,
                                               {this, &UIExtraLevel::OnUnlockSuss});
    registered_ = false;
}

void UIExtraLevel::OnChangeShow(bool isAll) {
    // Recorded before the list is tested, because the build callback in Start reads it to learn
    // which tab is on.
    showsAll_ = isAll;
    if (!ShowRect) return;
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
    if (isAll) ShowRect->RefreshItemInfo(extra._allLockItem);
    else ShowRect->RefreshItemInfo(extra.GetAllUnlockItems());
}

void UIExtraLevel::OnUnlockSuss(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for another type instead of throwing; the second
    // test catches a message that holds an empty card pointer.
    const auto* card = std::any_cast<std::shared_ptr<ExtraLevelUIItem>>(&data);
    if (!card || !*card) {
        qg::Log::Warn("UIExtraLevel: a play message without a card");
        return;
    }
    OpenUnlockGame(*card);
}

void UIExtraLevel::OpenUnlockGame(const std::shared_ptr<ExtraLevelUIItem>& card) {
    if (closing_) return;  // one card per opening: the popup is on its way out
    closing_ = true;
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
    extra.UpdateAllLockItem(card).Forget();
    GameDataManager::GameType() = LevelType::Extra;
    extra.SelectExtraLevelUIItem = card;
    // Stays empty when the JSON can't be read. The level still starts, and the assignment below
    // clears the photo of an earlier card.
    std::optional<PhotoItem> photo;
    try {
        photo = qg::FromJson<PhotoItem>(card->photoItem);
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("UIExtraLevel: the card's photo is no photo record: ") + e.what());
    }
    GameLevelManager::Instance().SelectBgPhotoItem = photo;
    GameLevelInfoManager::IsInGame() = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
    Close(UIConst::UIExtraLevel, 0);
}

void UIExtraLevel::OnBtnCloseClick() {
    // The button check comes first in the condition, so it runs even when the popup is already
    // closing.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    Close(UIConst::UIExtraLevel, 0);
}
