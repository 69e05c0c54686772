/*
 * Shows one slot of a story album as either locked or filled, and fills it after a rewarded ad.
 * SetData binds a record and its buttons; the buttons ask for an ad with the slot's index, and the
 * result comes back as a message that each registered cell receives and compares with its own
 * index. An unlock then runs WaitDownSuss, which waits for FillSlot to load and record a photo and
 * switches the cell to ShowFilled, or back to ShowEmpty if none came.
 */
#include "screens/UIOurShowItem.h"

#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/OurStoryUnlockManage.h"

#include <exception>

using qg::Ref;

namespace {

void SetShown(qg::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
// For component fields, whose object is switched. GameObject fields are passed with .Get() to
// reach the overload above.
template <class T>
void SetShown(const Ref<T>& component, bool shown) {
    if (T* c = component.Get()) c->gameObject()->SetActive(shown);
}

} // namespace

void UIOurShowItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Component("img", img);
    v.Component("video", video);
    v.Object("loading", loading);
    v.Component("mask", mask);
    v.Field("waitingImgA", waitingImgA);
    v.Field("waitingImgB", waitingImgB);
    v.Object("unlockLoading", unlockLoading);
    v.Component("btnUnlock", btnUnlock);
    v.Component("btnDown", btnDown);
    v.Component("btn", btn);
}

void UIOurShowItem::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_OUR_UNLOCK_BY_AD, {this, &UIOurShowItem::OnUnlockByAd});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_OUR_DOWN_BY_AD, {this, &UIOurShowItem::OnDownByAd});
    registered_ = true;
}

// Does nothing unless Start registered the handlers, and clears the flag so that a second call has
// no effect.
void UIOurShowItem::OnDestroy() {
    if (!registered_) return;
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_OUR_UNLOCK_BY_AD, {this, &UIOurShowItem::OnUnlockByAd});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_OUR_DOWN_BY_AD, {this, &UIOurShowItem::OnDownByAd});
    registered_ = false;
}

// Can be called again on the same cell with another record; a record of the wrong type leaves the
// cell as it was.
void UIOurShowItem::SetData(const std::any& data) {
    const auto* record = std::any_cast<UIOurShowItemData>(&data);
    if (!record) {
        qg::Log::Warn("UIOurShowItem: a record that is not a slot was ignored");
        return;
    }
    _itemData = *record;
    _itemLevel = record->itemLevel;
    _curId = record->id;
    if (qg::Image* m = mask.Get()) m->SetSprite(GameDataManager::Instance().IsPlatformGame() ? waitingImgB : waitingImgA);
    // An id above 0 means the slot already has a photo, the same limit FillSlot applies to a
    // loaded one. The mask is dropped without animation, since nothing was just unlocked.
    if (_curId > 0) ShowFilled(false);
    else ShowEmpty();

    Ref<UIOurShowItem> self(this);
    auto rewire = [&self](const Ref<qg::Button>& button, void (*action)(UIOurShowItem&)) {
        if (!button) return;
        // Without this a reused cell would keep its earlier listeners, and one tap would ask for
        // several ads.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([self, action] {
            if (UIOurShowItem* cell = self.Get()) action(*cell);
        });
    };
    rewire(btnUnlock, [](UIOurShowItem& cell) {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), EventName::EVENT_OUR_UNLOCK_BY_AD,
                                              std::any(cell.index));
    });
    rewire(btnDown, [](UIOurShowItem& cell) {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), EventName::EVENT_OUR_DOWN_BY_AD,
                                              std::any(cell.index));
    });
    // _curId is read at the click and not captured, so a slot filled after this binding sends its
    // new id.
    rewire(btn, [](UIOurShowItem& cell) { GameConst::Messenger().SendEvent(EventName::EVENT_OUR_ITEM_CLICK, cell._curId); });
}

bool UIOurShowItem::IsOnShow() const { return gameObject()->activeSelf(); }

// Gives the slot index that went out with the ad request, or nothing for a failed ad or a foreign
// payload. any_cast matches the exact type, so the index has to be sent as an int.
std::optional<int> UIOurShowItem::WatchedFor(const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return std::nullopt;
    const int* slot = std::any_cast<int>(&info->reward);
    if (!slot) return std::nullopt;
    return *slot;
}

void UIOurShowItem::OnUnlockByAd(std::uint32_t, const std::any& data) {
    // An empty optional differs from every index, so this one comparison rejects both failed ads
    // and ads watched for another slot.
    if (!IsOnShow() || WatchedFor(data) != index) return;
    SetShown(unlockLoading.Get(), true);
    // WaitDownSuss uses the cell's members after its wait, so it is tied to the cell's lifetime.
    WaitDownSuss().TieTo(Lifetime()).Forget();
}

void UIOurShowItem::OnDownByAd(std::uint32_t, const std::any& data) {
    if (!IsOnShow() || WatchedFor(data) != index) return;
    // The cell downloads nothing itself; it passes on the id of the photo it shows.
    GameConst::Messenger().SendEvent(EventName::EVENT_OUR_ITEM_DOWN_LOCAL_CLICK, _curId);
}

// Works from its arguments and touches no cell, which lets it finish without one. An empty result
// means that nothing was recorded.
qg::Task<std::optional<int>> UIOurShowItem::FillSlot(int level, int slot) {
    OurStoryUnlockManage* album = OurStoryUnlockManage::Instance();
    if (!album) {
        qg::Log::Error("UIOurShowItem: no story album; the slot stays empty");
        co_return std::nullopt;
    }
    const int count = album->GetIdsCount(level);
    OurStoryUnlockManage::LoadPhotosResult result;
    try {
        // Asks for one photo more than the level holds: with 3 ids stored, the count passed is 4.
        result = co_await OurStoryUnlockManage::LoadPhotos(level, count + 1);
    } catch (const std::exception& e) {
        qg::Log::Warn("UIOurShowItem: level " + std::to_string(level) + " slot " + std::to_string(slot + 1) +
                      " not filled: " + e.what());
        co_return std::nullopt;
    }
    if (!result.first || !result.second || *result.second <= 0) {
        qg::Log::Warn("UIOurShowItem: level " + std::to_string(level) + " slot " + std::to_string(slot + 1) +
                      " not filled: no photo came");
        co_return std::nullopt;
    }
    // The album is looked up again because it may have gone during the wait; the pointer from
    // before must not be used here.
    if (OurStoryUnlockManage* now = OurStoryUnlockManage::Instance()) now->AddId(level, slot, *result.second);
    co_return result.second;
}

qg::Task<void> UIOurShowItem::WaitDownSuss() {
    filling_ = true;
    // The fill is a task of its own: when this cell goes, it still records the photo.
    qg::Task<std::optional<int>> fill = FillSlot(_itemLevel, index);
    const std::optional<int> id = co_await fill;
    filling_ = false;
    if (!id) {
        // Brings the unlock button back, so the player can try again.
        ShowEmpty();
        co_return;
    }
    _curId = *id;
    ShowFilled(true);
}

void UIOurShowItem::ShowEmpty() {
    if (qg::Image* m = mask.Get()) {
        // A reveal started by ShowFilled could still be running and would go on emptying the mask
        // that is being made full here.
        qg::DOKill(m);
        m->SetFillAmount(1);
        m->gameObject()->SetActive(true);
    }
    SetShown(btnUnlock, true);
    SetShown(btnDown, false);
    SetShown(unlockLoading.Get(), false);
    SetShown(loading.Get(), false);
}

// revealMask is true just after an unlock, when the mask drains away over 0.1 seconds, and false
// for a slot that was already filled.
void UIOurShowItem::ShowFilled(bool revealMask) {
    SetShown(btnUnlock, false);
    SetShown(btnDown, true);
    SetShown(unlockLoading.Get(), false);
    ShowPicture();
    qg::Image* m = mask.Get();
    if (!m) return;
    if (!revealMask) {
        m->gameObject()->SetActive(false);
        return;
    }
    // The mask may be destroyed before the tween ends, so the callback holds a Ref instead of the
    // pointer.
    Ref<qg::Image> maskRef(m);
    qg::DOFillAmount(m, 0, 0.1f).OnComplete([maskRef] {
        if (qg::Image* done = maskRef.Get()) done->gameObject()->SetActive(false);
    });
}

// Reads _curId, so the id must be set before ShowFilled is called. The loading object is switched
// on first and then handed to the loader, which is not waited for.
void UIOurShowItem::ShowPicture() {
    SetShown(loading.Get(), true);
    ToolUtilMedia::ShowPhotoCharacter(img.Get(), video.Get(), loading.Get(), _curId, "s", false, false).Forget();
}
