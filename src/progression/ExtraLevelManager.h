#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "platform/storage/JsonRecord.h"
#include "progression/ExtraLevelUIItem.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

// The root of "extra_level_data.json": the saved cards, in the order they were added.
struct ExtraLevelData {
    std::vector<std::shared_ptr<ExtraLevelUIItem>> items;
};
QG_JSON_RECORD(ExtraLevelData, items)

// The extra-level cards: the saved (opened) cards, kept in "extra_level_data.json" under the
// data folder and rewritten whole at every change (a file that cannot be read or parsed gives
// no cards and is moved aside to "extra_level_data.json.corrupt", over an older one, so that
// the next save does not destroy it); the locked-card list; and the card being
// played, whose level GameDataManager::GetGameLevel answers while the game type is Extra.
// Made on first use, when it loads the file. Main loop only.
class ExtraLevelManager : public Singleton<ExtraLevelManager> {
public:
    static constexpr std::string_view SAVE_FILE_NAME = "extra_level_data.json";
    // The data folder joined with SAVE_FILE_NAME.
    static std::filesystem::path SavePath();

    // The card being played; set by the extra-level popup before the level starts, never cleared.
    std::shared_ptr<ExtraLevelUIItem> SelectExtraLevelUIItem;
    // The locked cards the popup lists.
    std::vector<std::shared_ptr<ExtraLevelUIItem>> _allLockItem;

    // A new list of the saved cards (the card objects themselves).
    std::vector<std::shared_ptr<ExtraLevelUIItem>> GetAllUnlockItems() const;
    // Saves an opened card: its index becomes the number of saved cards, it is appended and the
    // file written. Nothing without a card.
    void AddItem(const std::shared_ptr<ExtraLevelUIItem>& card);
    // Puts the card at a saved position and writes the file; false for a position outside the
    // saved cards or without a card.
    bool UpdateItem(int index, const std::shared_ptr<ExtraLevelUIItem>& card);
    // The first configuration entry with that id; an empty entry when none matches.
    ExtraLevelItem GetConfigInfoById(int id) const;
    // The awards of the first entry with that id; none when none matches.
    std::vector<AwardsItem> GetExtraResultAwards(int id) const;
    // Writes the saved cards / reads them again from the file.
    void ForceSave();
    void Reload();

private:
    friend class Singleton<ExtraLevelManager>;
    ExtraLevelManager();

    void Load();
    void Save();

    ExtraLevelData _data;
};
