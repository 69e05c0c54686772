/*
 * Holds the photo sets in a map by level, mirrors that map to a JSON file and fills it from the
 * encrypted photo API. A preload requests a set, stores it for the level and then sends its photos
 * one by one through V4PhotoLoader. The methods that change sets alter the map first and then
 * queue a write of the whole map, while the queries read memory only. Awake has to run first,
 * since it replaces whatever the map holds with the content of the file.
 */
#include "content/V4PhotoManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "app/ToolUtil.h"
#include "content/AESUtil.h"
#include "content/EncryptUtil.h"
#include "content/HttpRequestManager.h"
#include "content/ServerReply.h"
#include "content/TextureRequestManager.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

using qg::Json;
using qg::Task;

namespace {

constexpr float kTimeout = 10;
// The number asked for, not a limit on the work: the preload walks the whole list that comes back.
constexpr int kPreloadCount = 3;

// Moves an unusable state file aside so that the next write does not destroy it.
void KeepAside(const fs::path& path, const std::string& why) {
    std::string error;
    // Counts as moved only when the call reports success and leaves the error text empty;
    // otherwise that text ends up in the message.
    const bool moved = qg::Files::MoveAside(path, &error) && error.empty();
    std::string message = "[V4PhotoManager] " + path.filename().string() + " is not usable (" + why +
                          "); starting without level photo sets, ";
    message += moved ? "the file is kept as " + path.filename().string() + ".corrupt"
                     : "and it could not be moved aside: " + error;
    qg::Log::Error(message);
}

} // namespace

// ---- Instance and file -----------------------------------------------------------------------

void V4PhotoManager::Awake() {
    // Cleared first because LoadPhotoItems leaves the map untouched when there is no file.
    levelPhotoItems.clear();
    LoadPhotoItems();
}

fs::path V4PhotoManager::FilePath() { return qg::Files::DataPath(fs::path(std::string(FileName))); }

std::string V4PhotoManager::requestUrl() { return qg::AppSettings::Get("server_url") + "/m/v4/ul"; }

std::string V4PhotoManager::key() { return GameDataManager::picsKey(); }

void V4PhotoManager::LoadPhotoItems() {
    const fs::path path = FilePath();
    // No file is the normal state before the first save, so it is neither logged nor treated as an
    // error.
    if (!qg::Files::Exists(path)) return;
    try {
        std::optional<std::string> text = qg::Files::TryReadAllText(path);
        // Thrown into the handler below so that an unreadable file and one that does not parse end
        // the same way: an empty map and the file moved aside before a later save could overwrite
        // it.
        if (!text) throw std::runtime_error("it cannot be read");
        levelPhotoItems = qg::ParseJsonOrThrow<LevelPhotoItems>(*text);
    } catch (const std::exception& e) {
        ToolUtil::LogError("加载文件失败: ", e.what());
        levelPhotoItems.clear();
        KeepAside(path, e.what());
    }
}

// The JSON text is made here, before the write is queued, so it is a snapshot that later changes
// to the map cannot alter. The task is not awaited, so callers learn of a failed write only
// through the log.
void V4PhotoManager::SavePhotoItems() { WriteFileAsync(FilePath(), qg::WriteJson(levelPhotoItems, true)).Forget(); }

// Path and text are taken by value because the coroutine goes on after SavePhotoItems has
// returned.
Task<void> V4PhotoManager::WriteFileAsync(fs::path path, std::string text) {
    // Writes queue on the one file thread, so the last change made is the last written.
    Task<bool> write = qg::Files::WriteAllTextAsync(path, std::move(text));
    const bool written = co_await write;
    if (!written) ToolUtil::LogError("保存文件失败: ", path.string());
}

// ---- Sets ------------------------------------------------------------------------------------

void V4PhotoManager::SavePhotoItem(int level, V4PhotoItem item) {
    levelPhotoItems.insert_or_assign(level, std::move(item));
    SavePhotoItems();
}

void V4PhotoManager::UpdatePhotoItem(int level, V4PhotoItem item) {
    auto it = levelPhotoItems.find(level);
    // An unknown level returns before the save, so the file is not rewritten; SavePhotoItem is the
    // call that adds levels.
    if (it == levelPhotoItems.end()) {
        ToolUtil::LogError("Level ", level, " not found for update.");
        return;
    }
    it->second = std::move(item);
    SavePhotoItems();
}

void V4PhotoManager::ClearData() {
    levelPhotoItems.clear();
    SavePhotoItems();
}

std::optional<V4PhotoItem> V4PhotoManager::GetPhotoItem(int level) const {
    auto it = levelPhotoItems.find(level);
    if (it == levelPhotoItems.end()) return std::nullopt;
    return it->second;
}

// Looks up the level and then the tag; a miss at either step gives null. The pointer leads into
// levelPhotoItems, so it holds only until that set is replaced or cleared, and callers must use it
// at once and not keep it across a wait.
const std::vector<V4PhotoInfo>* V4PhotoManager::FindList(int level, const std::string& characterTag) const {
    auto set = levelPhotoItems.find(level);
    if (set == levelPhotoItems.end()) return nullptr;
    auto list = set->second.Items.find(characterTag);
    return list == set->second.Items.end() ? nullptr : &list->second;
}

int V4PhotoManager::GetPhotoId(int level, int stage, const std::string& characterTag) const {
    const std::vector<V4PhotoInfo>* list = FindList(level, characterTag);
    // The stage is a zero-based index: in a list of three photos 0 to 2 hit, while 3 and -1 give
    // 0. The sign is tested before the cast, so a negative stage never takes part in the unsigned
    // comparison.
    if (list == nullptr || stage < 0 || static_cast<std::size_t>(stage) >= list->size()) return 0;
    return (*list)[static_cast<std::size_t>(stage)].id;
}

std::vector<int> V4PhotoManager::GetPhotosIdByCharacterTag(int level, const std::string& characterTag) const {
    std::vector<int> ids;
    if (const std::vector<V4PhotoInfo>* list = FindList(level, characterTag)) {
        // Ids of 0 or less are dropped, so positions in the result can differ from stage numbers:
        // ids 7, 0, 9 give 7, 9, where stage 2 is the second entry.
        for (const V4PhotoInfo& photo : *list)
            if (photo.id > 0) ids.push_back(photo.id);
    }
    return ids;
}

std::optional<std::string> V4PhotoManager::GetUrlByIdAndType(int id, std::string_view fileType) const {
    const std::string kind = ServerReply::LowerAscii(fileType);
    for (const auto& [level, set] : levelPhotoItems) {
        for (const auto& [tag, list] : set.Items) {
            for (const V4PhotoInfo& photo : list) {
                // The first photo with the id settles the answer. Its URL is returned even when
                // empty, so a photo without a video gives an empty string for "v" and not none,
                // and an unknown kind ends the search here.
                if (photo.id != id) continue;
                if (kind == "l") return photo.l;
                if (kind == "s") return photo.s;
                if (kind == "v") return photo.v;
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// ---- Request ---------------------------------------------------------------------------------

std::string V4PhotoManager::CharacterTagKey(std::string_view tag) {
    const auto& config = GameConst::gameConfig();
    // An absent configuration gives the same empty result as a tag that no character carries.
    if (!config) return {};
    for (const CharacterItem& character : config->content_config.character)
        if (character.rl == tag) return character.ke;
    return {};
}

std::string V4PhotoManager::Signature(std::string_view tag) { return ServerReply::LowerAscii(EncryptUtil::Md532(CharacterTagKey(tag))); }

Task<V4PhotoManager::URLDataResult> V4PhotoManager::V4URLDataPost(std::string characterKey, int num) {
    V4RequestInfo request;
    request.version = std::string(TextureRequestManager::AppVersion);
    // Tag and signature travel as parallel lists of one entry each, both derived from the same
    // characterKey so that they belong together.
    request.rl = {characterKey};
    request.sign = {Signature(characterKey)};
    request.n = num;
    request.uid = PlayerDataManager::Instance().GetUUID();
    request.sd = GameConst::gameConfig() ? GameConst::gameConfig()->content_config.config.sd : 0;
    request.sfd = "weight";

    // Read once and kept across the wait, so the reply is decrypted with the very key that
    // encrypted the request even if the setting changes meanwhile.
    const std::string requestKey = key();
    std::string cipher = AESUtil::Encrypt(qg::WriteJson(request), requestKey);
    Task<std::string> post = HttpRequestManager::Instance()->PostEncryptedSimple(requestUrl(), std::move(cipher), kTimeout);
    std::string reply = co_await post;

    if (reply.empty()) co_return URLDataResult{false, std::nullopt};
    std::string plain = AESUtil::Decrypt(reply, requestKey);
    if (plain.empty()) co_return URLDataResult{false, V4PhotoItem{}};

    Json tree = qg::ParseJsonText(plain);
    // Text that does not parse shows up as a discarded value, so it is turned into an error here,
    // together with valid JSON of another type.
    if (tree.is_discarded() || !tree.is_object()) throw std::runtime_error("level photo set reply is not a JSON object");
    std::optional<long long> code = ServerReply::ReadCode(tree);
    if (!code) throw std::runtime_error("level photo set reply has no integer code");
    // A refusal by the server is an ordinary result with false, while a malformed reply throws, so
    // callers can tell the two apart.
    if (*code != 1) {
        ToolUtil::LogError("获取角色", characterKey, "失败，code", *code);
        co_return URLDataResult{false, V4PhotoItem{}};
    }

    V4PhotoItem set;
    auto data = tree.find("data");
    // Missing and null data both leave the set empty, and the request still counts as a success.
    if (data != tree.end() && !data->is_null()) {
        if (!data->is_object()) throw std::runtime_error("level photo set reply: data is not an object");
        for (const auto& [tag, value] : data->items()) {
            // A tag without a list is left out: the queries treat it as a tag without photos.
            if (value.is_null()) continue;
            // A member that is no list of photos throws out of the whole call, so a partly read
            // set is never returned.
            set.Items.insert_or_assign(tag, qg::FromJson<std::vector<V4PhotoInfo>>(value));
        }
    }
    co_return URLDataResult{true, std::move(set)};
}

// ---- Preload ---------------------------------------------------------------------------------

void V4PhotoManager::PreLoadCurLevelPhoto(int gameLevel) { PreloadAsync(qg::Ref<V4PhotoManager>(this), gameLevel).Forget(); }

// A static coroutine that holds a Ref, because the manager may be destroyed while a request is
// waiting and a plain this pointer would then dangle.
Task<void> V4PhotoManager::PreloadAsync(qg::Ref<V4PhotoManager> self, int gameLevel) {
    const std::string tag = GameDataManager::Links().GetCharacterTag(gameLevel);
    try {
        Task<URLDataResult> request = V4URLDataPost(tag, kPreloadCount);
        URLDataResult result = co_await request;
        if (!result.first) {
            ToolUtil::LogError("当前", gameLevel, "关，角色配置", tag, "获取图集失败！");
            co_return;
        }
        // Tested after the wait and before the only use of self. The downloads below work on local
        // data and static calls, so they need no further test.
        if (!self) co_return;
        V4PhotoItem set = result.second ? std::move(*result.second) : V4PhotoItem{};
        // The manager gets a copy because the local set is walked below across many waits. Walking
        // the stored one would break if another call replaced or cleared it in between.
        self->SavePhotoItem(gameLevel, set);
        auto list = set.Items.find(tag);
        if (list == set.Items.end()) {
            ToolUtil::LogError("未找到对应的", tag, "角色信息");
            co_return;
        }
        for (const V4PhotoInfo& photo : list->second) {
            // Asked again before each photo, since the downloads wait in between and the loop may
            // have begun to quit by then.
            if (qg::Loop* loop = qg::Loop::Current(); !loop || loop->Quitting()) break;
            // Each photo fails on its own: a bad record or a failed download leaves the photos
            // after it to load. A photo without a video only has its picture fetched.
            try {
                // Video and picture share one try block and run one after the other, so a video
                // that fails also skips the picture of that photo.
                if (!photo.v.empty()) {
                    Task<std::string> video = V4PhotoLoader::DownloadFilePathAsync(photo.id, photo.v);
                    co_await video;
                }
                Task<V4PhotoLoader::Bytes> small = V4PhotoLoader::DownloadFileAsync(photo.id, photo.s, "s");
                co_await small;
            } catch (const std::exception& e) {
                qg::Log::Warn("[V4PhotoManager] preload of level " + std::to_string(gameLevel) + ": photo " +
                              std::to_string(photo.id) + " not fetched: " + e.what());
            }
        }
    } catch (const std::exception& e) {
        // Takes errors from the request, the reply and the storing. The task was started without
        // an awaiter, so this log is the only trace of them.
        qg::Log::Warn("[V4PhotoManager] preload of level " + std::to_string(gameLevel) + " stopped: " + e.what());
    }
}
