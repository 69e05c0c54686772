/*
 * Drives one reusable cell of the character list, from locked through a single photo to the
 * unlocked set. SetData rebuilds the cell for a level, and each way of unlocking ends in
 * UnlockItem, which awaits the load and refunds the price when no photo was gained. Two fields tie
 * the asynchronous parts together: _itemLevel tells a resumed load whether the cell still shows
 * its level, and _isLoading blocks taps and ad credits meanwhile. Payment is settled by level,
 * whether or not the cell still exists.
 */
#include "screens/UISecretLoverItem.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "content/PhotoByTagLoader.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/UnlockCharacterManager.h"

#include <algorithm>
#include <exception>

using qg::Ref;

namespace {

void SetShown(qg::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
template <class T>
void SetShown(const Ref<T>& component, bool shown) {
    if (T* c = component.Get()) c->gameObject()->SetActive(shown);
}
void SetText(const Ref<qg::Text>& text, const std::string& value) {
    if (qg::Text* t = text.Get()) t->SetText(value);
}
void Toast(const std::string& key) {
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr(key));
}
// With a saved level of 8 this gives 7, so levels up to and including 7 count as passed.
int PassLevel() { return GameDataManager::Instance().GetSaveGameLevel() - 1; }

// Moves the cell's bar with a load's progress, while the cell is there.
PhotoByTagLoader::ProgressCallback ProgressOf(Ref<UISecretLoverItem> self) {
    // The load may outlast the cell, so the callback holds a Ref and resolves it at each report.
    return [self](float progress, const std::string&) {
        UISecretLoverItem* cell = self.Get();
        if (!cell || !cell->slider) return;
        // Each report replaces the running bar animation instead of competing with it.
        qg::DOKill(cell->slider.Get());
        qg::DOValue(cell->slider.Get(), progress, 0.1f);
    };
}

} // namespace

void UISecretLoverItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("img", img);
    v.Object("video", video);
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
    v.Component("btnUnlock", btnUnlock);
    v.Object("imgCoins", imgCoins);
    v.Object("imgDia", imgDia);
    v.Object("imgAd", imgAd);
    v.Component("txtPrice", txtPrice);
    v.Component("txtLoading", txtLoading);
}

void UISecretLoverItem::Start() {
    // Every started cell receives every ad reply; OnUnlockByAd picks out its own by level.
    GameConst::Messenger().RegisterEvent(EventName::EVENT_UNLOCK_LOVER_BY_AD, {this, &UISecretLoverItem::OnUnlockByAd});
    registered_ = true;
}

void UISecretLoverItem::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_UNLOCK_LOVER_BY_AD,
                                               {this, &UISecretLoverItem::OnUnlockByAd});
    registered_ = false;
}

// The first match wins, so the order of the tests matters for a text that satisfies more than one.
// A text that satisfies none is treated as Diamonds.
UISecretLoverItem::UnlockKind UISecretLoverItem::KindOf(const std::string& unlockType) {
    if (ToolUtil::ContainsAllCharacters(unlockType, "buy")) return Immediate;
    if (ToolUtil::ContainsAllCharacters(unlockType, "diamond")) return Diamonds;
    if (ToolUtil::ContainsAllCharacters(unlockType, "ad")) return Ads;
    if (ToolUtil::ContainsAllCharacters(unlockType, "coin")) return Coins;
    return Diamonds;
}

void UISecretLoverItem::SetData(const std::any& data) {
    const int* boxed = std::any_cast<int>(&data);
    if (!boxed) return;
    const int level = *boxed;
    // Stored before the early returns, so a load still awaited for the previous level finds a
    // mismatch and leaves the cell alone. A negative level changes nothing else.
    _itemLevel = level;
    if (level < 0) return;
    // Cleared here because a load for the previous level exits without clearing it once the levels
    // differ.
    _isLoading = false;
    _adTimes = 0;  // the ad count starts again at every binding

    _loverInfoItem = UnlockCharacterManager::Instance()->GetLoverItemByLevel(level);
    // A level without a character hides the cell; the next binding that finds one shows it again.
    if (!_loverInfoItem) {
        gameObject()->SetActive(false);
        return;
    }
    gameObject()->SetActive(true);

    SetText(txtLevel, ToolUtil::GetConfigLanStr("Level {0}", std::to_string(level)));
    SetShown(txtLoading, false);
    SetShown(loading.Get(), false);

    const int passLevel = PassLevel();
    Ref<UISecretLoverItem> self(this);
    if (qg::Button* b = btn.Get()) {
        // The old listeners captured the previous level, so keeping them would make one tap act
        // for both levels. The new ones fix level and passLevel at the time of binding.
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self, level, passLevel] {
            if (UISecretLoverItem* cell = self.Get()) cell->OnBtnClick(level, passLevel);
        });
    }
    if (qg::Button* b = btnUnlock.Get()) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([self, level] {
            if (UISecretLoverItem* cell = self.Get()) cell->OnBtnUnlockClick(level);
        });
    }

    const bool passed = passLevel >= level;
    if (qg::Image* lock = lockGo.Get()) {
        lock->SetSprite(GameDataManager::Instance().IsPlatformGame() ? waitingImgB : waitingImgA);
        lock->gameObject()->SetActive(!passed);
    }
    SetShown(txtLock, true);
    SetText(txtLock, ToolUtil::GetConfigLanStr("Pass level") + "\n" + std::to_string(level));
    SetShown(imgGif.Get(), true);
    // An animation left from the previous binding would overwrite the value set below.
    if (slider) qg::DOKill(slider.Get());

    // An unpassed level gets an empty list, which also makes OnBtnClick refuse to open the strip.
    _ids = passed ? UnlockCharacterManager::Instance()->GetLevelExtraUnlockCharacters(level) : std::vector<int>{};
    // A recycled cell must not keep the photo of the level it showed before.
    if (qg::RawImage* cover = img.Get()) cover->SetTexture({});
    SetShown(video.Get(), false);
    if (!passed) {
        if (slider) slider->SetValue(0);
        SetText(txtPro, "0/10");
        SetShown(btnUnlock, false);
    } else {
        if (!_ids.empty())
            ToolUtilMedia::ShowPhotoCharacter(img.Get(), video ? video->transform() : nullptr, loading.Get(), _ids[0],
                                              "s", false, false)
                .Forget();
        ShowOpenState();
        // Two to nine ids mean the set was unlocked but falls short of ten, so its stored photos
        // are loaded again. A single id is just the photo that came with the level and needs no
        // reload.
        if (_ids.size() >= 2 && _ids.size() <= 9) ReLoadPis(self, level).Forget();
    }

    // The kind must be known before ShowPrice, which chooses its text by it. Immediate matches
    // none of the three icons, so they all stay hidden.
    _unlockType = KindOf(_loverInfoItem->unlockType);
    SetShown(imgDia.Get(), _unlockType == Diamonds);
    SetShown(imgAd.Get(), _unlockType == Ads);
    SetShown(imgCoins.Get(), _unlockType == Coins);
    ShowPrice();
}

void UISecretLoverItem::ShowOpenState() {
    // One photo comes with the won level, nine more with the unlock.
    const int n = _ids.size() >= 2 ? 10 : 1;
    if (slider) slider->SetValue(n / 10.0f);
    SetText(txtPro, std::to_string(n) + "/10");
    SetShown(btnUnlock, _ids.size() < 2);
}

void UISecretLoverItem::ShowPrice() {
    if (!_loverInfoItem) return;
    // With adTimes 3 and one ad counted the text reads "1/3". Coins and Diamonds share the default
    // branch and show unlockNum.
    switch (_unlockType) {
    case Ads: SetText(txtPrice, std::to_string(_adTimes) + "/" + std::to_string(_loverInfoItem->adTimes)); break;
    case Immediate: SetText(txtPrice, ""); break;
    default: SetText(txtPrice, std::to_string(_loverInfoItem->unlockNum)); break;
    }
}

void UISecretLoverItem::OnBtnClick(int itemLevel, int passLevel) {
    if (_isLoading) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Fewer than two ids means the set is not unlocked yet, even on a passed level.
    if (passLevel < itemLevel || _ids.size() < 2) {
        Toast("Pass tht level to unlock video set");
        return;
    }
    // The level travels as a plain int, the exact type UISecretLover::OnShowClick casts to.
    GameConst::Messenger().SendEvent(EventName::EVENT_UNLOCK_LOVER_CHARACTER_SHOW_CLICK, itemLevel);
}

void UISecretLoverItem::OnBtnUnlockClick(int itemLevel) {
    if (_isLoading) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (!_loverInfoItem) return;
    const int price = _loverInfoItem->unlockNum;
    GameDataManager& data = GameDataManager::Instance();
    switch (_unlockType) {
    case Coins:
        if (data.GetCoins() < price) {
            Toast("not_enough_coin_tips");
            if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::StoreCoinPopup);
            return;
        }
        // The price is taken before the load, and the Spent value carries it along: a price of 50
        // is deducted now and given back by UnlockItem if no photo is gained.
        data.AddCoins(-price, true);
        UnlockItem(Ref<UISecretLoverItem>(this), itemLevel, {Coins, price}).Forget();
        return;
    case Diamonds:
        if (data.GetDiamonds() < price) {
            Toast("Insufficient diamonds");
            return;
        }
        data.AddDiamonds(-price, true);
        UnlockItem(Ref<UISecretLoverItem>(this), itemLevel, {Diamonds, price}).Forget();
        return;
    case Ads:
        // Nothing is unlocked yet. The level goes along as the reward and comes back in the reply,
        // where OnUnlockByAd compares it with _itemLevel.
        ShowAdManager::Instance().CheckShowAd(price, EventName::EVENT_UNLOCK_LOVER_BY_AD, itemLevel);
        return;
    case Immediate:
        UnlockItem(Ref<UISecretLoverItem>(this), itemLevel, {Immediate, 0}).Forget();
        return;
    }
}

void UISecretLoverItem::OnUnlockByAd(std::uint32_t, const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    const int* level = std::any_cast<int>(&info->reward);
    if (!level || *level != _itemLevel || !_loverInfoItem || _isLoading) return;
    const int needed = _loverInfoItem->adTimes;
    // Capped at the required number, so the text cannot read "4/3". With adTimes 3, the third
    // accepted reply starts the unlock.
    _adTimes = std::min(_adTimes + 1, needed);
    ShowPrice();
    // The amount is 0, so a failed load has nothing to refund. _adTimes stays at its full count
    // until the next binding, so one more ad reply is enough to try again.
    if (_adTimes >= needed) UnlockItem(Ref<UISecretLoverItem>(this), _itemLevel, {Ads, 0}).Forget();
}

// Only UnlockItem asks for the button to be hidden; ReLoadPis leaves it as ShowOpenState set it.
// The caller has to clear _isLoading and hide both loading indicators afterwards, unless the cell
// has been bound to another level by then.
void UISecretLoverItem::BeginLoad(bool hideUnlock) {
    _isLoading = true;
    if (hideUnlock) SetShown(btnUnlock, false);
    SetShown(slider, true);
    SetShown(txtLoading, true);
    SetShown(loading.Get(), true);
    SetShown(txtLock, false);
}

void UISecretLoverItem::Refund(const Spent& spent) {
    // Free and ad unlocks carry the amount 0 and end here.
    if (spent.amount <= 0) return;
    if (spent.kind == Coins) GameDataManager::Instance().AddCoins(spent.amount, false);
    else if (spent.kind == Diamonds) GameDataManager::Instance().AddDiamonds(spent.amount, false);
}

// Works on a Ref passed by value rather than on this, because the cell can be destroyed or bound
// to another level during the await while the payment still has to be settled.
qg::Task<void> UISecretLoverItem::UnlockItem(Ref<UISecretLoverItem> self, int level, Spent spent) {
    GameConst::Messenger().SendEvent(EventName::EVENT_LOVER_SHOW_TIPS);
    if (UISecretLoverItem* cell = self.Get()) cell->BeginLoad(true);
    // The baseline for success: a count that rises from 1 to 4 is a gain, while one that stays at
    // 1 leads to a refund even if nothing was thrown.
    const int before = UnlockCharacterManager::Instance()->GetLevelExtraUnlockCount(level);
    bool failed = false;
    try {
        co_await PhotoByTagLoader::LoaderPhotoByTagAndNumLover(level, 9, ProgressOf(self));
    } catch (const std::exception& e) {
        // Recorded rather than rethrown, so that control still reaches the refund and the cleanup
        // below.
        failed = true;
        qg::Log::Warn(std::string("UISecretLoverItem: the photos of level ") + std::to_string(level) +
                      " could not be loaded: " + e.what());
    }
    // Only photos recorded for the level make the unlock a success; anything else is undone.
    const bool gained = !failed && UnlockCharacterManager::Instance()->GetLevelExtraUnlockCount(level) > before;
    // Settled before the cell is looked up, since the player must get the message or the refund
    // even when the cell has gone or moved on to another level.
    if (gained) Toast("Unlocked successfully!");
    else Refund(spent);

    // Resolved anew, as the pointer obtained before the await may no longer be valid.
    UISecretLoverItem* cell = self.Get();
    // A cell that is gone, or shows another level now, was set up by its new binding.
    if (!cell || cell->_itemLevel != level) co_return;
    SetShown(cell->txtLoading, false);
    SetShown(cell->loading.Get(), false);
    cell->_isLoading = false;
    cell->_ids = UnlockCharacterManager::Instance()->GetLevelExtraUnlockCharacters(level);
    // The cover is loaded only when it may be absent or is the sole photo. A cell that went from 1
    // photo to 10 keeps the one it has.
    if (cell->_ids.size() == 1 || (before == 0 && !cell->_ids.empty()))
        ToolUtilMedia::ShowPhotoCharacter(cell->img.Get(), cell->video ? cell->video->transform() : nullptr,
                                          cell->loading.Get(), cell->_ids[0], "s", false, false)
            .Forget();
    // After a failed load this also brings back the unlock button that BeginLoad hid, as long as
    // there are fewer than two ids.
    cell->ShowOpenState();
    cell->ShowPrice();
}

// Fetches the photos already stored for the level, where UnlockItem requests nine by tag. Nothing
// was paid, so a failure is only logged and the cell returns to its open state.
qg::Task<void> UISecretLoverItem::ReLoadPis(Ref<UISecretLoverItem> self, int level) {
    GameConst::Messenger().SendEvent(EventName::EVENT_LOVER_SHOW_TIPS);
    if (UISecretLoverItem* cell = self.Get()) cell->BeginLoad(false);
    try {
        co_await PhotoByTagLoader::LoaderPhotoById(level, PhotoByTagLoader::GetStoredPhotosByLevel(level),
                                                   ProgressOf(self));
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("UISecretLoverItem: the stored photos of level ") + std::to_string(level) +
                      " could not be loaded again: " + e.what());
    }
    UISecretLoverItem* cell = self.Get();
    // After a move to another level, the indicators and _isLoading belong to the new binding and
    // must not be touched here.
    if (!cell || cell->_itemLevel != level) co_return;
    SetShown(cell->txtLoading, false);
    SetShown(cell->loading.Get(), false);
    cell->_isLoading = false;
    cell->_ids = UnlockCharacterManager::Instance()->GetLevelExtraUnlockCharacters(level);
    cell->ShowOpenState();
}
