#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class Slider;
class Text;
} // namespace qg

// The popup "UIPiggyBank": the piggy bank's balance against its configured marks, and the
// withdraw button, which pays a portion of the balance as coins (times adRate) after a
// rewarded ad. The portion is the balance, at most the second mark; the button works only
// above the smallest mark.
//
// A configuration with fewer than three marks cannot say how much to withdraw: the button is
// then disabled (with a warning) and the bar stays empty.
class UIPiggyBank : public PopupBase {
public:
    const char* TypeName() const override { return "UIPiggyBank"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> btnClose, btnAdGet;
    std::vector<qg::Ref<qg::Text>> txtTargets;  // one per mark, in quota order
    qg::Ref<qg::Text> txtHasCoin, txtPro, txtAdGetCoin;
    qg::Ref<qg::Slider> slider;

    // The portion the next withdrawal takes, fixed at the last RefreshInfo.
    float addNum = 0;
    PiggyBankInfo configInfo;

    // Every text, the bar and addNum from the balance.
    void RefreshInfo();
    void OnBtnAdClick();
    // The ad reply: anything but "Failed" pays addNum x adRate coins and takes addNum.
    void OnAdFinish(std::uint32_t messageId, const std::any& data);
    void OnBtnCloseClick();

    // Whether the configuration has the three marks a withdrawal needs.
    bool HasMarks() const { return configInfo.quota.size() >= 3; }

private:
    bool registered_ = false;
};
