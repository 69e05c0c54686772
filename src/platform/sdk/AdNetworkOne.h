#pragma once
#include "platform/core/Event.h"
#include "platform/sdk/AdCallRecorder.h"
#include "platform/sdk/AdKinds.h"
#include "platform/sdk/AdScript.h"
#include "platform/sdk/AdSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace qg::sdk {

class AdCard;

// The first ad network, simulated: an ad-mediation SDK keyed by an SDK key, serving rewarded,
// interstitial and app-open ads per ad-unit id. Nothing leaves the machine: loads are answered
// by each unit's script (AdScript), a shown ad is the full-screen AdCard, and every call is
// recorded for tests.
//
//   auto& ads = AdNetworkOne::Current();
//   ads.onInitialized.AddListener([](const AdNetworkOne::InitResult& r) { ... });
//   ads.SetSdkKey(key);
//   ads.InitializeSdk();
//   ads.rewarded.onLoaded.AddListener([](const std::string& unit, const AdNetworkOne::AdInfo& info) { ... });
//   ads.LoadRewardedAd(unit);
//
// No notice is ever delivered inside the call that caused it: each one comes from the main
// loop, a scripted delay later (see AdSimulator for the rules of loads and shows). Every
// impression pays `ad_revenue_usd` (app setting, default 0.002) from the network "Simulated";
// a RevenuePaid notice follows every Displayed one. Main loop only.
class AdNetworkOne {
public:
    // About one ad, as the notices carry it.
    struct AdInfo {
        std::string adUnitId;
        std::string adFormat;          // "REWARDED", "INTER" or "APPOPEN"
        std::string networkName;       // the mediated network: "Simulated"
        std::string networkPlacement;  // the mediated network's own id of the ad
        std::string placement;         // what the show was given ("" for none)
        double revenue = 0;            // of the impression, in US dollars
    };
    struct ErrorInfo {
        int code = 0;
        std::string message;
    };
    struct Reward {
        std::string label;
        int amount = 0;
    };
    struct InitResult {
        bool success = false;
    };

    // The notices of one ad format. Every one carries the ad-unit id first.
    struct Notices {
        Event<const std::string&, const AdInfo&> onLoaded;
        Event<const std::string&, const ErrorInfo&> onLoadFailed;
        Event<const std::string&, const AdInfo&> onDisplayed;
        Event<const std::string&, const ErrorInfo&, const AdInfo&> onDisplayFailed;
        Event<const std::string&, const AdInfo&> onClicked;
        Event<const std::string&, const AdInfo&> onRevenuePaid;
        Event<const std::string&, const Reward&, const AdInfo&> onRewardReceived;  // rewarded ads only
        Event<const std::string&, const AdInfo&> onHidden;                         // the ad was closed
    };

    static constexpr const char* kNetworkName = "Simulated";

    AdNetworkOne();
    ~AdNetworkOne();
    AdNetworkOne(const AdNetworkOne&) = delete;
    AdNetworkOne& operator=(const AdNetworkOne&) = delete;

    // The instance of the current main loop (made on first use, gone with the loop). Throws
    // std::logic_error when no loop exists.
    static AdNetworkOne& Current();

    // ---- what the game calls ----
    void SetSdkKey(const std::string& sdkKey);
    // Starts the SDK; onInitialized tells whether it worked (never without an SDK key).
    // Every call is answered.
    void InitializeSdk();
    bool IsInitialized() const;
    void SetVerboseLogging(bool enabled);
    bool IsVerboseLoggingEnabled() const { return verbose_; }

    void LoadRewardedAd(const std::string& adUnitId);
    bool IsRewardedAdReady(const std::string& adUnitId);
    void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = {});
    void LoadInterstitial(const std::string& adUnitId);
    bool IsInterstitialReady(const std::string& adUnitId);
    void ShowInterstitial(const std::string& adUnitId, const std::string& placement = {});
    void LoadAppOpenAd(const std::string& adUnitId);
    bool IsAppOpenAdReady(const std::string& adUnitId);
    void ShowAppOpenAd(const std::string& adUnitId, const std::string& placement = {});

    Event<const InitResult&> onInitialized;
    Notices rewarded;
    Notices interstitial;
    Notices appOpen;
    Notices& NoticesOf(AdKind kind);

    // ---- what tests and the automation use ----
    // The script of one unit (its outcomes start from the first again), or of every unit that
    // has none of its own (by default AdScript::FromSettings()).
    void SetScript(AdKind kind, const std::string& adUnitId, AdScript script);
    void SetDefaultScript(AdScript script);
    // Whether InitializeSdk succeeds (given an SDK key) and how long it takes (default 0.1 s).
    void SetInitOutcome(bool success, double after = 0.1);
    void SetRevenuePerImpression(double usd);
    // Delivers any notice `after` seconds from now (see AdSimulator::InjectNotice). This
    // network has no time-out notice: LoadTimedOut is delivered as onLoadFailed.
    void InjectNotice(AdNotice notice, AdKind kind, const std::string& adUnitId,
                      AdSimulator::Details details = {}, double after = 0);
    void InjectInitialized(bool success, double after = 0);

    bool IsShowing() const;
    // The card of the ad on screen, or null.
    AdCard* Card() const;

    // Every call the game made, in order: "LoadRewardedAd(unit)", "IsRewardedAdReady(unit) -> true".
    const std::vector<AdCallRecorder::Entry>& Calls() const;
    std::vector<std::string> CallTexts() const;
    void ClearCalls();
    // Every notice delivered, in order: "RewardedLoaded(unit)", "InterstitialLoadFailed(unit, 204, No fill)".
    const std::vector<AdCallRecorder::Entry>& DeliveredNotices() const;
    std::vector<std::string> NoticeTexts() const;
    void ClearNotices();

private:
    void Deliver(const AdSimulator::Notice& notice);
    AdInfo InfoOf(const AdSimulator::Notice& notice) const;
    void Record(std::string name, std::vector<std::string> args, std::string result = {});

    std::shared_ptr<AdSimulator> sim_;
    std::string sdkKey_;
    bool verbose_ = false;
};

} // namespace qg::sdk
