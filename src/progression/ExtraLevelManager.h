#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "platform/core/GameContext.h"
#include "platform/core/Task.h"
#include "platform/storage/JsonRecord.h"
#include "progression/ExtraLevelUIItem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The root of "extra_level_data.json": the saved cards, in the order they were added.
struct ExtraLevelData {
    std::vector<std::shared_ptr<ExtraLevelUIItem>> items;
};
QG_JSON_RECORD(ExtraLevelData, items)

// The per-tag photo pools the locked cards take their photos from (photo records as the cards
// store them), which the photo content serves and this layer cannot include.
struct ExtraLevelManagerLinks : qg::LinkSet {
    // Up to `count` photos of the tag that the player has not collected.
    qg::Link<qg::Task<std::vector<qg::Json>>(std::string tag, int count)> PhotoItems{*this, "ExtraLevelManager.PhotoItems"};
    // One photo of the tag that is none of `excluded` (by photo id); any photo of the tag when
    // all are excluded; none for an empty pool.
    qg::Link<qg::Task<std::optional<qg::Json>>(std::string tag, std::vector<qg::Json> excluded)> PhotoExcept{
        *this, "ExtraLevelManager.PhotoExcept"};
};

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
    // Rebuilds the locked-card list from the configuration's ExtraLevel entries: each tag's pool
    // is asked once for the photos of all its entries' cards, which the entries' cards share out
    // in configuration order (cards beyond the photos the pool gave have none). A failed pool
    // request leaves the list empty. Runs until its requests are answered; a second call while
    // one runs shares it.
    qg::Task<void> InitAllLockItem();
    // A card of the locked-card list that is played gets replaced at once by a photo-less
    // placeholder of its entry, then by a fresh locked card with another photo of its tag. A card
    // that is not in the list (a saved card) leaves it unchanged.
    qg::Task<void> UpdateAllLockItem(std::shared_ptr<ExtraLevelUIItem> card);

    // The configured entry with this id, or null.
    static const ExtraLevelItem* FindConfigEntry(int id);

    static ExtraLevelManagerLinks& Links() { return qg::LinksOf<ExtraLevelManagerLinks>::Get(); }

    // Writes the saved cards / reads them again from the file.
    void ForceSave();
    void Reload();

private:
    friend class Singleton<ExtraLevelManager>;
    ExtraLevelManager();

    void Load();
    void Save();

    qg::Task<void> BuildAllLockItem();

    ExtraLevelData _data;
    qg::Task<void> _lockBuild;
};
