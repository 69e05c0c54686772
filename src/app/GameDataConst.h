#pragma once
#include "platform/core/GameContext.h"
#include <string>

// Settings of the ad networks and the analytics service, and the rule that picks the second
// network's placement ids. Values that are the app's settings come from app-settings.json.
class GameDataConst {
public:
    // The first network's key and ad-unit ids; empty until the ad code sets them.
    static std::string& AdsMaxKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& AdsMaxRewardKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& AdsMaxIntKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& AdsMaxOpenKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& AdsMaxIntAfterRewardKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // The second network's app id and app key.
    static std::string AdsTpAppID();
    static std::string AdsTpKey();
    // The second network's built-in default placement ids.
    static std::string AdsTpRewardKeyDefault();
    static std::string AdsTpIntKeyDefault();
    static std::string AdsTpOpenKeyDefault();
    static std::string AdsTpIntAfterRewardKeyDefault();

    // Placement ids once taken from a configuration; empty at start.
    static std::string& _adsTpRewardKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& _adsTpIntKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& _adsTpOpenKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
    static std::string& _adsTpIntAfterRewardKey() {
        struct Slot {
            std::string value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // The analytics service's app id, and its server (read by nothing).
    static std::string BiAppId();
    static std::string BiAccount();

    // The placement id in force: the cached id, else the configuration's (which is then kept
    // for the whole run), else the built-in default.
    static std::string AdsTpRewardKey();
    static std::string AdsTpIntKey();
    static std::string AdsTpOpenKey();
    static std::string AdsTpIntAfterRewardKey();

};
