#pragma once
#include "platform/core/GameContext.h"
#include "app/LevelType.h"
#include "content/GamePhotoData.h"
#include "content/GamePhotoItem.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The player's photo collection (collected, liked and level photos) and the lobby wallpaper,
// kept in "GamePhotoData.json" in the data folder and rewritten whole, atomically, at every
// change; queries never write. A scene component used as the one process-wide manager: the first
// Instance() finds or makes it, it loads the file once and lives for the whole run; a second
// manager destroys its object when it is created. Main loop only.
//
// Storage failures never reach the player: a missing file gives an empty collection that is
// written at once; a file that cannot be read or parsed gives an empty collection and is kept
// aside as "GamePhotoData.json.corrupt" before anything is written over it (while it cannot be
// set aside, nothing is written); a failed write is logged, the change stays in memory and goes
// out with the next successful write.
class GamePhotoManager : public qg::Behaviour {
public:
    static constexpr std::string_view DATA_FILE_NAME = "GamePhotoData.json";

    // What FindPhotoStatus reports about one photo id.
    struct PhotoStatus {
        bool inMyPhotos = false;
        bool inLikePhotos = false;
        bool inLevelPhotos = false;
        bool isUserBg = false;
        bool operator==(const PhotoStatus&) const = default;
    };

    // The live manager: an existing active one found in the scene, else a new persistent object
    // "GamePhotoManager" with the component.
    static GamePhotoManager* Instance();

    const char* TypeName() const override { return "GamePhotoManager"; }
    // The creation hook: becomes the instance and loads the collection, or, when another
    // manager is the instance already, destroys this component's object.
    void Awake() override;

    // ---- Wallpaper ----
    int GetUserBg() const;
    // Sets the wallpaper, saves and sends EVENT_GAME_GALLERY_WALLPAPER_SUSS (no data), also when
    // the id is unchanged.
    void SetUserBg(int id);
    // No wallpaper (0), saved; no message.
    void RemoveUserBg();

    // ---- Collected photos ----
    // Appends the entry unless one with its id is there (then nothing is written); an entry of
    // kind Normal also goes to the level photos, whether or not it was appended here.
    void AddToMyPhotos(const GamePhotoItem& item);
    // Removes the first entry with the id; touches no other list and not the wallpaper.
    void RemoveFromMyPhotos(int id);
    void ClearAllMyPhotos();
    // A new list, oldest first; changing it does not change the collection.
    std::vector<GamePhotoItem> GetAllMyPhotos() const;
    std::vector<GamePhotoItem> GetMyPhotosByGameTypeAndLevel(LevelType gameType, int level) const;

    // ---- Liked photos ----
    void AddToLikePhotos(const GamePhotoItem& item);
    void RemoveFromLikePhotos(int id);
    void ClearAllLikePhotos();
    bool IsPhotoLiked(int id) const;
    std::vector<GamePhotoItem> GetAllLikePhotos() const;
    std::vector<GamePhotoItem> GetLikePhotosByGameTypeAndLevel(LevelType gameType, int level) const;

    // ---- Level photos ----
    void AddToLevelPhotos(const GamePhotoItem& item);
    void RemoveFromLevelPhotos(int id);
    void ClearAllLevelPhotos();
    std::vector<GamePhotoItem> GetAllLevelPhotos() const;
    std::vector<GamePhotoItem> GetLevelPhotosByGameType(LevelType gameType) const;
    std::vector<GamePhotoItem> GetLevelPhotosByGameTypeAndLevel(LevelType gameType, int level) const;
    // Entry number `stage` (from 0) of the level photos of that kind and level; none when there
    // are not that many, or for a negative stage.
    std::optional<GamePhotoItem> GetLevelPhotoByGameTypeLevelAndStage(LevelType gameType, int level, int stage) const;

    // ---- Across the lists ----
    static bool IsPhotoInList(const std::vector<GamePhotoItem>& list, int id);
    PhotoStatus FindPhotoStatus(int id) const;
    // Removes the id from all three lists and clears the wallpaper when it is that photo (no
    // message); saves when anything changed.
    void DeletePhotoFromAllLists(int id);
    // The matching entries of the collected, liked and level photos, in that order, one per id
    // (the first met).
    std::vector<GamePhotoItem> GetAllPhotosByGameTypeAndLevel(LevelType gameType, int level) const;

    // The photo id of a stage of a level: entry `stage` of the ids of the level's stored photo
    // set for the level's character tag; 0 when there is no such entry.
    int GetCurPhotoId(int level, int stage) const;

    // A new empty collection, saved.
    void DeleteAllData();

    // Sets the path of the file in the data folder and loads it.
    void Initialize();
    void LoadData();
    void SaveData();

private:
    // Moves an unusable file to "<name>.corrupt" (replacing an older one); true when nothing
    // of it is left in the way of the next write.
    bool MoveUnusableFileAside();
    bool AddTo(std::vector<GamePhotoItem>& list, const GamePhotoItem& item);
    bool RemoveFrom(std::vector<GamePhotoItem>& list, int id);
    void Clear(std::vector<GamePhotoItem>& list);

    static qg::Ref<GamePhotoManager>& _instance() {
        struct Slot {
            qg::Ref<GamePhotoManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    GamePhotoData _photoData;
    std::filesystem::path _dataPath;
    bool initialized_ = false;
    // The file on disk could not be used and is still where the next write would go.
    bool unusableFileInPlace_ = false;
};
