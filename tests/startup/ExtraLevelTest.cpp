// The extra levels end to end, headless, against the local game server: from the lobby the
// extra-level popup builds its locked cards from the photo pools, a card's board level is
// played, lost and given up, and the extra-level result popup leads back to the lobby.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/GameRevivalManager.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "board/UIPassLevel.h"
#include "board/UIRevival.h"
#include "content/GameLevelManager.h"
#include "platform/core/Random.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "progression/ExtraLevelManager.h"
#include "progression/ExtraLevelUnlockIdsManager.h"
#include "screens/HomePage.h"
#include "screens/SimpleList.h"
#include "screens/UIExtraLevel.h"
#include "screens/UIExtraLevelItem.h"
#include "screens/UIExtraLevelResult.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

bool Covered(const MapItem* view) { return view->ImgMask && view->ImgMask->activeSelf(); }

// A player who fills the bar: never a third tile of a kind.
qg::GameObject* LosingTap(const NewMapView& board) {
    std::map<int, int> inBar;
    for (const auto& item : board._selectedItems)
        if (item)
            if (auto* view = item->GetComponent<MapItem>()) ++inBar[view->mapItemInfo.type];
    for (const auto& item : board._mapItemGos) {
        qg::GameObject* tile = item.Get();
        auto* view = tile ? tile->GetComponent<MapItem>() : nullptr;
        if (!view || Covered(view)) continue;
        if (inBar[view->mapItemInfo.type] < 2) return tile;
    }
    return nullptr;
}

class ExtraLevelTest : public GameWithServerTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
        GameLevelInfoManager::SeedRandom(20261228);
        qg::Random::Seed(5);
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    NewMapView* Board() const { return FindIn<NewMapView>(GameLayout::PageLayout()); }
    GamePage* Page() const { return FindIn<GamePage>(GameLayout::PageLayout()); }
    template <class T>
    T* Popup() const {
        return FindIn<T>(GameLayout::PopupLayout());
    }
    bool OverlayGone() const { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }
    void WaitForLobby() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }
    // The popup's cells on show (the list keeps the cells of earlier fills, inactive).
    std::vector<UIExtraLevelItem*> Cells(UIExtraLevel* popup) const {
        std::vector<UIExtraLevelItem*> cells;
        if (!popup || !popup->ShowRect) return cells;
        for (const auto& item : popup->ShowRect->Items())
            if (auto* cell = dynamic_cast<UIExtraLevelItem*>(item.Get()); cell && cell->gameObject()->activeSelf())
                cells.push_back(cell);
        return cells;
    }
    void WaitForBoard() {
        ASSERT_TRUE(host_->loop().PumpUntil(
            [&] {
                NewMapView* board = Board();
                return board && Page() && !board->_mapItemGos.empty() && !board->_isStageOver && OverlayGone();
            },
            60));
        ASSERT_EQ(Do("wait 1"), "ok");
    }
    template <class Done>
    void Lose(Done done) {
        for (int taps = 0; !done();) {
            NewMapView* board = Board();
            ASSERT_NE(board, nullptr);
            if (board->_isStageOver || board->_mapItemGos.empty()) {
                Do("wait 0.1");
                continue;
            }
            qg::GameObject* tile = LosingTap(*board);
            ASSERT_NE(tile, nullptr);
            Click(tile);
            ASSERT_LT(++taps, 400);
            Do("wait 0.35");
        }
    }
};

TEST_F(ExtraLevelTest, ACardIsPlayedGivenUpAndTheResultLeadsBackToTheLobby) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    Click(Lobby()->BtnExtra);
    ASSERT_EQ(Do("wait 1"), "ok");
    UIExtraLevel* popup = Popup<UIExtraLevel>();
    ASSERT_NE(popup, nullptr);
    // The locked cards come from the pools: 3 + 3 + 2 + 2 cards of the configured entries.
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Cells(popup).size() == 10; }, 60));
    ASSERT_EQ(Do("wait 2"), "ok");  // the photos come in
    Shot("extra-level-popup.png");
    std::vector<UIExtraLevelItem*> cells = Cells(popup);
    EXPECT_TRUE(cells.front()->lockGo->activeSelf());
    EXPECT_TRUE(cells[6]->coins->activeSelf());  // entry 3 unlocks by coins
    EXPECT_EQ(cells[6]->txtCoins->text(), "300");
    EXPECT_TRUE(cells[8]->adGo->activeSelf());

    // The unlocked tab is empty after a fresh install.
    Click(popup->TogUnlock->gameObject());
    ASSERT_EQ(Do("wait 0.3"), "ok");
    EXPECT_TRUE(Cells(popup).empty());
    EXPECT_TRUE(popup->TxtUnlockLabel->gameObject()->activeSelf());
    EXPECT_FALSE(popup->TxtAllLabel->gameObject()->activeSelf());
    Click(popup->TogAll->gameObject());
    ASSERT_EQ(Do("wait 0.3"), "ok");
    cells = Cells(popup);
    ASSERT_EQ(cells.size(), 10u);

    // A locked "buy" card is opened: a level is drawn, the card saved, and its board plays.
    const auto card = cells.front()->_itemInfo;
    const int photoId = qg::FromJson<PhotoItem>(card->photoItem).imageInfoDetail->imageInfo.id;
    EXPECT_GT(photoId, 0);
    Click(cells.front()->btn);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Extra);
    EXPECT_TRUE(card->isUnlock);
    EXPECT_GE(card->level, 4);
    EXPECT_LE(card->level, 8);
    EXPECT_EQ(ExtraLevelManager::Instance().GetAllUnlockItems().size(), 1u);
    EXPECT_TRUE(qg::Files::Exists(ExtraLevelManager::SavePath()));
    EXPECT_EQ(ExtraLevelUnlockIdsManager::Instance().GetList(1), std::vector<int>{card->level});
    ASSERT_TRUE(GameLevelManager::Instance().SelectBgPhotoItem.has_value());
    EXPECT_EQ(GameLevelManager::Instance().SelectBgPhotoItem->imageInfoDetail->imageInfo.id, photoId);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevel"));
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), card->level);
    EXPECT_EQ(Board()->_gameLevel, card->level);
    Shot("extra-level-board.png");

    // Lost, revival declined, given up: the extra-level result popup, loss view.
    ASSERT_NO_FATAL_FAILURE(Lose([] { return GameConst::PopupMgr()->CheckUIIsOpen("UIRevival"); }));
    ASSERT_EQ(Do("wait 2.5"), "ok");  // its decline button grows in
    Click(Popup<UIRevival>()->BtnClose);
    ASSERT_TRUE(host_->loop().PumpUntil([] { return GameConst::PopupMgr()->CheckUIIsOpen("UIPassLevel"); }, 10));
    ASSERT_EQ(Do("wait 3.2"), "ok");
    Click(Popup<UIPassLevel>()->BtnClose);
    ASSERT_EQ(Do("wait 1.5"), "ok");
    UIExtraLevelResult* result = Popup<UIExtraLevelResult>();
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("NewGameResult"));
    EXPECT_FALSE(result->IsWin());
    EXPECT_TRUE(result->GoFailed->activeSelf());
    EXPECT_FALSE(result->GoWin->activeSelf());
    EXPECT_TRUE(GameRevivalManager::Instance().GetLevelDataByLevel(card->level).empty());
    Shot("extra-level-result-lost.png");

    // Back in the lobby; the card stays saved with its level for another go.
    const int level = card->level;
    Click(result->BtnClose);
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevelResult"));
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Normal);
    EXPECT_EQ(ExtraLevelManager::Instance().GetAllUnlockItems().front()->level, level);

    // The opened card is on the unlocked tab, without lock, cover or badge, and plays its level again.
    Click(Lobby()->BtnExtra);
    ASSERT_EQ(Do("wait 1"), "ok");
    popup = Popup<UIExtraLevel>();
    ASSERT_NE(popup, nullptr);
    Click(popup->TogUnlock->gameObject());
    ASSERT_EQ(Do("wait 2"), "ok");  // its video comes in
    cells = Cells(popup);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0]->_itemInfo, ExtraLevelManager::Instance().GetAllUnlockItems().front());
    for (const auto* part : {&cells[0]->lockGo, &cells[0]->glass, &cells[0]->coins, &cells[0]->diamondGo, &cells[0]->adGo})
        EXPECT_FALSE((*part)->activeSelf());
    // A saved card shows its photo as the locked one did (this one is a video).
    UIExtraLevelItem* saved = cells[0];
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return ShowsPicture(saved->video.Get()) || saved->img->texture().Valid(); }, 10));
    Shot("extra-level-popup-unlocked.png");
    Click(cells[0]->btn);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_EQ(Board()->_gameLevel, level);
    EXPECT_EQ(ExtraLevelUnlockIdsManager::Instance().GetList(1), std::vector<int>{level});  // nothing drawn
}

TEST_F(ExtraLevelTest, APopupClosedOrACardTappedWhileItLoadsLeavesNothingBehind) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    qg::ContentServer::Misbehaviour slow;
    slow.delayMs = 1500;
    server_->SetMisbehaviour("/api/m/v3/ul", slow);
    Click(Lobby()->BtnExtra);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    UIExtraLevel* popup = Popup<UIExtraLevel>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(Cells(popup).empty());  // the pools are still answering
    Click(popup->BtnClose);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevel"));
    // The cards come in after the popup went; the next opening shows them at once.
    ASSERT_TRUE(host_->loop().PumpUntil([] { return ExtraLevelManager::Instance()._allLockItem.size() == 10; }, 60));
    server_->ClearMisbehaviour();
    Click(Lobby()->BtnExtra);
    host_->loop().RunFrames(2);
    popup = Popup<UIExtraLevel>();
    ASSERT_NE(popup, nullptr);
    std::vector<UIExtraLevelItem*> cells = Cells(popup);
    ASSERT_EQ(cells.size(), 10u);
    // A tap before the photos are in: the popup and its cells go while their photos load.
    const auto card = cells[6]->_itemInfo;  // a locked "coin" card is played at once
    const float coins = GameDataManager::Instance().GetCoins();
    cells[6]->OnBtnClick();
    EXPECT_FALSE(card->isUnlock);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Extra);
    EXPECT_EQ(ExtraLevelManager::Instance().SelectExtraLevelUIItem, card);
    EXPECT_TRUE(ExtraLevelManager::Instance().GetAllUnlockItems().empty());
    // The played card's place in the locked list goes to a fresh card of its entry.
    EXPECT_NE(ExtraLevelManager::Instance()._allLockItem[6], card);
    EXPECT_EQ(ExtraLevelManager::Instance()._allLockItem[6]->configId, card->configId);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), coins);
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevel"));
}

} // namespace
