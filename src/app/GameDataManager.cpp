/*
 * Keeps the player's progress and balances as values in the settings store, with a default given
 * at each read. Changes to coins and diamonds are saved before their event goes out through the
 * messenger, so a handler that reads the balance gets the new one. The level methods branch on the
 * shared GameType and reach the side modes and photo content through Links(), which must be wired
 * before they run. Only the server URL is kept as a field.
 */
#include "app/GameDataManager.h"

#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/Rounding.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

using qg::AppSettings;
using qg::Log;
using qg::SettingsStore;

namespace {

constexpr std::string_view kInitTimeKey = "initTime";
constexpr int kPlatformGameId = 100;
constexpr std::int64_t kInitTimeWindowSeconds = 86400;

// Serves only as a read default until AddCoins stores a balance: with an InitCoin of 50, adding 10
// first stores 60.
float InitCoin() {
    const auto& config = GameConst::gameConfig();
    return config ? config->InitCoin : 0.0f;
}

// The payload keeps its exact type inside std::any: handlers must cast the amount from AddCoins to
// double and the one from AddDiamonds to int, since any_cast does not convert.
void Send(std::uint32_t id, std::any data = {}) { GameConst::Messenger().SendEvent(id, data); }

std::int64_t UnixSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(qg::Time::UtcNow().time_since_epoch()).count();
}

// Accepts a text only when the number uses all of it: "12x" stops after 2 of 3 characters and
// gives none. stoll throws on a text without digits or a value out of range, which gives none too.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text, &used, 10);
        if (used != text.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

GameDataManager::GameDataManager() : SeverUrl(AppSettings::Get("server_url")) {}

std::string GameDataManager::AfKey() { return AppSettings::Get("af_key"); }

std::string GameDataManager::PushAPIDeviceIDServerUrl() {
    return AppSettings::Get("device_server_url") + "/u/bind_device";
}

std::string GameDataManager::PushAPIKey() { return AppSettings::Get("request_key"); }

std::string GameDataManager::picsKey() { return PushAPIKey(); }

int GameDataManager::GetSaveGameLevel() const { return SettingsStore::Main().GetInt(GameLevelKey, 1); }

int GameDataManager::GetGameLevel() const {
    switch (GameType()) {
    case LevelType::Special:
        return Links().SpecialLevel();
    case LevelType::Extra:
        if (std::optional<int> level = Links().SelectedExtraLevel()) return *level;
        // Only the extra-level popup sets this game type, after it has selected a card.
        Log::Warn("GameDataManager: extra level without a selected card; playing the main-line level");
        return GetSaveGameLevel();
    case LevelType::History:
        return HistoryLevel();
    default:
        return GetSaveGameLevel();
    }
}

void GameDataManager::AddGameLevel() {
    if (GameType() != LevelType::Normal) return;
    // Read before the store changes: the tag, photo ids and story entry belong to the level just
    // won, say 7, while the store then gets 8.
    const int level = GetSaveGameLevel();

    const std::string tag = Links().GetCharacterTag(level);
    const std::vector<int> ids = Links().GetPhotosIdByCharacterTag(level, tag);
    Links().AddStoryIds(level, ids);

    // The next level and its first stage reach the disk in one save: a kill at any moment
    // leaves either both or neither.
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameLevelKey, level + 1);
    Links().SaveStage(0);  // stores the stage and saves the store, the new level with it
    store.Save();  // nothing left to write when the stage store has saved
}

// Stores the level unchecked and leaves the saved stage alone, unlike AddGameLevel.
void GameDataManager::SetGameLevel(int level) {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameLevelKey, level);
    store.Save();
}

void GameDataManager::ResetGameLevel() { SetGameLevel(1); }

float GameDataManager::GetCoins() const {
    float stored = SettingsStore::Main().GetFloat(PlayerHasCoins, InitCoin());
    if (!(stored > 0.0f)) return 0.0f;  // negative, zero or not a number
    return static_cast<float>(std::min(Rounding::ToCents(stored), static_cast<double>(std::numeric_limits<float>::max())));
}

void GameDataManager::AddCoins(double addValue, bool isShowAni) {
    const double coins = GetCoins();
    double balance = coins + addValue;
    // Must come before the std::max below: std::max(0.0, NaN) gives 0.0, so an amount that is not
    // a number would wipe the balance.
    if (std::isnan(balance)) {
        Log::Warn("GameDataManager: AddCoins with an amount that is not a number; the balance is kept");
        balance = coins;
    }
    // Overspending ends at 0 without telling the caller: 5.00 coins with -7.50 added gives -2.50,
    // stored as 0.
    balance = Rounding::ToCents(std::max(0.0, balance));
    balance = std::min(balance, static_cast<double>(std::numeric_limits<float>::max()));

    SettingsStore& store = SettingsStore::Main();
    store.SetFloat(PlayerHasCoins, static_cast<float>(balance));
    store.Save();

    if (addValue > 0 && isShowAni) {
        Send(EventName::EVENT_GAME_ADD_COINS_ANI, addValue);
    } else {
        Send(EventName::EVENT_BTN_REFRESH_COINS);
    }
}

int GameDataManager::GetDiamonds() const { return SettingsStore::Main().GetInt(PlayerHasDiamond, 0); }

void GameDataManager::AddDiamonds(int addValue, bool isShowAni) {
    // Summed in 64 bits because an int sum could overflow: 2147483647 + 1 becomes 2147483648 and
    // is then clamped to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(GetDiamonds()) + addValue;
    const auto clamped = static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                                    std::numeric_limits<int>::max()));
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(PlayerHasDiamond, clamped);
    store.Save();

    if (addValue > 0 && isShowAni) {
        Send(EventName::EVENT_GAME_ADD_DIAMOND_ANI, addValue);
    } else {
        Send(EventName::EVENT_BTN_REFRESH_DIAMOND);
    }
}

// A missing value reads as 0, not shown; SetShowGameMovie writes 200, which passes this test.
bool GameDataManager::IsShowMovie() const { return SettingsStore::Main().GetInt(GameShowMovieKey, 0) >= 100; }

void GameDataManager::SetShowGameMovie() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameShowMovieKey, 200);
    store.Save();
}

int GameDataManager::GetGuideStep() const { return SettingsStore::Main().GetInt(GameGuideStep, 0); }

void GameDataManager::AddGuideStep() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameGuideStep, GetGuideStep() + 1);
    store.Save();
}

void GameDataManager::SetGuideStepSkip() {
    SettingsStore& store = SettingsStore::Main();
    // 100 lies past the default last step of 8, so IsFinishGuide turns true at once, provided
    // GuideHasMapMaxStep is not raised above 100.
    store.SetInt(GameGuideStep, 100);
    store.Save();
}

void GameDataManager::ResetGuideInfos() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameGuideStep, 0);
    store.Save();
}

bool GameDataManager::IsFinishGuide() const { return GetGuideStep() >= GuideHasMapMaxStep(); }

int GameDataManager::GuideMaxStep() const { return GuideHasMapMaxStep(); }

int GameDataManager::GetLeftSpinSaveTimes() const { return SettingsStore::Main().GetInt(GameLotteryGetTimes, 0); }

void GameDataManager::AddGameLotteryTimes() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(GameLotteryGetTimes, GetLeftSpinSaveTimes() + 1);
    store.Save();
}

bool GameDataManager::IsPlatformGame() const {
    const auto& config = GameConst::gameConfig();
    return config && config->GameId == kPlatformGameId;
}

bool GameDataManager::initTime() {
    SettingsStore& store = SettingsStore::Main();
    const std::string text = store.GetString(kInitTimeKey, "");
    // The marker written by SetInitTime is tested first, so the answer then no longer depends on
    // the clock.
    if (text == "-1") return true;
    const std::int64_t now = UnixSecondsNow();
    const std::optional<std::int64_t> firstUse = ParseInt64(text);
    if (!firstUse) {
        // First read (or a text that is no time, which counts as none).
        store.SetString(kInitTimeKey, std::to_string(now));
        store.Save();
        return false;
    }
    // Strictly more than the window: a first use at 1000 gives false at 87400, exactly 86400
    // later, and true at 87401. A clock set back before the first use gives false.
    return now - *firstUse > kInitTimeWindowSeconds;
}

void GameDataManager::SetInitTime(bool /*value*/) {
    SettingsStore& store = SettingsStore::Main();
    store.SetString(kInitTimeKey, "-1");
    store.Save();
}
