#pragma once
// The whole game played as a player would, for the end-to-end tests: the pages on screen, a
// level won tap by tap, a simulated rewarded ad watched to its end.
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GamePage.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "screens/HomePage.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The uncovered tiles of the board, by kind.
inline std::map<int, std::vector<qg::GameObject*>> OpenTiles(const NewMapView& board) {
    std::map<int, std::vector<qg::GameObject*>> open;
    for (const auto& item : board._mapItemGos) {
        qg::GameObject* tile = item.Get();
        auto* view = tile ? tile->GetComponent<MapItem>() : nullptr;
        if (view && !(view->ImgMask && view->ImgMask->activeSelf())) open[view->mapItemInfo.type].push_back(tile);
    }
    return open;
}

// A player who wants to win: completes a triple, else a pair, else takes the most common kind.
inline qg::GameObject* WinningTap(const NewMapView& board) {
    std::map<int, int> inBar;
    for (const auto& item : board._selectedItems)
        if (item)
            if (auto* view = item->GetComponent<MapItem>()) ++inBar[view->mapItemInfo.type];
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

class PlayingTest : public GameWithServerTest {
protected:
    NewMapView* Board() const { return FindIn<NewMapView>(GameLayout::PageLayout()); }
    GamePage* Page() const { return FindIn<GamePage>(GameLayout::PageLayout()); }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    template <class T>
    T* Popup() const {
        return FindIn<T>(GameLayout::PopupLayout());
    }
    bool OverlayGone() const { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }
    bool BoardReady() const {
        NewMapView* board = Board();
        return board && Page() && !board->_mapItemGos.empty() && !board->_isStageOver && !Page()->IsChangingStage() &&
               OverlayGone();
    }
    void WaitForBoard() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return BoardReady(); }, 60));
        ASSERT_EQ(Do("wait 1"), "ok");
    }
    void WaitForLobby() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }
    // Plays the board until the result popup is open.
    void WinLevel() {
        for (int taps = 0; !GameConst::PopupMgr()->CheckUIIsOpen("NewGameResult");) {
            NewMapView* board = Board();
            ASSERT_NE(board, nullptr);
            if (board->_isStageOver || (Page() && Page()->IsChangingStage()) || board->_mapItemGos.empty()) {
                host_->loop().PumpUntil([] { return true; });
                Do("wait 0.1");
                continue;
            }
            qg::GameObject* tile = WinningTap(*board);
            ASSERT_NE(tile, nullptr) << "no tile to tap after " << taps << " taps";
            Click(tile);
            ASSERT_LT(++taps, 400);
            Do("wait 0.35");
        }
    }
    // The simulated rewarded ad: its card, the countdown, the close button; then `settle`
    // seconds for what the reward starts.
    void WatchAd(const char* settle = "1") {
        ASSERT_EQ(Do("wait 0.5"), "ok");
        ASSERT_EQ(Do("expect AdLayer/AdCard"), "ok");
        ASSERT_EQ(Do("wait 3.5"), "ok");
        ASSERT_EQ(Do("click AdLayer/AdCard/BtnClose"), "ok");
        if (settle) {
            ASSERT_EQ(Do(std::string("wait ") + settle), "ok");
        }
    }
};
