/*
 * Checks that building the start scene connects the game's managers through their links. One test
 * goes through the declared links and expects each to be wired; the other changes level state in
 * GameDataManager and reads the results there and in the story album. SetUp builds the scene on
 * the test's own host before either body runs.
 */
#include "app/GameDataManager.h"
#include "platform/core/GameContext.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "progression/ExtraLevelManager.h"
#include "progression/OurStoryUnlockManage.h"
#include "progression/SpecialLevelManager.h"
#include "startup/StartScene.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace {

struct WireLinksTest : ::testing::Test {
    qg::HeadlessHost host;
    void SetUp() override { StartScene::Build(host.engine()); }
};

TEST_F(WireLinksTest, TheStartSceneWiresEveryDeclaredLink) {
    std::vector<std::string> declared;
    std::vector<std::string> unwired;
    // Unwired names are gathered instead of asserted one by one, so a failure at the end prints
    // them together.
    for (const qg::LinkBase* link : qg::DeclaredLinks()) {
        declared.push_back(link->Name());
        if (!link->Wired()) unwired.push_back(link->Name());
    }
    // The links of the app frame, the content, the board, the ads and the start-up are listed.
    for (const char* name : {"GameConst.PlaySound", "GameDataManager.SaveStage", "ShowPhotoUtil.LocalFilePath",
                             "NewMapView.LoadLoverPhoto", "MaxAdsManager.ShowAdSuss", "TopOnAdsManager.CreateOpenManager",
                             "Main.InitAds"})
        EXPECT_NE(std::find(declared.begin(), declared.end(), name), declared.end()) << name;
    EXPECT_EQ(unwired, std::vector<std::string>{});
}

TEST_F(WireLinksTest, TheLevelStateReachesTheSideModes) {
    GameDataManager& data = GameDataManager::Instance();
    // The main-line level (6) and the special level (30) differ, so the answer shows which source
    // was read.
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
    GameDataManager::Links().GetPhotosIdByCharacterTag.Wire(
        [](int level, const std::string&) { return std::vector<int>{level * 100 + 1, level * 100 + 2}; });
    GameDataManager::GameType() = LevelType::Normal;
    // Finishes level 6: the wired function gives 6 * 100 + 1 and + 2, so 601 and 602 land under
    // level 6 and the saved level moves to 7.
    data.AddGameLevel();
    ASSERT_NE(OurStoryUnlockManage::Instance(), nullptr);
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(6), (std::vector<int>{601, 602}));
    EXPECT_EQ(data.GetSaveGameLevel(), 7);

    // Without an album the link makes one instead of losing the photos.
    qg::GameObject::DestroyImmediate(OurStoryUnlockManage::Instance()->gameObject());
    ASSERT_EQ(OurStoryUnlockManage::Instance(), nullptr);
    // This finishes level 7, which adds 701 and 702; the ids of level 6 must outlive the destroyed
    // object.
    data.AddGameLevel();
    ASSERT_NE(OurStoryUnlockManage::Instance(), nullptr);
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(6), (std::vector<int>{601, 602}));
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(7), (std::vector<int>{701, 702}));
}

} // namespace
