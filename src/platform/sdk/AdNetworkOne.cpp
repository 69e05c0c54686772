/*
 * Puts the first network's own call names and notice types in front of a shared ad simulator. A
 * game call is recorded and then forwarded, while a readiness query is forwarded first so that its
 * answer can be recorded with it. Results come back through Deliver, which picks the event group
 * by ad kind and turns the simulator's notice into this network's structs. Initialisation results
 * take a separate callback to onInitialized. The SDK key must be set before InitializeSdk for the
 * start to succeed.
 */
#include "platform/sdk/AdNetworkOne.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/sdk/AdCard.h"

#include <stdexcept>
#include <utility>

namespace qg::sdk {
namespace {

const char* FormatOf(AdKind kind) {
    switch (kind) {
    case AdKind::Rewarded: return "REWARDED";
    case AdKind::Interstitial: return "INTER";
    case AdKind::AppOpen: return "APPOPEN";
    }
    return "";
}

} // namespace

AdNetworkOne::AdNetworkOne() {
    AdSimulator::Options options;
    options.networkName = "Simulated ad network one";
    // Both lists follow the order of AdKind, so keep them in step with that enum. The record names
    // are the prefixes in the notice texts, as in "RewardedLoaded(unit)", while the labels are
    // what the player reads on the card.
    options.recordNames = {"Rewarded", "Interstitial", "AppOpen"};
    options.cardLabels = {"Rewarded", "Interstitial", "App open"};
    options.revenueNotice = true;
    // The callback keeps a plain pointer to this object, which therefore has to stay at one
    // address; copying is deleted for the class.
    sim_ = AdSimulator::Create(std::move(options), [this](const AdSimulator::Notice& n) { Deliver(n); });
}

AdNetworkOne::~AdNetworkOne() = default;

// The loop owns the instance, so a reference kept from here must not be used after that loop is
// gone.
AdNetworkOne& AdNetworkOne::Current() {
    Loop* loop = Loop::Current();
    if (!loop) throw std::logic_error("no main loop");
    return loop->Service<AdNetworkOne>();
}

void AdNetworkOne::Record(std::string name, std::vector<std::string> args, std::string result) {
    // The key is recorded for tests but never written to the log.
    if (verbose_) Log::Info("ad network one: " + name + (args.empty() || name == "SetSdkKey" ? "" : " " + args.front()));
    // Has to come after the log line, because the moves leave the name and arguments unspecified.
    // The record keeps all the arguments, whereas the log shows just the first.
    sim_->recorder().RecordCall(std::move(name), std::move(args), std::move(result));
}

// ---- initialisation ----------------------------------------------------------------------

void AdNetworkOne::SetSdkKey(const std::string& sdkKey) {
    Record("SetSdkKey", {sdkKey});
    sdkKey_ = sdkKey;
}

void AdNetworkOne::InitializeSdk() {
    Record("InitializeSdk", {});
    // Whether a key is set is judged now, not when the answer arrives, so a key set after this
    // call only helps the next attempt. The failure text is dropped on the way out, since
    // InitResult carries nothing but success.
    sim_->Initialize(!sdkKey_.empty(), "no SDK key set", [this](bool success, const std::string&) {
        onInitialized.Invoke(InitResult{success});
    });
}

bool AdNetworkOne::IsInitialized() const { return sim_->initialized(); }

// The call is recorded under the old setting: switching logging on isn't logged itself, but
// switching it off is.
void AdNetworkOne::SetVerboseLogging(bool enabled) {
    Record("SetVerboseLogging", {enabled ? "true" : "false"});
    verbose_ = enabled;
}

// ---- ads ---------------------------------------------------------------------------------

void AdNetworkOne::LoadRewardedAd(const std::string& adUnitId) {
    Record("LoadRewardedAd", {adUnitId});
    sim_->Load(AdKind::Rewarded, adUnitId);
}

// The unit is queried before recording because the answer is part of the entry, as in
// "IsRewardedAdReady(u1) -> true". The other two readiness queries work the same way.
bool AdNetworkOne::IsRewardedAdReady(const std::string& adUnitId) {
    bool ready = sim_->IsReady(AdKind::Rewarded, adUnitId);
    Record("IsRewardedAdReady", {adUnitId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkOne::ShowRewardedAd(const std::string& adUnitId, const std::string& placement) {
    // The placement is recorded even when the caller gave none, so a plain show of u1 reads
    // "ShowRewardedAd(u1, )". Tests that compare call texts have to expect that trailing
    // separator.
    Record("ShowRewardedAd", {adUnitId, placement});
    sim_->Show(AdKind::Rewarded, adUnitId, placement);
}

void AdNetworkOne::LoadInterstitial(const std::string& adUnitId) {
    Record("LoadInterstitial", {adUnitId});
    sim_->Load(AdKind::Interstitial, adUnitId);
}

bool AdNetworkOne::IsInterstitialReady(const std::string& adUnitId) {
    bool ready = sim_->IsReady(AdKind::Interstitial, adUnitId);
    Record("IsInterstitialReady", {adUnitId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkOne::ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
    Record("ShowInterstitial", {adUnitId, placement});
    sim_->Show(AdKind::Interstitial, adUnitId, placement);
}

void AdNetworkOne::LoadAppOpenAd(const std::string& adUnitId) {
    Record("LoadAppOpenAd", {adUnitId});
    sim_->Load(AdKind::AppOpen, adUnitId);
}

bool AdNetworkOne::IsAppOpenAdReady(const std::string& adUnitId) {
    bool ready = sim_->IsReady(AdKind::AppOpen, adUnitId);
    Record("IsAppOpenAdReady", {adUnitId}, ready ? "true" : "false");
    return ready;
}

void AdNetworkOne::ShowAppOpenAd(const std::string& adUnitId, const std::string& placement) {
    Record("ShowAppOpenAd", {adUnitId, placement});
    sim_->Show(AdKind::AppOpen, adUnitId, placement);
}

// Returns the group itself and not a copy, so listeners added through it are the ones Deliver
// raises. A value outside the enum falls back to the rewarded group.
AdNetworkOne::Notices& AdNetworkOne::NoticesOf(AdKind kind) {
    switch (kind) {
    case AdKind::Rewarded: return rewarded;
    case AdKind::Interstitial: return interstitial;
    case AdKind::AppOpen: return appOpen;
    }
    return rewarded;
}

AdNetworkOne::AdInfo AdNetworkOne::InfoOf(const AdSimulator::Notice& n) const {
    AdInfo info;
    info.adUnitId = n.unitId;
    info.adFormat = FormatOf(n.kind);
    info.networkName = kNetworkName;
    // The mediated network's id is derived from the unit, so u1 gives "sim-u1" on every notice.
    info.networkPlacement = "sim-" + n.unitId;
    info.placement = n.placement;
    info.revenue = n.revenue;
    return info;
}

// The info and error structs are built for every notice, though each event passes on only those it
// declares. They are locals handed over by reference, so a listener that wants them later must
// copy them.
void AdNetworkOne::Deliver(const AdSimulator::Notice& n) {
    Notices& notices = NoticesOf(n.kind);
    const AdInfo info = InfoOf(n);
    const ErrorInfo error{n.errorCode, n.errorMessage};
    switch (n.notice) {
    case AdNotice::Loaded: notices.onLoaded.Invoke(n.unitId, info); break;
    case AdNotice::LoadFailed:
    // A time-out shares the event of a failed load, so listeners can tell the two apart only by
    // the error's code and message.
    case AdNotice::LoadTimedOut: notices.onLoadFailed.Invoke(n.unitId, error); break;
    case AdNotice::Displayed: notices.onDisplayed.Invoke(n.unitId, info); break;
    case AdNotice::DisplayFailed: notices.onDisplayFailed.Invoke(n.unitId, error, info); break;
    case AdNotice::Clicked: notices.onClicked.Invoke(n.unitId, info); break;
    case AdNotice::RevenuePaid: notices.onRevenuePaid.Invoke(n.unitId, info); break;
    // The reward is the same for every unit: 1 of "coins".
    case AdNotice::RewardReceived: notices.onRewardReceived.Invoke(n.unitId, Reward{"coins", 1}, info); break;
    case AdNotice::Hidden: notices.onHidden.Invoke(n.unitId, info); break;
    }
}

// ---- scripting ---------------------------------------------------------------------------

void AdNetworkOne::SetScript(AdKind kind, const std::string& adUnitId, AdScript script) {
    sim_->SetScript(kind, adUnitId, std::move(script));
}

void AdNetworkOne::SetDefaultScript(AdScript script) { sim_->SetDefaultScript(std::move(script)); }

// No failure text is passed, as this network's InitResult has no field for one.
void AdNetworkOne::SetInitOutcome(bool success, double after) { sim_->SetInitOutcome(success, after, {}); }

void AdNetworkOne::SetRevenuePerImpression(double usd) { sim_->SetRevenue(usd); }

void AdNetworkOne::InjectNotice(AdNotice notice, AdKind kind, const std::string& adUnitId,
                                AdSimulator::Details details, double after) {
    sim_->InjectNotice(notice, kind, adUnitId, std::move(details), after);
}

// Needs its own callback because initialisation results don't pass through Deliver. It raises the
// same onInitialized event as a real start, so listeners can't tell the two apart.
void AdNetworkOne::InjectInitialized(bool success, double after) {
    sim_->InjectInitialized(success, success ? "" : "initialisation failed", after,
                            [this](bool ok, const std::string&) { onInitialized.Invoke(InitResult{ok}); });
}

bool AdNetworkOne::IsShowing() const { return sim_->IsShowing(); }

AdCard* AdNetworkOne::Card() const { return sim_->Card(); }

// Refers to the recorder's live list, which grows with later calls and is emptied by ClearCalls.
// Take a copy, or use CallTexts, to compare states over time; DeliveredNotices behaves alike.
const std::vector<AdCallRecorder::Entry>& AdNetworkOne::Calls() const { return sim_->recorder().Calls(); }

std::vector<std::string> AdNetworkOne::CallTexts() const { return sim_->recorder().CallTexts(); }

void AdNetworkOne::ClearCalls() { sim_->recorder().ClearCalls(); }

const std::vector<AdCallRecorder::Entry>& AdNetworkOne::DeliveredNotices() const {
    return sim_->recorder().Notices();
}

std::vector<std::string> AdNetworkOne::NoticeTexts() const { return sim_->recorder().NoticeTexts(); }

void AdNetworkOne::ClearNotices() { sim_->recorder().ClearNotices(); }

} // namespace qg::sdk
