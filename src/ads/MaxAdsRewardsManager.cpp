/*
 * Connects the SDK's rewarded notices to the unit controller, which serves plain requests, and to
 * the sequence manager, which takes rewarded-then-interstitial ones. Create subscribes and then
 * loads; ShowRewardedAd later picks one of the two routes. The reward, close and display-failure
 * notices test IsSequenceRunning first and go to the sequence or to the controller accordingly.
 * The earned mark links them inside a sequence: the reward notice sets it and the close notice
 * reads it. Analytics events are sent along the way, two of them from delayed coroutines.
 */
#include "ads/MaxAdsRewardsManager.h"

#include "ads/IOSManager.h"
#include "ads/MaxAdsSequenceManager.h"
#include "ads/ShowAdManager.h"
#include "app/GameDataConst.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"

using qg::sdk::AdNetworkOne;

namespace {

// The ad_type word differs by event: request, inventory and no-response reports carry this one,
// error and reward reports the next, and clicks a lower-case word of their own. They are not
// interchangeable.
const std::string kRewarded = "Rewarded";
const std::string kRewardedVideo = "RewardedVideo";

void SendBI(const std::string& name, BIProperties properties) { IOSManager::Instance().SendBI(name, properties); }

// The facade's pending request asks for a rewarded ad followed by an interstitial.
bool PendingIsRewardThenInt() {
    // Reads the stored kind, which CheckShowAd may have raised to RAndI after the caller asked for
    // something else.
    return ShowAdManager::Instance().showAdType == static_cast<int>(AdType::RAndI);
}

// Starts from the rules shared by this network's kinds, so a change in UnitRules reaches this unit
// too; only the retry rule is replaced.
AdUnitController::Rules RewardedRules() {
    AdUnitController::Rules rules = MaxAdsManager::UnitRules();
    // This network reloads a failed rewarded load at once, without a limit.
    rules.retry = AdUnitController::RetryCount::None;
    return rules;
}

} // namespace

// The load callback goes through LoadRewarded instead of straight to the SDK, so loads started by
// the controller are reported as "ad_request" as well.
MaxAdsRewardsManager::MaxAdsRewardsManager()
    : unit_(*this, RewardedRules(),
            UnitOf([] { return AdNetworkOne::Current().IsRewardedAdReady(GameDataConst::AdsMaxRewardKey()); },
                   [] { AdNetworkOne::Current().ShowRewardedAd(GameDataConst::AdsMaxRewardKey()); },
                   [this] { LoadRewarded(); })) {}

void MaxAdsRewardsManager::Create(MaxAdsManager& network) {
    // The slot belongs to the current GameContext, so a second call within one context changes
    // nothing, whichever network object is passed.
    if (current_()) return;
    qg::GameObject* object = qg::GameObject::Create("MaxRewardManagerObject");
    MaxAdsRewardsManager* manager = object->AddComponent<MaxAdsRewardsManager>();
    object->DontDestroyOnLoad();
    current_().Reset(manager);
    // The same manager is reachable in two ways: through Current(), used by PlayAdsManager and the
    // sequence, and through the network's own field.
    network.rewardsManager.Reset(manager);
    // Subscribing comes before the first load, so that the notice of its outcome finds a listener.
    manager->InitRewarded();
    manager->LoadRewarded();
}

MaxAdsRewardsManager* MaxAdsRewardsManager::Current() { return current_().Get(); }

void MaxAdsRewardsManager::InitRewarded() {
    // Without this test a second call would add every handler again, and one reward notice would
    // then be handled twice.
    if (unit_.Subscribed()) return;
    auto& notices = AdNetworkOne::Current().rewarded;
    unit_.Listen(notices.onLoaded, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnRewardedAdLoadedEvent(unit, info);
    });
    unit_.Listen(notices.onLoadFailed, [this](const std::string& unit, const AdNetworkOne::ErrorInfo& error) {
        OnRewardedAdLoadFailedEvent(unit, error);
    });
    unit_.Listen(notices.onDisplayed, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnRewardedAdDisplayedEvent(unit, info);
    });
    unit_.Listen(notices.onClicked, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnRewardedAdClickedEvent(unit, info);
    });
    unit_.Listen(notices.onRevenuePaid, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnRewardedAdRevenuePaidEvent(unit, info);
    });
    unit_.Listen(notices.onHidden, [this](const std::string& unit, const AdNetworkOne::AdInfo& info) {
        OnRewardedAdHiddenEvent(unit, info);
    });
    unit_.Listen(notices.onDisplayFailed,
                 [this](const std::string& unit, const AdNetworkOne::ErrorInfo& error, const AdNetworkOne::AdInfo& info) {
                     OnRewardedAdFailedToDisplayEvent(unit, error, info);
                 });
    unit_.Listen(notices.onRewardReceived, [this](const std::string& unit, const AdNetworkOne::Reward& reward,
                                                  const AdNetworkOne::AdInfo& info) {
        OnRewardedAdReceivedRewardEvent(unit, reward, info);
    });
}

void MaxAdsRewardsManager::OnDestroy() {
    // The handlers capture this, so they have to be gone before the object is.
    unit_.Unsubscribe();
    // Clears the slot only if it still names this object; another manager registered there stays
    // reachable.
    if (current_().Get() == this) current_().Reset();
    MaxAdsManager::OnDestroy();
}

void MaxAdsRewardsManager::LoadRewarded() {
    AdNetworkOne::Current().LoadRewardedAd(GameDataConst::AdsMaxRewardKey());
    // This network reports a load half a second after it, naming the unit.
    StartCoroutine(SendRequestLater(0.5));
}

// Takes one of three routes, tested in this order: a running sequence, a new sequence, or the
// controller's plain request. The running sequence has to be tested first, because the earned mark
// is cleared right after it.
void MaxAdsRewardsManager::ShowRewardedAd() {
    MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance();
    // A request during a sequence goes to it (it ignores it) without touching the earned mark
    // of the sequence's rewarded ad.
    if (sequence && sequence->isShowingSequence()) {
        // Both sequence routes tell the controller to give way before the sequence manager gets
        // the request, so the two do not serve it side by side.
        unit_.Supersede();
        sequence->ShowRewardedThenInterstitial();
        return;
    }
    // The close notice of a sequence returns without clearing the mark, so it can still be true
    // from the last one. Left set, it would make the next sequence count a rewarded ad closed
    // early as completed.
    _receivedReward = false;
    if (PendingIsRewardThenInt()) {
        unit_.Supersede();
        if (sequence) sequence->ShowRewardedThenInterstitial();
        else {
            qg::Log::Warn("ad network one: no sequence manager for a rewarded-then-interstitial request");
            // Without a sequence manager nothing else would answer, so the requester is told
            // "Failed" here.
            ShowAdFailed();
        }
        return;
    }
    unit_.Request();
}

void MaxAdsRewardsManager::CheckAgain() { unit_.CheckAgain(); }

qg::Routine MaxAdsRewardsManager::SendRequestLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    // The unit id is read after the wait, so the event carries the id in force when it is sent.
    SendBI("ad_request", {{"ad_type", kRewarded}, {"PlacementId", GameDataConst::AdsMaxRewardKey()}});
}

qg::Routine MaxAdsRewardsManager::SendNoResponseLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    SendBI("ad_nrespond", {{"ad_type", kRewarded}, {"PlacementId", GameDataConst::AdsMaxRewardKey()}});
}

// ---- the SDK's notices -------------------------------------------------------------------

void MaxAdsRewardsManager::OnRewardedAdLoadedEvent(const std::string&, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_inventory", {{"ad_type", kRewarded},
                            {"PlacementId", GameDataConst::AdsMaxRewardKey()},
                            {"NetworkFirmId", adInfo.networkName}});
}

// TakeRetry decides whether the failure counts: when it refuses, there is no error event, no new
// load and no later no-response event.
void MaxAdsRewardsManager::OnRewardedAdLoadFailedEvent(const std::string& adUnitId,
                                                      const AdNetworkOne::ErrorInfo& errorInfo) {
    // Also while a sequence runs: a failed load is not the outcome of the ad it shows.
    if (!unit_.TakeRetry()) return;
    // This network reports every failed load, and its lack of an answer 2 s later.
    SendBI("ad_error", {{"ad_type", kRewardedVideo},
                        {"error_type", std::string("load")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", std::string()},
                        {"err_msg", errorInfo.message}});
    unit_.Retry();
    // Runs on its own beside the retry and is not cancelled here, so "ad_nrespond" is due even if
    // the new load succeeds within the 2 s.
    StartCoroutine(SendNoResponseLater(2));
}

// Nothing depends on the display notice; the outcome is taken from the reward, close and
// display-failure notices.
void MaxAdsRewardsManager::OnRewardedAdDisplayedEvent(const std::string&, const AdNetworkOne::AdInfo&) {}

void MaxAdsRewardsManager::OnRewardedAdClickedEvent(const std::string& adUnitId, const AdNetworkOne::AdInfo& adInfo) {
    SendBI("ad_click", {{"ad_type", std::string("rewarded")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"ad_source", std::string()}});
}

void MaxAdsRewardsManager::OnRewardedAdRevenuePaidEvent(const std::string& adUnitId,
                                                       const AdNetworkOne::AdInfo& adInfo) {
    TrackAdRevenue("reward", adUnitId, adInfo);
}

void MaxAdsRewardsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const AdNetworkOne::Reward&,
                                                          const AdNetworkOne::AdInfo&) {
    // Inside a sequence the reward is only noted. The sequence moves on at the close, so the
    // interstitial does not have to compete with a rewarded ad still on screen.
    if (IsSequenceRunning()) {
        _receivedReward = true;
        return;
    }
    SendBI("ad_reward", {{"ad_type", kRewardedVideo}});
    // The requester is answered here and not at the close, so closing the ad later adds no success
    // reply of its own.
    unit_.Succeeded();
}

void MaxAdsRewardsManager::OnRewardedAdHiddenEvent(const std::string&, const AdNetworkOne::AdInfo&) {
    // The mark settles the step: reward then close gives OnRewardedAdCompleted, a close alone
    // gives OnRewardedAdFailed. A reward notice arriving after the close would come too late to
    // change that.
    if (IsSequenceRunning()) {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) {
            if (_receivedReward) sequence->OnRewardedAdCompleted();
            else sequence->OnRewardedAdFailed();
        }
        // Leaves before the load below; a sequence has its own loadRewarded callback, which leads
        // back to LoadRewarded.
        return;
    }
    _receivedReward = false;
    // The controller learns of the close first, then the next ad is loaded for later requests.
    unit_.Closed();
    LoadRewarded();
}

void MaxAdsRewardsManager::OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId,
                                                           const AdNetworkOne::ErrorInfo& errorInfo,
                                                           const AdNetworkOne::AdInfo& adInfo) {
    // For the sequence a display failure equals a close without reward. The error event and the
    // reload below are skipped in this case.
    if (IsSequenceRunning()) {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnRewardedAdFailed();
        return;
    }
    // This network reports a display failure and loads again.
    SendBI("ad_error", {{"ad_type", kRewardedVideo},
                        {"error_type", std::string("display")},
                        {"PlacementId", adUnitId},
                        {"NetworkFirmId", adInfo.networkName},
                        {"err_msg", errorInfo.message}});
    // The load starts before the failure is passed on, because a requester may ask again as soon
    // as it hears the reply.
    LoadRewarded();
    unit_.Failed();
}
