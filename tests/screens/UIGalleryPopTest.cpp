// The gallery popup and its carousel: the grid, paging with wrap-around, the thumbnails, the
// buttons acting on the photo on show, the slideshow and deleting down to an empty list.
#include "screens/UIGalleryPop.h"

#include "content/GamePhotoManager.h"
#include "content/V4PhotoLoader.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "screens/GalleryBannerWidget.h"
#include "screens/GalleryGridCell.h"
#include "screens/SimpleList.h"
#include "screens/WallsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UIGalleryPopTest : public wallstest::WallsTest {
protected:
    void Collect(std::vector<int> ids) {
        const fs::path picture = host.dataDir() / "stored.png";
        rendertest::WritePicture(picture, 30, 40, [](int, int) { return qg::Pixel{200, 120, 160, 255}; });
        for (int id : ids) {
            for (const char* kind : {"s", "l"})
                fs::copy_file(picture, V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, kind, "png"),
                              fs::copy_options::overwrite_existing);
            GamePhotoManager::Instance()->AddToMyPhotos({LevelType::WallPack, -1, id});
        }
    }
    UIGalleryPop* OpenGallery() {
        UIGalleryPop* popup = Open<UIGalleryPop>("UIGalleryPop");
        if (popup) banner = popup->gameObject()->GetComponentInChildren<GalleryBannerWidget>(true);
        return popup;
    }
    std::vector<GalleryGridCell*> Cells(UIGalleryPop* popup) const {
        std::vector<GalleryGridCell*> out;
        for (const auto& item : popup->ShowRect->Items())
            if (item && item->gameObject()->activeSelf()) out.push_back(static_cast<GalleryGridCell*>(item.Get()));
        return out;
    }
    void OpenDetail(UIGalleryPop* popup, int cell) {
        Press(Cells(popup)[static_cast<std::size_t>(cell)]->BtnFull);
        host.loop().Advance(0.3);
    }
    int ShownId() const { return banner->Current() ? banner->Current()->id : -1; }
    int OnToggle() const {
        for (std::size_t i = 0; i < banner->toggleArray.size(); ++i)
            if (banner->toggleArray[i]->isOn()) return static_cast<int>(i);
        return -1;
    }

    GalleryBannerWidget* banner = nullptr;
};

TEST_F(UIGalleryPopTest, PagingWrapsAroundAndTheButtonsFollowThePageOnShow) {
    Collect({501, 502, 503});
    GamePhotoManager::Instance()->AddToLikePhotos({LevelType::WallPack, -1, 9});  // another list
    UIGalleryPop* popup = OpenGallery();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(Cells(popup).size(), 3u);
    EXPECT_FALSE(popup->GoDetail->activeSelf());

    OpenDetail(popup, 1);
    EXPECT_TRUE(popup->GoDetail->activeSelf());
    EXPECT_FALSE(popup->GoShow->activeSelf());
    EXPECT_EQ(popup->TxtTop->text(), "All");
    EXPECT_EQ(ShownId(), 502);
    EXPECT_EQ(OnToggle(), 1);
    EXPECT_EQ(popup->_syncInfo->id, 502);
    EXPECT_TRUE(Shown(banner->BtnNext));
    EXPECT_TRUE(Shown(popup->BtnDislike));
    EXPECT_FALSE(Shown(popup->BtnLike));

    // Next twice: to the last page, then round to the first; previous goes back round.
    struct Move {
        bool next;
        int id;
    } moves[] = {{true, 503}, {true, 501}, {false, 503}, {false, 502}};
    for (const Move& move : moves) {
        Press(move.next ? banner->BtnNext : banner->BtnPre);
        // The popup hears of the new page at once, the carousel takes it when the slide ends.
        EXPECT_EQ(popup->_syncInfo->id, move.id);
        host.loop().Advance(0.6);
        EXPECT_EQ(ShownId(), move.id);
        EXPECT_EQ(banner->_items[static_cast<std::size_t>(OnToggle())].id, move.id);
    }

    // The like button acts on the photo on show and turns at once.
    Press(popup->BtnDislike);
    EXPECT_TRUE(GamePhotoManager::Instance()->IsPhotoLiked(502));
    EXPECT_TRUE(Shown(popup->BtnLike));
    // Wallpaper and save: the photo on show.
    Press(banner->BtnNext);
    host.loop().Advance(0.6);
    Press(popup->BtnSet);
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 503);
    Press(popup->BtnDown);
    ASSERT_TRUE(popup->GoDown->activeSelf());
    Press(popup->BtnDownload);
    EXPECT_FALSE(popup->GoDown->activeSelf());
    EXPECT_EQ(qg::SettingsStore::Main().GetInt("GalleryDownloadAllTimes", 0), 1);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return !Toasts().empty(); }, 10));
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Saved to your photo gallery"});
    EXPECT_EQ(GalleryFiles(), 1u);
    auto saved = Events("download_pic");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].dump(), R"({"position":"gallery_all","method":"download"})");

    // Back to the grid.
    Press(popup->BtnBack);
    EXPECT_FALSE(popup->GoDetail->activeSelf());
    EXPECT_TRUE(popup->GoShow->activeSelf());
    EXPECT_FALSE(banner->GoShow->activeSelf());
}

TEST_F(UIGalleryPopTest, TheSlideshowStepsUntilAPageIsTappedAndOneEntryNeverMoves) {
    Collect({601, 602});
    UIGalleryPop* popup = OpenGallery();
    OpenDetail(popup, 0);
    Press(popup->BtnVideo);
    EXPECT_FALSE(banner->_isShowTog);
    EXPECT_TRUE(popup->_isFull);  // the bars went away
    host.loop().Advance(3.2);
    EXPECT_EQ(popup->_syncInfo->id, 602);
    host.loop().Advance(3);
    EXPECT_EQ(popup->_syncInfo->id, 601);
    // A tap on the page stops it and brings the bars back.
    Press(qg::Ref<qg::Button>(banner->Pages()[0]->GetComponent<qg::Button>()));
    EXPECT_FALSE(banner->isAutoPlaying);
    EXPECT_FALSE(popup->_isFull);
    host.loop().Advance(4);
    EXPECT_EQ(ShownId(), 601);
    Press(popup->BtnBack);

    // One photo: no next or previous, and the slideshow's steps do nothing.
    GamePhotoManager::Instance()->RemoveFromMyPhotos(602);
    Press(popup->TogLike);
    Press(popup->TogAll);
    ASSERT_EQ(Cells(popup).size(), 1u);
    OpenDetail(popup, 0);
    ASSERT_TRUE(popup->GoDetail->activeInHierarchy());
    EXPECT_FALSE(Shown(banner->BtnNext));
    EXPECT_FALSE(Shown(banner->BtnPre));
    Press(popup->BtnVideo);
    host.loop().Advance(7);
    EXPECT_EQ(ShownId(), 601);
}

TEST_F(UIGalleryPopTest, DeletingLeavesTheLikedListAndTheLastDeletionClosesTheDetailView) {
    Collect({701, 702});
    GamePhotoManager::Instance()->AddToLikePhotos({LevelType::WallPack, -1, 701});
    UIGalleryPop* popup = OpenGallery();
    OpenDetail(popup, 1);
    ASSERT_EQ(ShownId(), 702);
    Press(popup->BtnDelete);
    ASSERT_TRUE(popup->GoDelete->activeSelf());
    Press(popup->BtnDeleteConfirm);
    EXPECT_FALSE(popup->GoDelete->activeSelf());
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Deleted successfully"});
    EXPECT_EQ(GamePhotoManager::Instance()->GetAllMyPhotos().size(), 1u);
    EXPECT_EQ(Cells(popup).size(), 1u);
    // The carousel now holds the one photo left.
    EXPECT_EQ(banner->_items.size(), 1u);
    EXPECT_EQ(ShownId(), 701);

    // The last one: it stays liked, but the list the carousel showed is empty.
    Press(popup->BtnDelete);
    Press(popup->BtnDeleteConfirm);
    EXPECT_TRUE(GamePhotoManager::Instance()->GetAllMyPhotos().empty());
    EXPECT_TRUE(GamePhotoManager::Instance()->IsPhotoLiked(701));
    EXPECT_TRUE(banner->_items.empty());
    EXPECT_FALSE(banner->GoShow->activeSelf());
    EXPECT_FALSE(popup->GoDetail->activeSelf());
    EXPECT_TRUE(popup->GoShow->activeSelf());
    EXPECT_TRUE(Cells(popup).empty());
    // Requests that reach the closed carousel find no page to act on.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_CLICK_SET);
    banner->NextPage();
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 0);
}

} // namespace
