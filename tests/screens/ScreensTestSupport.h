#pragma once
// What the loading screens' tests share: a photo server whose answers can be held back, the
// page layers with a page manager, and a template folder in which the lobby and the board are
// empty stand-ins, so that a test sees which page opens without building it.
#include "board/BoardLinks.h"
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "board/GameLevelInfoManager.h"
#include "content/AESUtil.h"
#include "content/ContentTestSupport.h"
#include "content/PhotoTestServer.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Task.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "screens/ScreensComponents.h"
#include "support/TestSupport.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace screenstest {

inline constexpr const char* kKey = "5b2d8e1f0a9c7b6d4e3f2a1b0c9d8e7f";
inline constexpr const char* kSetPath = "/api/m/v4/ul";
inline constexpr const char* kTag = "qg_ava";

// The media paths of photo `id`.
inline std::string VideoPath(int id) { return "/m/" + std::to_string(id) + "_v.mp4"; }
inline std::string SmallPath(int id) { return "/m/" + std::to_string(id) + "_s.png"; }

// The photo server's answers: the set reply (plain JSON, sent encrypted), media bytes by path
// (404 for the others); a held path waits, on the server's thread, until it is opened.
class Routes {
public:
    explicit Routes(PhotoTestServer& server) : state_(std::make_shared<State>()) {
        server.SetHandler([state = state_](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->closing || !state->held.count(seen.path); });
            if (seen.path == kSetPath) {
                res.set_content(AESUtil::Encrypt(state->setPlain, kKey), "text/plain");
                return;
            }
            auto it = state->media.find(seen.path);
            if (it == state->media.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
    }
    ~Routes() {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
        state_->changed.notify_all();
    }
    Routes(const Routes&) = delete;
    Routes& operator=(const Routes&) = delete;

    void SetReply(const qg::Json& reply) {
        std::lock_guard lock(state_->mutex);
        state_->setPlain = reply.dump();
    }
    // A set of `count` photos (ids 1, 2, ...) under the level tag, with their media served;
    // photo `localId` (when above 0) names local files instead, which no download fetches.
    void ServePhotos(PhotoTestServer& server, int count, int localId = 0) {
        qg::Json list = qg::Json::array();
        for (int id = 1; id <= count; ++id) {
            auto url = [&](const std::string& path) { return id == localId ? "file://" + path : server.Url(path); };
            list.push_back({{"id", id}, {"l", ""}, {"s", url(SmallPath(id))}, {"v", url(VideoPath(id))},
                            {"hid", "h" + std::to_string(id)}});
            Media(SmallPath(id), contenttest::Png("s" + std::to_string(id)));
            Media(VideoPath(id), contenttest::Mp4("v" + std::to_string(id)));
        }
        SetReply({{"code", 1}, {"data", {{kTag, list}}}});
    }
    void Media(const std::string& path, std::string body) {
        std::lock_guard lock(state_->mutex);
        state_->media[path] = std::move(body);
    }
    void Hold(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        state_->held.insert(path);
    }
    void Open(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        state_->held.erase(path);
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closing = false;
        std::string setPlain = R"({"code":0})";
        std::map<std::string, std::string> media;
        std::set<std::string> held;
    };
    std::shared_ptr<State> state_;
};

// Whether photo `id`'s small picture and video are in the level photo cache.
inline bool PhotoStored(int id) {
    return std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "s", "png")) &&
           std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"));
}

inline bool Asked(PhotoTestServer& server, const std::string& path) {
    for (const auto& seen : server.Requests())
        if (seen.path == path) return true;
    return false;
}

// The real loading templates next to empty stand-ins of the lobby and the board.
class TemplateFolder {
public:
    TemplateFolder() : dir_("qg-screens") {
        const auto real = qg::AppSettings::ResourcesDir() / "Prefab";
        for (const char* name : {"Loading", "InGameLoading"})
            std::filesystem::copy_file(real / (std::string(name) + ".json"), dir_.Path() / (std::string(name) + ".json"));
        for (const char* name : {"HomePage", "GamePage"})
            std::ofstream(dir_.Path() / (std::string(name) + ".json"))
                << R"({"name": ")" << name
                << R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}})";
        qg::Templates::SetFolder(dir_.Path());
    }
    ~TemplateFolder() { qg::Templates::SetFolder({}); }

private:
    qgtest::TempDir dir_;
};

// The page layers, a page manager, the photo services and a configuration with one character.
inline void SetUpScreens(qg::HeadlessHost& host, PhotoTestServer& server) {
    RegisterAppFrameComponents();
    RegisterScreensComponents();
    qg::AppSettings::Set("server_url", server.Url("/api"));
    qg::AppSettings::Set("request_key", kKey);
    qg::AppSettings::Set("start_page", "");
    GameLayout::CreateLayers(host.engine());
    GameConst::PageMgr().Reset(qg::GameObject::Create("Main")->AddComponent<PageManager>());
    WireBoardLinks();
    WirePhotoLinks();
    qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
}

inline std::shared_ptr<GameConfig> OneCharacterConfig() {
    auto config = std::make_shared<GameConfig>();
    config->content_config.character = {{kTag, "k1"}};
    return config;
}

// Lets the writes queued on the file thread finish, so that no task is left waiting when the
// host goes.
inline void FlushFiles(qg::HeadlessHost& host) {
    auto fence = qg::RunOnFileIo([] {});
    host.loop().PumpUntil([&] { return fence.IsCompleted(); }, 20);
}

// The app settings outlive the game context: the start page goes back to none.
inline void TearDownScreens() { qg::AppSettings::Set("start_page", ""); }

// The name of the page shown ("" for none), leaving out pages destroyed this frame.
inline std::string ShownPage() {
    qg::RectTransform* layer = GameLayout::PageLayout().Get();
    if (!layer) return {};
    for (int i = layer->childCount(); i-- > 0;) {
        qg::GameObject* page = layer->GetChild(i)->gameObject();
        if (!page->destroyRequested()) return page->name();
    }
    return {};
}

// The analytics events of that name sent so far, their properties as JSON.
inline std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

} // namespace screenstest
