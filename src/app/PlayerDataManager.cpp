/*
 * Makes each identity value when it is first asked for and leaves it in the settings store; no
 * field here caches it. The getters share one pattern: look for the key, write a fresh value if it
 * is absent, then return what the store reads back. Both setters save before they send the refresh
 * event, so a listener that reads the value again finds the new one.
 */
#include "app/PlayerDataManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/device/Reachability.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"

#include <array>
#include <cstdint>
#include <random>

using qg::SettingsStore;

namespace {

constexpr std::string_view kUuidKey = "PlayerUUID";
constexpr std::string_view kUidKey = "UID";
constexpr std::string_view kNameKey = "PlayerName";
constexpr std::string_view kIconKey = "PlayerIconIndex";
constexpr int kIconCount = 8;

// A random (version 4, RFC 4122 variant) UUID: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewUuid() {
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each draw is used as 32 bits and split into four bytes, lowest first, so four draws fill
        // the array.
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    // The high half of this byte becomes the version digit and the low half stays random: 0xAB
    // turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10 and six stay random, so the first digit is 8, 9, a or b: 0xFF
    // turns into 0xBF, 0x00 into 0x80.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits; 32 digits and 4
        // dashes make the 36 characters reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

// The round-trip form of a UTC time: "2026-12-27T10:58:42.1234567Z".
std::string RoundTripUtc(std::chrono::system_clock::time_point t) {
    std::string text = qg::DateTimeText::FormatRoundTrip(t, 0);
    constexpr std::string_view kZeroOffset = "+00:00";
    // Text that does not end in the zero offset is passed on unchanged.
    if (text.size() > kZeroOffset.size() && text.ends_with(kZeroOffset)) {
        text.replace(text.size() - kZeroOffset.size(), kZeroOffset.size(), "Z");
    }
    return text;
}

void SendRefreshPlayerInfo() { GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REFRESH_PLAYER_INFO); }

} // namespace

PlayerDataManager::PlayerDataManager() { EnsureFirstLoginTime(); }

std::string PlayerDataManager::GetUUID() {
    SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(kUuidKey)) {
        store.SetString(kUuidKey, NewUuid());
        store.Save();
    }
    return store.GetString(kUuidKey);
}

std::string PlayerDataManager::GetUID() {
    SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(kUidKey)) {
        // Written without a save: it reaches storage with the next save of any key.
        store.SetString(kUidKey, std::to_string(qg::Random::Range(100000, 1000000)));
    }
    return store.GetString(kUidKey);
}

std::string PlayerDataManager::GetPlayerName() {
    SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(kNameKey)) {
        // GetUID makes the UID first when there is none, and the save below then writes both keys.
        // A UID of 123456 gives "Player123456".
        store.SetString(kNameKey, "Player" + GetUID());
        store.Save();
    }
    return store.GetString(kNameKey);
}

void PlayerDataManager::SetPlayerName(const std::string& name) {
    SettingsStore& store = SettingsStore::Main();
    store.SetString(kNameKey, name);
    store.Save();
    SendRefreshPlayerInfo();
}

int PlayerDataManager::GetPlayerIconIndex() {
    SettingsStore& store = SettingsStore::Main();
    if (!store.HasKey(kIconKey)) {
        store.SetInt(kIconKey, qg::Random::Range(0, kIconCount));
        store.Save();
    }
    return store.GetInt(kIconKey);
}

void PlayerDataManager::SetPlayerIconIndex(int index) {
    SettingsStore& store = SettingsStore::Main();
    // The index is not held to kIconCount here; staying within 0 to 7 is up to the caller.
    store.SetInt(kIconKey, index);
    store.Save();
    SendRefreshPlayerInfo();
}

std::chrono::system_clock::time_point PlayerDataManager::EnsureFirstLoginTime() {
    SettingsStore& store = SettingsStore::Main();
    // Tests the text and not just the key, unlike the getters above, so an unreadable value is
    // replaced as well as a missing one.
    if (auto stored = qg::DateTimeText::ParseRoundTrip(store.GetString(FirstLoginTimeKey))) return *stored;
    const auto now = qg::Time::UtcNow();
    const std::string text = RoundTripUtc(now);
    store.SetString(FirstLoginTimeKey, text);
    store.Save();
    // What a later read gives (the text keeps 100 ns).
    return qg::DateTimeText::ParseRoundTrip(text).value_or(now);
}

// Can write to the store too, when the stored time is missing or unreadable.
std::chrono::system_clock::time_point PlayerDataManager::GetActiveTime() { return EnsureFirstLoginTime(); }

int PlayerDataManager::GetNetworkStatus() const {
    switch (qg::Reachability::Current()) {
    case qg::NetworkReachability::NotReachable:
        return 0;
    case qg::NetworkReachability::ReachableViaCarrierDataNetwork:
        return 2;
    case qg::NetworkReachability::ReachableViaLocalAreaNetwork:
        return 3;
    }
    // Reached for a value outside the three cases above.
    return 1;
}
