// The lobby's self-contained widgets: the wallpaper (default picture, stored video or picture,
// unusable files, the set message), the coin and diamond counters, the exclusive-photos skin,
// the falling flowers, and the gallery counters.
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PopupManager.h"
#include "content/ContentTestSupport.h"
#include "content/GamePhotoManager.h"
#include "content/RenderTexturePool.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Random.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/media/VideoPlayer.h"
#include "platform/render/RenderTestSupport.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "screens/BtnAddCoin.h"
#include "screens/BtnSvip.h"
#include "screens/FlowerDropper.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/HomePageBg.h"
#include "screens/ScreensComponents.h"
#include "screens/ScreensTestSupport.h"
#include "support/TestSupport.h"
#include "support/VideoClip.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;
using qg::Json;
using qg::Ref;

// Photo id most tests store files under. The fallback test counts up from it, so its cases use 802
// and 803.
constexpr int kPhoto = 801;
// ShowsStoredPicture recognises the stored picture by this size alone, so it must differ from the
// size of both default wallpapers.
constexpr int kPictureWidth = 300, kPictureHeight = 500;
// Setting GameConfig::GameId to this value selects the second look: home_wallpaper_b and the crown
// icon. With 0 the tests expect the first look.
constexpr int kPlatformGameId = 100;

// Records the listed events for as long as the object lives. Create it before the action under
// test, since an event sent earlier is not heard.
struct Messages {
    std::vector<std::pair<std::uint32_t, std::any>> heard;
    std::vector<std::uint32_t> ids;
    explicit Messages(std::vector<std::uint32_t> list) : ids(std::move(list)) {
        for (auto id : ids) GameConst::Messenger().RegisterEvent(id, {this, &Messages::Hear});
    }
    ~Messages() {
        // Unregisters with the same object and method pair that was registered. The messenger
        // holds this address, so leaving it registered would call into a dead object.
        for (auto id : ids) GameConst::Messenger().UnRegisterEvent(id, {this, &Messages::Hear});
    }
    // The registration is tied to this object's address. A copy would never have been registered,
    // yet its destructor would try to unregister it.
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    void Hear(std::uint32_t type, const std::any& data) { heard.emplace_back(type, data); }
    // Collects the toast texts in the order they were sent. The payload must be exactly a
    // std::string, otherwise any_cast throws std::bad_any_cast.
    std::vector<std::string> Toasts() const {
        std::vector<std::string> out;
        for (const auto& [type, data] : heard)
            if (type == EventName::SHOW_TOAST) out.push_back(std::any_cast<std::string>(data));
        return out;
    }
    int Count(std::uint32_t id) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& entry : heard) n += entry.first == id;
        return n;
    }
};

// The widgets' own small templates, shaped like the lobby's objects.
Json WallpaperNode() {
    // The helpers Img and Video find the children by the names "img" and "video", so renaming
    // either here breaks them. The video child starts inactive, so it is visible only once the
    // wallpaper switches it on.
    return Json::parse(R"({
        "name": "Wallpaper",
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]},
        "components": [{"type": "HomePageBg", "transBg": "", "imgDefaultA": "home_wallpaper_a",
                        "imgDefaultB": "home_wallpaper_b"}],
        "children": [
            {"name": "img", "rect": {"size": [1080, 1920]}, "components": [{"type": "Image"}]},
            {"name": "video", "active": false, "rect": {"size": [1080, 1920]},
             "components": [{"type": "RawImage"}, {"type": "VideoPlayer"}]}
        ]})");
}

Json CountersNode() {
    // Each component refers to its children by name, so those values and the child names must stay
    // equal. The texts do not take raycasts, which keeps them from catching a tap meant for the
    // button beside them.
    return Json::parse(R"({
        "name": "Counters", "rect": {"size": [1080, 400]},
        "children": [
            {"name": "CoinCounter", "rect": {"pos": [-300, 0], "size": [300, 100]},
             "components": [{"type": "BtnAddCoin", "TxtCoins": "TxtCoins", "BtnAddCoins": "BtnAddCoins"}],
             "children": [
                {"name": "TxtCoins", "rect": {"size": [200, 80]}, "components": [{"type": "Text", "raycastTarget": false}]},
                {"name": "BtnAddCoins", "rect": {"pos": [120, 0], "size": [80, 80]},
                 "components": [{"type": "Image"}, {"type": "Button"}]}
             ]},
            {"name": "DiamondCounter", "rect": {"pos": [300, 0], "size": [300, 100]},
             "components": [{"type": "BtnAddDiamond", "TxtDiamond": "TxtDiamond", "Btn": "Btn"}],
             "children": [
                {"name": "TxtDiamond", "rect": {"size": [200, 80]}, "components": [{"type": "Text", "raycastTarget": false}]},
                {"name": "Btn", "rect": {"pos": [120, 0], "size": [80, 80]}, "components": [{"type": "Image"}, {"type": "Button"}]}
             ]}
        ]})");
}

Json SvipNode() {
    // The icon starts at 10 by 10, unlike its sprites, so the size check in the skin test passes
    // only if the component resizes it to the picture. Both labels start active for the same
    // reason: one of them has to be switched off.
    return Json::parse(R"({
        "name": "BtnSvip", "rect": {"size": [200, 200]},
        "components": [{"type": "BtnSvip", "icon": "icon", "iconA": "gp_svip", "iconB": "gp_svip_crown",
                        "txtA": "txtA", "txtB": "txtB"}],
        "children": [
            {"name": "icon", "rect": {"size": [10, 10]}, "components": [{"type": "Image"}]},
            {"name": "txtA", "components": [{"type": "Text", "text": "A"}]},
            {"name": "txtB", "components": [{"type": "Text", "text": "B"}]}
        ]})");
}

// Flowers hang from the top edge of the screen, full width.
Json FlowersNode(double dropInterval) {
    Json node = Json::parse(R"({
        "name": "Flowers",
        "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]},
        "components": [{"type": "FlowerDropper", "flower1Prefab": "Flower1", "flower2Prefab": "Flower2",
                        "transParent": ""}]})");
    // The interval is patched in after parsing because the raw string is fixed text. Index 0 is
    // the FlowerDropper, the node's sole component.
    node["components"][0]["dropInterval"] = dropInterval;
    return node;
}

// Gives each test its own headless host, template folder and configuration. The clip and the large
// picture are made once for the whole suite and copied into the photo cache by the tests that need
// them. Widgets are built from the JSON nodes above, and the loop is then run by hand, so nothing
// moves between two calls to it.
class LobbyWidgetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This FFmpeg level is global to the process. Keeping it at errors hides the chatter of
        // encoding and decoding the clips.
        av_log_set_level(AV_LOG_ERROR);
        clipDir_ = std::make_unique<qgtest::TempDir>("qg-lobbywidgets");
        // A fatal assertion here leaves the function at once, so the picture below is not written
        // if the clip fails.
        ASSERT_TRUE(qgtest::WriteVideoClip(clipDir_->Path() / "clip.mp4", {}));
        ASSERT_TRUE(rendertest::WritePicture(clipDir_->Path() / "large.png", kPictureWidth, kPictureHeight,
                                             [](int, int) { return qg::Pixel{200, 120, 220, 255}; }));
    }
    static void TearDownTestSuite() { clipDir_.reset(); }

    // Order matters: component types are registered before any template naming them is built, the
    // template folder is filled before it is selected, and the layers exist before Build asks for
    // the page layout.
    void SetUp() override {
        // The pool is a singleton that outlives a test, so textures from the previous one are
        // dropped before this one starts.
        RenderTexturePool::Instance().Clear();
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        // The real flower templates, and a stand-in for the coin store.
        prefabs_ = host_.dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        for (const char* name : {"Flower1", "Flower2"})
            fs::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / (std::string(name) + ".json"),
                          prefabs_ / (std::string(name) + ".json"));
        // A bare named object is enough, because the coin test asks only whether a popup called
        // StoreCoin is open.
        std::ofstream(prefabs_ / "StoreCoin.json") << R"({"name": "StoreCoin"})";
        qg::Templates::SetFolder(prefabs_);

        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        // The popup manager is a component on Main, and the global reference is pointed at this
        // test's instance. The coin tap and CheckUIIsOpen both depend on it.
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        WireBoardLinks();
        WirePhotoLinks();

        config_ = std::make_shared<GameConfig>();
        // The starting balance the coin counter shows before any change.
        config_->InitCoin = 120;
        // The global and config_ share one object, so a test that edits config_ changes what the
        // widgets read.
        GameConst::gameConfig() = config_;
        // Events recorded during setup or by an earlier test would upset the exact event lists
        // compared below.
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
    }
    void TearDown() override {
        // Let reads and decodes under way end before the loop goes.
        screenstest::FlushFiles(host_);
        host_.loop().RunFrames(2);
        // Connectivity, the template folder and the texture pool are shared by the process, so
        // they are put back even if the test stopped early on a fatal assertion.
        qg::Reachability::SetOnline(true);
        qg::Templates::SetFolder({});
        RenderTexturePool::Instance().Clear();
    }

    // Builds the node under the page layout and runs one frame, so the result is already past
    // Start. Anything Start reads, such as the chosen wallpaper or the GameId, must be set before
    // this call. The scene keeps the object, and a test that builds several destroys each one
    // itself.
    GameObject* Build(const Json& node) {
        GameObject* made = qg::Templates::Build(node, GameLayout::PageLayout().Get());
        host_.loop().RunFrames(1);  // Start
        return made;
    }
    static void StoreClip(int id) {
        // copy_file throws if the target exists, so store a given id once per test. The kind "v"
        // with mp4 is the name under which the wallpaper finds a video.
        fs::copy_file(clipDir_->Path() / "clip.mp4", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"));
    }
    static void StoreLargePicture(int id) {
        // The kind "l" marks the large picture, as "s" marks the small one. The size of this file
        // is what ShowsStoredPicture looks for.
        fs::copy_file(clipDir_->Path() / "large.png", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "l", "png"));
    }
    static void StoreRaw(int id, const char* kind, const char* extension, const std::string& bytes) {
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement and can be read straight after. Binary mode keeps the bytes unchanged on
        // platforms that translate line ends.
        std::ofstream(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, kind, extension), std::ios::binary) << bytes;
    }
    static bool Stored(int id, const char* kind, const char* extension) {
        return fs::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, kind, extension));
    }
    // Runs the loop until the condition holds or the limit is reached. Use it for file reads,
    // decoding and video preparation, which take no fixed number of frames.
    bool Pump(const std::function<bool()>& done) { return host_.loop().PumpUntil(done, 20); }

    static qg::Image* Img(GameObject* wallpaper) { return wallpaper->Find("img")->GetComponent<qg::Image>(); }
    static GameObject* Video(GameObject* wallpaper) { return wallpaper->Find("video"); }
    static bool ShowsDefault(GameObject* wallpaper, const char* sprite) {
        qg::Image* img = Img(wallpaper);
        qg::Texture expected = qg::Resources::LoadSprite(sprite);
        // Validity is checked first: if the sprite could not be loaded, an image with no texture
        // might otherwise compare equal to it and pass.
        return expected.Valid() && img->gameObject()->activeSelf() && img->texture() == expected &&
               !Video(wallpaper)->activeSelf();
    }
    static bool ShowsStoredPicture(GameObject* wallpaper) {
        qg::Image* img = Img(wallpaper);
        const qg::Texture& shown = img->texture();
        return img->gameObject()->activeSelf() && !Video(wallpaper)->activeSelf() && shown.Valid() &&
               shown.Width() == kPictureWidth && shown.Height() == kPictureHeight;
    }
    // Demands prepared, not playing and frame 0 together, since a player that has not prepared yet
    // is not playing either. The url ties the result to this photo, and full alpha shows that the
    // surface is visible and not merely active.
    static bool ShowsPausedFirstFrame(GameObject* wallpaper, int id) {
        GameObject* video = Video(wallpaper);
        auto* player = video->GetComponent<qg::VideoPlayer>();
        auto* raw = video->GetComponent<qg::RawImage>();
        return video->activeSelf() && player->isPrepared() && !player->isPlaying() && player->frame() == 0 &&
               player->url.find(V4PhotoLoader::FileName(id, "v", "mp4")) != std::string::npos && raw->color().a == 1.0f &&
               !Img(wallpaper)->gameObject()->activeSelf();
    }
    static bool Click(GameObject* target) {
        std::string why;
        bool clicked = qg::EventSystem::Current()->Click(target, &why);
        // A click that finds no target reports its reason and lets the test go on, so the checks
        // after it still run.
        EXPECT_TRUE(clicked) << why;
        return clicked;
    }
    // The path must lead to an object that has a Text, because neither lookup is checked for null.
    static std::string TextAt(GameObject* root, const std::string& path) {
        return root->Find(path)->GetComponent<qg::Text>()->text();
    }

    static inline std::unique_ptr<qgtest::TempDir> clipDir_;
    // Declared before the other per-test members, so it is constructed first and destroyed last.
    qg::HeadlessHost host_;
    fs::path prefabs_;
    std::shared_ptr<GameConfig> config_;
};

// ---- Wallpaper ----

TEST_F(LobbyWidgetsTest, NoWallpaperOrAMissingFileShowsTheVariantsDefault) {
    struct Case {
        int gameId;
        int userBg;  // 0: none chosen; otherwise a photo with nothing stored
        const char* expected;
    };
    // Crosses both looks with no choice and with a chosen photo that has no file. For example,
    // GameId 100 with photo 801 must still show home_wallpaper_b.
    for (const Case& c : {Case{0, 0, "home_wallpaper_a"}, Case{kPlatformGameId, 0, "home_wallpaper_b"},
                          Case{0, kPhoto, "home_wallpaper_a"}, Case{kPlatformGameId, kPhoto, "home_wallpaper_b"}}) {
        SCOPED_TRACE(std::to_string(c.gameId) + "/" + std::to_string(c.userBg));
        config_->GameId = c.gameId;
        // Set before Build, because the wallpaper picks its source when it starts.
        GamePhotoManager::Instance()->SetUserBg(c.userBg);
        GameObject* wallpaper = Build(WallpaperNode());
        EXPECT_TRUE(ShowsDefault(wallpaper, c.expected));
        host_.loop().Advance(1);  // nothing arrives later to replace it
        EXPECT_TRUE(ShowsDefault(wallpaper, c.expected));
        GameObject::Destroy(wallpaper);
        // Destruction is completed by the loop. Without this frame the old wallpaper would still
        // be there when the next case is built.
        host_.loop().RunFrames(1);
    }
}

TEST_F(LobbyWidgetsTest, AStoredVideoIsShownAsItsPausedFirstFrame) {
    StoreClip(kPhoto);
    StoreLargePicture(kPhoto);  // the video wins
    GamePhotoManager::Instance()->SetUserBg(kPhoto);
    GameObject* wallpaper = Build(WallpaperNode());
    ASSERT_TRUE(Pump([&] { return ShowsPausedFirstFrame(wallpaper, kPhoto); }));
    // Lets time pass after the first match. A clip that was running would have left frame 0 by the
    // second check.
    host_.loop().Advance(1);
    EXPECT_TRUE(ShowsPausedFirstFrame(wallpaper, kPhoto)) << "it must not play";
}

TEST_F(LobbyWidgetsTest, WithOnlyTheLargePictureStoredThePictureIsShown) {
    StoreLargePicture(kPhoto);
    // The small file is a decoy: its contents do not have the large picture's size, so choosing it
    // would never satisfy the wait below.
    StoreRaw(kPhoto, "s", "png", contenttest::Png("small"));
    GamePhotoManager::Instance()->SetUserBg(kPhoto);
    GameObject* wallpaper = Build(WallpaperNode());
    ASSERT_TRUE(Pump([&] { return ShowsStoredPicture(wallpaper); }));
}

TEST_F(LobbyWidgetsTest, AFileThatCannotBeShownFallsBackToTheDefault) {
    struct Case {
        const char* name;
        const char* kind;
        const char* extension;
        std::string bytes;
    };
    const Case cases[] = {
        {"video that does not prepare", "v", "mp4", contenttest::Mp4("no pictures in here")},
        {"picture that does not decode", "l", "png", contenttest::Png("no picture data")},
    };
    int id = kPhoto;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh id for each case keeps the file of one from being found by the other: the video
        // is 802 and the picture 803.
        ++id;
        StoreRaw(id, c.kind, c.extension, c.bytes);
        GamePhotoManager::Instance()->SetUserBg(id);
        GameObject* wallpaper = Build(WallpaperNode());
        // A picture's default stands in from the start; the display gives the unusable file
        // back to the cache, which removes it. A video's default follows its failure.
        const bool video = std::string(c.kind) == "v";
        // For the picture, waiting for the default would succeed at once, before the decode had
        // been tried, so the wait is for the file's removal instead.
        ASSERT_TRUE(Pump([&] { return video ? ShowsDefault(wallpaper, "home_wallpaper_a") : !Stored(id, c.kind, c.extension); }));
        // Two more frames give a late change the chance to show before the default is checked
        // again.
        host_.loop().RunFrames(2);
        EXPECT_TRUE(ShowsDefault(wallpaper, "home_wallpaper_a"));
        GameObject::Destroy(wallpaper);
        host_.loop().RunFrames(1);
    }
}

TEST_F(LobbyWidgetsTest, SettingAWallpaperShowsItAgainWithAToastOnlyWhileTheWallpaperLives) {
    Language row;
    row.key = "Wallpaper set successfully";
    // The translation differs from the key by its exclamation mark, so the toast check below can
    // tell a translated message from the bare key.
    row.en = "Wallpaper set successfully!";
    config_->Language.push_back(row);
    // The language and its row are both in place before the manager is told that the data is
    // ready.
    qg::AppSettings::Set("language", "en");
    Ref<GameObject> language(GameObject::Create("LanguageManager"));
    language->AddComponent<LanguageManager>();
    LanguageManager::Instance()->OnInitDataEnd();

    // Listening starts before the wallpaper is built, so a toast sent merely by showing the lobby
    // would be caught.
    Messages messages({EventName::SHOW_TOAST});
    GameObject* wallpaper = Build(WallpaperNode());
    ASSERT_TRUE(ShowsDefault(wallpaper, "home_wallpaper_a"));
    EXPECT_TRUE(messages.Toasts().empty());

    StoreLargePicture(kPhoto);
    GamePhotoManager::Instance()->SetUserBg(kPhoto);
    // The toast arrives inside SetUserBg, with no frame run in between, whereas the picture needs
    // the loop to load it.
    EXPECT_EQ(messages.Toasts(), std::vector<std::string>{"Wallpaper set successfully!"});
    ASSERT_TRUE(Pump([&] { return ShowsStoredPicture(wallpaper); }));

    GameObject::Destroy(wallpaper);
    host_.loop().RunFrames(1);
    // The same choice is made again with the wallpaper gone. The count staying at 1 shows that the
    // toast comes from the living widget and not from the photo manager.
    GamePhotoManager::Instance()->SetUserBg(kPhoto);
    EXPECT_EQ(messages.Toasts().size(), 1u) << "no lobby, no toast";
    GameObject::Destroy(language.Get());
}

// ---- Counters ----

TEST_F(LobbyWidgetsTest, CountersFollowTheirRefreshMessages) {
    GameObject* counters = Build(CountersNode());
    // 120 is the InitCoin value given in SetUp, and diamonds start at 0.
    EXPECT_EQ(TextAt(counters, "CoinCounter/TxtCoins"), "120");
    EXPECT_EQ(TextAt(counters, "DiamondCounter/TxtDiamond"), "0");

    // 120 - 107.5 leaves 12.5. With false there is no fly-in, so the text changes within the call
    // itself.
    GameDataManager::Instance().AddCoins(-107.5, false);
    EXPECT_EQ(TextAt(counters, "CoinCounter/TxtCoins"), "12.5");
    GameDataManager::Instance().AddDiamonds(7, false);
    EXPECT_EQ(TextAt(counters, "DiamondCounter/TxtDiamond"), "7");

    // With the fly-in the counters wait for the refresh that its landing sends.
    GameDataManager::Instance().AddCoins(0.25, true);
    // The balance has already changed here although the texts have not: 12.5 + 0.25 and 7 + 3
    // appear as 12.75 and 10 once the refresh events are sent.
    GameDataManager::Instance().AddDiamonds(3, true);
    EXPECT_EQ(TextAt(counters, "CoinCounter/TxtCoins"), "12.5");
    EXPECT_EQ(TextAt(counters, "DiamondCounter/TxtDiamond"), "7");
    GameConst::Messenger().SendEvent(EventName::EVENT_BTN_REFRESH_COINS);
    GameConst::Messenger().SendEvent(EventName::EVENT_BTN_REFRESH_DIAMOND);
    EXPECT_EQ(TextAt(counters, "CoinCounter/TxtCoins"), "12.75");
    EXPECT_EQ(TextAt(counters, "DiamondCounter/TxtDiamond"), "10");

}

TEST_F(LobbyWidgetsTest, CoinTapOpensTheStoreOnlineAndOnlyTheTipOffline) {
    Messages messages({EventName::CHECK_PLAYER_NETWORK});
    GameObject* counters = Build(CountersNode());
    GameObject* button = counters->Find("CoinCounter/BtnAddCoins");

    qg::Reachability::SetOnline(false);
    Click(button);
    // Offline, the tap asks for the network tip and stops there: no analytics event and no store.
    EXPECT_EQ(messages.Count(EventName::CHECK_PLAYER_NETWORK), 1);
    EXPECT_TRUE(screenstest::Events("click_event").empty());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("StoreCoin"));

    qg::Reachability::SetOnline(true);
    Click(button);
    // Still 1, the count from the offline tap, so the online tap did not ask for the tip again.
    EXPECT_EQ(messages.Count(EventName::CHECK_PLAYER_NETWORK), 1);
    EXPECT_EQ(screenstest::Events("click_event"), std::vector<Json>{Json({{"click_name", "lobby_coin"}})});
    EXPECT_TRUE(GameConst::PopupMgr()->CheckUIIsOpen("StoreCoin"));

    // The diamond counter's button is the template's: the counter binds nothing to it.
    Click(counters->Find("DiamondCounter/Btn"));
    // The one event is the coin tap's, so the diamond tap added none.
    EXPECT_EQ(screenstest::Events("click_event").size(), 1u);
}

TEST_F(LobbyWidgetsTest, CoinTextIsTheFloatsShortestForm) {
    // The values are floats on purpose. Widened to double, 0.1f prints as 0.10000000149..., while
    // the shortest text that reads back as the same float is 0.1.
    const std::pair<float, const char*> cases[] = {{120.0f, "120"}, {12.5f, "12.5"}, {0.1f, "0.1"}, {0.0f, "0"},
                                                    {1234.57f, "1234.57"}};
    for (auto [coins, text] : cases) EXPECT_EQ(BtnAddCoin::CoinsText(coins), text) << coins;
}

// ---- Exclusive-photos skin ----

TEST_F(LobbyWidgetsTest, SvipSkinFollowsTheVariant) {
    // Each case names the GameId, the expected sprite and whether label A is the visible one.
    // Label B must be the opposite, so exactly one shows.
    for (auto [gameId, sprite, labelA] : {std::tuple{0, "gp_svip", true}, std::tuple{kPlatformGameId, "gp_svip_crown", false}}) {
        SCOPED_TRACE(gameId);
        config_->GameId = gameId;
        GameObject* skin = Build(SvipNode());
        auto* icon = skin->Find("icon")->GetComponent<qg::Image>();
        EXPECT_EQ(icon->sprite(), sprite);
        qg::Texture picture = qg::Resources::LoadSprite(sprite);
        ASSERT_TRUE(picture.Valid());
        EXPECT_EQ(icon->rectTransform()->sizeDelta(), (qg::Vec2{static_cast<float>(picture.Width()),
                                                                static_cast<float>(picture.Height())}));
        EXPECT_EQ(skin->Find("txtA")->activeSelf(), labelA);
        EXPECT_EQ(skin->Find("txtB")->activeSelf(), !labelA);
        GameObject::Destroy(skin);
        host_.loop().RunFrames(1);
    }
}

// ---- Flowers ----

TEST_F(LobbyWidgetsTest, FlowersFallInBatchesOfTwoOrThreeOneScreenDeepPerInterval) {
    constexpr double kInterval = 2.0;
    const float screenHeight = 1920, halfWidth = 540;
    // A fixed seed makes batch sizes and positions the same on every run. The checks below use
    // ranges, not the values this seed gives.
    qg::Random::Seed(11);
    GameObject* parent = Build(FlowersNode(kInterval));

    // The reference turns empty once the flower is destroyed, while the two heights stay, so a
    // fall can still be judged after its flower has gone.
    struct Seen {
        Ref<GameObject> flower;
        float startY = 0;
        float lastY = 0;
    };
    std::vector<Seen> seen;  // every flower met, in order of appearance
    // Batches hold indices into seen, which stay correct as that vector grows, unlike pointers to
    // its elements.
    std::vector<std::vector<std::size_t>> batches;
    // Looks at the parent after a frame: new flowers make a batch, the others have fallen on.
    auto look = [&] {
        std::vector<std::size_t> fresh;
        for (int i = 0; i < parent->transform()->childCount(); ++i) {
            GameObject* flower = parent->transform()->GetChild(i)->gameObject();
            // A flower whose removal was requested can still be listed as a child. Skipping it
            // keeps its last height from before the request, up to one frame short of the bottom.
            if (flower->destroyRequested()) continue;
            float y = flower->transform()->localPosition().y;
            auto known = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.flower.Get() == flower; });
            if (known != seen.end()) {
                known->lastY = y;
                continue;
            }
            fresh.push_back(seen.size());
            // Start and last height are equal at first sight, and later frames move just the last
            // one.
            seen.push_back({Ref<GameObject>(flower), y, y});
        }
        if (!fresh.empty()) batches.push_back(fresh);
        return fresh.size();
    };
    look();  // the first batch came with Start
    ASSERT_EQ(batches.size(), 1u);

    int frames = 0;
    std::vector<int> batchFrames{0};
    // 3.5 intervals of 2 seconds at 60 frames a second are 420 frames. Drops fall near frames 120,
    // 240 and 360, and the next, near 480, lies beyond the limit.
    const int limit = static_cast<int>(3.5 * kInterval * 60);
    while (++frames < limit) {
        host_.loop().RunFrames(1);
        if (look() == 0) continue;
        batchFrames.push_back(frames);
        // The batch before has reached the bottom by now (or ended its fall a frame early) ...
        const auto& before = batches[batches.size() - 2];
        for (std::size_t i : before) {
            const Seen& s = seen[i];
            // Distance covered in one frame. A flower starting at -300 falls 1620 units in 120
            // frames, which is 13.5 a frame. One that is already gone may have been last seen that
            // far above the bottom.
            const float step = (screenHeight + s.startY) / static_cast<float>(kInterval * 60);
            if (s.flower) EXPECT_NEAR(s.lastY, -screenHeight, 0.5f);
            else EXPECT_NEAR(s.lastY, -screenHeight, step + 0.5f);
        }
        // ... and is gone a frame later.
        host_.loop().RunFrames(1);
        // The extra frame is counted too, so the frame numbers stored for later batches stay in
        // step with the loop.
        ++frames;
        look();
        for (std::size_t i : before) EXPECT_FALSE(seen[i].flower) << "destroyed at the end of its fall";
    }
    // Fatal, because the checks below index the batches and use the last one.
    ASSERT_EQ(batches.size(), 4u);  // at 0, 2, 4 and 6 seconds
    for (std::size_t i = 1; i < batchFrames.size(); ++i)
        EXPECT_NEAR(batchFrames[i] - batchFrames[i - 1], kInterval * 60, 1) << "batch " << i;
    for (const auto& batch : batches) {
        EXPECT_GE(batch.size(), 2u);
        EXPECT_LE(batch.size(), 3u);
        for (std::size_t i : batch) {
            const Seen& s = seen[i];
            EXPECT_GE(s.startY, -500);
            EXPECT_LT(s.startY, 0);
            EXPECT_EQ(s.startY, std::floor(s.startY));
            // Earlier batches have been destroyed by now, so tag, name and sideways position can
            // be read just from the flowers still falling.
            if (!s.flower) continue;
            const GameObject* alive = s.flower.Get();
            EXPECT_EQ(alive->tag(), "Flower");
            EXPECT_TRUE(alive->name() == "Flower1(Clone)" || alive->name() == "Flower2(Clone)") << alive->name();
            float x = alive->transform()->localPosition().x;
            EXPECT_GE(x, -halfWidth);
            EXPECT_LT(x, halfWidth);
            EXPECT_EQ(x, std::floor(x));
        }
    }
    // The newest batch spins: -360 degrees every 15 seconds.
    const GameObject* newest = seen[batches.back().front()].flower.Get();
    ASSERT_NE(newest, nullptr);
    // The loop ends on an increment with no frame run after it, hence the -1. With the last batch
    // at frame 360 and frames at 420, 59 frames have passed, about 0.98 seconds, so the expected
    // angle is -23.6 degrees.
    float elapsed = static_cast<float>(frames - batchFrames.back() - 1) / 60.0f;
    EXPECT_NEAR(newest->transform()->localRotationZ(), -360.0f * elapsed / 15.0f, 1.0f);

    // The flowers go with their parent; the drops stop.
    GameObject::Destroy(parent);
    // Two further intervals pass with the parent gone, long enough for another drop to come due if
    // its timer had survived.
    host_.loop().Advance(kInterval * 2);
}

// ---- Gallery counters ----

TEST_F(LobbyWidgetsTest, GalleryCountersAreStoredAndSavedAtOnce) {
    // Both counts start at 0 because nothing has been stored under their keys yet.
    EXPECT_EQ(GalleryPhotoManager::GetDownloadTimes(), 0);
    EXPECT_EQ(GalleryPhotoManager::GetSetWallpaperAllTimes(), 0);
    GalleryPhotoManager::AddDownloadTimes();
    GalleryPhotoManager::AddDownloadTimes();
    GalleryPhotoManager::AddSetWallpaperAllTimes();
    EXPECT_EQ(GalleryPhotoManager::GetDownloadTimes(), 2);
    EXPECT_EQ(GalleryPhotoManager::GetSetWallpaperAllTimes(), 1);

    // The file on disk holds them already: a store read afresh sees the same counts.
    qg::SettingsStore reread(qg::SettingsStore::Main().Path());
    // These are the literal keys in the settings file. Renaming one would lose the counts that
    // players have already stored.
    EXPECT_EQ(reread.GetInt("GalleryDownloadAllTimes"), 2);
    EXPECT_EQ(reread.GetInt("PlayerSetWallpaperTimes"), 1);
}

TEST_F(LobbyWidgetsTest, GalleryThresholdsAreReachedAtOrAboveTheConfiguredCount) {
    struct Case {
        int adChangeTimes;
        int count;
        bool reached;
    };
    // At -1 the threshold is off, even with a count of 50, and at 0 it is met before anything is
    // counted. At 3 it is missed with 2, met with 3 and still met with 4.
    const Case cases[] = {{-1, 0, false}, {-1, 50, false}, {0, 0, true}, {3, 2, false}, {3, 3, true}, {3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.adChangeTimes) + " at " + std::to_string(c.count));
        config_->GalleryInfo.Download.adChangeTimes = c.adChangeTimes;
        config_->GalleryInfo.Wallpaper.adChangeTimes = c.adChangeTimes;
        // Writes the counts straight to the store under the keys the getters read, which sets an
        // exact value without repeated Add calls.
        qg::SettingsStore::Main().SetInt("GalleryDownloadAllTimes", c.count);
        qg::SettingsStore::Main().SetInt("PlayerSetWallpaperTimes", c.count);
        EXPECT_EQ(GalleryPhotoManager::IsChangeDownloadAd(), c.reached);
        EXPECT_EQ(GalleryPhotoManager::IsChangeWallpaperAdType(), c.reached);
    }
    // Clears the global pointer only. config_ still holds the object, so this imitates a start
    // before any configuration has arrived.
    GameConst::gameConfig().reset();
    EXPECT_FALSE(GalleryPhotoManager::IsChangeDownloadAd()) << "no configuration yet";
}

} // namespace
