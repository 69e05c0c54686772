// Plays the first stage of level 1 on the real board page, headless, the way a player would:
// the driver clicks tiles through the real hit test, choosing only among tiles it can see
// uncovered, until the board announces the stage change. Covered tiles refuse the click.
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/core/Random.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "startup/StartScene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

struct StageListener : qg::Behaviour {
    std::vector<int> stages;
    void OnChangeStage(std::uint32_t, const std::any& data) {
        if (auto* stage = std::any_cast<int>(&data)) stages.push_back(*stage);
    }
};

// The next tile to tap: one that completes a triple in the bar, else one that pairs, else one
// of the kind with the most uncovered tiles.
qg::GameObject* ChooseTile(const NewMapView& board) {
    std::map<int, int> inBar;
    for (const auto& item : board._selectedItems)
        if (item)
            if (auto* view = item->GetComponent<MapItem>()) ++inBar[view->mapItemInfo.type];
    std::map<int, std::vector<qg::GameObject*>> open;
    for (const auto& item : board._mapItemGos) {
        qg::GameObject* tile = item.Get();
        auto* view = tile ? tile->GetComponent<MapItem>() : nullptr;
        if (!view || (view->ImgMask && view->ImgMask->activeSelf())) continue;
        open[view->mapItemInfo.type].push_back(tile);
    }
    qg::GameObject* best = nullptr;
    int bestScore = -1;
    for (auto& [kind, tiles] : open) {
        const int score = inBar[kind] * 100 + static_cast<int>(tiles.size());
        if (score > bestScore) {
            bestScore = score;
            best = tiles.front();
        }
    }
    return best;
}

} // namespace

TEST(BoardPlay, FirstStageOfLevelOneByTappingUncoveredTiles) {
    qg::HeadlessHost host;
    qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api");  // nobody there: the built-in copy
    qg::AppSettings::Set("start_page", "GamePage");
    GameDataManager::Instance().SeverUrl = "http://127.0.0.1:9/api";
    GameLevelInfoManager::SeedRandom(20261227);
    qg::Random::Seed(5);
    StartScene::Build(host.engine());
    host.loop().RunFrames(1);
    ASSERT_TRUE(host.loop().PumpUntil([] { return GameConst::isGetConfig(); }, 10));

    auto* listener = qg::GameObject::Create("StageListener")->AddComponent<StageListener>();
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_CHANGE_STAGE, {listener, &StageListener::OnChangeStage});

    // The loading overlay completes (the photo server is not there, so it does not wait for
    // photos) and opens the developer's start page.
    ASSERT_TRUE(host.loop().PumpUntil([] { return GameLayout::PageLayout()->gameObject()->Find("GamePage(Clone)") != nullptr; }, 20));
    EXPECT_EQ(GameLayout::TopLayout()->childCount(), 0);

    qg::AutomationDriver driver(host.engine());
    std::ostringstream out;
    ASSERT_EQ(driver.Execute("wait 1", out), "ok");  // the board slides in
    ASSERT_EQ(driver.Execute("expect PageLayout/GamePage(Clone)", out), "ok");
    NewMapView* board = GameLayout::PageLayout()->gameObject()->GetComponentInChildren<NewMapView>();
    ASSERT_NE(board, nullptr);
    ASSERT_FALSE(board->_mapItemGos.empty());
    EXPECT_EQ(board->_curStage, 0);
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 1);

    // A covered tile refuses the click.
    for (const auto& item : board->_mapItemGos) {
        auto* view = item ? item->GetComponent<MapItem>() : nullptr;
        if (view && view->ImgMask && view->ImgMask->activeSelf()) {
            EXPECT_NE(driver.Execute("click " + item->Path(), out), "ok");
            break;
        }
    }

    const auto shot = host.dataDir() / "board-mid-play.png";
    int taps = 0;
    while (listener->stages.empty() && taps < 300) {
        if (board->_isStageOver) {  // merges of the last triple still landing
            driver.Execute("wait 0.2", out);
            continue;
        }
        qg::GameObject* tile = ChooseTile(*board);
        ASSERT_NE(tile, nullptr) << "no uncovered tile left after " << taps << " taps";
        ASSERT_EQ(driver.Execute("click " + tile->Path(), out), "ok") << tile->Path();
        ++taps;
        driver.Execute("wait 0.35", out);
        ASSERT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIRevival")) << "the bar filled up";
        if (taps == 6) {
            ASSERT_EQ(driver.Execute("screenshot " + shot.string(), out), "ok");
        }
    }
    for (int i = 0; i < 20 && listener->stages.empty(); ++i) driver.Execute("wait 0.1", out);
    EXPECT_EQ(listener->stages, std::vector<int>{1});
    EXPECT_TRUE(board->_mapItemGos.empty());
    EXPECT_GT(std::filesystem::file_size(shot), 1000u);
    EXPECT_EQ(GameLevelInfoManager::Instance().LoadStage(), 1);

    // The page answers the stage change: the next board slides in and takes taps again.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH);
    ASSERT_EQ(driver.Execute("wait 1", out), "ok");
    EXPECT_FALSE(board->_mapItemGos.empty());
    EXPECT_FALSE(board->_isStageOver);
    EXPECT_EQ(board->_curStage, 1);
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_CHANGE_STAGE, {listener, &StageListener::OnChangeStage});
}
