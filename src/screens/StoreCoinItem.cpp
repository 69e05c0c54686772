/*
 * Shows one coin offer and turns a tap into an ad request. SetData supplies only what is
 * displayed; the request is built from the store-wide configuration, so the bound offer does not
 * affect which ad is asked for.
 */
#include "screens/StoreCoinItem.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <string>

void StoreCoinItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Object("ImgCoins", ImgCoins);
    v.Component("TxtGiven", TxtGiven);
    v.Component("TxtPrice", TxtPrice);
    v.Component("BtnCoin", BtnCoin);
}

void StoreCoinItem::Start() {
    if (!BtnCoin) return;
    BtnCoin->onClick.RemoveAllListeners();
    qg::Ref<StoreCoinItem> self(this);
    BtnCoin->onClick.AddListener([self] {
        if (StoreCoinItem* cell = self.Get()) cell->OnBtnCoinClick();
    });
}

void StoreCoinItem::SetData(const std::any& record) {
    SimpleItem::SetData(record);
    const auto* offer = std::any_cast<CoinStoreInfoItem>(&record);
    if (!offer) {
        qg::Log::Warn("StoreCoinItem: the record is not a coin offer");
        return;
    }
    // The offer is copied because the list empties its boxed records at the next fill.
    Item = *offer;
    if (TxtPrice) TxtPrice->SetText(ToolUtil::GetConfigLanStr("AD"));
    if (TxtGiven) TxtGiven->SetText(std::to_string(Item.BuyInfo.NumsAsInt()));
}

void StoreCoinItem::OnBtnCoinClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Read at the tap; without a configuration the request goes out with adType 0.
    const int adType = GameConst::gameConfig() ? GameConst::gameConfig()->StoreAdInfo.adType : 0;
    // StoreCoin listens for this same event, which is how the result reaches it.
    ShowAdManager::Instance().CheckShowAd(adType, EventName::EVENT_ADD_COIN_BY_AD, 0);
}
