#pragma once
#include "app/Singleton.h"

#include <chrono>
#include <string>
#include <string_view>

// The player's identity without an account: a random UUID for the game servers and analytics,
// a random six-digit UID for the photo API, a display name, an avatar index and the time of the
// first start. Each value is made on its first read, kept in the settings store
// (SettingsStore::Main) and returned unchanged from then on, also across runs. Main loop only.
class PlayerDataManager : public Singleton<PlayerDataManager> {
public:
    static constexpr std::string_view FirstLoginTimeKey = "FirstLoginTime";

    // "PlayerUUID": a random (version 4) UUID of 36 lower-case characters, saved when made.
    std::string GetUUID();
    // "UID": a random number from 100000 to 999999 in decimal. Stored without a save when made:
    // it reaches storage with the next save of any key.
    std::string GetUID();
    // "PlayerName": "Player" followed by the UID when made, saved.
    std::string GetPlayerName();
    // Stores the name as it is, saves and sends EVENT_GAME_REFRESH_PLAYER_INFO.
    void SetPlayerName(const std::string& name);
    // "PlayerIconIndex": a random index from 0 to 7 when made, saved.
    int GetPlayerIconIndex();
    // Stores the index, saves and sends EVENT_GAME_REFRESH_PLAYER_INFO.
    void SetPlayerIconIndex(int index);
    // The stored first start ("FirstLoginTime", round-trip text) when it reads as a date and
    // time; otherwise now (UTC), which is stored and saved.
    std::chrono::system_clock::time_point EnsureFirstLoginTime();
    std::chrono::system_clock::time_point GetActiveTime();
    // 0 without a network, 2 online through mobile data, 3 through a local network, 1 otherwise.
    // Asked of the platform at every call.
    int GetNetworkStatus() const;

private:
    friend class Singleton<PlayerDataManager>;
    // Stores the first start on the first run.
    PlayerDataManager();
};
