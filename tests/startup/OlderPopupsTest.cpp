// Popups that no screen opens yet, opened by name in the running game: the tutorial overlay
// over the lobby (a step puts the hole on the play button; only that button can be pressed
// through it) and the older revival offers over a board.
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/CatGuild.h"
#include "board/GamePage.h"
#include "board/GameResult.h"
#include "board/MapManager.h"
#include "board/UISelectPhotos.h"
#include "board/GuideMessageInfo.h"
#include "board/GuildPop.h"
#include "screens/HomePage.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

namespace {

// Opens popups by name in the running game and drives them with automation commands, clicks and
// screenshots. Each test first waits for the lobby with nothing left on the top layer, then goes
// through the guide or popup manager and finds the popup's component in that manager's queue when
// it needs one. Do returns "ok" when a command succeeds, so a refused click can be tested too. The
// win flag of MapManager is shared state that a test must put back.
class OlderPopupsTest : public GameWithServerTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    // A top layer that does not exist counts as clear, as does one without children.
    bool OverlayGone() const { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }
};

TEST_F(OlderPopupsTest, AStepOverTheLobbyLetsOnlyThePlayButtonThrough) {
    // Both conditions matter: a lobby can already exist while an overlay still covers it.
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
    ASSERT_EQ(Do("wait 0.5"), "ok");
    HomePage* lobby = Lobby();
    ASSERT_TRUE(lobby->BtnGame && lobby->BtnSetting);

    GuidePopupManager* guides = GameConst::GuidePopupMgr().Get();
    ASSERT_NE(guides, nullptr);
    guides->ShowPopup(UIConst::GuildPop);
    guides->ShowNextPopup();
    ASSERT_EQ(Do("wait 0.1"), "ok");
    // The open popup stays in the queue, and the next line reads its front entry, so the queue
    // must not be empty.
    ASSERT_FALSE(guides->queue().empty());
    GuildPop* pop = guides->queue().front()->GetComponent<GuildPop>();
    ASSERT_NE(pop, nullptr);

    qg::GameObject* play = lobby->BtnGame->gameObject();
    GuideMessageInfo step;
    step.rectTransform.Reset(play->transform());
    step.clickGo.Reset(play);
    // Maps the button's own origin out of its local space; the step takes the point with z 0.
    const qg::Vec2 at = play->transform()->TransformPoint({0, 0});
    step.point = {at.x, at.y, 0};
    // Sent only once the popup is up, so that it is there to receive the step.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GUIDE_STEP, step);
    ASSERT_EQ(Do("wait 5"), "ok");  // the tip is typed out
    EXPECT_TRUE(pop->GoGuide->gameObject()->activeInHierarchy());
    Shot("tutorial-overlay.png");

    // The settings button lies under the dark part: the overlay takes the press.
    EXPECT_NE(Do("click " + lobby->BtnSetting->gameObject()->Path()), "ok");
    // The play button is reached through the hole and starts the level.
    Click(lobby->BtnGame);
    // The press has worked once the board's page appears, for which loading gets up to 60 s.
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return FindIn<GamePage>(GameLayout::PageLayout()) != nullptr; }, 60));
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GUIDE_STOP);
    // Checked without pumping the loop, so the stop event has to hide the guide before SendEvent
    // returns. The pop pointer is still in use here, after the change from lobby to board.
    EXPECT_FALSE(pop->GoGuide->gameObject()->activeInHierarchy());
}

TEST_F(OlderPopupsTest, TheOlderRevivalOffersOverABoard) {
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
    Click(Lobby()->BtnGame);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return FindIn<GamePage>(GameLayout::PageLayout()) != nullptr; }, 60));
    ASSERT_EQ(Do("wait 2"), "ok");
    PopupManager* popups = GameConst::PopupMgr().Get();
    ASSERT_NE(popups, nullptr);

    popups->ShowPopup(UIConst::GameRevival);
    ASSERT_EQ(Do("wait 2"), "ok");
    ASSERT_TRUE(popups->CheckUIIsOpen(UIConst::GameRevival));
    Shot("older-revival-ads.png");
    // Each popup is closed and given a second to leave before the next is shown, so the
    // screenshots do not mix.
    popups->ClosePopup(UIConst::GameRevival);
    ASSERT_EQ(Do("wait 1"), "ok");

    popups->ShowPopup(UIConst::UIRevivalCd);
    ASSERT_EQ(Do("wait 3.5"), "ok");
    // The timed offer must still be open after 3.5 s.
    ASSERT_TRUE(popups->CheckUIIsOpen(UIConst::UIRevivalCd));
    Shot("older-revival-timed.png");
    popups->ClosePopup(UIConst::UIRevivalCd);
    ASSERT_EQ(Do("wait 1"), "ok");

    // The older result: a lost board, then a won one with its save view.
    MapManager::isGameWin() = false;
    popups->ShowPopup(UIConst::GameResultPopup);
    ASSERT_EQ(Do("wait 1.5"), "ok");
    Shot("older-result-failed.png");
    popups->ClosePopup(UIConst::GameResultPopup);
    ASSERT_EQ(Do("wait 1"), "ok");

    // The same popup is shown twice, and the flag is set before each showing: false for the lost
    // board, true for the won one.
    MapManager::isGameWin() = true;
    popups->ShowPopup(UIConst::GameResultPopup);
    ASSERT_EQ(Do("wait 2.5"), "ok");
    GameResult* result = nullptr;
    // Searched by name because the queue may hold other or empty entries; if nothing matches,
    // result stays null and the assertion below stops the test.
    for (const auto& entry : popups->queue())
        if (entry && entry->name() == UIConst::GameResultPopup) result = entry->GetComponent<GameResult>();
    ASSERT_NE(result, nullptr);
    Shot("older-result-win.png");
    // Moves the won result on to its save view, which the next screenshot takes.
    Click(result->BtnNext);
    ASSERT_EQ(Do("wait 3"), "ok");
    Shot("older-result-save.png");
    // The flag is static and would otherwise stay true after this test.
    MapManager::isGameWin() = false;
}

TEST_F(OlderPopupsTest, ThePhotoPickerOverTheLobbyShowsPhotosOfItsTags) {
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
    PopupManager* popups = GameConst::PopupMgr().Get();
    ASSERT_NE(popups, nullptr);
    popups->ShowPopup(UIConst::UISelectPhotosPopup);
    UISelectPhotos* picker = nullptr;
    // The condition also stores the picker it finds, for use after the wait. In early turns there
    // may be none, so the null check comes before LookupDone().
    ASSERT_TRUE(host_->loop().PumpUntil(
        [&] {
            for (const auto& entry : popups->queue())
                if (entry && entry->name() == UIConst::UISelectPhotosPopup) picker = entry->GetComponent<UISelectPhotos>();
            return picker && picker->LookupDone();
        },
        60));
    Settle();
    ASSERT_EQ(Do("wait 1"), "ok");
    Shot("photo-picker.png");
    Click(picker->BtnConfirm);
    // Confirming the choice leads from the lobby to a board.
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return FindIn<GamePage>(GameLayout::PageLayout()) != nullptr; }, 60));
}

} // namespace
