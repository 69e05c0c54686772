/*
 * Keeps two merge counters in step: a per-level map that is written to a JSON file and a running
 * total in the settings store. A merge enters through AddConflateTimes, which raises both and then
 * uses the fresh level count to decide whether to request an ad. LevelCombineDataManager has to
 * run before the first merge, because Save writes the map whole and would replace the stored
 * counts with a map that was not loaded. PlayConflateSounds reads the total as it stands before
 * the merge is added.
 */
#include "board/MapManager.h"

#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/SoundManager.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

using qg::Files;
using qg::Log;
using qg::SettingsStore;

namespace {

constexpr const char* kFileName = "levelCombineData.json";

bool PopupOpen(const char* name) { return GameConst::PopupMgr() && GameConst::PopupMgr()->CheckUIIsOpen(name); }

} // namespace

void MapManager::LevelCombineDataManager() {
    savePath = Files::DataPath(kFileName).string();
    Load();
}

void MapManager::Load() {
    // Cleared up front, so a missing file and the failure paths below leave an empty map, not
    // counts from an earlier load.
    combineCounts.clear();
    if (savePath.empty() || !Files::Exists(savePath)) return;
    std::string why = "it cannot be read";
    if (std::optional<std::string> text = Files::TryReadAllText(savePath)) {
        std::string parseWhy;
        const qg::Json tree = qg::ParseJsonText(*text, &parseWhy);
        if (tree.is_discarded()) {
            why = parseWhy.empty() ? "not valid JSON" : parseWhy;
        } else if (!tree.is_object()) {
            why = "not a JSON object";
        } else {
            try {
                // Valid JSON can still hold keys or values that do not convert to int; the
                // conversion then throws and the file is treated as damaged.
                combineCounts = qg::FromJson<qg::OrderedMap<int, int>>(tree);
                return;
            } catch (const std::exception& e) {
                combineCounts.clear();
                why = e.what();
            }
        }
    }
    // The counts start empty; the damaged file is kept for a look, out of the way of the next save.
    std::string error;
    // Counts as moved only if the call succeeds and also leaves no error text; otherwise the log
    // line says that the file stayed where it was.
    const bool moved = Files::MoveAside(savePath, &error) && error.empty();
    const std::string name = std::filesystem::path(savePath).filename().string();
    Log::Error("MapManager: " + name + " is not usable (" + why + "); starting without merge counts, " +
               (moved ? "the file is kept as " + name + ".corrupt" : "and it could not be moved aside: " + error));
}

void MapManager::Save() {
    if (savePath.empty()) savePath = Files::DataPath(kFileName).string();
    // On the file thread, in order with every other write (a failure is logged there): a merge
    // never waits for the disk.
    (void)Files::WriteAllTextAsync(savePath, qg::WriteJson(combineCounts, true));
}

void MapManager::AddConflateTimes(int /*kind*/) {
    const int level = GameDataManager::Instance().GetGameLevel();
    // Must come before GetCombineCount below, so that the interval test sees the count with this
    // merge included.
    AddCombineCount(1);
    SettingsStore::Main().SetInt(MapItemConflateTimesKey, GetConflateTimes() + 1);  // saved with the next save

    const int interval = GetMergeAdTimes(level);
    const int count = GetCombineCount(level);
    // With an interval of 5 the request goes out at merges 5, 10 and 15 of the level. The interval
    // test comes first and keeps the remainder from dividing by zero.
    if (interval >= 1 && count >= 1 && count % interval == 0 && !PopupOpen(UIConst::AdCountdownPopup) &&
        !PopupOpen(UIConst::AdCountDownForce)) {
        ShowAdManager::Instance().CheckShowAdCdPop(static_cast<int>(AdType::Int), EventName::EVENT_GAME_CONFLATE_AD,
                                                   std::any(0));
    }
}

void MapManager::AddCombineCount(int increment) {
    const int level = GameDataManager::Instance().GetGameLevel();
    auto it = combineCounts.find(level);
    if (it != combineCounts.end()) {
        it->second += increment;
    } else {
        combineCounts[level] = increment;
    }
    Save();
}

int MapManager::GetCombineCount(int level) const {
    auto it = combineCounts.find(level);
    return it != combineCounts.end() ? it->second : 0;
}

int MapManager::GetConflateTimes() const { return SettingsStore::Main().GetInt(MapItemConflateTimesKey, 0); }

int MapManager::GetMergeAdTimes(int level) const {
    if (!GameConst::gameConfig() || level <= 0) return 0;
    const std::vector<int>& merge = GameConst::gameConfig()->ads_config.merge;
    if (merge.empty()) return 0;
    // Levels past the end of the list use its last entry: with merge = {5, 4, 3}, level 1 takes
    // index 0 and level 7 takes min(7, 3) - 1 = 2, so 3.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(level), merge.size()) - 1;
    return merge[index];
}

void MapManager::PlayConflateSounds() {
    const int total = GetConflateTimes();
    const auto& config = GameConst::gameConfig();
    const int period = config ? config->PlaySpecialS : 0;
    std::string name = "mergequen";
    // The 1 stands for the merge about to be counted: with a period of 10, a total of 9 gives the
    // special sound. Widening to long long keeps the addition from overflowing.
    if (GameDataManager::Instance().IsPlatformGame() && period > 0 && (static_cast<long long>(total) + 1) % period == 0) {
        // At least 1, because uniform_int_distribution needs a lower bound no greater than its
        // upper one; an empty SUrls list thus gives "cut1".
        const int sounds = std::max<int>(1, config ? static_cast<int>(config->SUrls.size()) : 0);
        std::uniform_int_distribution<int> pick(1, sounds);
        name = "cut" + std::to_string(pick(_random));
    }
    SoundManager::Instance()->PlaySound(name);
}

int MapManager::GetConflateSpeTimes() const { return SettingsStore::Main().GetInt(MapItemConflateSpeTimesKey, 0); }

// Adds 3 to the stored value and saves at once; below the configured trigger level it changes
// nothing.
void MapManager::SetConflateSpeTimes() {
    const int trigger = GameConst::gameConfig() ? GameConst::gameConfig()->SupremePassInfo.triggerLevel : 0;
    if (GameDataManager::Instance().GetGameLevel() < trigger) return;
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(MapItemConflateSpeTimesKey, GetConflateSpeTimes() + 3);
    store.Save();
}

void MapManager::ResetConflateTimes() {
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(MapItemConflateSpeTimesKey, 0);
    store.Save();
}

// Empties the per-level counts in memory and on disk; the two counters in the settings store keep
// their values.
void MapManager::ResetAllData() {
    combineCounts.clear();
    Save();
}
