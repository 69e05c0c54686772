/*
 * Drives the history popup through real templates and checks which levels it lists and what a tap
 * on one starts. Each test sets the saved level first and then opens the popup, whose rows are
 * read back from the scroll view as plain values. The replay test goes on from the tap to the
 * messages heard, the game state and the page shown. The fixture's template folder has to be in
 * place before the popup is opened.
 */
#include "screens/GameHistory.h"

#include "app/PageManager.h"
#include "board/GameLevelInfoManager.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "screens/GameHistoryItem.h"
#include "screens/RewardsTestSupport.h"
#include "screens/SimpleList.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class GameHistoryTest : public rewardstest::RewardPopupTest {
protected:
    void SetUp() override {
        RewardPopupTest::SetUp();
        // The real templates, with an empty stand-in for the in-game loading page.
        const auto real = qg::AppSettings::ResourcesDir() / "Prefab";
        for (const auto& file : std::filesystem::directory_iterator(real))
            std::filesystem::copy_file(file.path(), templates_.Path() / file.path().filename());
        // Has to follow the copy loop: truncating replaces the real loading template just copied,
        // and the other order would make copy_file fail on an existing file.
        std::ofstream(templates_.Path() / "InGameLoading.json", std::ios::trunc)
            << R"({"name": "InGameLoading", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}})";
        qg::Templates::SetFolder(templates_.Path());
        GameConst::PageMgr().Reset(GameConst::PopupMgr()->gameObject()->AddComponent<PageManager>());
    }
    void TearDown() override {
        RewardPopupTest::TearDown();
        // Done after the base teardown, and before templates_ is destroyed with the fixture, so
        // the template setting does not go on naming this test's temporary folder.
        qg::Templates::SetFolder({});
    }
    GameHistory* Open() { return RewardPopupTest::Open<GameHistory>("GameHistory"); }
    // The rows on show, each as the levels of its shown cells and whether each connector shows.
    struct Row {
        std::vector<std::string> levels;
        std::vector<bool> lines;
        bool operator==(const Row&) const = default;
    };
    // Reads activeSelf at each level, so hidden rows and unused cells drop out, while each
    // connector of a visible row is kept as true or false.
    static std::vector<Row> Shown(const GameHistory& popup) {
        std::vector<Row> rows;
        for (const auto& item : popup.scrollView->Items()) {
            auto* row = static_cast<GameHistoryItem*>(item.Get());
            if (!row || !row->gameObject()->activeSelf()) continue;
            Row shown;
            for (const auto& cell : row->items)
                if (cell->activeSelf())
                    shown.levels.push_back(
                        cell->transform()->Find("levelBg/TxtLevel")->gameObject()->GetComponent<qg::Text>()->text());
            for (const auto& line : row->lines) shown.lines.push_back(line->activeSelf());
            rows.push_back(shown);
        }
        return rows;
    }

    qgtest::TempDir templates_{"qg-history"};
};

// Saved level 6 means levels 1 to 5 are passed: a full row and a row with 5 alone. A connector
// shows when another passed level follows its cell, so the row 5 to 8 ends in false at saved level
// 9.
TEST_F(GameHistoryTest, ListsThePassedLevelsFourToARow) {
    struct Case {
        int savedLevel;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {1, {}},
        {6, {{{"1", "2", "3", "4"}, {true, true, true, true}}, {{"5"}, {false, false, false, false}}}},
        {9, {{{"1", "2", "3", "4"}, {true, true, true, true}}, {{"5", "6", "7", "8"}, {true, true, true, false}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedLevel);
        GameDataManager::Instance().SetGameLevel(c.savedLevel);
        GameHistory* popup = Open();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Shown(*popup), c.rows);
        CloseAll("GameHistory");
    }
    // The argument counts passed levels: 5 of them need two rows. startLevel counts from zero, so
    // 4 is the row that begins with level 5.
    EXPECT_EQ(GameHistory::Rows(5).size(), 2u);
    EXPECT_EQ(GameHistory::Rows(5)[1].startLevel, 4);
}

TEST_F(GameHistoryTest, ATappedLevelIsReplayedAsAHistoryLevel) {
    GameDataManager::Instance().SetGameLevel(4);
    GameHistory* popup = Open();
    ASSERT_NE(popup, nullptr);
    auto* row = static_cast<GameHistoryItem*>(popup->scrollView->Items().front().Get());
    // Cells count from zero, so index 2 is level 3, the last one passed at saved level 4.
    qg::GameObject* third = row->items[2].Get();
    // A level whose photo set is not stored shows its number and no picture.
    EXPECT_TRUE(third->transform()->Find("loading")->gameObject()->activeSelf());
    EXPECT_FALSE(third->transform()->Find("Img/img")->gameObject()->activeSelf());
    qg::Reachability::SetOnline(false);  // a cell has no click gate
    std::string why;
    ASSERT_TRUE(qg::EventSystem::Current()->Click(third, &why)) << why;
    EXPECT_EQ(heard_->Ints(EventName::EVENT_GAME_HISTORY_ENTER_GAME), std::vector<int>{3});
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 0);
    EXPECT_EQ(GameDataManager::HistoryLevel(), 3);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::History);
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    // The current level now follows the history level, while the saved level stays at 4, so a
    // replay does not move the player's progress.
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 3);
    EXPECT_EQ(GameDataManager::Instance().GetSaveGameLevel(), 4);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("GameHistory"));
    ASSERT_TRUE(GameLayout::PageLayout()->childCount() > 0);
    // A prefix test: rfind from position 0 gives 0 when the name starts with this text, whatever
    // suffix the instance carries.
    EXPECT_EQ(GameLayout::PageLayout()->GetChild(0)->gameObject()->name().rfind("InGameLoading", 0), 0u);
}

} // namespace
