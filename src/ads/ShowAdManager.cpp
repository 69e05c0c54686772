/*
 * Holds the one pending ad request and sees that it gets at most one reply. A request is stored
 * under a new number, may be settled without an ad, and otherwise goes through PlayAdsManager to a
 * network, whose managers reply later. Replies pass TakeReply, which drops a second one, and leave
 * as a messenger event followed by a toast. Requests overtaken while unanswered stay in a short
 * list, so a late success can still reach them by ticket.
 */
#include "ads/ShowAdManager.h"

#include "ads/IOSManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/PlayAdsManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kSuss = "Suss";
constexpr const char* kFailed = "Failed";

} // namespace

// Null means no game configuration or one without an ads block. The pointer refers into the
// configuration itself, so callers here fetch it anew for each use.
const Ads_config* ShowAdManager::AdsConfig() {
    const auto& config = GameConst::gameConfig();
    if (!config || !config->hasAdsConfig) return nullptr;
    return &config->ads_config;
}

void ShowAdManager::Store(int adType, std::uint32_t adMessage, std::any adRewards) {
    // Number 0 means nothing has been requested yet. If request 4 arrives while 3 is unanswered, 3
    // joins the list and ShowAdSussFor can still serve it; when the list is full, the oldest entry
    // is dropped first.
    if (requestNumber_ != 0 && !answered_) {
        if (unansweredEarlier_.size() == kUnansweredKept) unansweredEarlier_.erase(unansweredEarlier_.begin());
        unansweredEarlier_.push_back(requestNumber_);
    }
    _adReward = std::move(adRewards);
    showAdType = adType;
    _showAdMessage = adMessage;
    ++requestNumber_;
    answered_ = false;
}

void ShowAdManager::CheckShowAd(int adType, std::uint32_t adMessage, std::any adRewards) {
    Store(adType, adMessage, std::move(adRewards));
    // Kinds below 1 need no ad: the request succeeds at once, before the configuration is even
    // looked at.
    if (adType < 1) {
        ShowAdSuss(false);
        return;
    }
    const Ads_config* ads = AdsConfig();
    if (!ads) {
        qg::Log::Warn("ShowAdManager: an ad was asked for before the ads configuration is in place");
        ShowAdFailed();
        return;
    }
    // From this level on the stored kind is replaced: with add at 10, level 9 keeps the requested
    // kind and level 10 gets RAndI. The later steps read showAdType, not the argument.
    if (GameDataManager::Instance().GetGameLevel() >= ads->add) showAdType = static_cast<int>(AdType::RAndI);
    ShowAdContent();
}

// Stored like any request although no ad follows, because the reply is built from the stored
// message and reward.
void ShowAdManager::CheckShowAdCdPop(int adType, std::uint32_t eventMessage, std::any reward) {
    Store(adType, eventMessage, std::move(reward));
    ShowAdSuss(false);
}

void ShowAdManager::ShowAdContent() {
    ExpectReply();
    const auto kind = static_cast<AdType>(showAdType);
    if (kind == AdType::Reward || kind == AdType::RAndI) {
        IOSManager::Instance().SendBI("ad_request", {{"ad_type", std::string("Reward")}});
        PlayAdsManager::Instance().ShowRewardAd();
    } else if (kind == AdType::Open) {
        IOSManager::Instance().SendBI("ad_request", {{"ad_type", std::string("Open")}});
        PlayAdsManager::Instance().ShowOpenAd();
    } else {
        // Any kind not matched above ends here as an interstitial.
        IOSManager::Instance().SendBI("ad_request", {{"ad_type", std::string("Interstitial")}});
        PlayAdsManager::Instance().ShowIntAd();
    }
}

void ShowAdManager::ShowAd() { ShowAdContent(); }

std::string ShowAdManager::GetAdPosition() const { return {}; }

bool ShowAdManager::TakeReply(const char* what) {
    if (answered_) {
        qg::Log::Warn(std::string("ShowAdManager: a second reply (") + what + ") to ad request " +
                      std::to_string(requestNumber_) + " was dropped");
        return false;
    }
    // Marked before the reply goes out. A handler may store a new request at once; marking
    // afterwards would list this one as unanswered and close the new one instead.
    answered_ = true;
    return true;
}

void ShowAdManager::SendReply(const char* result) {
    // The handlers may make a new request at once; the reply carries this request's data.
    const std::uint32_t message = _showAdMessage;
    GameConst::Messenger().SendEvent(message, AdShowResultInfo{_adReward, result});
}

void ShowAdManager::ShowAdSuss(bool showAdToast) {
    if (!TakeReply(kSuss)) return;
    SendReply(kSuss);
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                   ToolUtil::GetConfigLanStr(showAdToast ? "Ad Show Succeed" : "Remove Ads Succeed"));
    GameDataManager::IsShowOpenAd() = true;
}

void ShowAdManager::ShowAdSussFor(const AdRequestTicket& ticket, bool showAdToast) {
    // The ticket's number tells whether its request is still the pending one; only then does the
    // normal single-reply path apply.
    if (ticket.number == requestNumber_) {
        ShowAdSuss(showAdToast);
        return;
    }
    auto owed = std::find(unansweredEarlier_.begin(), unansweredEarlier_.end(), ticket.number);
    if (owed == unansweredEarlier_.end()) {
        qg::Log::Warn("ShowAdManager: a reply (Suss) to ad request " + std::to_string(ticket.number) +
                      ", answered before or too old, was dropped");
        return;
    }
    // Removed before the event is sent: a handler may call Store, which can change the list and
    // make this iterator invalid. It also means a second reply for the same ticket finds nothing.
    unansweredEarlier_.erase(owed);
    // The pending request is untouched: its requester still waits for a reply of its own.
    GameConst::Messenger().SendEvent(ticket.message, AdShowResultInfo{ticket.reward, kSuss});
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                   ToolUtil::GetConfigLanStr(showAdToast ? "Ad Show Succeed" : "Remove Ads Succeed"));
    // With a newer request still unanswered the flag is left alone; that request's own success
    // sets it.
    if (answered_) GameDataManager::IsShowOpenAd() = true;
}

void ShowAdManager::ShowAdFailed() {
    if (!TakeReply(kFailed)) return;
    SendReply(kFailed);
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Ad Load Failed"));
}

