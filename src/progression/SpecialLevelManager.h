#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"
#include "platform/storage/Json.h"

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// The special level's state: the board level in progress (drawn from the configuration's
// SpecialLevelInfo.GameLevels), the background photo chosen for it, and the main-line levels at
// which a special level was closed. Kept in the settings store; every write and delete is saved.
// Main loop only.
//
// The photo is held as its stored record, a JSON object by field name:
// {"type": tag, "imageInfoDetail": {"imageInfo": {"id", "l", "s", "v", "hid"}, "timeDate"}}.
class SpecialLevelManager : public Singleton<SpecialLevelManager> {
public:
    static constexpr std::string_view LIST_KEY = "SavedIntList";
    static constexpr char SEPARATOR = ',';

    // The board level of the special level being played; GameDataManager::GetGameLevel answers
    // it while the game type is Special.
    static int& specialLevel() {
        struct Slot {
            int value = 0;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    // No special level is in progress.
    bool IsNewGame() const;
    // Draws the board level when none is in progress (stored), or keeps the one in progress, and
    // puts it into specialLevel. Without configured levels nothing is drawn (a warning) and
    // specialLevel becomes the saved main-line level.
    void GetGameLevel();

    const std::optional<qg::Json>& CurrentSelectedPhotoItem() const { return _currentSelectedPhotoItem; }
    // Sets the photo and stores it (none deletes the stored one).
    void SetCurrentSelectedPhotoItem(std::optional<qg::Json> photoItem);
    void SetCurrentSelectedPhotoItem(const std::string& type, const qg::Json& imageInfoDetail);

    // Closes the special level: clears the level and the photo in progress and appends newLevel
    // to the stored list (also when it is there already).
    void SaveListToPrefs(int newLevel);

    int CurrentStartedLevel() const { return _currentStartedLevel; }
    void SetCurrentStartedLevel(int level);
    void SaveCurrentStartedLevelToPrefs();
    void LoadCurrentStartedLevelFromPrefs();
    // The level in progress, read from the store first when none is in memory.
    int GetCurrentStartedLevel();
    void ClearCurrentStartedLevel();

    void SaveCurrentSelectedPhotoItemToPrefs();
    void LoadCurrentSelectedPhotoItemFromPrefs();
    // The photo in progress, read from the store first when none is in memory.
    std::optional<qg::Json> GetCurrentSelectedPhotoItem();
    bool HasCurrentSelectedPhotoItem();
    // The cache name of the photo's file of a kind ("{tag}_{id}_{suffix}"); "" without a photo.
    std::string GetCurrentSelectedPhotoItemString(const std::string& suffix);
    void ClearCurrentSelectedPhotoItem();
    void CleanSpecialLevelInfo();

    // The stored list of closing levels; parts that are no integers are skipped.
    static std::vector<int> LoadListFromPrefs();
    static void ClearListFromPrefs();
    // The stored list holds the level being played.
    bool CurLevelNoFinishedSpecial() const;

private:
    friend class Singleton<SpecialLevelManager>;
    SpecialLevelManager();

    std::mt19937 _random;
    // -1: none. Not read back from the store when the manager is made.
    int _currentStartedLevel = -1;
    std::optional<qg::Json> _currentSelectedPhotoItem;
};
