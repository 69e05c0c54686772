/*
 * Runs the coin popup from filling its list to paying for a watched ad. Start registers for the ad
 * event before it fills the list; a tapped cell requests the ad, and the result comes back through
 * the messenger to OnAdFinish, not through the cell. The registration therefore lasts until
 * OnDestroy. Update recomputes the scroll sign from the current layout, so no scroll state has to
 * be kept in step.
 */
#include "screens/StoreCoin.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "screens/SimpleList.h"

#include <algorithm>
#include <string>

using qg::Ref;

void StoreCoin::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("simpleList", simpleList);
    v.Component("ScrollTrack", ScrollTrack);
    v.Component("ScrollThumb", ScrollThumb);
    v.Object("FadeTop", FadeTop);
    v.Object("FadeBottom", FadeBottom);
}

void StoreCoin::Start() {
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("storeCoin")}});

    GameConst::Messenger().RegisterEvent(EventName::EVENT_ADD_COIN_BY_AD, {this, &StoreCoin::OnAdFinish});
    registered_ = true;
    if (BtnClose) {
        // The listener goes through a Ref and checks it, so a tap that arrives after the popup is
        // gone does nothing.
        Ref<StoreCoin> self(this);
        BtnClose->onClick.AddListener([self] {
            if (StoreCoin* popup = self.Get()) popup->OnBtnCloseClick();
        });
    }

    if (simpleList) simpleList->InitList(GetOffers());
    else qg::Log::Warn("StoreCoin: the template has no offer list");
    UpdateScrollSign();
}

void StoreCoin::Update() { UpdateScrollSign(); }

qg::ScrollRect* StoreCoin::Scroll() const {
    return simpleList ? simpleList->gameObject()->GetComponent<qg::ScrollRect>() : nullptr;
}

void StoreCoin::UpdateScrollSign() {
    qg::ScrollRect* scroll = Scroll();
    qg::RectTransform* content = scroll ? scroll->content() : nullptr;
    qg::RectTransform* view = scroll ? scroll->viewport() : nullptr;
    // A missing scroll view, content or viewport counts as height 0, which makes scrolls false and
    // hides the whole sign.
    const float viewHeight = view ? view->size().y : 0;
    const float contentHeight = content ? content->size().y : 0;
    // Less than a pixel's worth beyond the view is no reason to scroll.
    const bool scrolls = viewHeight > 0 && contentHeight > viewHeight + 1;
    // Position 1 is the top and 0 the bottom. Clamping keeps the thumb inside its track when the
    // list is pulled past an end.
    const float position = scrolls ? std::clamp(scroll->verticalNormalizedPosition(), 0.0f, 1.0f) : 1;
    // The content moves in whole steps: a hair from either end counts as the end.
    constexpr float kEnd = 0.005f;
    if (FadeTop) FadeTop->SetActive(scrolls && position < 1 - kEnd);
    if (FadeBottom) FadeBottom->SetActive(scrolls && position > kEnd);
    if (ScrollTrack) ScrollTrack->gameObject()->SetActive(scrolls);
    if (!scrolls || !ScrollTrack || !ScrollThumb) return;
    // The thumb stands for the part in view, never shorter than a finger can see.
    const float track = ScrollTrack->size().y;
    // With a track of 400 and a view of 600, content of 1200 gives a thumb of 200, while content
    // of 6000 would give 40 and is raised to 48. A track shorter than 48 limits the thumb to its
    // own length.
    const float thumb = std::min(track, std::max(track * viewHeight / contentHeight, 48.0f));
    // The thumb hangs from the top of its track (anchor and pivot at the top, set in the template).
    const qg::Vec2 size{ScrollThumb->sizeDelta().x, thumb};
    // The thumb travels only the track left over: track 400, thumb 200 and position 0.5 give an
    // offset of -100.
    const qg::Vec2 at{0, -(track - thumb) * (1 - position)};
    // This runs on every Update, so size and position are written only when they differ.
    if (ScrollThumb->sizeDelta() != size) ScrollThumb->SetSizeDelta(size);
    if (ScrollThumb->anchoredPosition() != at) ScrollThumb->SetAnchoredPosition(at);
}

void StoreCoin::OnDestroy() {
    // A popup destroyed before Start never registered and has nothing to remove.
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_ADD_COIN_BY_AD, {this, &StoreCoin::OnAdFinish});
    registered_ = false;
}

std::vector<CoinStoreInfoItem> StoreCoin::GetOffers() {
    std::vector<CoinStoreInfoItem> offers;
    const auto& config = GameConst::gameConfig();
    if (!config) return offers;
    // The comparison is strict: a GainType of exactly 10000 is left out.
    for (const auto& item : config->CoinStoreInfo)
        if (item.BuyInfo.GainType > kAdGainType) offers.push_back(item);
    // An adType of 0 or less drops the store's own offer, while the configured ones stay.
    // Otherwise it is inserted at the front, so it becomes cell 0.
    if (config->StoreAdInfo.adType > 0) {
        CoinStoreInfoItem own;
        own.BuyInfo.GainType = kOwnOfferGainType;
        own.BuyInfo.nums = config->StoreAdInfo.coins;
        offers.insert(offers.begin(), own);
    }
    return offers;
}

void StoreCoin::OnAdFinish(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such a message is ignored.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    // The amount is read when the reply arrives, so it follows the configuration in force then.
    const int coins = GameConst::gameConfig() ? GameConst::gameConfig()->StoreAdInfo.coins : 0;
    // A configured amount of 0 or less would spend the player's coins for watching an ad.
    if (coins <= 0) {
        qg::Log::Warn("StoreCoin: StoreAdInfo.coins is " + std::to_string(coins) + ", nothing is paid");
        return;
    }
    GameDataManager::Instance().AddCoins(coins, true);
}

void StoreCoin::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (isClose) return;
    // Set before Close, so a repeated tap cannot start a second close.
    isClose = true;
    Close(UIConst::StoreCoinPopup, 0);
}
