/*
 * Describes in plain data how simulated loads and shows turn out, and builds such descriptions
 * from code or from app settings. The static makers fill in one outcome each, leaving the fields
 * they don't set at the struct's defaults. FromSettings reads the settings through SettingSeconds
 * and passes them to Named, which picks the outcomes. Neither list is ever empty, and LoadAt and
 * ShowAt depend on that. Nothing here runs a timer: AdSimulator reads the outcomes and acts on
 * them.
 */
#include "platform/sdk/AdScript.h"

#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/sdk/AdKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace qg::sdk {

AdScript::LoadOutcome AdScript::Fill(double after) {
    LoadOutcome o;
    o.kind = LoadOutcome::Kind::Fill;
    o.after = after;
    return o;
}

AdScript::LoadOutcome AdScript::Fail(double after, int code, std::string message) {
    LoadOutcome o;
    o.kind = LoadOutcome::Kind::Fail;
    o.after = after;
    o.errorCode = code;
    o.errorMessage = std::move(message);
    return o;
}

AdScript::LoadOutcome AdScript::NeverAnswer() {
    LoadOutcome o;
    o.kind = LoadOutcome::Kind::NeverAnswer;
    // Only a marker: the simulator starts no answer timer for this kind and doesn't read the
    // value.
    o.after = -1;
    return o;
}

AdScript::ShowOutcome AdScript::Interactive(double countdown, double skipAfter) {
    ShowOutcome o;
    o.kind = ShowOutcome::Kind::Interactive;
    // The countdown is kept in rewardAt, so for a rewarded ad the card's countdown and the reward
    // timer end at the same moment. closeAt stays at -1, since the card's button ends the show.
    o.rewardAt = countdown;
    o.skipAfter = skipAfter;
    return o;
}

AdScript::ShowOutcome AdScript::Watched(double rewardAt, double closeAt) {
    ShowOutcome o;
    o.kind = ShowOutcome::Kind::Watched;
    o.rewardAt = rewardAt;
    o.closeAt = closeAt;
    return o;
}

AdScript::ShowOutcome AdScript::ClosedEarly(double closeAt) {
    ShowOutcome o;
    o.kind = ShowOutcome::Kind::ClosedEarly;
    // Replaces the struct's default of 5, which would otherwise read as a reward to come.
    o.rewardAt = -1;
    o.closeAt = closeAt;
    return o;
}

AdScript::ShowOutcome AdScript::DisplayFailed(double after, int code, std::string message) {
    ShowOutcome o;
    o.kind = ShowOutcome::Kind::DisplayFailed;
    // For this kind displayAfter is the wait until the failure is reported, as nothing is ever
    // displayed.
    o.displayAfter = after;
    o.rewardAt = -1;
    o.errorCode = code;
    o.errorMessage = std::move(message);
    return o;
}

AdScript::ShowOutcome AdScript::NeverClosed(double rewardAt) {
    ShowOutcome o;
    o.kind = ShowOutcome::Kind::NeverClosed;
    o.rewardAt = rewardAt;
    return o;
}

AdScript::AdScript() : loads_{Fill(0.5)}, shows_{Interactive(5, 2)} {}

// Runs the default constructor first, so an empty list passed here leaves the default outcome in
// place.
AdScript::AdScript(std::vector<LoadOutcome> loads, std::vector<ShowOutcome> shows) : AdScript() {
    SetLoads(std::move(loads));
    SetShows(std::move(shows));
}

void AdScript::SetLoads(std::vector<LoadOutcome> loads) {
    if (!loads.empty()) loads_ = std::move(loads);
}

void AdScript::SetShows(std::vector<ShowOutcome> shows) {
    if (!shows.empty()) shows_ = std::move(shows);
}

const AdScript::LoadOutcome& AdScript::LoadAt(std::size_t index) const {
    // With two outcomes, indexes 0, 1, 2 and 7 give entries 0, 1, 1 and 1. On an empty list size()
    // - 1 would wrap round to a huge number, which is why the setters ignore empty lists.
    return loads_[std::min(index, loads_.size() - 1)];
}

const AdScript::ShowOutcome& AdScript::ShowAt(std::size_t index) const {
    return shows_[std::min(index, shows_.size() - 1)];
}

AdScript AdScript::Named(std::string_view name, std::optional<double> fillDelay, double watchSeconds,
                         double skipSeconds) {
    // Without a fill delay no script ever answers a load, whatever its name.
    LoadOutcome fill = fillDelay ? Fill(*fillDelay) : NeverAnswer();
    if (name == "watch" || name.empty()) return AdScript({fill}, {Interactive(watchSeconds, skipSeconds)});
    // With 5 watch seconds the reward comes at 5 s and the close at 5.5 s, so the reward is always
    // first.
    if (name == "auto_watch") return AdScript({fill}, {Watched(watchSeconds, watchSeconds + 0.5)});
    // Half the watch time: 5 s gives a close at 2.5 s.
    if (name == "close_early") return AdScript({fill}, {ClosedEarly(watchSeconds / 2)});
    if (name == "no_fill") {
        LoadOutcome fail = fillDelay ? Fail(*fillDelay, AdErrorCode::kNoFill, "No fill") : NeverAnswer();
        // Loads never succeed under this script, so its show outcome matters only after an
        // injected Loaded notice.
        return AdScript({fail}, {Interactive(watchSeconds, skipSeconds)});
    }
    if (name == "never_fill") return AdScript({NeverAnswer()}, {Interactive(watchSeconds, skipSeconds)});
    if (name == "display_fail")
        return AdScript({fill}, {DisplayFailed(0, AdErrorCode::kDisplayFailed, "Display failed")});
    if (name == "never_close") return AdScript({fill}, {NeverClosed()});
    Log::Warn("ad_script: unknown script \"" + std::string(name) + "\", using \"watch\"");
    return AdScript({fill}, {Interactive(watchSeconds, skipSeconds)});
}

AdScript AdScript::FromSettings() {
    auto fill = SettingSeconds("ad_fill_delay", 0.5);
    // "never" has a meaning only for the fill delay; for the two times here it falls back to the
    // default.
    double watch = SettingSeconds("ad_watch_seconds", 5).value_or(5);
    double skip = SettingSeconds("ad_skip_seconds", 2).value_or(2);
    return Named(AppSettings::Get("ad_script", "watch"), fill, watch, skip);
}

std::optional<double> AdScript::SettingSeconds(std::string_view name, double fallback) {
    auto text = AppSettings::Find(name);
    // Empty text has to be caught here: strtod would consume nothing, the end check below would
    // still hold, and the setting would count as 0.
    if (!text || text->empty()) return fallback;
    if (*text == "never") return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    // The whole text must be a number, so "2.5" passes and "3s" doesn't. strtod also accepts "inf"
    // and "nan" and turns an overflow into infinity; isfinite rejects these.
    if (end != text->c_str() + text->size() || !std::isfinite(value)) {
        Log::Warn(std::string(name) + ": not a number of seconds, using " + std::to_string(fallback));
        return fallback;
    }
    return std::max(0.0, value);
}

} // namespace qg::sdk
