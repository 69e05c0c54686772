/*
 * Shows the daily rewards and claims them through DailyRewardManager. CheckTogIsOn or a milestone
 * tap puts an entry's id into _getDayIndex, and the get buttons claim that id; -1 means nothing is
 * selected. Each claim is followed by SetContent and then CheckTogIsOn, in that order, because
 * SetContent may reset the records from which CheckTogIsOn picks the next day.
 */
#include "screens/DailyReward.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "progression/DailyRewardManager.h"
#include "screens/DailyRewardItem.h"

#include <string>

using qg::Ref;

namespace {

void Toast(const char* key) {
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string(ToolUtil::GetConfigLanStr(key)));
}

} // namespace

void DailyReward::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnGet", BtnGet);
    v.Component("BtnGetB", BtnGetB);
    v.Component("ren", ren);
    v.Field("renA", renA);
    v.Field("renB", renB);
    v.ComponentList("togs", togs);
    v.ComponentList("Btns", Btns);
    v.Component("Slider", Slider);
    v.Field("BtnGetSprite", BtnGetSprite);
}

void DailyReward::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("dailyReward")}});

    Ref<DailyReward> self(this);
    auto bind = [&self](const Ref<qg::Button>& button, void (DailyReward::*handler)()) {
        if (!button) return;
        // The listener copies self and handler, since bind and its parameters are gone by the time
        // of a click.
        button->onClick.AddListener([self, handler] {
            if (DailyReward* popup = self.Get()) (popup->*handler)();
        });
    };
    bind(BtnClose, &DailyReward::OnBtnCloseClick);
    bind(BtnGet, &DailyReward::OnBtnGetClick);
    bind(BtnGetB, &DailyReward::OnBtnGetClick);

    if (ren) {
        ren->SetSprite(GameDataManager::Instance().IsPlatformGame() ? renB : renA);
        ren->SetNativeSize();
    }
    // The rate for claims by the get buttons; GetAllRewards is given its own.
    _getRate = 2;
    if (GameConst::gameConfig()) configInfo = GameConst::gameConfig()->DailyRewardInfo;
    else qg::Log::Warn("DailyReward: no configuration; nothing to claim");

    for (std::size_t i = 0; i < Btns.size(); ++i) {
        qg::Button* button = Btns[i].Get();
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        // Captured by value, so each button keeps its own place in part2.
        const int index = static_cast<int>(i);
        button->onClick.AddListener([self, index] {
            if (DailyReward* popup = self.Get()) popup->OnBtnsClick(index);
        });
    }
    for (const auto& cell : togs) {
        qg::Toggle* toggle = cell ? cell->tog.Get() : nullptr;
        if (!toggle) continue;
        // The day cells only display the selection: they take no taps, and CheckTogIsOn switches
        // them from code.
        toggle->SetInteractable(false);
        toggle->SetIsOnWithoutNotify(false);
        toggle->onValueChanged.AddListener([](bool on) {
            if (on) ButtonHelper::Instance().OnButtonClick("btn_click", true);
        });
    }
    if (configInfo.part1.size() > togs.size())
        qg::Log::Warn("DailyReward: " + std::to_string(configInfo.part1.size()) + " day entries for " +
                      std::to_string(togs.size()) + " cells; the others are not shown");

    SetContent();
    CheckTogIsOn();
}

float DailyReward::Progress(const DailyRewardInfo& info, int maxClaimedId) {
    // Guards both back() on an empty list and a division by zero.
    if (info.part2.empty() || info.part2.back().day <= 0) {
        qg::Log::Warn("DailyReward: the last milestone has no day above 0; the bar stays empty");
        return 0.0f;
    }
    // An id is divided by a day, so the bar is right only while ids are numbered like days:
    // claimed id 7 with a last milestone on day 28 gives 0.25.
    return static_cast<float>(maxClaimedId) / static_cast<float>(info.part2.back().day);
}

void DailyReward::SetContent() {
    DailyRewardManager& daily = DailyRewardManager::Instance();
    const float progress = Progress(configInfo, daily.GetMaxClaimedId());
    if (Slider) Slider->SetValue(progress);

    for (std::size_t i = 0; i < Btns.size(); ++i) {
        qg::Button* button = Btns[i].Get();
        if (!button) continue;
        // Buttons beyond the configured milestones are hidden.
        if (i >= configInfo.part2.size()) {
            button->gameObject()->SetActive(false);
            continue;
        }
        const Part2Item& milestone = configInfo.part2[i];
        button->gameObject()->SetActive(true);
        // Switched on again at each draw, because an earlier one may have disabled it for a
        // claimed milestone.
        button->SetInteractable(true);
        if (qg::Transform* label = button->gameObject()->transform()->Find("Text"))
            if (auto* text = label->gameObject()->GetComponent<qg::Text>()) text->SetText(std::to_string(milestone.day));
        if (daily.HasClaimedId(milestone.id)) {
            if (auto* image = button->gameObject()->GetComponent<qg::Image>()) image->SetSprite(BtnGetSprite);
            button->SetInteractable(false);
        }
    }

    for (std::size_t i = 0; i < togs.size(); ++i) {
        DailyRewardItem* cell = togs[i].Get();
        if (!cell) continue;
        const bool shown = i < configInfo.part1.size();
        cell->gameObject()->SetActive(shown);
        if (shown) cell->SetData(configInfo.part1[i]);
    }

    // Stays last, so the bar and the claimed marks above are drawn from the finished round. The
    // next draw reads the records after the reset.
    if (progress >= 1.0f) daily.ResetDailyReward();
}

void DailyReward::CheckTogIsOn() {
    // Cleared first, so an id just claimed does not stay selected when no day can be claimed.
    _getDayIndex = -1;
    for (const auto& cell : togs) {
        if (qg::Toggle* toggle = cell ? cell->tog.Get() : nullptr) {
            toggle->SetIsOn(false);
            toggle->SetInteractable(false);
        }
    }
    DailyRewardManager& daily = DailyRewardManager::Instance();
    for (std::size_t i = 0; i < configInfo.part1.size(); ++i) {
        const Part1Item& entry = configInfo.part1[i];
        if (!daily.CanClaimReward(entry.id, entry.day)) continue;
        // A day without a cell is still selected below and can be claimed; it just lights no
        // toggle.
        if (i < togs.size() && togs[i] && togs[i]->tog) togs[i]->tog->SetIsOn(true);
        _getDayIndex = entry.id;
        // Stops at the first claimable day in list order, so at most one toggle is on.
        return;
    }
}

void DailyReward::OnBtnsClick(int index) {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (index < 0 || index >= static_cast<int>(configInfo.part2.size())) return;
    const Part2Item& milestone = configInfo.part2[static_cast<std::size_t>(index)];
    DailyRewardManager& daily = DailyRewardManager::Instance();
    if (daily.HasClaimedId(milestone.id)) {
        // A refused tap also drops any milestone chosen before, as CheckTogIsOn returns the
        // selection to the first claimable day.
        Toast("already_claimed");
        CheckTogIsOn();
    } else if (daily.CanClaimReward(milestone.id, milestone.day)) {
        // Only selects; the claim waits for a get button.
        _getDayIndex = milestone.id;
    } else {
        Toast("not_yet_activated");
        CheckTogIsOn();
    }
}

void DailyReward::OnBtnGetClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Besides the -1 for no selection, this refuses ids of 0 and below, so an entry needs a
    // positive id to be claimed here.
    if (_getDayIndex <= 0) return;
    GetReward();
}

void DailyReward::GetReward() {
    DailyRewardManager& daily = DailyRewardManager::Instance();
    daily.ClaimReward(_getDayIndex);
    daily.AddDailyItemReward(_getDayIndex, _getRate);
    SetContent();
    CheckTogIsOn();
}

void DailyReward::GetAllRewards(int rate) {
    DailyRewardManager& daily = DailyRewardManager::Instance();
    // Both lists are checked before the first claim, so no claim can change which other entries
    // qualify.
    std::vector<int> ids;
    for (const Part1Item& entry : configInfo.part1)
        if (daily.CanClaimReward(entry.id, entry.day)) ids.push_back(entry.id);
    for (const Part2Item& entry : configInfo.part2)
        if (daily.CanClaimReward(entry.id, entry.day)) ids.push_back(entry.id);
    for (int id : ids) {
        if (daily.HasClaimedId(id)) continue;  // an id listed twice is claimed once
        daily.ClaimReward(id);
        daily.AddDailyItemReward(id, rate);
    }
    // Drawn once after the loop, so a reset for a full bar cannot come between two claims.
    SetContent();
    CheckTogIsOn();
}

void DailyReward::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Close(UIConst::DailyRewardPopup, 0);
}
