#pragma once
#include "screens/SideLevelResult.h"

// The popup "UISpecialLevelResult" that ends a special level: a win closes the special level
// (SpecialLevelManager) and pays the configured awards; a failure keeps it in progress, so a
// restart plays the same board level. Main loop only.
class UISpecialLevelResult : public SideLevelResult {
public:
    const char* TypeName() const override { return "UISpecialLevelResult"; }
    void Reflect(qg::FieldVisitor& v) override;

    qg::Ref<qg::Button> BtnNextLevel;

protected:
    const char* PopupName() const override;
    std::string WinShowName() const override { return "speical_winnew"; }
    std::string LossShowName() const override { return "speical_failed"; }
    std::string SavePosition() const override { return "game_end_special"; }
    std::string SaveMethod() const override { return "specialLevel"; }
    void BeforeStart() override;
    std::vector<AwardsItem> LoadAwards() const override;
    void WireMore() override { WireLeave(BtnNextLevel); }
};
