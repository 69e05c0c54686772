#pragma once
#include "screens/SideLevelResult.h"

// The popup "UIExtraLevelResult" that ends a given-up extra level (and holds a win view that
// pays the played card's entry awards and marks the card as received). Main loop only.
class UIExtraLevelResult : public SideLevelResult {
public:
    const char* TypeName() const override { return "UIExtraLevelResult"; }
    void Start() override;

protected:
    const char* PopupName() const override;
    std::string WinShowName() const override { return "extra_winnew"; }
    std::string LossShowName() const override { return "extra_failed"; }
    std::string SavePosition() const override { return "game_end_extra"; }
    std::string SaveMethod() const override { return "extraLevel"; }
    std::vector<AwardsItem> LoadAwards() const override;
    void AfterAwards() override;
};
