// The first-run story: its timing with the template's three groups of four pieces, where the
// pieces come to rest, and Skip.
#include "board/BoardLinks.h"
#include "screens/UIShowMovie.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "content/GameLevelManager.h"
#include "platform/core/Random.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "screens/ScreensComponents.h"
#include "screens/StoryComponents.h"
#include "support/HeardMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using qg::GameObject;

// Members are destroyed in reverse order, so the host goes before the folder holding its
// templates. The helpers look everything up through the popup manager and the page layer, so a
// story or page that has gone is noticed at the next call.
class UIShowMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        WireBoardLinks();
        // The real story next to an empty stand-in of the board page.
        const auto real = qg::AppSettings::ResourcesDir() / "Prefab";
        std::filesystem::copy_file(real / "UIShowMovie.json", dir_.Path() / "UIShowMovie.json");
        std::ofstream(dir_.Path() / "GamePage.json")
            << R"({"name": "GamePage", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}})";
        // From here only the two templates written above can be opened. The page written here has
        // no components, so showing it starts no game.
        qg::Templates::SetFolder(dir_.Path());
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        RegisterStoryComponents();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        // A fixed seed makes every run draw the same random numbers, so a failure can be repeated.
        qg::Random::Seed(5);
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{EventName::CHECK_PLAYER_NETWORK});
    }
    void TearDown() override {
        heard_.reset();
        // The template folder is shared by the whole process and must not keep pointing at a
        // directory that is deleted with the fixture.
        qg::Templates::SetFolder({});
    }
    // Searches the queue by name, skipping empty entries. Null means that the story has left the
    // queue, which is how the tests see its end.
    UIShowMovie* Story() const {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "UIShowMovie") return entry->GetComponent<UIShowMovie>();
        return nullptr;
    }
    // Walks the page layer from the last child down and judges by the first page not marked for
    // destruction. A page being replaced therefore does not count, and a board lying under another
    // live page gives false.
    static bool BoardShown() {
        qg::RectTransform* layer = GameLayout::PageLayout().Get();
        if (!layer) return false;
        for (int i = layer->childCount(); i-- > 0;) {
            GameObject* page = layer->GetChild(i)->gameObject();
            if (!page->destroyRequested()) return page->name() == "GamePage(Clone)";
        }
        return false;
    }
    // The reference is good only while the popup exists. Once a test lets the story end, it has to
    // ask Story() again instead of reading this one.
    UIShowMovie& Open() {
        GameConst::PopupMgr()->ShowPopup("UIShowMovie");
        host_.loop().RunFrames(1);
        UIShowMovie* story = Story();
        EXPECT_NE(story, nullptr);
        return *story;
    }
    void Wait(double seconds) { host_.loop().Advance(seconds); }

    qgtest::TempDir dir_{"qg-movie"};
    qg::HeadlessHost host_;
    std::unique_ptr<qgtest::Heard> heard_;
};

TEST_F(UIShowMovieTest, ThreeGroupsOfFourPiecesEndAfterTwentyEightAndAHalfSecondsOnTheBoard) {
    // The game type and the old photo are deliberately wrong for a first run, so the checks at the
    // end prove that finishing the story resets both.
    GameDataManager::GameType() = LevelType::Extra;
    PhotoItem stale;
    stale.type = "old";
    GameLevelManager::Instance().SelectBgPhotoItem = stale;
    UIShowMovie& story = Open();
    ASSERT_EQ(story.puzzleGroups.size(), 3u);
    for (const auto& group : story.puzzleGroups) EXPECT_EQ(group.puzzlePieces.size(), 4u);
    EXPECT_TRUE(story.isAnimating);
    // 28.3 s is just short of the end at 28.5 s, and the further 0.4 s reaches 28.7 s. The two
    // waits bracket the end without depending on an exact frame.
    Wait(28.3);
    EXPECT_NE(Story(), nullptr);
    EXPECT_FALSE(GameDataManager::Instance().IsShowMovie());
    Wait(0.4);
    EXPECT_EQ(Story(), nullptr);
    EXPECT_TRUE(BoardShown());
    EXPECT_TRUE(GameDataManager::Instance().IsShowMovie());
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Normal);
    // No last-level photo on a first run: the board gets none.
    EXPECT_FALSE(GameLevelManager::Instance().SelectBgPhotoItem.has_value());
}

TEST_F(UIShowMovieTest, PiecesFlyInFromOffsetsAndComeToRestWhereTheTemplatePutsThem) {
    UIShowMovie& story = Open();
    const UIShowMovie::PuzzleGroup& first = story.puzzleGroups[0];
    Wait(0.05);  // the first piece is on its way, the others still hidden
    qg::Image* piece = first.puzzlePieces[0].Get();
    ASSERT_NE(piece, nullptr);
    EXPECT_TRUE(piece->gameObject()->activeSelf());
    EXPECT_FALSE(first.puzzlePieces[1]->gameObject()->activeSelf());
    const qg::Vec2 at = piece->rectTransform()->anchoredPosition();
    // The start offset is tested as a range around the resting place, up to 500 across and 300 up
    // or down. After 0.05 s of a 1.3 s flight the piece has covered little of its way and is still
    // almost transparent.
    EXPECT_LE(std::abs(at.x - first.originalPositions[0].x), 500);
    EXPECT_LE(std::abs(at.y - first.originalPositions[0].y), 300);
    EXPECT_LT(piece->color().a, 0.2f);

    // Pieces start 0.9 s apart and fly for 1.3 s, so the fourth lands at 0.9 * 3 + 1.3 = 4.0 s.
    // Taking off the 0.05 s already spent and adding 0.5 s puts the check at 4.5 s, inside the
    // hold.
    Wait(0.9 * 3 + 1.3 - 0.05 + 0.5);  // every piece in, holding
    for (std::size_t i = 0; i < first.puzzlePieces.size(); ++i) {
        SCOPED_TRACE(i);
        qg::Image* p = first.puzzlePieces[i].Get();
        qg::RectTransform* rect = p->rectTransform();
        EXPECT_TRUE(p->gameObject()->activeSelf());
        EXPECT_FLOAT_EQ(p->color().a, 1);
        EXPECT_NEAR(rect->anchoredPosition().x, first.originalPositions[i].x, 0.01);
        EXPECT_NEAR(rect->anchoredPosition().y, first.originalPositions[i].y, 0.01);
        EXPECT_NEAR(rect->localScale().x, first.originalScales[i].x, 0.001);
        // Angles that differ by whole turns are equal: 355 against -5 differs by 360, and the
        // remainder is 0. A plain subtraction would fail here.
        EXPECT_NEAR(std::remainder(rect->rotationZ() - first.originalRotations[i], 360.0f), 0, 0.01);
        // With a resting angle of 0 the check above could pass even if the rotation were never
        // restored.
        EXPECT_NE(first.originalRotations[i], 0);  // the template tilts them
    }
    // The group flies out and is hidden before the next one comes.
    Wait(1.3 + 0.9 * 3 + 1.3);
    // 4.5 s plus 5.3 s is 9.8 s. A group takes 28.5 / 3 = 9.5 s, so this looks 0.3 s into the
    // second group, whose index is 1.
    for (const auto& p : first.puzzlePieces) EXPECT_FALSE(p->gameObject()->activeSelf());
    EXPECT_EQ(story.currentGroupIndex, 1);
}

TEST_F(UIShowMovieTest, SkipEndsTheStoryAtOnceButNotOffline) {
    UIShowMovie& story = Open();
    Wait(2);
    qg::Reachability::SetOnline(false);
    std::string why;
    // Click reports whether the button could be hit, not what its handler did. Offline the click
    // still lands, but it only raises the network message and the story plays on.
    ASSERT_TRUE(qg::EventSystem::Current()->Click(story.BtnSkip->gameObject(), &why)) << why;
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 1);
    EXPECT_TRUE(story.isAnimating);
    EXPECT_FALSE(GameDataManager::Instance().IsShowMovie());
    qg::Reachability::SetOnline(true);

    ASSERT_TRUE(qg::EventSystem::Current()->Click(story.BtnSkip->gameObject(), &why)) << why;
    // These checks run before the next frame: the click itself stops the animation, hides the
    // pieces and records the story as seen. Only the popup's removal needs the frame below.
    EXPECT_FALSE(story.isAnimating);
    for (const auto& group : story.puzzleGroups)
        for (const auto& piece : group.puzzlePieces) EXPECT_FALSE(piece->gameObject()->activeSelf());
    EXPECT_TRUE(GameDataManager::Instance().IsShowMovie());
    host_.loop().RunFrames(1);
    EXPECT_EQ(Story(), nullptr);  // gone at once, no slide-out
    EXPECT_TRUE(BoardShown());
    // Longer than the whole 28.5 s story, so a step left over from the skipped animation would
    // have had time to run and disturb the board.
    Wait(30);
    EXPECT_TRUE(BoardShown());
}

} // namespace
