#include "progression/ProgressionModule.h"

#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/storage/SettingsStore.h"
#include "progression/DailyRewardManager.h"
#include "progression/ExtraLevelManager.h"
#include "progression/OurStoryUnlockManage.h"
#include "progression/PiggyBankManager.h"
#include "progression/SpecialLevelManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qg::SettingsStore;

namespace {

class ProgressionModuleTest : public ::testing::Test {
protected:
    void TearDown() override {
        ProgressionModule::Stop();
        GameDataManager::GetPhotosIdByCharacterTagHook() = nullptr;
        GameDataManager::GameType() = LevelType::Normal;
        ExtraLevelManager::Instance().SelectExtraLevelUIItem.reset();
        SpecialLevelManager::specialLevel() = 0;
    }
    qg::HeadlessHost host;
};

TEST_F(ProgressionModuleTest, StartLoadsTheSideModesStateAndPlugsThemIntoTheAppFrame) {
    SettingsStore::Main().SetFloat("PiggyBankHasNum", 12.5f);
    SettingsStore::Main().DeleteKey(DailyRewardManager::StartDateKey);
    ProgressionModule::Start();
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 12.5f);
    EXPECT_TRUE(DailyRewardManager::Instance().IsDailyRewardActive());
    EXPECT_TRUE(qg::ComponentRegistry::Has("OurStoryUnlockManage"));
    ASSERT_NE(OurStoryUnlockManage::Instance(), nullptr);
    EXPECT_TRUE(OurStoryUnlockManage::Instance()->gameObject()->persistent());

    GameDataManager& data = GameDataManager::Instance();
    data.SetGameLevel(6);
    GameDataManager::GameType() = LevelType::Special;
    SpecialLevelManager::specialLevel() = 30;
    EXPECT_EQ(data.GetGameLevel(), 30);

    GameDataManager::GameType() = LevelType::Extra;
    EXPECT_EQ(data.GetGameLevel(), 6);  // no card selected yet
    ExtraLevelManager::Instance().SelectExtraLevelUIItem =
        std::make_shared<ExtraLevelUIItem>(0, 3, true, "coin", "girls", 100, 88, ExtraLevelUIItem::EmptyPhotoItem(), false);
    EXPECT_EQ(data.GetGameLevel(), 88);

    // A won main-line level fills its story album.
    GameDataManager::GetPhotosIdByCharacterTagHook() = [](int level, const std::string&) {
        return std::vector<int>{level * 100 + 1, level * 100 + 2};
    };
    GameDataManager::GameType() = LevelType::Normal;
    data.AddGameLevel();
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(6), (std::vector<int>{601, 602}));
    EXPECT_EQ(data.GetSaveGameLevel(), 7);

    // Without an album the hook makes one instead of losing the photos.
    qg::GameObject::DestroyImmediate(OurStoryUnlockManage::Instance()->gameObject());
    ASSERT_EQ(OurStoryUnlockManage::Instance(), nullptr);
    data.AddGameLevel();
    ASSERT_NE(OurStoryUnlockManage::Instance(), nullptr);
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(6), (std::vector<int>{601, 602}));
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(7), (std::vector<int>{701, 702}));
}

} // namespace
