/*
 * Draws one extra-level card in a list cell and turns a tap into a message that carries the card.
 * SetData redraws the cell from the card it gets and can run again with another one, so it first
 * clears what the last card left. OnBtnClick sends the card as it is or has OpenNewUnlockGame
 * unlock and store it first. The card is shared, not copied, so its new state is seen by whoever
 * else holds it.
 */
#include "screens/UIExtraLevelItem.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "content/PhotoItem.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "progression/ExtraLevelManager.h"
#include "progression/ExtraLevelUnlockIdsManager.h"

#include <exception>

using qg::GameObject;
using qg::Ref;

namespace {

void SetActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.Get()) o->SetActive(active);
}

} // namespace

void UIExtraLevelItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Component("waiting", waiting);
    v.Field("waitingImgA", waitingImgA);
    v.Field("waitingImgB", waitingImgB);
    v.Component("img", img);
    v.Component("video", video);
    v.Object("loading", loading);
    v.Object("glass", glass);
    v.Object("lockGo", lockGo);
    v.Object("coins", coins);
    v.Component("txtCoins", txtCoins);
    v.Object("diamondGo", diamondGo);
    v.Component("txtDiamond", txtDiamond);
    v.Object("adGo", adGo);
    v.Component("btn", btn);
}

void UIExtraLevelItem::SetData(const std::any& data) {
    SimpleItem::SetData(data);
    const auto* card = std::any_cast<std::shared_ptr<ExtraLevelUIItem>>(&data);
    // Data of another type clears the card, so a later tap is ignored by OnBtnClick. The visuals
    // stay as they were, because the method returns before touching them.
    _itemInfo = card ? *card : nullptr;
    if (!_itemInfo) {
        qg::Log::Warn("UIExtraLevelItem: a cell without a card");
        return;
    }
    _configItem = ExtraLevelManager::Instance().GetConfigInfoById(_itemInfo->configId);

    const bool locked = !_itemInfo->isUnlock;
    SetActive(lockGo, locked);
    SetActive(glass, locked);
    // The three badges go off before one is chosen, as the cell may still show that of its last
    // card. A locked "coin" card with use 50 then shows coins and the text "50"; a "buy" card
    // matches no branch and gets no badge.
    SetActive(coins, false);
    SetActive(diamondGo, false);
    SetActive(adGo, false);
    if (locked) {
        const std::string use = std::to_string(_itemInfo->use);
        if (_itemInfo->type == "coin") {
            SetActive(coins, true);
            if (txtCoins) txtCoins->SetText(use);
        } else if (_itemInfo->type == "diamond") {
            SetActive(diamondGo, true);
            if (txtDiamond) txtDiamond->SetText(use);
        } else if (_itemInfo->type == "ad") {
            SetActive(adGo, true);
        }
    }

    if (qg::Button* button = btn.Get()) {
        // Without this, a cell filled twice would have two listeners and send its card twice for
        // one tap.
        button->onClick.RemoveAllListeners();
        Ref<UIExtraLevelItem> self(this);
        button->onClick.AddListener([self] {
            if (UIExtraLevelItem* cell = self.Get()) cell->OnBtnClick();
        });
    }

    if (qg::Image* placeholder = waiting.Get())
        placeholder->SetSprite(GameDataManager::Instance().IsPlatformGame() ? waitingImgB : waitingImgA);
    // Takes away the last card's picture, which would otherwise stay visible while the new one
    // loads or when the card has no photo.
    if (qg::RawImage* picture = img.Get()) picture->SetTexture(qg::Texture{});
    std::optional<PhotoItem> photo;
    try {
        photo = qg::FromJson<PhotoItem>(_itemInfo->photoItem);
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("UIExtraLevelItem: the card's photo is no photo record: ") + e.what());
    }
    // A card without a photo keeps the placeholder and its loading mark.
    if (photo && photo->imageInfoDetail->imageInfo.id != 0)
        ToolUtilMedia::ShowPhotoUI(img.Get(), video.Get(), loading.Get(), photo, "s", false).Forget();
}

void UIExtraLevelItem::OnBtnClick() {
    if (!_itemInfo) return;
    if (!_itemInfo->isUnlock && _itemInfo->type == "buy") {
        OpenNewUnlockGame();
        return;
    }
    OpenUnlockGame();
}

void UIExtraLevelItem::OpenNewUnlockGame() {
    _itemInfo->isUnlock = true;
    // The flag and the level are set before AddItem, so the card is already complete when it is
    // handed over to be stored.
    _itemInfo->level = ExtraLevelUnlockIdsManager::Instance().GetNewLevel(_itemInfo->configId);
    ExtraLevelManager::Instance().AddItem(_itemInfo);
    OpenUnlockGame();
}

void UIExtraLevelItem::OpenUnlockGame() {
    // The card travels by value: the popup may destroy this cell while it handles the message.
    std::shared_ptr<ExtraLevelUIItem> card = _itemInfo;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_EATRA_LEVEL_UNLOCK_SUCC, card);
}
