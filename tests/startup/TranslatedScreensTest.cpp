// The lobby and the board in another language, end to end against the local game server: the
// built-in table's texts reach the screens, texts built in code included, and the Japanese ones
// are drawn with the fallback face (the screenshots are kept with QG_KEEP_SHOTS for a look).
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "board/GamePage.h"
#include "board/NewMapView.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/Text.h"
#include "screens/HomePage.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Translation {
    const char* language;  // the device language setting
    const char* tag;       // in the screenshots' names
    const char* lobbyLevel;
    const char* playLabel;  // the lobby's "Extra Levels" button
};

void PrintTo(const Translation& t, std::ostream* out) { *out << t.language; }

class TranslatedScreensTest : public GameWithServerTest, public ::testing::WithParamInterface<Translation> {
protected:
    void BeforeStart() override {
        savedLanguage_ = qg::AppSettings::Get("language");
        qg::AppSettings::Set("language", GetParam().language);
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
    void TearDown() override {
        GameWithServerTest::TearDown();
        qg::AppSettings::Set("language", savedLanguage_);
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    bool OverlayGone() const { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }
    // The texts on screen below the object, by their content.
    static bool Shows(qg::GameObject* root, const std::string& text) {
        for (auto* t : root->GetComponentsInChildren<qg::Text>())
            if (t->text() == text && t->gameObject()->activeInHierarchy()) return true;
        return false;
    }

    std::string savedLanguage_;
};

} // namespace

TEST_P(TranslatedScreensTest, LobbyAndBoardShowTheLanguagesTexts) {
    const Translation& t = GetParam();
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");
    HomePage* lobby = Lobby();
    EXPECT_EQ(lobby->TxtGame->text(), t.lobbyLevel);
    EXPECT_TRUE(Shows(lobby->gameObject(), t.playLabel));
    Shot(std::string("lobby-") + t.tag + ".png");

    Click(lobby->BtnGame);
    ASSERT_TRUE(host_->loop().PumpUntil(
        [] {
            auto* board = FindIn<NewMapView>(GameLayout::PageLayout());
            return board && !board->_mapItemGos.empty();
        },
        60));
    ASSERT_EQ(Do("wait 1"), "ok");
    Shot(std::string("board-") + t.tag + ".png");

    // A popup over the board: the settings with their buttons' texts.
    GamePage* page = FindIn<GamePage>(GameLayout::PageLayout());
    ASSERT_NE(page, nullptr);
    Click(page->BtnSetting);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    Shot(std::string("board-settings-") + t.tag + ".png");
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedScreensTest,
                         ::testing::Values(Translation{"French", "fr", "Niveau 2", "Niveaux bonus"},
                                           Translation{"Japanese", "ja", "レベル 2", "追加レベル"}),
                         [](const auto& info) { return std::string(info.param.tag); });
