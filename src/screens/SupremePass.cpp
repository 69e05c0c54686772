/*
 * Fills the season pass popup and keeps its countdown running. Start copies the configuration,
 * hands the tiers to the list, starts the countdown and sets the level and the bar. A refresh
 * event makes RefreshList pass the same tiers to the list again, so its cells can reread their
 * claim state. OnDestroy undoes the event registration and stops the countdown.
 */
#include "screens/SupremePass.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "platform/core/Time.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/SupremePassManager.h"
#include "screens/SimpleList.h"

#include <algorithm>
#include <string>
#include <utility>

using qg::Ref;

void SupremePass::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("TxtTime", TxtTime);
    v.Component("TxtLevel", TxtLevel);
    v.Component("simpleList", simpleList);
    v.Component("Slider", Slider);
}

namespace {

// `format` with "{0}" and "{1}" each replaced once by their values; nothing when either is
// missing or repeated.
std::optional<std::string> PutDaysAndHours(std::string format, const std::string& days, const std::string& hours) {
    // Each mark is three characters long, hence the 3 in both calls. The days go in first; being a
    // plain number, they cannot add a second mark for the next round.
    for (auto [mark, value] : {std::pair<const char*, const std::string*>{"{0}", &days}, {"{1}", &hours}}) {
        const std::size_t at = format.find(mark);
        if (at == std::string::npos || format.find(mark, at + 3) != std::string::npos) return std::nullopt;
        format.replace(at, 3, *value);
    }
    return format;
}

} // namespace

std::string SupremePass::TimeLeftText(long long days, long long hours) {
    constexpr const char* kKey = "{0}d {1}h";
    const std::string d = std::to_string(days), h = std::to_string(hours);
    if (std::optional<std::string> text = PutDaysAndHours(ToolUtil::GetConfigLanStr(kKey), d, h)) return *text;
    // This dereference always holds a value, because kKey contains each mark exactly once.
    return *PutDaysAndHours(kKey, d, h);
}

// No matching tier and a tier needing nothing are told apart before the division. Otherwise 30
// blocks of 40 give 0.75, and 50 of 40 are capped at 1.
float SupremePass::BarValue(int blocks, std::optional<int> needed) {
    if (!needed) return 0;
    if (*needed <= 0) return 1;  // nothing to collect for this tier
    return std::clamp(static_cast<float>(blocks) / static_cast<float>(*needed), 0.0f, 1.0f);
}

void SupremePass::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_SUPREME_REFRESH, {this, &SupremePass::RefreshList});
    // Lets OnDestroy skip the unregistering when Start never ran.
    registered_ = true;
    Ref<SupremePass> self(this);
    if (BtnClose)
        BtnClose->onClick.AddListener([self] {
            if (!self || !ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
            self->Close(UIConst::SupremePassPopup, 0);
        });
    if (GameConst::gameConfig()) configInfo = GameConst::gameConfig()->SupremePassInfo;
    if (simpleList) simpleList->InitList(configInfo.supremeAwards);
    StartCountdown();
    SupremePassManager& pass = SupremePassManager::Instance();
    const int current = pass.GetCurrentLevel();
    if (TxtLevel) TxtLevel->SetText(std::to_string(current));
    // Stays empty when no tier has the current level, which BarValue turns into an empty bar.
    std::optional<int> needed;
    for (const SupremeAwardsItem& tier : configInfo.supremeAwards)
        if (tier.level == current) {
            needed = tier.speBlocks;
            break;
        }
    if (Slider) Slider->SetValue(BarValue(pass.GetSpeBlockCount(), needed));
}

void SupremePass::OnDestroy() {
    if (registered_) GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_SUPREME_REFRESH, {this, &SupremePass::RefreshList});
    registered_ = false;
    StopCountdown();
}

// The end is counted from the present moment in whole days of 24 hours. With no days left the end
// is not in the future, so the fixed text is shown and no routine starts.
void SupremePass::StartCountdown() {
    const auto now = qg::Time::UtcNow();
    nextResetTime = now + std::chrono::hours(24) * SupremePassManager::Instance().GetRemainingDays();
    if (nextResetTime != std::chrono::system_clock::time_point::max() && now < nextResetTime) {
        // A routine still running is stopped first, so that two never write the same text.
        StopCountdown();
        countdownCoroutine = StartCoroutine(UpdateCountdown());
    } else if (TxtTime) {
        TxtTime->SetText(ToolUtil::GetConfigLanStr("0d0h0m"));
    }
}

void SupremePass::StopCountdown() { countdownCoroutine.Stop(); }

qg::Routine SupremePass::UpdateCountdown() {
    for (;;) {
        const auto now = qg::Time::UtcNow();
        if (now >= nextResetTime) {
            if (TxtTime) TxtTime->SetText(ToolUtil::GetConfigLanStr("0d0h"));
            co_return;
        }
        // Hours are cut, not rounded: 92 hours show as 3 days and 20 hours, and an end set 3 days
        // ahead reads 2 days and 23 hours once any time has passed.
        const auto left = std::chrono::duration_cast<std::chrono::hours>(nextResetTime - now).count();
        if (TxtTime) TxtTime->SetText(TimeLeftText(left / 24, left % 24));
        co_await qg::WaitSeconds{1};
    }
}

void SupremePass::RefreshList(std::uint32_t, const std::any&) {
    if (simpleList) simpleList->RefreshItemInfo(configInfo.supremeAwards);
}
