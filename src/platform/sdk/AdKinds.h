#pragma once
#include <string_view>

namespace qg::sdk {

// The full-screen ad formats both simulated ad networks serve. AppOpen is the first network's
// app-open ad and the second network's splash ad.
enum class AdKind { Rewarded, Interstitial, AppOpen };

// What a simulated ad network can tell the game about one ad unit, whatever the network calls
// it. RevenuePaid is only delivered by networks that report revenue on its own notice;
// LoadTimedOut only for loads that were given a time-out.
enum class AdNotice {
    Loaded,
    LoadFailed,
    LoadTimedOut,
    Displayed,
    DisplayFailed,
    Clicked,
    RevenuePaid,
    RewardReceived,
    Hidden,
};

// Error codes of the simulated networks' error notices.
struct AdErrorCode {
    static constexpr int kNoFill = 204;           // the network had no ad to offer
    static constexpr int kNotInitialized = 1001;  // used before a successful initialisation
    static constexpr int kNotReady = 1002;        // show without a loaded ad
    static constexpr int kAlreadyShowing = 1003;  // show while another ad is on screen
    static constexpr int kDisplayFailed = 1004;   // the ad could not be presented
    static constexpr int kTimedOut = 1005;        // a load ran past its time-out
};

constexpr std::string_view AdKindName(AdKind kind) {
    switch (kind) {
    case AdKind::Rewarded: return "Rewarded";
    case AdKind::Interstitial: return "Interstitial";
    case AdKind::AppOpen: return "AppOpen";
    }
    return "?";
}

constexpr std::string_view AdNoticeName(AdNotice notice) {
    switch (notice) {
    case AdNotice::Loaded: return "Loaded";
    case AdNotice::LoadFailed: return "LoadFailed";
    case AdNotice::LoadTimedOut: return "LoadTimedOut";
    case AdNotice::Displayed: return "Displayed";
    case AdNotice::DisplayFailed: return "DisplayFailed";
    case AdNotice::Clicked: return "Clicked";
    case AdNotice::RevenuePaid: return "RevenuePaid";
    case AdNotice::RewardReceived: return "RewardReceived";
    case AdNotice::Hidden: return "Hidden";
    }
    return "?";
}

} // namespace qg::sdk
