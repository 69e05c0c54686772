/*
 * Gives the tests a local photo server and a fixture that points the game's settings at it, so
 * popups run against real requests, real templates and the built-in configuration. Requests are
 * handled away from the test's own code, and both sides meet in one mutex-guarded state: the
 * handler waits on it, and the test's calls change it and wake the handler. A test derives from
 * the fixture, adjusts the configuration and the server after the base set-up, opens a popup by
 * name, presses buttons through the event system, and reads the outcome from recorded messages,
 * analytics calls and the gallery folder.
 */
#pragma once
// What the tests of the wallpaper packs, the exclusive series, the gallery popup and the season
// pass share: a photo server that hands out a fresh record for every photo request of a tag
// (and whose answers can be held back), the layers with a popup manager, the real templates,
// and the built-in configuration.
#include "board/BoardLinks.h"
#include "ads/BIManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "content/AESUtil.h"
#include "content/ContentTestSupport.h"
#include "content/PhotoTestServer.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "screens/ScreensComponents.h"
#include "screens/WallsComponents.h"
#include "support/HeardMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace wallstest {

// The server and the request_key setting must use the same key, or neither side could read the
// other's messages.
inline constexpr const char* kKey = "5b2d8e1f0a9c7b6d4e3f2a1b0c9d8e7f";
// Starts with the /api that the fixture puts at the end of server_url, so it matches the full path
// the server sees.
inline constexpr const char* kTagsPath = "/api/m/v3/ul";

// The photo server: every request for records of a tag gets `n` new records (ids from 9001
// on; every `videoEvery`-th a video, 0 for none); media come from /media/. A held path waits
// until it is opened.
class PhotoServer {
public:
    // The handler keeps its own share of the state, so a request still running can use it after
    // this object's own pointer has gone.
    explicit PhotoServer(const std::filesystem::path& dir) : state_(std::make_shared<State>()) {
        const auto picture = dir / "pic.png";
        rendertest::WritePicture(picture, 48, 64, [](int x, int) { return qg::Pixel{uint8_t(120 + x), 90, 200, 255}; });
        const auto bytes = rendertest::ReadBytes(picture);
        state_->picture.assign(bytes.begin(), bytes.end());
        server.SetHandler([state = state_, this](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            std::unique_lock lock(state->mutex);
            // Counted before the wait, while tagRequests is counted after it; the difference is
            // the number of requests still waiting.
            if (seen.path == kTagsPath) ++state->arrived;
            // Waiting releases the mutex, so the test can go on changing the state. A request
            // passes if its path is not held and, for records, if fewer than `allowed` were
            // answered. After Allow(1) the first passes (0 < 1) and the second waits (1 < 1 is
            // false), leaving arrived at 2 and tagRequests at 1. Closing lets everything through.
            state->changed.wait(lock, [&] {
                return state->closing ||
                       (!state->held.count(seen.path) && (seen.path != kTagsPath || state->tagRequests < state->allowed));
            });
            if (seen.path == kTagsPath) {
                ++state->tagRequests;
                // A refusal is still a well-formed encrypted answer, with code 0 and no data, and
                // it counts as an answered request.
                if (state->refuse) {
                    res.set_content(AESUtil::Encrypt(R"({"code":0})", kKey), "text/plain");
                    return;
                }
                // Parsing without exceptions turns a bad body into a value that is not an object,
                // so the answer then simply holds no records.
                qg::Json body = qg::Json::parse(seen.plain, nullptr, false);
                qg::Json urls = qg::Json::object();
                if (body.is_object() && body.contains("items"))
                    for (const auto& item : body["items"]) {
                        const std::string tag = item.value("tg", "");
                        state->askedTags.push_back(tag);
                        qg::Json list = qg::Json::array();
                        for (int i = 0; i < item.value("n", 0); ++i) {
                            // The counter only rises, so no two records share an id, whichever tag
                            // or request they belong to. The first is 9001.
                            const int id = ++state->lastId;
                            const bool video = state->videoEvery > 0 && id % state->videoEvery == 0;
                            const std::string v = video ? server.Url("/media/v.mp4") : "";
                            // A video puts its address in both `l` and `v`; a picture leaves `v`
                            // empty. The handle is the id behind an h, such as h9001.
                            list.push_back({{"id", id}, {"l", video ? v : server.Url("/media/l.png")},
                                            {"s", server.Url("/media/s.png")}, {"v", v}, {"hid", "h" + std::to_string(id)}});
                        }
                        urls[tag] = list;
                    }
                res.set_content(AESUtil::Encrypt(qg::Json{{"code", 1}, {"data", {{"urls", urls}}}}.dump(), kKey), "text/plain");
                return;
            }
            if (seen.path == "/api/m/gf") {
                qg::Json body = qg::Json::parse(seen.plain, nullptr, false);
                const std::string hid = body.is_object() ? body.value("hid", "") : "";
                // The id is read back out of the handle, h9003 giving 9003, so the video rule
                // gives the same result as in the record without storing anything. A handle
                // without a number gives 0 and is answered with code 0.
                const int id = hid.size() > 1 ? std::atoi(hid.c_str() + 1) : 0;
                const bool video = state->videoEvery > 0 && id > 0 && id % state->videoEvery == 0;
                const std::string v = video ? server.Url("/media/v.mp4") : "";
                qg::Json data = {{"v", v}, {"l", video ? v : server.Url("/media/l.png")}, {"s", server.Url("/media/s.png")}};
                res.set_content(AESUtil::Encrypt(qg::Json{{"code", id > 0 ? 1 : 0}, {"data", data}}.dump(), kKey), "text/plain");
                return;
            }
            ++state->mediaRequests[seen.path];
            if (seen.path == "/media/l.png" || seen.path == "/media/s.png") res.set_content(state->picture, "image/png");
            else if (seen.path == "/media/v.mp4") res.set_content(contenttest::Mp4("video"), "video/mp4");
            else res.status = 404;
        });
    }
    // Wakes the handlers still waiting before the members go; otherwise a held request would stay
    // blocked while the server shuts down.
    ~PhotoServer() {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
        state_->changed.notify_all();
    }
    PhotoServer(const PhotoServer&) = delete;
    PhotoServer& operator=(const PhotoServer&) = delete;

    // Needs no wake-up because it never frees a waiting request. Answers already past the wait are
    // not affected.
    void Hold(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        state_->held.insert(path);
    }
    void Open(const std::string& path) {
        std::lock_guard lock(state_->mutex);
        state_->held.erase(path);
        state_->changed.notify_all();
    }
    // Read after the wait, so it also decides the answer to requests that are being held at that
    // moment.
    void Refuse(bool refuse) {
        std::lock_guard lock(state_->mutex);
        state_->refuse = refuse;
    }
    // Set it before the first request: lookups by handle apply the current value, so a later
    // change would alter the kind of ids already handed out.
    void VideoEvery(int n) {
        std::lock_guard lock(state_->mutex);
        state_->videoEvery = n;
    }
    // Answers only the first `n` requests for records (in arrival order); later ones wait.
    void Allow(int n) {
        std::lock_guard lock(state_->mutex);
        // The limit is a running total, not a number of further requests: after one answer,
        // Allow(2) frees just one more, and Allow(0) at the start holds all of them.
        state_->allowed = n;
        state_->changed.notify_all();
    }
    std::vector<std::string> AskedTags() {
        std::lock_guard lock(state_->mutex);
        return state_->askedTags;
    }
    // Requests for records that reached the server, answered or waiting.
    int Arrived() {
        std::lock_guard lock(state_->mutex);
        return state_->arrived;
    }
    // Counts answered requests only, refusals included; one that is still waiting shows up in
    // Arrived() alone.
    int TagRequests() {
        std::lock_guard lock(state_->mutex);
        return state_->tagRequests;
    }
    int LastId() {
        std::lock_guard lock(state_->mutex);
        return state_->lastId;
    }

    PhotoTestServer server{kKey};

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closing = false;
        bool refuse = false;
        int videoEvery = 0;
        int lastId = 9000;
        int tagRequests = 0;
        // Large enough to mean no limit until a test calls Allow.
        int allowed = 1 << 30;
        int arrived = 0;
        std::vector<std::string> askedTags;
        std::string picture;
        std::set<std::string> held;
        std::map<std::string, int> mediaRequests;
    };
    std::shared_ptr<State> state_;
};

// A host with the layers, the popup and page managers, the real templates, the photo services,
// the built-in configuration (with the English texts) and a gallery folder of its own.
class WallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        RegisterWallsComponents();
        // The server's address is known only at run time, so the settings are filled in here,
        // before any popup can send a request.
        qg::AppSettings::Set("server_url", photos.server.Url("/api"));
        qg::AppSettings::Set("request_key", kKey);
        qg::AppSettings::Set("gallery_dir", (host.dataDir() / "pictures").string());
        qg::AppSettings::Set("language", "en");
        GameLayout::CreateLayers(host.engine());
        qg::GameObject* main = qg::GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        WireBoardLinks();
        WirePhotoLinks();
        config = GameConfig::Parse(qg::Files::ReadAllText(qg::AppSettings::ResourcesDir() / "Config" / "gameConfig.json"));
        ASSERT_TRUE(config);
        // Shared, not copied: a test that changes `config` changes what the game code reads.
        GameConst::gameConfig() = config;
        qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
        LanguageManager::Instance()->OnInitDataEnd();
        // Drops calls recorded during set-up, so Events() finds only what the test itself caused.
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        GameConst::Links().SendBI.Wire([](const std::string& eventName, const qg::Json& properties) {
            BIManager::Instance().SendBI(eventName, BIManager::PropertiesFromJson(properties));
        });
        heard = std::make_unique<qgtest::Heard>(
            std::vector<std::uint32_t>{EventName::SHOW_TOAST, EventName::CHECK_PLAYER_NETWORK});
    }
    void TearDown() override {
        heard.reset();
        // Writes queued on the file thread end before the host goes.
        auto fence = qg::RunOnFileIo([] {});
        host.loop().PumpUntil([&] { return fence.IsCompleted(); }, 20);
        // The online state is shared by the whole process, so a test that ended offline would
        // otherwise affect the next one.
        qg::Reachability::SetOnline(true);
    }

    // Returns null if the popup is not in the queue after the half second.
    template <class T>
    T* Open(const char* name) {
        GameConst::PopupMgr()->ShowPopup(name);
        host.loop().Advance(0.5);  // started, the panel is in
        return Popup<T>(name);
    }
    // A popup marked for destruction counts as gone even while it is still queued, so null means
    // closed or never opened.
    template <class T>
    static T* Popup(const char* name) {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name && !entry->destroyRequested()) return entry->GetComponent<T>();
        return nullptr;
    }
    // Clicks through the event system instead of calling the handler, so a button that cannot be
    // hit fails with its path and the reason. A failed assertion leaves only this function; the
    // test itself goes on.
    template <class T>
    static void Press(const qg::Ref<T>& target) {
        ASSERT_TRUE(target);
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(target->gameObject(), &why)) << target->gameObject()->Path() << ": " << why;
    }
    static bool Shown(const qg::Ref<qg::Button>& button) { return button && button->gameObject()->activeInHierarchy(); }
    std::vector<std::string> Toasts() const { return heard->Texts(EventName::SHOW_TOAST); }
    // Keeps the Track calls whose first argument is the wanted name and returns their second
    // argument parsed, in the order they were made.
    static std::vector<qg::Json> Events(const std::string& name) {
        std::vector<qg::Json> out;
        for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name)
                out.push_back(qg::Json::parse(call.args[1]));
        return out;
    }
    // A missing folder counts as 0, since a test may have saved nothing yet.
    std::size_t GalleryFiles() const {
        const auto album = qg::AppSettings::Get("gallery_dir") + "/Quenby";
        if (!std::filesystem::exists(album)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(album), {}));
    }

    // Must stay ahead of `photos`, which writes its picture into the host's data folder while it
    // is built. In reverse order the server then goes before the host.
    qg::HeadlessHost host;
    PhotoServer photos{host.dataDir()};
    std::shared_ptr<GameConfig> config;
    std::unique_ptr<qgtest::Heard> heard;
};

} // namespace wallstest
