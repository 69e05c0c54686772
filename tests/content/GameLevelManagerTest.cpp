#include "content/GameLevelManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/LevelType.h"
#include "platform/core/LogCapture.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include "content/ContentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using contenttest::ReadFile;

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

PhotoItem Photo(std::string tag, int id) {
    auto detail = std::make_shared<ImageInfoDetail>();
    detail->imageInfo = {id, "http://media/l" + std::to_string(id), "http://media/s" + std::to_string(id),
                         "http://media/v" + std::to_string(id), "h" + std::to_string(id)};
    detail->timeDate = "2026-03-04 05:06:07";
    return PhotoItem(std::move(tag), std::move(detail));
}

// The photo's stored form, which compares copies read back from disk by value.
std::string Text(const std::optional<PhotoItem>& item) { return item ? qg::WriteJson(*item) : "none"; }

constexpr const char* kEmptyRecord =
    R"({"photoItem":{"type":"","imageInfoDetail":{"imageInfo":{"id":0,"l":"","s":"","v":"","hid":""},"timeDate":""}}})";

// The engine is booted per host over a data folder of the test's own, so that a second host
// (a new run of the game) finds what the first one stored.
class GameLevelManagerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quenby-lastlevel-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        savedConfig = GameConst::gameConfig();
        StartHost();
    }
    void TearDown() override {
        GameConst::gameConfig() = savedConfig;
        host.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A new run of the game over the same data folder.
    void StartHost() {
        host.reset();
        host = std::make_unique<qg::HeadlessHost>();
        qg::Files::SetPersistentDataPath(dir);
    }

    fs::path File() const { return dir / "LastLevelPhotoItem.json"; }
    fs::path Aside() const { return dir / "LastLevelPhotoItem.json.corrupt"; }
    std::string Stored() const { return qg::Json::parse(ReadFile(File())).dump(); }

    fs::path dir;
    std::shared_ptr<GameConfig> savedConfig;
    LogCapture log;
    std::unique_ptr<qg::HeadlessHost> host;
};

} // namespace

TEST_F(GameLevelManagerTest, TheLastLevelPhotoOutlivesTheRunAndNoneIsStoredAsAnEmptyRecord) {
    EXPECT_EQ(GameLevelManager::GetSavePath(), File());
    EXPECT_FALSE(GameLevelManager::LastLevelPhotoItem());
    EXPECT_FALSE(GameLevelManager::HasSavedLastLevelPhotoItem());
    EXPECT_FALSE(fs::exists(File()));  // reading writes nothing

    // A finished level records the photo that was played with.
    GameLevelManager& manager = GameLevelManager::Instance();
    manager.SelectBgPhotoItem = Photo("girl", 42);
    GameLevelManager::LastLevelPhotoItem(manager.SelectBgPhotoItem);
    const std::string stored = Text(manager.SelectBgPhotoItem);
    EXPECT_EQ(Stored(), R"({"photoItem":)" + stored + "}");
    EXPECT_NE(ReadFile(File()).find("\n"), std::string::npos);  // indented
    const std::optional<PhotoItem> played = manager.SelectBgPhotoItem;  // the manager ends with its run

    StartHost();
    EXPECT_TRUE(GameLevelManager::HasSavedLastLevelPhotoItem());
    GameLevelManager::LoadLastLevelPhotoItem();
    std::optional<PhotoItem> readBack = GameLevelManager::LastLevelPhotoItem();
    ASSERT_TRUE(readBack);
    EXPECT_NE(readBack->imageInfoDetail, played->imageInfoDetail);  // from the file
    EXPECT_EQ(Text(readBack), stored);

    // The other writers store too.
    GameLevelManager::UpdateLastLevelPhotoItem("boy", Photo("x", 7).imageInfoDetail);
    StartHost();
    EXPECT_EQ(Text(GameLevelManager::LastLevelPhotoItem()), Text(Photo("boy", 7)));

    // Writing no photo stores the empty record, never null; the next run reads that record.
    GameLevelManager::LastLevelPhotoItem(std::nullopt);
    EXPECT_EQ(Stored(), kEmptyRecord);
    StartHost();
    std::optional<PhotoItem> empty = GameLevelManager::LastLevelPhotoItem();
    ASSERT_TRUE(empty);
    EXPECT_EQ(R"({"photoItem":)" + Text(empty) + "}", kEmptyRecord);

    // Clearing deletes the file and forgets the photo.
    GameLevelManager::ClearLastLevelPhotoItem();
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_FALSE(GameLevelManager::LastLevelPhotoItem());
    EXPECT_FALSE(fs::exists(Aside()));
}

TEST_F(GameLevelManagerTest, AnUnparsableFileIsKeptAsideBeforeAnythingIsWrittenOverIt) {
    const std::vector<std::string> unusable = {
        R"({"photoItem":{"type":"girl","imageInfoDetail":{"imageInfo":{"id":4)",  // torn
        R"({"photoItem":{"type":"girl","imageInfoDetail":{"imageInfo":{"id":"4"}}}})",  // wrong kind
        R"([{"photoItem":{}}])",                                                      // not an object
        contenttest::DeeplyNested(),
    };
    for (const std::string& text : unusable) {
        SCOPED_TRACE(text.substr(0, 80));
        fs::remove(Aside());

        // Read at start-up: no photo, the file goes aside.
        WriteFile(File(), text);
        StartHost();
        EXPECT_FALSE(GameLevelManager::HasSavedLastLevelPhotoItem());
        EXPECT_EQ(ReadFile(File()), text);  // the query leaves it alone
        GameLevelManager::LoadLastLevelPhotoItem();
        EXPECT_FALSE(GameLevelManager::LastLevelPhotoItem());
        EXPECT_EQ(ReadFile(Aside()), text);
        EXPECT_TRUE(log.Contains("LastLevelPhotoItem.json.corrupt"));
        GameLevelManager::LastLevelPhotoItem(Photo("girl", 5));
        EXPECT_EQ(Stored(), R"({"photoItem":)" + Text(Photo("girl", 5)) + "}");
        EXPECT_EQ(ReadFile(Aside()), text);

        // Written before anything read it: it still goes aside first.
        fs::remove(Aside());
        WriteFile(File(), text);
        StartHost();
        GameLevelManager::LastLevelPhotoItem(Photo("girl", 6));
        EXPECT_EQ(ReadFile(Aside()), text);
        StartHost();
        EXPECT_EQ(Text(GameLevelManager::LastLevelPhotoItem()), Text(Photo("girl", 6)));
    }

    // While it cannot be moved aside it is never written over; the photo stays in memory.
    const std::string torn = unusable.front();
    fs::remove(Aside());
    WriteFile(File(), torn);
    fs::create_directories(Aside() / "in-the-way");  // a rename onto a non-empty folder fails
    StartHost();
    GameLevelManager::LastLevelPhotoItem(Photo("girl", 8));
    EXPECT_EQ(ReadFile(File()), torn);
    EXPECT_EQ(Text(GameLevelManager::LastLevelPhotoItem()), Text(Photo("girl", 8)));
    fs::remove_all(Aside());
    GameLevelManager::SaveLastLevelPhotoItem();
    EXPECT_EQ(ReadFile(Aside()), torn);
    EXPECT_EQ(Stored(), R"({"photoItem":)" + Text(Photo("girl", 8)) + "}");
}

TEST_F(GameLevelManagerTest, EmptyNullAndBareObjectFiles) {
    // An empty file changes nothing, neither in memory nor on disk.
    GameLevelManager::LastLevelPhotoItem(Photo("girl", 3));
    WriteFile(File(), "");
    GameLevelManager::LoadLastLevelPhotoItem();
    EXPECT_EQ(Text(GameLevelManager::LastLevelPhotoItem()), Text(Photo("girl", 3)));
    StartHost();
    EXPECT_FALSE(GameLevelManager::HasSavedLastLevelPhotoItem());
    EXPECT_FALSE(GameLevelManager::LastLevelPhotoItem());

    // "null" holds no photo; "{}" reads as the empty record yet does not count as saved.
    WriteFile(File(), "null");
    StartHost();
    EXPECT_FALSE(GameLevelManager::HasSavedLastLevelPhotoItem());
    EXPECT_FALSE(GameLevelManager::LastLevelPhotoItem());
    WriteFile(File(), "{}");
    StartHost();
    EXPECT_FALSE(GameLevelManager::HasSavedLastLevelPhotoItem());
    std::optional<PhotoItem> bare = GameLevelManager::LastLevelPhotoItem();
    ASSERT_TRUE(bare);
    ASSERT_TRUE(bare->imageInfoDetail);
    EXPECT_EQ(bare->imageInfoDetail->imageInfo.id, 0);
    EXPECT_FALSE(fs::exists(Aside()));  // none of these is damage
}

TEST_F(GameLevelManagerTest, PictureSetsAreLookedUpInTheLevelsOwnSet) {
    auto config = std::make_shared<GameConfig>();
    config->PicturesInfo.switchn2s = {5, 9};
    config->PicturesInfo.picNomal = {{1, "free", "tagA", 0}, {2, "free", "tagB", 0}, {2, "ad", "tagC", 3}};
    config->PicturesInfo.picSpe = {{1, "free", "spe1", 0}, {4, "ad", "spe4", 2}};
    GameConst::gameConfig() = config;
    GameLevelManager& manager = GameLevelManager::Instance();

    struct Case {
        int orderNum, level;
        const char* tag;  // "" for the empty record
    };
    for (const Case& c : std::vector<Case>{
             {1, 1, "tagA"},
             {2, 1, "tagB"},  // the first of two entries with one order number
             {4, 1, ""},      // no such entry in the ordinary set
             {1, 5, "spe1"},
             {2, 9, ""},  // a listed level never falls back to the ordinary set
             {4, 9, "spe4"},
             {0, 1, ""},
         }) {
        SCOPED_TRACE(std::to_string(c.orderNum) + " at level " + std::to_string(c.level));
        const PicItemsInfo info = manager.GetLevelPicItemsInfo(c.orderNum, c.level);
        EXPECT_EQ(info.Tagd, c.tag);
        EXPECT_EQ(info.ordernum, *c.tag ? c.orderNum : 0);
    }
    EXPECT_EQ(manager.GetLevelPicItemsInfo(4, 9).adType, 2);

    // The level being played decides the set.
    GameDataManager::Instance().SetGameLevel(5);
    EXPECT_EQ(manager.GetCurPicItemsInfo(1).Tagd, "spe1");
    GameDataManager::Instance().SetGameLevel(6);
    EXPECT_EQ(manager.GetCurPicItemsInfo(1).Tagd, "tagA");

    // Without a configuration every choice is empty.
    GameConst::gameConfig() = nullptr;
    EXPECT_EQ(manager.GetLevelPicItemsInfo(1, 1).ordernum, 0);
    EXPECT_EQ(manager.GetLevelPicItemsInfo(1, 1).Tagd, "");
}
