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
#include "platform/ui/Button.h"
#include "screens/SimpleList.h"

#include <string>

using qg::Ref;

void StoreCoin::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("simpleList", simpleList);
}

void StoreCoin::Start() {
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("storeCoin")}});

    GameConst::Messenger().RegisterEvent(EventName::EVENT_ADD_COIN_BY_AD, {this, &StoreCoin::OnAdFinish});
    registered_ = true;
    if (BtnClose) {
        Ref<StoreCoin> self(this);
        BtnClose->onClick.AddListener([self] {
            if (StoreCoin* popup = self.Get()) popup->OnBtnCloseClick();
        });
    }

    if (simpleList) simpleList->InitList(GetOffers());
    else qg::Log::Warn("StoreCoin: the template has no offer list");
}

void StoreCoin::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_ADD_COIN_BY_AD, {this, &StoreCoin::OnAdFinish});
    registered_ = false;
}

std::vector<CoinStoreInfoItem> StoreCoin::GetOffers() {
    std::vector<CoinStoreInfoItem> offers;
    const auto& config = GameConst::gameConfig();
    if (!config) return offers;
    for (const auto& item : config->CoinStoreInfo)
        if (item.BuyInfo.GainType > kAdGainType) offers.push_back(item);
    if (config->StoreAdInfo.adType > 0) {
        CoinStoreInfoItem own;
        own.BuyInfo.GainType = kOwnOfferGainType;
        own.BuyInfo.nums = config->StoreAdInfo.coins;
        offers.insert(offers.begin(), own);
    }
    return offers;
}

void StoreCoin::OnAdFinish(std::uint32_t, const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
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
    isClose = true;
    Close(UIConst::StoreCoinPopup, 0);
}
