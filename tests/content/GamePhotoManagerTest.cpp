#include "content/GamePhotoManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"

#include "content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using contenttest::ReadFile;

constexpr GamePhotoItem Lover(int level, int id) { return {LevelType::Lover, level, id}; }
constexpr GamePhotoItem Lottery(int id) { return {LevelType::Lottery, -1, id}; }
constexpr GamePhotoItem WallPack(int id) { return {LevelType::WallPack, -1, id}; }
constexpr GamePhotoItem Normal(int level, int id) { return {LevelType::Normal, level, id}; }

int wallpaperMessages = 0;
void OnWallpaper(std::uint32_t, const std::any&) { ++wallpaperMessages; }

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The engine is booted per host over a data folder of the test's own, so that a second host
// (a new run of the game) finds what the first one stored.
class GamePhotoManagerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenby-photos-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        StartHost();
        wallpaperMessages = 0;
    }
    void TearDown() override {
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A new run of the game over the same data folder (with a message bus of its own).
    void StartHost() {
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        qg::Files::SetPersistentDataPath(dir);
        GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS, &OnWallpaper);
    }

    fs::path File() const { return dir / "GamePhotoData.json"; }
    fs::path Aside() const { return dir / "GamePhotoData.json.corrupt"; }

    // The collection as stored on disk.
    GamePhotoData Stored() const {
        auto data = qg::ParseJson<GamePhotoData>(ReadFile(File()));
        EXPECT_TRUE(data) << ReadFile(File());
        return data.value_or(GamePhotoData{});
    }
    // The collection as the manager hands it out.
    static GamePhotoData InMemory(const GamePhotoManager& m) {
        return {m.GetUserBg(), m.GetAllMyPhotos(), m.GetAllLikePhotos(), m.GetAllLevelPhotos()};
    }
    static void ExpectSame(const GamePhotoData& a, const GamePhotoData& b) {
        EXPECT_EQ(qg::WriteJson(a), qg::WriteJson(b));
    }

    fs::path dir;
    LogCapture log;
    std::unique_ptr<qg::HeadlessHost> host;
};

} // namespace

TEST_F(GamePhotoManagerTest, FirstUseMakesOneManagerAndAnEmptyFile) {
    ASSERT_FALSE(fs::exists(File()));
    GamePhotoManager* manager = GamePhotoManager::Instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->gameObject()->name(), "GamePhotoManager");
    EXPECT_TRUE(manager->gameObject()->persistent());
    EXPECT_EQ(GamePhotoManager::Instance(), manager);
    EXPECT_EQ(qg::WriteJson(qg::Json::parse(ReadFile(File()))),
              R"({"userBg":0,"myPhotos":[],"likePhotos":[],"levelPhotos":[]})");

    // A second manager made later destroys itself and leaves the instance alone.
    qg::GameObject* second = qg::GameObject::Create("Another");
    second->AddComponent<GamePhotoManager>();
    host->loop().Advance(1.0 / 60);
    EXPECT_EQ(GamePhotoManager::Instance(), manager);
    EXPECT_EQ(qg::Scene::Current().Find("Another"), nullptr);
}

TEST_F(GamePhotoManagerTest, EachListHoldsAPhotoIdOnceAndARepeatWritesNothing) {
    GamePhotoManager& m = *GamePhotoManager::Instance();
    m.AddToMyPhotos(Lottery(502));
    m.AddToLikePhotos(Lover(5, 501));

    // Repeats, by id whatever the kind and level: nothing changes and no file is written.
    fs::remove(File());
    m.AddToMyPhotos(Lottery(502));
    m.AddToMyPhotos(WallPack(502));
    m.AddToLikePhotos(Lover(7, 501));
    m.RemoveFromMyPhotos(999);
    m.RemoveFromLikePhotos(999);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(m.GetAllMyPhotos(), std::vector<GamePhotoItem>{Lottery(502)});
    EXPECT_EQ(m.GetAllLikePhotos(), std::vector<GamePhotoItem>{Lover(5, 501)});

    // A Normal entry whose id is collected already still becomes a level photo, and that is saved.
    m.AddToMyPhotos(Normal(5, 502));
    EXPECT_EQ(m.GetAllMyPhotos(), std::vector<GamePhotoItem>{Lottery(502)});
    EXPECT_EQ(m.GetAllLevelPhotos(), std::vector<GamePhotoItem>{Normal(5, 502)});
    ExpectSame(Stored(), InMemory(m));

    // A file that repeats an id (an older build, a hand edit) loads with the first entry only,
    // so one removal really removes the photo.
    WriteFile(File(), R"({"myPhotos":[{"gameType":6,"level":5,"id":7},{"gameType":7,"level":-1,"id":7}]})");
    StartHost();
    GamePhotoManager& again = *GamePhotoManager::Instance();
    EXPECT_EQ(again.GetAllMyPhotos(), std::vector<GamePhotoItem>{Lover(5, 7)});
    again.RemoveFromMyPhotos(7);
    EXPECT_FALSE(GamePhotoManager::IsPhotoInList(again.GetAllMyPhotos(), 7));
}

TEST_F(GamePhotoManagerTest, EveryChangeIsOnDiskAndANewRunReadsItBack) {
    GamePhotoManager* m = GamePhotoManager::Instance();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"collect lover", [&] { m->AddToMyPhotos(Lover(5, 501)); }},
        {"collect lottery", [&] { m->AddToMyPhotos(Lottery(601)); }},
        {"collect wallpack", [&] { m->AddToMyPhotos(WallPack(701)); }},
        {"collect normal", [&] { m->AddToMyPhotos(Normal(3, 301)); }},
        {"like", [&] { m->AddToLikePhotos(Lottery(601)); }},
        {"like another", [&] { m->AddToLikePhotos(Lover(5, 501)); }},
        {"wallpaper", [&] { m->SetUserBg(501); }},
        {"uncollect the wallpaper", [&] { m->RemoveFromMyPhotos(501); }},
        {"unlike", [&] { m->RemoveFromLikePhotos(601); }},
        {"level photo", [&] { m->AddToLevelPhotos(Normal(4, 401)); }},
        {"drop level photo", [&] { m->RemoveFromLevelPhotos(301); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        SCOPED_TRACE(name);
        ExpectSame(Stored(), InMemory(*m));
    }
    // Removing the wallpaper's photo from the collection keeps the wallpaper.
    EXPECT_EQ(m->GetUserBg(), 501);
    EXPECT_FALSE(GamePhotoManager::IsPhotoInList(m->GetAllMyPhotos(), 501));
    EXPECT_FALSE(fs::exists(Aside()));
    const std::string before = qg::WriteJson(InMemory(*m));

    StartHost();
    m = GamePhotoManager::Instance();
    EXPECT_EQ(qg::WriteJson(InMemory(*m)), before);
    EXPECT_EQ(m->GetAllMyPhotos(), (std::vector<GamePhotoItem>{Lottery(601), WallPack(701), Normal(3, 301)}));

    // The clears and the reset are saved too.
    for (const auto& change : std::vector<std::function<void()>>{
             [&] { m->ClearAllLikePhotos(); }, [&] { m->ClearAllLevelPhotos(); }, [&] { m->ClearAllMyPhotos(); },
             [&] { m->RemoveUserBg(); }}) {
        change();
        ExpectSame(Stored(), InMemory(*m));
    }
    m->AddToMyPhotos(Lover(1, 11));
    m->DeleteAllData();
    EXPECT_EQ(qg::WriteJson(Stored()), qg::WriteJson(GamePhotoData{}));
    EXPECT_EQ(wallpaperMessages, 1);  // only SetUserBg sends the message
}

TEST_F(GamePhotoManagerTest, SetUserBgSavesAndAnnouncesEveryTime) {
    GamePhotoManager& m = *GamePhotoManager::Instance();
    int storedWhenAnnounced = -1;
    std::function<void()> check = [&] { storedWhenAnnounced = Stored().userBg; };
    struct Listener {
        std::function<void()>* check;
        void On(std::uint32_t, const std::any&) { (*check)(); }
    } listener{&check};
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS, {&listener, &Listener::On});

    m.SetUserBg(501);
    EXPECT_EQ(storedWhenAnnounced, 501);  // the file is written before the message goes out
    fs::remove(File());
    m.SetUserBg(501);  // unchanged id: written and announced again
    EXPECT_EQ(wallpaperMessages, 2);
    EXPECT_EQ(Stored().userBg, 501);

    m.RemoveUserBg();
    EXPECT_EQ(wallpaperMessages, 2);
    EXPECT_EQ(m.GetUserBg(), 0);
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS, {&listener, &Listener::On});
}

TEST_F(GamePhotoManagerTest, AnUnusableFileIsKeptAsideAndTheGameGoesOnEmpty) {
    const std::vector<std::string> unusable = {
        R"({"userBg":501,"myPhotos":[{"gameType":6,"level":5,"id":501},{"gameType":)",  // torn
        "",                                                                                 // empty
        R"({"userBg":"501","myPhotos":[]})",                                                // wrong kind
        R"([{"gameType":6,"level":5,"id":501}])",                                           // not an object
        "null",
    };
    for (const std::string& text : unusable) {
        SCOPED_TRACE(text);
        WriteFile(File(), text);
        StartHost();
        GamePhotoManager& m = *GamePhotoManager::Instance();
        ExpectSame(InMemory(m), GamePhotoData{});
        EXPECT_TRUE(log.Contains("GamePhotoData.json.corrupt"));
        EXPECT_EQ(ReadFile(Aside()), text);
        EXPECT_FALSE(fs::exists(File()));  // nothing is written until the next change

        m.AddToMyPhotos(Lottery(9));
        EXPECT_EQ(Stored().myPhotos, std::vector<GamePhotoItem>{Lottery(9)});
        EXPECT_EQ(ReadFile(Aside()), text);
    }

    // Missing members keep the values of a new record; that is no damage.
    fs::remove(Aside());
    WriteFile(File(), R"({"likePhotos":[{"gameType":7,"level":-1,"id":3}]})");
    StartHost();
    EXPECT_TRUE(GamePhotoManager::Instance()->IsPhotoLiked(3));
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 0);
    EXPECT_FALSE(fs::exists(Aside()));
}

TEST_F(GamePhotoManagerTest, AFileNestedTooDeeplyIsKeptAsideLikeAnyUnusableOne) {
    // An unknown member nested `depth` levels deep (the collection's object being the first),
    // and a list after it.
    auto stored = [](std::size_t depth) {
        return R"({"userBg":5,"junk":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               R"(,"likePhotos":[{"gameType":7,"level":-1,"id":3}]})";
    };
    WriteFile(File(), stored(qg::kMaxJsonDepth));
    StartHost();
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 5);
    EXPECT_TRUE(GamePhotoManager::Instance()->IsPhotoLiked(3));
    EXPECT_FALSE(fs::exists(Aside()));

    const std::string deep = stored(200000);
    WriteFile(File(), deep);
    StartHost();
    ExpectSame(InMemory(*GamePhotoManager::Instance()), GamePhotoData{});
    EXPECT_TRUE(log.Contains("nested more than 256 levels deep"));
    EXPECT_TRUE(ReadFile(Aside()) == deep);  // not printed: 0.4 MB
    EXPECT_FALSE(fs::exists(File()));

    // The next start finds no file and begins a fresh one.
    StartHost();
    GamePhotoManager& m = *GamePhotoManager::Instance();
    ExpectSame(InMemory(m), GamePhotoData{});
    m.AddToMyPhotos(Lottery(9));
    EXPECT_EQ(Stored().myPhotos, std::vector<GamePhotoItem>{Lottery(9)});
    EXPECT_TRUE(ReadFile(Aside()) == deep);
}

TEST_F(GamePhotoManagerTest, AnUnusableFileThatCannotBeMovedAsideIsNeverWrittenOver) {
    const std::string torn = R"({"userBg":501,"myPhotos":[{"gameType":6,)";
    WriteFile(File(), torn);
    fs::create_directories(Aside() / "in-the-way");  // a rename onto a non-empty folder fails
    StartHost();
    GamePhotoManager& m = *GamePhotoManager::Instance();
    m.AddToMyPhotos(Lottery(9));
    m.SetUserBg(9);
    EXPECT_EQ(ReadFile(File()), torn);
    EXPECT_EQ(wallpaperMessages, 1);

    // Once the way is clear, the next change moves the old file aside and saves everything.
    fs::remove_all(Aside());
    m.AddToLikePhotos(Lottery(9));
    EXPECT_EQ(ReadFile(Aside()), torn);
    ExpectSame(Stored(), InMemory(m));
    EXPECT_EQ(Stored().userBg, 9);
}

TEST_F(GamePhotoManagerTest, QueriesByKindLevelAndStage) {
    GamePhotoManager& m = *GamePhotoManager::Instance();
    m.AddToMyPhotos(Normal(5, 50));
    m.AddToMyPhotos(Normal(5, 51));
    m.AddToMyPhotos(Normal(6, 60));
    m.AddToMyPhotos(Lover(5, 52));
    m.AddToLikePhotos(Lover(5, 53));
    m.AddToLikePhotos(Lover(5, 52));

    EXPECT_EQ(m.GetLevelPhotosByGameTypeAndLevel(LevelType::Normal, 5),
              (std::vector<GamePhotoItem>{Normal(5, 50), Normal(5, 51)}));
    EXPECT_EQ(m.GetLevelPhotosByGameType(LevelType::Normal).size(), 3u);
    EXPECT_EQ(m.GetLevelPhotoByGameTypeLevelAndStage(LevelType::Normal, 5, 1), Normal(5, 51));
    EXPECT_EQ(m.GetLevelPhotoByGameTypeLevelAndStage(LevelType::Normal, 5, 2), std::nullopt);
    EXPECT_EQ(m.GetLevelPhotoByGameTypeLevelAndStage(LevelType::Normal, 5, -1), std::nullopt);
    EXPECT_EQ(m.GetLevelPhotoByGameTypeLevelAndStage(LevelType::Lover, 5, 0), std::nullopt);  // only Normal ones
    EXPECT_EQ(m.GetMyPhotosByGameTypeAndLevel(LevelType::Lover, 5), std::vector<GamePhotoItem>{Lover(5, 52)});
    EXPECT_EQ(m.GetLikePhotosByGameTypeAndLevel(LevelType::Lover, 5),
              (std::vector<GamePhotoItem>{Lover(5, 53), Lover(5, 52)}));
    EXPECT_EQ(m.GetAllPhotosByGameTypeAndLevel(LevelType::Lover, 5),
              (std::vector<GamePhotoItem>{Lover(5, 52), Lover(5, 53)}));

    // A list handed out is the caller's own.
    std::vector<GamePhotoItem> mine = m.GetAllMyPhotos();
    mine.clear();
    EXPECT_EQ(m.GetAllMyPhotos().size(), 4u);

    m.SetUserBg(52);
    EXPECT_EQ(m.FindPhotoStatus(52), (GamePhotoManager::PhotoStatus{true, true, false, true}));
    m.DeletePhotoFromAllLists(52);
    EXPECT_EQ(m.FindPhotoStatus(52), GamePhotoManager::PhotoStatus{});
    EXPECT_EQ(Stored().userBg, 0);
    EXPECT_EQ(wallpaperMessages, 1);  // clearing the wallpaper this way sends nothing
}

TEST_F(GamePhotoManagerTest, CurPhotoIdComesFromTheLevelsPhotoSet) {
    GamePhotoManager& m = *GamePhotoManager::Instance();
    EXPECT_THROW(m.GetCurPhotoId(5, 0), qg::UnwiredLink);  // the photo sets are not wired

    GameDataManager::Links().GetCharacterTag.Wire([](int level) { return "girl_" + std::to_string(level); });
    GameDataManager::Links().GetPhotosIdByCharacterTag.Wire([](int level, const std::string& tag) {
        return level == 5 && tag == "girl_5" ? std::vector<int>{11, 12, 13} : std::vector<int>{};
    });
    EXPECT_EQ(m.GetCurPhotoId(5, 0), 11);
    EXPECT_EQ(m.GetCurPhotoId(5, 2), 13);
    EXPECT_EQ(m.GetCurPhotoId(5, 3), 0);
    EXPECT_EQ(m.GetCurPhotoId(5, -1), 0);
    EXPECT_EQ(m.GetCurPhotoId(6, 0), 0);  // a level without a stored set
}
