#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class Image;
class Slider;
} // namespace qg

class DailyRewardItem;

// The popup "DailyReward", the daily check-in: one cell per day entry, one button per
// milestone and the cycle's progress bar. It selects the earliest claimable day entry; a claim
// button claims the selection at rate 2 (stored first, then paid); a claimable milestone tapped
// becomes the selection. When the bar is full the cycle ends (its stored state goes) and the
// next start of the app begins a new one.
//
// A configuration whose last milestone has no day above 0 would divide by nothing: the bar
// then stays empty and the cycle never ends there (with a warning). Day entries beyond the
// cells are not shown, cells beyond the entries are hidden.
class DailyReward : public PopupBase {
public:
    const char* TypeName() const override { return "DailyReward"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose, BtnGet;
    // The second claim button beside BtnGet; it claims like BtnGet.
    qg::Ref<qg::Button> BtnGetB;
    qg::Ref<qg::Image> ren;
    std::string renA, renB;  // the header picture: B in the GameId 100 variant
    std::vector<qg::Ref<DailyRewardItem>> togs;
    // Milestone buttons, each with a child "Text".
    std::vector<qg::Ref<qg::Button>> Btns;
    qg::Ref<qg::Slider> Slider;
    std::string BtnGetSprite;  // a claimed milestone's picture

    int _getRate = 2;
    // The id of the entry the claim buttons claim; -1 for none.
    int _getDayIndex = 0;
    DailyRewardInfo configInfo;

    // The bar, the milestone buttons and the cells from the stored state; ends the cycle when
    // the bar is full.
    void SetContent();
    // Selects the earliest claimable day entry (none: -1).
    void CheckTogIsOn();
    void OnBtnsClick(int index);
    // Claims the selection at _getRate and shows the new state.
    void GetReward();
    // Claims every claimable entry (day entries, then milestones) at `rate`. Nothing calls it.
    void GetAllRewards(int rate);
    // Either claim button: the click gate, then the claim of the selection when there is one.
    void OnBtnGetClick();
    void OnBtnCloseClick();

    // The bar's value: the largest claimed id over the last milestone's day; 0 (with a
    // warning) when there is no milestone or its day is not above 0.
    static float Progress(const DailyRewardInfo& info, int maxClaimedId);
};
