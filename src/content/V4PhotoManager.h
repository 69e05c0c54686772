#pragma once
#include "app/Singleton.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/OrderedMap.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One photo of a level photo set as the server describes it. Read by member name (exactly,
// then ignoring case); a missing or null text reads as empty.
struct V4PhotoInfo {
    // The photo id: names its files in the level photo cache and its entries in the collection.
    int id = 0;
    std::string l;  // large picture URL
    std::string s;  // small picture URL
    std::string v;  // video URL; empty when the photo has no video
    std::string hid;
    std::string phid;  // stored, never read
};
QG_JSON_RECORD(V4PhotoInfo, id, l, s, v, hid, phid)

// The photo set of one level: per character tag, its photos in server order; photo N belongs
// to stage N of the level.
struct V4PhotoItem {
    qg::OrderedMap<std::string, std::vector<V4PhotoInfo>> Items;
};
QG_JSON_RECORD(V4PhotoItem, Items)

// The body of "/m/v4/ul", written as compact JSON in this order.
struct V4RequestInfo {
    std::string version;
    std::vector<std::string> rl;    // the character tag
    std::vector<std::string> sign;  // its signature
    int n = 0;                      // how many photos
    std::string uid;                // the player UUID
    int sd = 0;                     // content_config.config.sd of the configuration
    std::string sfd = "id";         // every request sends "weight"
};
QG_JSON_RECORD(V4RequestInfo, version, rl, sign, n, uid, sd, sfd)

// The reply's shape; replies are read as JSON trees instead.
struct V4RespondInfo {
    int code = 0;
    std::string message;
    V4PhotoItem data;
};
QG_JSON_RECORD(V4RespondInfo, code, message, data)

// The level photo sets: asks the encrypted photo API for a level's set ("/m/v4/ul" under the
// app setting "server_url"), keeps the last set received for each level in "photoItems.json"
// (data folder; {"<level>": {"Items": {"<tag>": [photos]}}}, indented, rewritten whole at
// every change, on the file thread), answers the screens' questions about them, and preloads
// the set of a level with each photo's video and small picture into the level photo cache.
//
// A stored file that cannot be read or parsed is moved aside to "photoItems.json.corrupt"
// (replacing an older one) and the manager starts without sets.
//
// The instance is the persistent object "V4PhotoManager" made by the first Instance(); its
// creation hook loads the file. Main loop only.
class V4PhotoManager : public SingletonMono<V4PhotoManager> {
public:
    const char* TypeName() const override { return "V4PhotoManager"; }

    static constexpr std::string_view FileName = "photoItems.json";

    using LevelPhotoItems = qg::OrderedMap<int, V4PhotoItem>;
    // (success, set): the set is absent only when the reply text was empty.
    using URLDataResult = std::pair<bool, std::optional<V4PhotoItem>>;

    // The stored set of each level, in the order the levels were first stored.
    LevelPhotoItems levelPhotoItems;

    // The creation hook: starts with no sets and loads the file. Does not adopt a component
    // made elsewhere as the instance.
    void Awake() override;

    // Starts the preload of the level's set and returns at once: the set of the level's
    // character tag (GameDataManager::Links().GetCharacterTag) is fetched with 3 photos and stored
    // for the level, then photo by photo its video (skipped when it has none) and its small
    // picture are downloaded. Stops at a refusal, a set without the tag, or the first error,
    // which is logged; what was stored stays stored.
    void PreLoadCurLevelPhoto(int gameLevel);

    // Asks for `num` photos of the character tag. Results: (false, none) for an empty reply
    // text; (false, empty set) for an empty plain text or a code other than 1; (true, set) for
    // code 1, one list per member of `data` in reply order (a null member is left out; no
    // `data` gives an empty set). Fails with the HTTP client's error after its last attempt,
    // and when the reply is no cipher text under the key, its plain text no JSON object or
    // without an integer `code`, `data` no object, or a member not a list of photos.
    static qg::Task<URLDataResult> V4URLDataPost(std::string characterKey, int num);
    // The `ke` of the configuration's first character entry whose `rl` is the tag; "" when
    // there is none.
    static std::string CharacterTagKey(std::string_view tag);
    // The signature sent with a tag: the MD5 of CharacterTagKey in 32 lower-case hex digits.
    static std::string Signature(std::string_view tag);

    // Stores the set for the level (added, or replacing the old one in its place) and writes
    // the file.
    void SavePhotoItem(int level, V4PhotoItem item);
    // Replaces the set of a level that has one and writes the file; otherwise changes nothing.
    void UpdatePhotoItem(int level, V4PhotoItem item);
    // A copy of the level's stored set, or none.
    std::optional<V4PhotoItem> GetPhotoItem(int level) const;
    // The id of photo `stage` of the tag's list in the level's set; 0 when there is none.
    int GetPhotoId(int level, int stage, const std::string& characterTag) const;
    // The ids above 0 of the tag's list in the level's set, in list order.
    std::vector<int> GetPhotosIdByCharacterTag(int level, const std::string& characterTag) const;
    // The URL of kind "l", "s" or "v" (any case) of the first stored photo with that id,
    // walking the levels and their tags in order; none for another kind or an unknown id.
    std::optional<std::string> GetUrlByIdAndType(int id, std::string_view fileType) const;
    // Forgets every set and writes the empty file.
    void ClearData();

    void LoadPhotoItems();
    void SavePhotoItems();

    // "photoItems.json" in the current data folder.
    static std::filesystem::path FilePath();
    // The endpoint and key, read from the app settings at every request.
    static std::string requestUrl();
    static std::string key();

private:
    static qg::Task<void> PreloadAsync(qg::Ref<V4PhotoManager> self, int gameLevel);
    static qg::Task<void> WriteFileAsync(std::filesystem::path path, std::string text);
    const std::vector<V4PhotoInfo>* FindList(int level, const std::string& characterTag) const;
};
