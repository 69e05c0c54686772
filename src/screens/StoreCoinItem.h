#pragma once
#include "app/GameConfig.h"
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"

#include <any>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Text;
} // namespace qg

// One offer of the coin store: the coins it shows and its watch-an-ad button. A tap asks for
// the store's ad; the reply goes to the store, which pays.
class StoreCoinItem : public SimpleItem {
public:
    const char* TypeName() const override { return "StoreCoinItem"; }
    void Reflect(qg::FieldVisitor& v) override;
    // Takes over BtnCoin: every earlier listener goes, OnBtnCoinClick stays.
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::GameObject> ImgCoins;
    qg::Ref<qg::Text> TxtGiven;
    qg::Ref<qg::Text> TxtPrice;
    qg::Ref<qg::Button> BtnCoin;

    // The bound offer; empty until the first SetData.
    CoinStoreInfoItem Item;

    // Binds a CoinStoreInfoItem (anything else is ignored with a warning): the button's label
    // and the amount of its BuyInfo.nums as a whole number.
    void SetData(const std::any& record) override;

    void OnBtnCoinClick();
};
