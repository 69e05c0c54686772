#include "progression/ExtraLevelManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using qg::Files;
using qg::Json;

namespace {

class ExtraLevelManagerTest : public ::testing::Test {
protected:
    // The manager lives for the whole run; each test reads its own data folder.
    void SetUp() override {
        extra.Reload();
        extra.SelectExtraLevelUIItem.reset();
        extra._allLockItem.clear();
    }
    std::filesystem::path File() const { return host.dataDir() / "extra_level_data.json"; }

    static std::shared_ptr<ExtraLevelUIItem> Card(int configId, int level, Json photo = ExtraLevelUIItem::EmptyPhotoItem()) {
        return std::make_shared<ExtraLevelUIItem>(-1, configId, true, "coin", "girls", 200, level, std::move(photo), false);
    }

    qg::HeadlessHost host;
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
};

TEST_F(ExtraLevelManagerTest, OpenedCardsAreSavedInOrderAndReadBack) {
    EXPECT_EQ(ExtraLevelManager::SavePath(), File());
    EXPECT_TRUE(extra.GetAllUnlockItems().empty());

    const Json photo = Json::parse(R"({"type":"girls","imageInfoDetail":{"imageInfo":)"
                                   R"({"id":42,"l":"L","s":"S","v":"V","hid":"h"},"timeDate":"2026-05-10 21:30:00"}})");
    auto first = Card(3, 17, photo);
    auto second = Card(4, 0);
    extra.AddItem(first);
    extra.AddItem(second);
    extra.AddItem(nullptr);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);

    // A card without a photo is written with the empty photo record; keys in declaration order.
    const Json file = Json::parse(Files::ReadAllText(File()));
    EXPECT_EQ(file["items"][1].dump(),
              R"({"index":1,"configId":4,"isUnlock":true,"type":"coin","tag":"girls","use":200,"level":0,)"
              R"("photoItem":{"type":"","imageInfoDetail":{"imageInfo":{"id":0,"l":"","s":"","v":"","hid":""},)"
              R"("timeDate":""}},"isGet":false})");

    // Cards are shared: a change made through one holder is what the others see.
    extra.GetAllUnlockItems()[0]->isGet = true;
    EXPECT_TRUE(first->isGet);

    auto replacement = Card(3, 21);
    EXPECT_FALSE(extra.UpdateItem(2, replacement));
    EXPECT_FALSE(extra.UpdateItem(-1, replacement));
    EXPECT_FALSE(extra.UpdateItem(0, nullptr));
    first->isGet = true;
    EXPECT_TRUE(extra.UpdateItem(1, first));

    extra.Reload();
    auto saved = extra.GetAllUnlockItems();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0], first);  // fresh objects from the file
    EXPECT_EQ(saved[0]->configId, 3);
    EXPECT_EQ(saved[0]->level, 17);
    EXPECT_EQ(saved[0]->photoItem, photo);
    EXPECT_EQ(saved[1]->index, 0);  // the same card saved twice keeps the index it was given
    EXPECT_TRUE(saved[1]->isGet);
}

TEST_F(ExtraLevelManagerTest, AFileThatCannotBeUsedGivesNoCardsAndIsKeptAside) {
    const std::filesystem::path aside = File().string() + ".corrupt";
    const char* cases[] = {"not json", R"({"items":[{"index":0,"configId":3},{"ind)", R"({"items":[{"index":"zero"}]})",
                           R"({"items":7})"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Files::WriteAllText(File(), text));
        extra.Reload();
        EXPECT_TRUE(extra.GetAllUnlockItems().empty());
        EXPECT_FALSE(Files::Exists(File()));
        EXPECT_EQ(Files::ReadAllText(aside), text);
    }
    // The next change writes a fresh file and leaves the damaged one as it was.
    extra.AddItem(Card(5, 2));
    extra.Reload();
    EXPECT_EQ(extra.GetAllUnlockItems().size(), 1u);
    EXPECT_EQ(Files::ReadAllText(aside), R"({"items":7})");

    ASSERT_TRUE(Files::WriteAllText(File(), R"({"items":[null,{"configId":9}]})"));
    extra.Reload();
    ASSERT_EQ(extra.GetAllUnlockItems().size(), 1u);
    EXPECT_EQ(extra.GetAllUnlockItems()[0]->configId, 9);
    EXPECT_EQ(extra.GetAllUnlockItems()[0]->index, -1);
}

TEST_F(ExtraLevelManagerTest, ConfigurationEntriesAreFoundByIdOrReadEmpty) {
    EXPECT_EQ(extra.GetConfigInfoById(3).id, 0);  // no configuration yet
    EXPECT_TRUE(extra.GetExtraResultAwards(3).empty());

    auto config = std::make_shared<GameConfig>();
    config->ExtraLevel = {{3, "coin", {5, 6}, 100, "girls", 2, {{"coin", 50}}},
                          {3, "ad", {}, 0, "other", 1, {{"diamond", 1}}}};
    GameConst::gameConfig() = config;
    EXPECT_EQ(extra.GetConfigInfoById(3).tag, "girls");
    ASSERT_EQ(extra.GetExtraResultAwards(3).size(), 1u);
    EXPECT_EQ(extra.GetExtraResultAwards(3)[0].type, "coin");
    const ExtraLevelItem none = extra.GetConfigInfoById(8);
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.tag.empty() && none.levels.empty() && none.awards.empty());
}

} // namespace
