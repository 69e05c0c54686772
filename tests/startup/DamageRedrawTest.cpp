// The screens drawn frame after frame as a window draws them, each frame redrawing only what
// changed, show exactly the pixels a whole redraw shows: the lobby with its falling flowers, a
// popup opening over it, and the board while a triple of tiles merges.
#include "app/GameDataManager.h"
#include "board/GameLevelInfoManager.h"
#include "platform/core/Random.h"
#include "platform/host/Engine.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiRenderer.h"
#include "startup/PlayingTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class DamageRedrawTest : public PlayingTest {
protected:
    // Runs `frames` frames of the manual clock, drawing each as a window would, then checks
    // the output against a whole redraw of the same scene. Gives how many frames were drawn
    // in part.
    int PlayAndCompare(int frames, const std::string& what) {
        qg::UiRenderer& ui = host_->engine().ui();
        qg::Renderer& renderer = host_->engine().renderer();
        int partial = 0;
        for (int i = 0; i < frames; ++i) {
            host_->loop().RunFrames(1);
            if (ui.DrawIfNeeded(renderer) && !ui.lastFrameWasWhole()) ++partial;
        }
        const std::vector<std::uint8_t> part = renderer.ReadPixels();
        ui.Draw(renderer);
        const std::vector<std::uint8_t> whole = renderer.ReadPixels();
        EXPECT_EQ(part.size(), whole.size()) << what;
        std::size_t differ = 0, first = part.size();
        for (std::size_t i = 0; i < part.size() && i < whole.size(); ++i) {
            if (part[i] == whole[i]) continue;
            if (differ++ == 0) first = i;
        }
        const int width = renderer.OutputSize().width;
        EXPECT_EQ(differ, 0u) << what << ": bytes unlike a whole redraw, the first at pixel (" << (first / 4) % width
                              << ", " << (first / 4) / width << ")";
        return partial;
    }
};

class LobbyDamageTest : public DamageRedrawTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
};

class BoardDamageTest : public DamageRedrawTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();  // straight to level 1's board
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
    }
};

} // namespace

TEST_F(LobbyDamageTest, FallingFlowersAndAPopupOpeningMatchAWholeRedraw) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    HomePage* lobby = Lobby();
    ASSERT_NE(lobby, nullptr);
    EXPECT_GT(PlayAndCompare(90, "the idle lobby"), 60);
    EXPECT_GT(PlayAndCompare(90, "the idle lobby, later"), 60);
    Click(lobby->BtnSetting);
    EXPECT_GT(PlayAndCompare(20, "the settings popup opening"), 0);
    PlayAndCompare(40, "the settings popup open");
}

TEST_F(BoardDamageTest, TilesFlyingAndMergingMatchAWholeRedraw) {
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    NewMapView* board = Board();
    ASSERT_NE(board, nullptr);
    PlayAndCompare(10, "the board at rest");
    int partial = 0;
    for (int tap = 0; tap < 3; ++tap) {
        qg::GameObject* tile = WinningTap(*board);
        ASSERT_NE(tile, nullptr);
        Click(tile);
        partial += PlayAndCompare(6, "tap " + std::to_string(tap + 1) + ", the tile flying");
    }
    partial += PlayAndCompare(6, "the triple merging");
    partial += PlayAndCompare(30, "the triple merged");
    EXPECT_GT(partial, 20);
}
