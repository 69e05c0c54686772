/*
 * Draws the coin balance once at Start and again at each refresh event, reading it from
 * GameDataManager and ignoring the event's data. A tap passes the click gate before the analytics
 * event is sent and the store popup opens. OnDestroy has to withdraw the event handler, which is
 * bound to this object.
 */
#include "screens/BtnAddCoin.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <charconv>

using qg::Ref;

void BtnAddCoin::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("TxtCoins", TxtCoins);
    v.Component("BtnAddCoins", BtnAddCoins);
}

void BtnAddCoin::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_BTN_REFRESH_COINS, {this, &BtnAddCoin::RefreshInfo});
    registered_ = true;
    if (BtnAddCoins) {
        Ref<BtnAddCoin> self(this);
        // The listener holds a Ref instead of this, so a click after the counter is gone does
        // nothing.
        BtnAddCoins->onClick.AddListener([self] {
            if (BtnAddCoin* counter = self.Get()) counter->OnBtnAddCoinsClick();
        });
    }
    ShowCoins();
}

void BtnAddCoin::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_BTN_REFRESH_COINS, {this, &BtnAddCoin::RefreshInfo});
    registered_ = false;
}

std::string BtnAddCoin::CoinsText(float coins) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, coins);
    // to_chars writes no terminator, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

void BtnAddCoin::ShowCoins() {
    if (TxtCoins) TxtCoins->SetText(CoinsText(GameDataManager::Instance().GetCoins()));
}

void BtnAddCoin::RefreshInfo(std::uint32_t, const std::any&) { ShowCoins(); }

void BtnAddCoin::OnBtnAddCoinsClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    IOSManager::Instance().SendBI("click_event", {{"click_name", std::string("lobby_coin")}});
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup("StoreCoin");
}
