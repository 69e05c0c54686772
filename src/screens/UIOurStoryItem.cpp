/*
 * Binds a card to a level and turns taps on it into messages. SetData compares the level with the
 * player's progress, fills either the locked or the open look, and rewires the button with the
 * values it has just worked out. OnBtnClick then decides from those same values between a toast
 * and the event that UIOurStory answers by opening the slots.
 */
#include "screens/UIOurStoryItem.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/OurStoryUnlockManage.h"

#include <string>

using qg::Ref;

void UIOurStoryItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("img", img);
    v.Component("video", video);
    v.Object("loading", loading);
    v.Component("lockGo", lockGo);
    v.Field("waitingImgA", waitingImgA);
    v.Field("waitingImgB", waitingImgB);
    v.Component("txtLock", txtLock);
    v.Object("imgGif", imgGif);
    v.Component("slider", slider);
    v.Component("txtPro", txtPro);
    v.Component("txtLevel", txtLevel);
    v.Component("btn", btn);
}

void UIOurStoryItem::SetData(const std::any& data) {
    const int* boxed = std::any_cast<int>(&data);
    if (!boxed) {
        qg::Log::Warn("UIOurStoryItem: a card bound to something that is not a level");
        return;
    }
    const int level = *boxed;
    level_ = level;
    GameDataManager& game = GameDataManager::Instance();
    // The last level won is one below the saved level. With a saved level of 5 this is 4, so cards
    // 1 to 4 are open and card 5 is locked.
    const int passLevel = game.GetSaveGameLevel() - 1;
    const int slots = OurStoryUnlockManage::InitNum();
    if (txtLevel) txtLevel->SetText(ToolUtil::GetConfigLanStr("Level {0}", std::to_string(level)));
    if (qg::Image* lock = lockGo.Get()) {
        lock->SetSprite(game.IsPlatformGame() ? waitingImgB : waitingImgA);
        lock->gameObject()->SetActive(passLevel < level);
    }
    if (txtLock) txtLock->SetText(ToolUtil::GetConfigLanStr("Lv.{0}", std::to_string(level)) + "\n" + ToolUtil::GetConfigLanStr("Unlock"));
    if (qg::GameObject* gif = imgGif.Get()) gif->SetActive(true);

    if (passLevel < level) {
        if (slider) slider->SetValue(0);
        if (txtPro) txtPro->SetText("0/" + std::to_string(slots));
    } else {
        const std::string tag = GameDataManager::Links().GetCharacterTag(level);
        const int id = V4PhotoManager::Instance()->GetPhotoId(level, 0, tag);
        // An id of 0 or less means there is no photo to load, so the spinner is not started.
        if (id > 0) {
            if (qg::GameObject* spinner = loading.Get()) spinner->SetActive(true);
            // The load is not awaited; the card's texts and button are set without waiting for the
            // picture.
            ToolUtilMedia::ShowPhotoCharacter(img.Get(), video.Get(), loading.Get(), id, "s", false, false).Forget();
        }
        OurStoryUnlockManage* album = OurStoryUnlockManage::Instance();
        const int count = album ? album->GetIdsCount(level) : 0;
        // Six photos in 24 slots give 0.25 and "6/24"; the test avoids dividing by zero slots.
        if (slider) slider->SetValue(slots > 0 ? static_cast<float>(count) / static_cast<float>(slots) : 0.0f);
        if (txtPro) txtPro->SetText(std::to_string(count) + "/" + std::to_string(slots));
    }

    if (qg::Button* button = btn.Get()) {
        // Cards are bound repeatedly, and without this a tap would also fire for levels bound
        // earlier.
        button->onClick.RemoveAllListeners();
        Ref<UIOurStoryItem> self(this);
        // Both numbers are captured at binding, so the tap agrees with the lock shown; new
        // progress takes effect at the next SetData.
        button->onClick.AddListener([self, level, passLevel] {
            if (UIOurStoryItem* card = self.Get()) card->OnBtnClick(level, passLevel);
        });
    }
}

void UIOurStoryItem::OnBtnClick(int itemLevel, int passLevel) {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (passLevel < itemLevel) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Pass tht level to unlock video set"));
        return;
    }
    GameConst::Messenger().SendEvent(EventName::EVENT_UNLOCK_MAIN_CHARACTER_CLICK, itemLevel);
}
