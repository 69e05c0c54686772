// The level loop end to end, headless, against the local game server: the start-up overlay
// fetches level 1's photos and opens the board; a scripted player clears the three stages
// through the real hit test, watching each stage's video and wipe; the result popup pays its
// rewards and leads through the in-game loading page to level 2's board. A second run loses,
// is revived by a watched rewarded ad, loses again and gives up.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/GameRevivalManager.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "board/UIPassLevel.h"
#include "board/UIRevival.h"
#include "content-server/ContentServer.h"
#include "content/V4PhotoManager.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/VideoPlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "progression/PiggyBankManager.h"
#include "startup/GameWithServerTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

int AdRevivals() {
    for (const LevelData& data : GameRevivalManager::Instance().GetLevelDataByLevel(1))
        if (data.levelType == LevelType::Normal) return data.adCount;
    return 0;
}

bool Covered(const MapItem* view) { return view->ImgMask && view->ImgMask->activeSelf(); }

// The uncovered tiles of the board, by kind.
std::map<int, std::vector<qg::GameObject*>> OpenTiles(const NewMapView& board) {
    std::map<int, std::vector<qg::GameObject*>> open;
    for (const auto& item : board._mapItemGos) {
        qg::GameObject* tile = item.Get();
        auto* view = tile ? tile->GetComponent<MapItem>() : nullptr;
        if (view && !Covered(view)) open[view->mapItemInfo.type].push_back(tile);
    }
    return open;
}

std::map<int, int> KindsInBar(const NewMapView& board) {
    std::map<int, int> inBar;
    for (const auto& item : board._selectedItems)
        if (item)
            if (auto* view = item->GetComponent<MapItem>()) ++inBar[view->mapItemInfo.type];
    return inBar;
}

// A player who wants to win: completes a triple, else pairs, else takes the most common kind.
qg::GameObject* WinningTap(const NewMapView& board) {
    const auto inBar = KindsInBar(board);
    qg::GameObject* best = nullptr;
    int bestScore = -1;
    for (auto& [kind, tiles] : OpenTiles(board)) {
        auto at = inBar.find(kind);
        const int score = (at == inBar.end() ? 0 : at->second) * 100 + static_cast<int>(tiles.size());
        if (score > bestScore) {
            bestScore = score;
            best = tiles.front();
        }
    }
    return best;
}

// A player who fills the bar: never a third tile of a kind.
qg::GameObject* LosingTap(const NewMapView& board) {
    const auto inBar = KindsInBar(board);
    for (auto& [kind, tiles] : OpenTiles(board)) {
        auto at = inBar.find(kind);
        if ((at == inBar.end() ? 0 : at->second) < 2) return tiles.front();
    }
    return nullptr;
}

class LevelLoopTest : public GameWithServerTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();  // the first-run story was seen: straight to the board
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
    }
    NewMapView* Board() const { return FindIn<NewMapView>(GameLayout::PageLayout()); }
    GamePage* Page() const { return FindIn<GamePage>(GameLayout::PageLayout()); }
    template <class T>
    T* Popup() const {
        return FindIn<T>(GameLayout::PopupLayout());
    }
    // The board of the current level is in and takes taps.
    bool BoardReady() const {
        NewMapView* board = Board();
        return board && Page() && !board->_mapItemGos.empty() && !board->_isStageOver && !Page()->IsChangingStage() &&
               (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0);
    }
    void WaitForBoard() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return BoardReady(); }, 60));
        ASSERT_EQ(Do("wait 1"), "ok");  // the tiles slide in
    }
    // Taps tiles chosen by `choose` until `done`; waits between taps as a player would.
    template <class Choose, class Done>
    void Play(Choose choose, Done done, int maxTaps = 400) {
        for (int taps = 0; !done(); ) {
            NewMapView* board = Board();
            ASSERT_NE(board, nullptr);
            if (board->_isStageOver || (Page() && Page()->IsChangingStage()) || board->_mapItemGos.empty()) {
                host_->loop().PumpUntil([] { return true; });  // one frame, real I/O let in
                Do("wait 0.1");
                continue;
            }
            qg::GameObject* tile = choose(*board);
            ASSERT_NE(tile, nullptr) << "no tile to tap after " << taps << " taps";
            Click(tile);
            ASSERT_LT(++taps, maxTaps);
            Do("wait 0.35");
        }
    }
    // The simulated rewarded ad: its card, the countdown, the close button.
    void WatchAd() {
        ASSERT_EQ(Do("wait 0.5"), "ok");
        ASSERT_EQ(Do("expect AdLayer/AdCard"), "ok");
        ASSERT_EQ(Do("wait 3.5"), "ok");
        ASSERT_EQ(Do("click AdLayer/AdCard/BtnClose"), "ok");
        ASSERT_EQ(Do("wait 1"), "ok");
    }
};

TEST_F(LevelLoopTest, LevelOneIsWonWithItsPhotosAndLevelTwoFollows) {
    ASSERT_EQ(Do("expect TopLayout/Loading(Clone)"), "ok");
    ASSERT_EQ(Do("wait 0.5"), "ok");
    Shot("level-start-loading.png");
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 1);
    EXPECT_GE(server_->RequestCount("/api/m/v4/ul"), 1);
    // The stage's photo is behind the board: its video, held still.
    GamePage* page = Page();
    ASSERT_NE(page, nullptr);
    const int firstPhoto = GameLevelInfoManager::Instance().GetCurPhotoId(1);
    EXPECT_GT(firstPhoto, 0);
    ASSERT_TRUE(page->transBg);
    qg::Transform* video = page->transBg->Find("video");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->gameObject()->activeSelf());
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return ShowsPicture(video); }, 5));
    Shot("level-board-with-photo.png");

    // Three stages; each change plays the cleared stage's video, then the wipe.
    bool videoShot = false;
    bool wipeShot = false;
    bool secondStageShot = false;
    int changes = 0;
    bool wasChanging = false;
    ASSERT_NO_FATAL_FAILURE(Play(WinningTap, [&] {
        GamePage* p = Page();
        const bool changing = p && p->IsChangingStage();
        if (changing && !wasChanging) ++changes;
        wasChanging = changing;
        // The cleared stage's video plays over the whole screen, the bars slid away.
        if (changing && !videoShot && p->BgAni && !p->BgAni->gameObject()->activeSelf() && p->transTop &&
            p->transTop->anchoredPosition().x > 1000) {
            Shot("level-stage-video.png");
            videoShot = true;
        }
        if (changing && !wipeShot && p->BgAni && p->BgAni->gameObject()->activeSelf()) {
            // The next stage's video is prepared on the media thread: let its first picture in
            // (the driver's waits run the clock faster than that thread) with the game's time
            // held, so that the wipe is still on its way.
            qg::Transform* stageVideo = p->transStageBg ? p->transStageBg->Find("video") : nullptr;
            qg::Time::timeScale = 0;
            EXPECT_TRUE(host_->loop().PumpUntil([&] { return ShowsPicture(stageVideo); }, 5));
            qg::Time::timeScale = 1;
            Do("wait 0.45");  // part way across
            Shot("level-stage-wipe.png");
            wipeShot = true;
        }
        // The second stage's board over its own photo, once it is in and its picture shows.
        if (changes == 1 && !changing && !secondStageShot && BoardReady() && ShowsPicture(p->transBg->Find("video"))) {
            Do("wait 1");  // the tiles slide in
            Shot("level-board-stage-two.png");
            secondStageShot = true;
        }
        return GameConst::PopupMgr()->CheckUIIsOpen("NewGameResult");
    }));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(videoShot);
    EXPECT_TRUE(wipeShot);
    EXPECT_TRUE(secondStageShot);
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIRevival"));

    // The result: level 1's rewards, paid once on claim; the main line has moved on.
    ASSERT_EQ(Do("wait 2.5"), "ok");  // the cards pop in, the panels slide up
    NewGameResult* result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(GameLevelInfoManager::IsGameWin());
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 2);
    EXPECT_EQ(result->_gameLevel, 1);
    EXPECT_TRUE(result->GoWin && result->GoWin->activeSelf());
    EXPECT_EQ(result->Cards().size(), 3u);
    Shot("level-result.png");
    const int coins = GameDataManager::Instance().GetCoins();
    const float piggy = PiggyBankManager::PiggyBankHas();
    const int coinReward = result->_resultCoinsReward;
    const int piggyReward = result->_resultPiggyReward;
    EXPECT_GT(coinReward, 0);
    // The next level's photo set takes a moment to come: the in-game loading page waits for it.
    qg::ContentServer::Misbehaviour slow;
    slow.delayMs = 3000;
    server_->SetMisbehaviour("/api/m/v4/ul", slow);
    Click(result->BtnAd);
    EXPECT_NE(Do("click " + result->BtnAd->gameObject()->Path()), "ok");  // closing: a second press is refused
    EXPECT_EQ(GameDataManager::Instance().GetCoins(), coins + coinReward);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), piggy + static_cast<float>(piggyReward));

    // Through the in-game loading page to level 2's board.
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    ASSERT_TRUE(host_->loop().PumpUntil([] { return FindIn<NewMapView>(GameLayout::PageLayout()) == nullptr; }, 10));
    ASSERT_EQ(Do("expect PageLayout/InGameLoading(Clone)"), "ok");
    // The result popup slides away while the page waits for the set (a reply held back by the
    // server, on the real clock).
    EXPECT_TRUE(host_->loop().PumpUntil(
        [] { return GameLayout::PopupLayout() && GameLayout::PopupLayout()->childCount() == 0; }, 5));
    ASSERT_EQ(Do("expect PageLayout/InGameLoading(Clone)"), "ok");
    Shot("level-in-game-loading.png");
    server_->ClearMisbehaviour();
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 2);
    EXPECT_EQ(Board()->_curStage, 0);
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("NewGameResult"));
}

TEST_F(LevelLoopTest, ALostStageIsRevivedByAnAdThenGivenUp) {
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    host_->loop().Advance(2);  // the ad network loads its rewarded ad

    // The bar fills: the first loss offers the revival.
    ASSERT_NO_FATAL_FAILURE(Play(LosingTap, [] { return GameConst::PopupMgr()->CheckUIIsOpen("UIRevival"); }));
    ASSERT_EQ(Do("wait 0.5"), "ok");
    UIRevival* revival = Popup<UIRevival>();
    ASSERT_NE(revival, nullptr);
    Shot("level-revival.png");
    if (std::getenv("QG_KEEP_SHOTS")) Do(std::string("dump ") + std::getenv("QG_KEEP_SHOTS") + "/revival.json");
    Click(revival->BtnAd);
    ASSERT_NO_FATAL_FAILURE(WatchAd());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIRevival"));
    NewMapView* board = Board();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->removeParentTrans->childCount(), 3);  // three tiles out of the bar, into the holding row
    EXPECT_EQ(AdRevivals(), 1);

    // The next loss of the level goes to the give-up popup.
    ASSERT_NO_FATAL_FAILURE(Play(LosingTap, [] { return GameConst::PopupMgr()->CheckUIIsOpen("UIPassLevel"); }));
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIRevival"));
    ASSERT_EQ(Do("wait 3.2"), "ok");  // its button grows in
    UIPassLevel* giveUp = Popup<UIPassLevel>();
    ASSERT_NE(giveUp, nullptr);
    Click(giveUp->BtnClose);
    ASSERT_EQ(Do("wait 2.5"), "ok");
    NewGameResult* result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(GameLevelInfoManager::IsGameWin());
    EXPECT_TRUE(result->GoFailed && result->GoFailed->activeSelf());
    EXPECT_EQ(GameLevelInfoManager::Instance().LoadStage(), 0);
    EXPECT_TRUE(GameRevivalManager::Instance().GetLevelDataByLevel(1).empty());  // the record is gone
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 1);
    Shot("level-lost-result.png");
}

} // namespace
