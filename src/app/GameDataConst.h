#pragma once
#include <string>

// Settings of the ad networks and the analytics service, and the rule that picks the second
// network's placement ids. Values that are the app's settings come from app-settings.json.
class GameDataConst {
public:
    // The first network's key and ad-unit ids; empty until the ad code sets them.
    static inline std::string AdsMaxKey;
    static inline std::string AdsMaxRewardKey;
    static inline std::string AdsMaxIntKey;
    static inline std::string AdsMaxOpenKey;
    static inline std::string AdsMaxIntAfterRewardKey;

    // The second network's app id and app key.
    static std::string AdsTpAppID();
    static std::string AdsTpKey();
    // The second network's built-in default placement ids.
    static std::string AdsTpRewardKeyDefault();
    static std::string AdsTpIntKeyDefault();
    static std::string AdsTpOpenKeyDefault();
    static std::string AdsTpIntAfterRewardKeyDefault();

    // Placement ids once taken from a configuration; empty at start.
    static inline std::string _adsTpRewardKey;
    static inline std::string _adsTpIntKey;
    static inline std::string _adsTpOpenKey;
    static inline std::string _adsTpIntAfterRewardKey;

    // The analytics service's app id, and its server (read by nothing).
    static std::string BiAppId();
    static std::string BiAccount();

    // The placement id in force: the cached id, else the configuration's (which is then kept
    // for the whole run), else the built-in default.
    static std::string AdsTpRewardKey();
    static std::string AdsTpIntKey();
    static std::string AdsTpOpenKey();
    static std::string AdsTpIntAfterRewardKey();

    // Forgets the cached placement ids (tests).
    static void ResetForTests();
};
