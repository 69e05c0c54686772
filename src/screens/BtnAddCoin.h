#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class Text;
} // namespace qg

// The coin counter: shows the coin balance, follows every change of it and opens the coin
// store when tapped. Main loop only.
class BtnAddCoin : public qg::Behaviour {
public:
    const char* TypeName() const override { return "BtnAddCoin"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Text> TxtCoins;
    qg::Ref<qg::Button> BtnAddCoins;

    // EVENT_BTN_REFRESH_COINS: the balance again.
    void RefreshInfo(std::uint32_t type, const std::any& data);
    // After the click gate (with the network check): the analytics click, then "StoreCoin".
    void OnBtnAddCoinsClick();

    // A coin balance as the counter writes it: the float's shortest text ("120", "12.5").
    static std::string CoinsText(float coins);

private:
    void ShowCoins();
    bool registered_ = false;
};
