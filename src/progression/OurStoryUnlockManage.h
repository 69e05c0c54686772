#pragma once
#include "platform/core/GameContext.h"
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/OrderedMap.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One level's album in "ourstory_unlock.json": the photo id of each slot, -1 for an empty slot
// before a filled one.
struct LevelIdsEntry {
    int level = 0;
    std::vector<int> ids;
};
QG_JSON_RECORD(LevelIdsEntry, level, ids)

// The root of "ourstory_unlock.json".
struct LevelIdsWrapper {
    std::optional<std::vector<LevelIdsEntry>> entries;
};
QG_JSON_RECORD(LevelIdsWrapper, entries)

// What the story album asks of the photo content, which this layer cannot include.
struct OurStoryUnlockManageLinks : qg::LinkSet {
    // The level photo set behind a slot fill: asks the photo API for `num` photos of the
    // character tag, stores the reply as the level's photo set and puts every photo's video and
    // small picture into the level photo cache. Yields the ids of the tag's list in reply
    // order, or none when the API refused or the reply holds no list for the tag; fails with
    // the request's or a download's error.
    qg::Link<qg::Task<std::optional<std::vector<int>>>(int level, std::string tag, int num)> LoadPhotoSet{
        *this, "OurStoryUnlockManage.LoadPhotoSet"};
};

// The story mode's photo albums: for every main-line level, an ordered list of slots (InitNum
// per level) that each hold a photo id or nothing. Kept in "ourstory_unlock.json" under the
// data folder, rewritten whole at every change; a file that cannot be read or parsed gives empty
// albums and is moved aside to "ourstory_unlock.json.corrupt" (over an older one), so that the
// next save does not destroy it. One instance for the whole run: a component of
// a start-up object that survives scene changes; a second one removes itself at once.
// Main loop only.
class OurStoryUnlockManage : public qg::Behaviour {
public:
    const char* TypeName() const override { return "OurStoryUnlockManage"; }

    // The instance in use, or null.
    static OurStoryUnlockManage* Instance();
    // Photo slots of one story level.
    static int& InitNum() {
        struct Slot {
            int value = 25;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    static OurStoryUnlockManageLinks& Links() { return qg::LinksOf<OurStoryUnlockManageLinks>::Get(); }

    // (success, the id of the last photo of the reply: none when the list was empty).
    using LoadPhotosResult = std::pair<bool, std::optional<int>>;
    // Fetches the level's photo set with `num` photos through Links().LoadPhotoSet (the tag from
    // GameDataManager's GetCharacterTag link) and yields its last photo; (false, none) when the
    // API refused or the set has no list for the tag. Errors of the request or a download end
    // the task. Never changes the albums.
    static qg::Task<LoadPhotosResult> LoadPhotos(int gameLevel, int num);

    // Appends to the level's list, in order, every id of ids it does not hold yet (an id repeated
    // in ids is added once) and saves when anything was added; nothing for no ids.
    void AddIds(int level, const std::vector<int>& ids);
    // Puts id at slot index (0-based; a negative index is refused with a warning): replaces the
    // slot inside the list, or pads the list with -1 up to the slot and appends. Always saves.
    void AddId(int level, int index, int id);
    // A copy of the level's list; empty for a level without an album.
    std::vector<int> GetIds(int level) const;
    // Filled slots (ids above 0) of the level.
    int GetIdsCount(int level) const;
    bool HasId(int level, int id) const;
    void SaveToFile();
    void LoadFromFile();
    // Empties every album and saves.
    void ClearAllData();

    void Awake() override;
    void OnDestroy() override;

private:
    void LoadData();
    void SaveData();

    qg::OrderedMap<int, std::vector<int>> _level2Ids;
    std::filesystem::path savePath;
    bool isInstance_ = false;

    static qg::Ref<OurStoryUnlockManage>& CurrentInstance();
};
