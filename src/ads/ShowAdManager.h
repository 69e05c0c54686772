#pragma once
#include "app/Singleton.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Ads_config;

// The ad kinds a requester can ask for (passed around as plain integers; below 1 = no ad).
enum class AdType : std::int32_t {
    None = 0,
    Int = 100,     // interstitial
    Reward = 200,  // rewarded
    Open = 300,    // app-open
    RAndI = 400,   // a rewarded ad followed by an interstitial
};

// The data of every ad reply: the requester's reward object, untouched, and "Suss" or "Failed".
struct AdShowResultInfo {
    std::any reward;
    std::string result;
};

// One request as it stood when an ad was put on screen for it. A reply that comes later (the
// second network answers one second after the ad) is bound to it, so that it reaches that
// requester even when a newer request has come in since.
struct AdRequestTicket {
    std::uint64_t number = 0;
    std::uint32_t message = 0;
    std::any reward;
};

// The single entry point of every ad request. Keeps one pending request (a newer request
// replaces it), decides the kind actually served and hands the show to PlayAdsManager; the
// networks answer through ShowAdSuss / ShowAdFailed, which send the reply and then a toast.
//
// Every request gets a number; at most one reply goes out per request number, a later one is
// dropped with a warning line. A reply bound to an older request (ShowAdSussFor) goes to that
// request's requester, not to the pending one. Without a configuration (or without its ads_config) a request
// for an ad is answered "Failed" at once.
class ShowAdManager : public Singleton<ShowAdManager> {
public:
    // The kind being served; kept after the reply until the next request (the networks read it
    // to tell a rewarded-then-interstitial request).
    int showAdType = static_cast<int>(AdType::Int);

    // The entry of every ad request; the reply arrives on adMessage, at once or after the ad.
    void CheckShowAd(int adType, std::uint32_t adMessage, std::any adRewards);
    // The board's forced-interstitial request: answered "Suss" at once, without an ad.
    void CheckShowAdCdPop(int adType, std::uint32_t eventMessage, std::any reward);
    // Serves the pending request unchanged (with its "ad_request" event); the serving may
    // answer the request once more, even when it was answered before.
    void ShowAdContent();
    // Lets one more reply answer the pending request: for a show of it started past the facade
    // (the rewarded countdown popup).
    void ExpectReply() { answered_ = false; }
    // Same as ShowAdContent.
    void ShowAd();
    // Always the empty text.
    std::string GetAdPosition() const;

    // The replies to the pending request, called by the networks. showAdToast: an ad was
    // watched (toast "Ad Show Succeed"), else no ad was needed (toast "Remove Ads Succeed").
    void ShowAdSuss(bool showAdToast);
    void ShowAdFailed();
    // "Suss" (with the toast "Ad Show Succeed" or "Remove Ads Succeed") for the request of the
    // ticket. The pending request is answered as by ShowAdSuss. An older one, replaced by a
    // newer request before its reply, is answered on its own message with its own reward
    // object, at most once; it allows app-open ads again only when the pending request has had
    // its reply (a newer ad may be on screen otherwise).
    void ShowAdSussFor(const AdRequestTicket& ticket, bool showAdToast);

    // ---- the pending request ----
    std::uint32_t ShowAdMessage() const { return _showAdMessage; }
    const std::any& AdReward() const { return _adReward; }
    // The number of the pending request (0 before the first); grows with every request.
    std::uint64_t RequestNumber() const { return requestNumber_; }
    // Whether the pending request has had its reply.
    bool IsPendingAnswered() const { return answered_; }
    // The pending request, to bind a later reply to it.
    AdRequestTicket PendingTicket() const { return {requestNumber_, _showAdMessage, _adReward}; }

    // The ads part of the configuration in force, or null when there is no configuration or
    // it carries no ads record (GameConfig::hasAdsConfig); a record whose values are all 0 or
    // empty is a configuration like any other.
    static const Ads_config* AdsConfig();


private:
    friend class Singleton<ShowAdManager>;
    ShowAdManager() = default;

    void Store(int adType, std::uint32_t adMessage, std::any adRewards);
    // Whether a reply may still go out for the pending request; marks it answered.
    bool TakeReply(const char* what);
    void SendReply(const char* result);

    std::uint32_t _showAdMessage = 0;
    std::any _adReward = 0;
    std::uint64_t requestNumber_ = 0;
    bool answered_ = false;
    // Requests replaced by a newer one before their reply (the most recent few), each still
    // owed at most one reply.
    static constexpr std::size_t kUnansweredKept = 8;
    std::vector<std::uint64_t> unansweredEarlier_;
};
