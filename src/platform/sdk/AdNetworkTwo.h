#pragma once
#include "platform/core/Event.h"
#include "platform/sdk/AdCallRecorder.h"
#include "platform/sdk/AdKinds.h"
#include "platform/sdk/AdScript.h"
#include "platform/sdk/AdSimulator.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qg::sdk {

class AdCard;

// The second ad network, simulated: an ad-mediation SDK started with an app id and an app key,
// serving rewarded videos, interstitials and splash ads per placement id. Loads take a map of
// extra settings (recorded, otherwise unused); a splash load also takes a time-out. Loads are
// answered by each placement's script (AdScript), a shown ad is the full-screen AdCard, and
// every call is recorded for tests.
//
//   auto& ads = AdNetworkTwo::Current();
//   ads.Initialize(appId, appKey, {[] { ... started ... }, [](const std::string& why) { ... }});
//   ads.rewardedVideo.onShown.AddListener([](const std::string& placement, const AdNetworkTwo::Impression& imp) { ... });
//   ads.LoadRewardedVideo(placement);
//
// No notice is ever delivered inside the call that caused it (see AdSimulator for the rules of
// loads and shows). Impressions pay `ad_revenue_usd` (app setting, default 0.002) in "USD"
// from the network "Simulated". A splash load that has not been answered when its time-out
// runs out ends with onLoadTimeout; its late answer is dropped. Main loop only.
class AdNetworkTwo {
public:
    using Extras = std::map<std::string, std::string>;

    // The impression data every notice about an ad carries.
    struct Impression {
        std::string placementId;
        int networkFirmId = 0;     // the mediated network's id
        std::string networkName;   // "Simulated"
        double revenue = 0;        // in `currency`
        std::string currency;      // "USD"
        double adSourcePrice = 0;  // the ad source's price (eCPM, per thousand impressions)
        std::string adUnitId;      // the mediated network's own id of the ad
        std::string adFormat;      // "RewardedVideo", "Interstitial" or "Splash"
    };
    struct Error {
        int code = 0;
        std::string message;
    };
    // Hears how Initialize went; either may be empty.
    struct InitListener {
        std::function<void()> onSuccess;
        std::function<void(const std::string& message)> onFailure;
    };

    // The notices of one ad format. Every one carries the placement id first.
    struct Notices {
        Event<const std::string&, const Impression&> onLoaded;
        Event<const std::string&, const Error&> onLoadFailed;
        Event<const std::string&> onLoadTimeout;                 // splash loads with a time-out
        Event<const std::string&, const Impression&> onShown;   // for rewarded videos: the video started
        Event<const std::string&, const Error&, const Impression&> onShowFailed;
        Event<const std::string&, const Impression&> onClicked;
        Event<const std::string&, const Impression&> onReward;  // rewarded videos only
        Event<const std::string&, const Impression&> onClosed;
    };

    static constexpr const char* kNetworkName = "Simulated";
    static constexpr int kNetworkFirmId = 0;

    AdNetworkTwo();
    ~AdNetworkTwo();
    AdNetworkTwo(const AdNetworkTwo&) = delete;
    AdNetworkTwo& operator=(const AdNetworkTwo&) = delete;

    // The instance of the current main loop (made on first use, gone with the loop). Throws
    // std::logic_error when no loop exists.
    static AdNetworkTwo& Current();

    // ---- what the game calls ----
    // Starts the SDK; `listener` hears the result (a failure without an app id or an app key).
    // Every call is answered, to the listener given with it.
    void Initialize(const std::string& appId, const std::string& appKey, InitListener listener);
    bool IsInitialized() const;

    void LoadRewardedVideo(const std::string& placementId, const Extras& extras = {});
    bool HasRewardedVideoReady(const std::string& placementId);
    void ShowRewardedVideo(const std::string& placementId, const std::string& scenario = {});
    void LoadInterstitial(const std::string& placementId, const Extras& extras = {});
    bool HasInterstitialReady(const std::string& placementId);
    void ShowInterstitial(const std::string& placementId, const std::string& scenario = {});
    // `timeoutMilliseconds` <= 0: no time-out. `defaultAdSetting` is recorded only.
    void LoadSplash(const std::string& placementId, const Extras& extras, int timeoutMilliseconds,
                    const std::string& defaultAdSetting = {});
    bool HasSplashReady(const std::string& placementId);
    void ShowSplash(const std::string& placementId, const Extras& extras = {});

    Notices rewardedVideo;
    Notices interstitial;
    Notices splash;
    Notices& NoticesOf(AdKind kind);

    // ---- what tests and the automation use ----
    // The script of one placement (its outcomes start from the first again), or of every
    // placement that has none of its own (by default AdScript::FromSettings()).
    void SetScript(AdKind kind, const std::string& placementId, AdScript script);
    void SetDefaultScript(AdScript script);
    // Whether Initialize succeeds (given an app id and key), how long it takes (default 0.1 s)
    // and the failure's message.
    void SetInitOutcome(bool success, double after = 0.1, std::string message = {});
    void SetRevenuePerImpression(double usd);
    // Delivers any notice `after` seconds from now (see AdSimulator::InjectNotice). This
    // network has no notice of its own for RevenuePaid: it is delivered as onShown.
    void InjectNotice(AdNotice notice, AdKind kind, const std::string& placementId,
                      AdSimulator::Details details = {}, double after = 0);
    // Delivers an initialisation result to the listener of the last Initialize.
    void InjectInitialized(bool success, std::string message = {}, double after = 0);

    bool IsShowing() const;
    // The card of the ad on screen, or null.
    AdCard* Card() const;

    // Every call the game made, in order: "LoadSplash(p, {}, 5000, )", "HasSplashReady(p) -> false".
    const std::vector<AdCallRecorder::Entry>& Calls() const;
    std::vector<std::string> CallTexts() const;
    void ClearCalls();
    // Every notice delivered, in order: "SplashLoadTimedOut(p, 1005, load timed out)".
    const std::vector<AdCallRecorder::Entry>& DeliveredNotices() const;
    std::vector<std::string> NoticeTexts() const;
    void ClearNotices();

private:
    void Deliver(const AdSimulator::Notice& notice);
    Impression ImpressionOf(const AdSimulator::Notice& notice) const;
    static AdSimulator::InitDelivery DeliveryTo(InitListener listener);

    std::shared_ptr<AdSimulator> sim_;
    InitListener lastListener_;
};

} // namespace qg::sdk
