/*
 * Puts the calls and events of one ad network in front of a shared simulator. Each load, readiness
 * query and show is written to the call recorder and handed to sim_ with the matching AdKind; the
 * simulator later sends its answers back through the sink set in the constructor. Deliver turns
 * each answer into an event of the format it belongs to. Initialize has to succeed before loads
 * and shows can, and its result goes to a listener instead of an event. The scripting methods at
 * the end steer the simulator and aren't recorded as calls.
 */
#include "platform/sdk/AdNetworkTwo.h"

#include "platform/core/Loop.h"
#include "platform/sdk/AdCard.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <utility>

namespace qg::sdk {
namespace {

// Gives the text for Impression::adFormat. An app-open ad is called "Splash" here, and a value
// outside the enum gives an empty text.
const char* FormatOf(AdKind kind) {
    switch (kind) {
    case AdKind::Rewarded: return "RewardedVideo";
    case AdKind::Interstitial: return "Interstitial";
    case AdKind::AppOpen: return "Splash";
    }
    return "";
}

std::string ExtrasText(const AdNetworkTwo::Extras& extras) { return nlohmann::json(extras).dump(); }

} // namespace

AdNetworkTwo::AdNetworkTwo() {
    AdSimulator::Options options;
    options.networkName = "Simulated ad network two";
    // Both lists are indexed by the numeric value of AdKind, so their order has to follow the
    // enum's. Swapping two entries would record notices under the wrong format.
    options.recordNames = {"RewardedVideo", "Interstitial", "Splash"};
    options.cardLabels = {"Rewarded", "Interstitial", "Splash"};
    options.revenueNotice = false;  // the revenue comes with the shown notice
    // The sink may hold a plain `this` because sim_ is owned by this object and the simulator's
    // timers keep only weak pointers to it: once sim_ is gone, a timer still waiting does nothing.
    sim_ = AdSimulator::Create(std::move(options), [this](const AdSimulator::Notice& n) { Deliver(n); });
}

AdNetworkTwo::~AdNetworkTwo() = default;

AdNetworkTwo& AdNetworkTwo::Current() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Service<AdNetworkTwo>();
}

// Folds the two callbacks into the single function the simulator calls. The listener is moved into
// the closure, so it lives on until the delayed answer comes; a callback left empty is skipped.
AdSimulator::InitDelivery AdNetworkTwo::DeliveryTo(InitListener listener) {
    return [listener = std::move(listener)](bool success, const std::string& message) {
        if (success && listener.onSuccess) listener.onSuccess();
        if (!success && listener.onFailure) listener.onFailure(message);
    };
}

void AdNetworkTwo::Initialize(const std::string& appId, const std::string& appKey, InitListener listener) {
    sim_->recorder().RecordCall("Initialize", {appId, appKey});
    // The copy for InjectInitialized has to be taken before the listener is moved into DeliveryTo
    // below.
    lastListener_ = listener;
    // Missing credentials don't end the call early: the failure takes the same delayed path to the
    // listener as a success.
    sim_->Initialize(!appId.empty() && !appKey.empty(), "app id or app key missing", DeliveryTo(std::move(listener)));
}

bool AdNetworkTwo::IsInitialized() const { return sim_->initialized(); }

// ---- ads ---------------------------------------------------------------------------------

void AdNetworkTwo::LoadRewardedVideo(const std::string& placementId, const Extras& extras) {
    sim_->recorder().RecordCall("LoadRewardedVideo", {placementId, ExtrasText(extras)});
    sim_->Load(AdKind::Rewarded, placementId);
}

bool AdNetworkTwo::HasRewardedVideoReady(const std::string& placementId) {
    // Readiness is asked first because the recorded entry includes the answer.
    bool ready = sim_->IsReady(AdKind::Rewarded, placementId);
    sim_->recorder().RecordCall("HasRewardedVideoReady", {placementId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkTwo::ShowRewardedVideo(const std::string& placementId, const std::string& scenario) {
    sim_->recorder().RecordCall("ShowRewardedVideo", {placementId, scenario});
    sim_->Show(AdKind::Rewarded, placementId, scenario);
}

void AdNetworkTwo::LoadInterstitial(const std::string& placementId, const Extras& extras) {
    sim_->recorder().RecordCall("LoadInterstitial", {placementId, ExtrasText(extras)});
    sim_->Load(AdKind::Interstitial, placementId);
}

bool AdNetworkTwo::HasInterstitialReady(const std::string& placementId) {
    bool ready = sim_->IsReady(AdKind::Interstitial, placementId);
    sim_->recorder().RecordCall("HasInterstitialReady", {placementId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkTwo::ShowInterstitial(const std::string& placementId, const std::string& scenario) {
    sim_->recorder().RecordCall("ShowInterstitial", {placementId, scenario});
    sim_->Show(AdKind::Interstitial, placementId, scenario);
}

void AdNetworkTwo::LoadSplash(const std::string& placementId, const Extras& extras, int timeoutMilliseconds,
                              const std::string& defaultAdSetting) {
    sim_->recorder().RecordCall("LoadSplash", {placementId, ExtrasText(extras), std::to_string(timeoutMilliseconds),
                                               defaultAdSetting});
    std::optional<double> timeout;
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s, where an integer division
    // would give 1. Zero and negative values leave the optional empty, and the simulator then
    // starts no time-out timer.
    if (timeoutMilliseconds > 0) timeout = timeoutMilliseconds / 1000.0;
    sim_->Load(AdKind::AppOpen, placementId, timeout);
}

bool AdNetworkTwo::HasSplashReady(const std::string& placementId) {
    bool ready = sim_->IsReady(AdKind::AppOpen, placementId);
    sim_->recorder().RecordCall("HasSplashReady", {placementId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkTwo::ShowSplash(const std::string& placementId, const Extras& extras) {
    sim_->recorder().RecordCall("ShowSplash", {placementId, ExtrasText(extras)});
    // A splash show has no scenario, so an empty one is passed on.
    sim_->Show(AdKind::AppOpen, placementId, {});
}

AdNetworkTwo::Notices& AdNetworkTwo::NoticesOf(AdKind kind) {
    switch (kind) {
    case AdKind::Rewarded: return rewardedVideo;
    case AdKind::Interstitial: return interstitial;
    case AdKind::AppOpen: return splash;
    }
    // Reached only by a value outside the enum; it keeps the returned reference valid.
    return rewardedVideo;
}

// The simulator's unit id is the placement id of this network. What the simulator calls placement
// is the scenario given to the show, and that isn't copied into the impression.
AdNetworkTwo::Impression AdNetworkTwo::ImpressionOf(const AdSimulator::Notice& n) const {
    Impression imp;
    imp.placementId = n.unitId;
    imp.networkFirmId = kNetworkFirmId;
    imp.networkName = kNetworkName;
    imp.revenue = n.revenue;
    imp.currency = "USD";
    // Revenue is for one impression, the price for a thousand: 0.002 USD becomes 2.
    imp.adSourcePrice = n.revenue * 1000;
    imp.adUnitId = "sim-" + n.unitId;
    imp.adFormat = FormatOf(n.kind);
    return imp;
}

// The simulator's sink. Impression and error are both built for each notice, and each event then
// takes the parts its signature asks for. A load time-out passes on only the placement id, so its
// code and message are found only in the recorded notice.
void AdNetworkTwo::Deliver(const AdSimulator::Notice& n) {
    Notices& notices = NoticesOf(n.kind);
    const Impression imp = ImpressionOf(n);
    const Error error{n.errorCode, n.errorMessage};
    switch (n.notice) {
    case AdNotice::Loaded: notices.onLoaded.Invoke(n.unitId, imp); break;
    case AdNotice::LoadFailed: notices.onLoadFailed.Invoke(n.unitId, error); break;
    case AdNotice::LoadTimedOut: notices.onLoadTimeout.Invoke(n.unitId); break;
    case AdNotice::Displayed:
    // The simulator sends no RevenuePaid of its own here, as revenueNotice is off, so a normal
    // show raises onShown once. An injected RevenuePaid raises it again.
    case AdNotice::RevenuePaid: notices.onShown.Invoke(n.unitId, imp); break;
    case AdNotice::DisplayFailed: notices.onShowFailed.Invoke(n.unitId, error, imp); break;
    case AdNotice::Clicked: notices.onClicked.Invoke(n.unitId, imp); break;
    case AdNotice::RewardReceived: notices.onReward.Invoke(n.unitId, imp); break;
    case AdNotice::Hidden: notices.onClosed.Invoke(n.unitId, imp); break;
    }
}

// ---- scripting ---------------------------------------------------------------------------

void AdNetworkTwo::SetScript(AdKind kind, const std::string& placementId, AdScript script) {
    sim_->SetScript(kind, placementId, std::move(script));
}

void AdNetworkTwo::SetDefaultScript(AdScript script) { sim_->SetDefaultScript(std::move(script)); }

void AdNetworkTwo::SetInitOutcome(bool success, double after, std::string message) {
    sim_->SetInitOutcome(success, after, std::move(message));
}

void AdNetworkTwo::SetRevenuePerImpression(double usd) { sim_->SetRevenue(usd); }

void AdNetworkTwo::InjectNotice(AdNotice notice, AdKind kind, const std::string& placementId,
                                AdSimulator::Details details, double after) {
    sim_->InjectNotice(notice, kind, placementId, std::move(details), after);
}

void AdNetworkTwo::InjectInitialized(bool success, std::string message, double after) {
    // The same text the simulator uses for a scripted failure without a message, so onFailure gets
    // a reason either way.
    if (!success && message.empty()) message = "initialisation failed";
    // The listener is copied now, so an Initialize made before the delay runs out doesn't change
    // who hears this result. If Initialize was never called, both callbacks are empty and only the
    // simulator's state and record change.
    sim_->InjectInitialized(success, std::move(message), after, DeliveryTo(lastListener_));
}

bool AdNetworkTwo::IsShowing() const { return sim_->IsShowing(); }

AdCard* AdNetworkTwo::Card() const { return sim_->Card(); }

const std::vector<AdCallRecorder::Entry>& AdNetworkTwo::Calls() const { return sim_->recorder().Calls(); }

std::vector<std::string> AdNetworkTwo::CallTexts() const { return sim_->recorder().CallTexts(); }

void AdNetworkTwo::ClearCalls() { sim_->recorder().ClearCalls(); }

const std::vector<AdCallRecorder::Entry>& AdNetworkTwo::DeliveredNotices() const {
    return sim_->recorder().Notices();
}

std::vector<std::string> AdNetworkTwo::NoticeTexts() const { return sim_->recorder().NoticeTexts(); }

void AdNetworkTwo::ClearNotices() { sim_->recorder().ClearNotices(); }

} // namespace qg::sdk
