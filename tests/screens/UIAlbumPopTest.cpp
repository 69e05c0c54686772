// The album: both tabs, likes in the grid and in the detail view, deleting, setting the lobby
// wallpaper, saving into the device gallery (counted), an empty collection, and a detail
// request for a position the grid does not have.
#include "screens/UIAlbumPop.h"

#include "content/GamePhotoManager.h"
#include "platform/device/Gallery.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "screens/CollectionTestSupport.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/GalleryThumbnailItem.h"
#include "screens/SimpleList.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using collectiontest::CollectionTest;

using collectiontest::Events;

// A null reference counts as not shown. The whole chain of parents is considered, so an active
// object inside a hidden panel is not shown either.
bool Shown(const qg::Ref<qg::GameObject>& o) { return o && o->activeInHierarchy(); }
// The same test for a component, asked of the object that carries it.
template <class T>
bool Shown(const qg::Ref<T>& c) {
    return c && c->gameObject()->activeInHierarchy();
}

class UIAlbumPopTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        // Sends saved pictures to a temporary directory, so the tests can list the files and leave
        // nothing behind in a real gallery.
        qg::AppSettings::Set("gallery_dir", gallery_.Path().string());
    }
    // Photo `id` stored in the level photo cache: its pictures, and a video when asked.
    void Store(int id, bool video) {
        // Writes the small and the large picture, plus the video if asked. The pictures are JPEG
        // data under a png name, which is what lets the save test tell content from file name.
        // Copying onto an existing file throws, so an id can be stored once per test.
        fs::create_directories(V4PhotoLoader::CacheDir());
        const fs::path media = server_->MediaDir();
        fs::copy_file(media / "photos/p01_s.jpg", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "s", "png"));
        fs::copy_file(media / "photos/p01_l.jpg", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "l", "png"));
        if (video)
            fs::copy_file(media / "videos/v01.mp4", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"));
    }
    static GamePhotoManager& Photos() { return *GamePhotoManager::Instance(); }
    // Only puts the photo into the collection. Its files are separate, so a collected photo may
    // have none.
    static void Collect(int id) { Photos().AddToMyPhotos(GamePhotoItem{LevelType::Lover, 1, id}); }
    UIAlbumPop& OpenAlbum() { return Open<UIAlbumPop>("UIAlbumPop"); }
    // The grid's cells on show, in order.
    static std::vector<GalleryThumbnailItem*> Cells(UIAlbumPop& album) {
        // Checks the item's own active flag, not its parents, so the grid can still be read while
        // the detail view covers it. Hidden pool items are left out.
        std::vector<GalleryThumbnailItem*> out;
        for (const auto& item : album.ShowItemRect->Items())
            if (item && item->gameObject()->activeSelf())
                if (auto* cell = item->gameObject()->GetComponent<GalleryThumbnailItem>()) out.push_back(cell);
        return out;
    }
    static std::vector<int> Ids(UIAlbumPop& album) {
        std::vector<int> ids;
        for (auto* cell : Cells(album)) ids.push_back(cell->_itemInfo.id);
        return ids;
    }
    // Takes a position in the grid as it is now, not a photo id. A position beyond the last cell
    // throws.
    void OpenDetail(UIAlbumPop& album, std::size_t cell) {
        Press(Cells(album).at(cell)->BtnFull.Get());
        Wait(0.2);
    }
    // In the order in which the photos were liked, which the liked tab follows as well.
    static std::vector<int> LikedIds() {
        std::vector<int> ids;
        for (const auto& item : Photos().GetAllLikePhotos()) ids.push_back(item.id);
        return ids;
    }
    std::vector<fs::path> GalleryFiles() const {
        std::vector<fs::path> out;
        // The directory may not exist before the first save, which counts as no files. The order
        // of the names is not defined, so search the result unless a single file is expected.
        const fs::path album = gallery_.Path() / "Quenby";
        if (fs::exists(album))
            for (const auto& entry : fs::directory_iterator(album)) out.push_back(entry.path().filename());
        return out;
    }

    qgtest::TempDir gallery_{"qg-gallery"};
};

TEST_F(UIAlbumPopTest, ANewPlayerSeesEmptyGridsOnBothTabs) {
    UIAlbumPop& album = OpenAlbum();
    EXPECT_TRUE(Cells(album).empty());
    EXPECT_TRUE(Shown(album.GoShowItem));
    EXPECT_FALSE(Shown(album.GoDetail));
    EXPECT_TRUE(Shown(album.TxtAllLabel));
    EXPECT_FALSE(Shown(album.TxtLikeLabel));
    Press(album.TogLike.Get());
    EXPECT_TRUE(Cells(album).empty());
    EXPECT_EQ(album._showWay, "gallery_like");
    EXPECT_TRUE(Shown(album.TxtLikeLabel));
    EXPECT_FALSE(Shown(album.TxtAllLabel));
    // One page event for opening and one for the switch, so opening must not report the liked tab
    // as well.
    EXPECT_EQ(Events("page_show"),
              (std::vector<qg::Json>{{{"page_name", "gallery_all"}}, {{"page_name", "gallery_like"}}}));
}

TEST_F(UIAlbumPopTest, TabsListThePhotosAndLikesChangeInPlace) {
    for (int id : {11, 12, 13}) {
        Store(id, id == 13);
        Collect(id);
    }
    // Liked before the album opens, so the heart on the second cell has to come from the stored
    // list.
    Photos().AddToLikePhotos(GamePhotoItem{LevelType::Lover, 1, 12});
    UIAlbumPop& album = OpenAlbum();
    ASSERT_EQ(Ids(album), (std::vector<int>{11, 12, 13}));
    auto cells = Cells(album);
    EXPECT_FALSE(cells[0]->imgLike->gameObject()->activeSelf());
    EXPECT_TRUE(cells[1]->imgLike->gameObject()->activeSelf());
    EXPECT_FALSE(cells[0]->imgGif->activeSelf());
    EXPECT_TRUE(cells[2]->imgGif->activeSelf());  // a stored video
    // Pictures load in the background. The loading sign may be checked only after the texture has
    // arrived.
    ASSERT_TRUE(PumpUntil([&] { return cells[0]->Img->texture().Valid(); }));
    EXPECT_FALSE(cells[0]->loading->activeSelf());

    // A heart in the grid likes at once.
    Press(cells[0]->BtnLike.Get());
    Wait(0.3);
    // A new like goes to the end: 12 was there first, then 11.
    EXPECT_EQ(LikedIds(), (std::vector<int>{12, 11}));
    EXPECT_TRUE(cells[0]->imgLike->gameObject()->activeSelf());

    Press(album.TogLike.Get());
    ASSERT_EQ(Ids(album), (std::vector<int>{12, 11}));
    // Unliked in the liked tab, the cell stays until the tab is filled again.
    Press(Cells(album)[0]->BtnLike.Get());
    Wait(0.3);
    EXPECT_EQ(Ids(album), (std::vector<int>{12, 11}));
    EXPECT_EQ(LikedIds(), (std::vector<int>{11}));

    // The detail view of a liked photo, unliked there: the title stays until it opens again.
    OpenDetail(album, 1);
    EXPECT_TRUE(Shown(album.GoDetail));
    EXPECT_FALSE(Shown(album.GoShowItem));
    // Position 1 of the liked tab is photo 11. In the full grid the same position would be 12.
    EXPECT_EQ(album._curId, 11);
    EXPECT_EQ(album.TxtTop->text(), Text("Like"));
    EXPECT_TRUE(Shown(album.BtnLike));
    EXPECT_FALSE(Shown(album.BtnDislike));
    // The buttons show the present state and pressing one reverses it: BtnLike is visible on a
    // liked photo and takes the like away.
    Press(album.BtnLike.Get());
    Wait(0.2);
    EXPECT_FALSE(Shown(album.BtnLike));
    EXPECT_TRUE(Shown(album.BtnDislike));
    EXPECT_EQ(album.TxtTop->text(), Text("Like"));
    EXPECT_TRUE(LikedIds().empty());
    // The reverse way: visible on a photo that is not liked, and pressing it likes the photo
    // again.
    Press(album.BtnDislike.Get());
    EXPECT_EQ(LikedIds(), (std::vector<int>{11}));

    // Back from the liked tab: the album switches to all photos.
    Wait(0.2);
    Press(album.BtnBack.Get());
    EXPECT_FALSE(Shown(album.GoDetail));
    EXPECT_EQ(album._showWay, "gallery_all");
    EXPECT_TRUE(album.TogAll->isOn());
    EXPECT_EQ(Ids(album), (std::vector<int>{11, 12, 13}));
    OpenDetail(album, 1);
    EXPECT_EQ(album.TxtTop->text(), Text("All"));
    // In the full grid position 1 is photo 12, which lost its like in the liked tab above.
    EXPECT_TRUE(Shown(album.BtnDislike));
}

TEST_F(UIAlbumPopTest, DeletingRemovesThePhotoFromBothListsAndTheGridBehind) {
    for (int id : {21, 22, 23}) {
        Store(id, false);
        Collect(id);
    }
    // The photo in the middle is both collected and liked, so one deletion has to clean two lists.
    Photos().AddToLikePhotos(GamePhotoItem{LevelType::Lover, 1, 22});
    UIAlbumPop& album = OpenAlbum();
    OpenDetail(album, 1);
    Press(album.BtnDelete.Get());
    EXPECT_TRUE(Shown(album.GoDelete));
    EXPECT_EQ(album.TxtDelete->text(), Text("delete_ui_tips"));
    Press(album.BtnDeleteCancel.Get());
    EXPECT_FALSE(Shown(album.GoDelete));
    // Cancelling only closes the question; all three photos are still there.
    EXPECT_EQ(Photos().GetAllMyPhotos().size(), 3u);

    Press(album.BtnDelete.Get());
    // Leaves just the messages of the confirmed deletion for the toast check.
    heard_->messages.clear();
    Press(album.BtnDeleteConfirm.Get());
    EXPECT_FALSE(Shown(album.GoDelete));
    EXPECT_TRUE(Shown(album.GoDetail));  // still showing the deleted photo
    EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("Deleted successfully")}));
    EXPECT_TRUE(LikedIds().empty());
    EXPECT_EQ(Ids(album), (std::vector<int>{21, 23}));

    Press(album.BtnBack.Get());
    OpenDetail(album, 1);
    // The positions have closed up: 1 was photo 22 and is now 23.
    EXPECT_EQ(album._curId, 23);
}

TEST_F(UIAlbumPopTest, TheDetailViewSetsTheWallpaperAndSavesCountedIntoTheGallery) {
    Store(31, false);
    Store(32, true);
    for (int id : {31, 32, 33}) Collect(id);  // 33 has no stored file
    UIAlbumPop& album = OpenAlbum();
    OpenDetail(album, 0);
    heard_->messages.clear();
    Press(album.BtnSet.Get());
    EXPECT_EQ(Photos().GetUserBg(), 31);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS), 1);

    // The three cases cover a picture, a photo with a video and a photo without files. The video
    // is preferred where there is one.
    struct Case {
        std::size_t cell;
        const char* file;  // saved as, "" for no save
    };
    const Case cases[] = {{0, "31.jpg"}, {1, "32.mp4"}, {2, ""}};  // the extension follows the content
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Every round starts in a detail view, the first in the one opened for the wallpaper, so
        // going back always has a view to leave.
        Press(album.BtnBack.Get());
        OpenDetail(album, c.cell);
        Press(album.BtnDown.Get());
        EXPECT_TRUE(Shown(album.GoDown));
        EXPECT_EQ(album.TxtDown->text(), Text("download_ui_tips"));
        heard_->messages.clear();
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        Press(album.BtnDownload.Get());
        // Expected to be 1, 2 and 3. The attempt is counted before its result is known, so the
        // third one counts although it saves nothing.
        EXPECT_EQ(GalleryPhotoManager::GetDownloadTimes(), ++count);  // counted at once, saved or not
        if (*c.file) {
            // Saving finishes in the background, and the toast is the sign that the file has been
            // written.
            ASSERT_TRUE(PumpUntil([&] { return !Toasts().empty(); }));
            EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("Download successful")}));
            EXPECT_FALSE(Shown(album.GoDown));
            const auto files = GalleryFiles();
            EXPECT_NE(std::find(files.begin(), files.end(), fs::path(c.file)), files.end());
            EXPECT_EQ(Events("download_pic"),
                      (std::vector<qg::Json>{{{"position", "gallery_all"}, {"method", "download"}}}));
        } else {
            // Nothing stored and nothing on its way: the save ends quietly, the panel stays.
            Settle();
            EXPECT_TRUE(Toasts().empty());
            EXPECT_TRUE(Shown(album.GoDown));
            // The analytics event belongs to a finished save, unlike the download counter.
            EXPECT_TRUE(Events("download_pic").empty());
            Press(album.BtnCloseDown.Get());
            EXPECT_FALSE(Shown(album.GoDown));
        }
    }
    // Three attempts, two files.
    EXPECT_EQ(GalleryFiles().size(), 2u);
}

TEST_F(UIAlbumPopTest, ADetailPositionOutsideTheGridOpensNothing) {
    for (int id : {41, 42}) Collect(id);
    UIAlbumPop& album = OpenAlbum();
    // Two photos make 0 and 1 the valid positions, so 2 is the first one past the end.
    for (int position : {2, -1, 100}) {
        // Sent as a message because no cell could be pressed for such a position.
        GameConst::Messenger().SendEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, position);
        EXPECT_FALSE(Shown(album.GoDetail)) << position;
        EXPECT_TRUE(Shown(album.GoShowItem)) << position;
    }
    // A valid position still works after the refused ones, even for a photo without stored files.
    GameConst::Messenger().SendEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, 1);
    EXPECT_TRUE(Shown(album.GoDetail));
    EXPECT_EQ(album._curId, 42);
}

TEST_F(UIAlbumPopTest, ASaveThatEndsAfterTheAlbumIsGoneTouchesNothingOfIt) {
    Store(51, false);
    Collect(51);
    UIAlbumPop& album = OpenAlbum();
    OpenDetail(album, 0);
    Press(album.BtnDown.Get());
    Press(album.BtnDownload.Get());  // the stored picture is read on the file thread
    // Destroyed at once and without the closing animation, while the save is still under way. Its
    // completion must not reach back into the popup.
    qg::GameObject::DestroyImmediate(album.gameObject());
    ASSERT_TRUE(PumpUntil([&] { return !Toasts().empty(); }));
    // The save itself is not cancelled: the player is still told, and the file is complete in the
    // gallery.
    EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("Download successful")}));
    EXPECT_EQ(GalleryFiles(), (std::vector<fs::path>{"51.jpg"}));
}

} // namespace
