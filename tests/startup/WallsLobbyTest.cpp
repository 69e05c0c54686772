// The wallpaper packs and the exclusive photo series end to end, headless, against the local
// game server: from the lobby a pack is saved into the collection and one of its photos becomes
// the lobby wallpaper (through the gallery popup, which nothing in the game opens yet), and two
// photos of the exclusive series are downloaded into the device gallery.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "content/GamePhotoManager.h"
#include "content/SvipPhotoLoader.h"
#include "content/V4PhotoLoader.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/media/PictureDecoder.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/Files.h"
#include "platform/ui/Image.h"
#include "screens/GalleryBannerWidget.h"
#include "screens/GalleryGridCell.h"
#include "screens/HomePage.h"
#include "screens/HomePageBg.h"
#include "screens/SimpleList.h"
#include "screens/SupremePass.h"
#include "screens/UIGalleryPop.h"
#include "screens/UISvip.h"
#include "screens/UIWallPack.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class WallsLobbyTest : public GameWithServerTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
        qg::AppSettings::Set("gallery_dir", (host_->dataDir() / "pictures").string());
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    void WaitForLobby() {
        ASSERT_TRUE(host_->loop().PumpUntil(
            [&] { return Lobby() && (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0); }, 60));
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }
    std::size_t GalleryFiles() const {
        const fs::path album = qg::Gallery::AlbumFolder("Quenby");
        return fs::exists(album) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(album), {})) : 0;
    }
};

TEST_F(WallsLobbyTest, APackIsSavedAndOneOfItsPhotosBecomesTheWallpaper) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    Click(Lobby()->BtnWallPack);
    auto* pack = FindIn<UIWallPack>(GameLayout::PopupLayout());
    ASSERT_NE(pack, nullptr);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return pack->PackArrived(); }, 60));
    ASSERT_EQ(Do("wait 1.5"), "ok");  // the cells' pictures
    Shot("wallpack-popup.png");
    const std::size_t photos = pack->_photoItems.size();
    ASSERT_GT(photos, 0u);
    Click(pack->BtnVip);
    EXPECT_EQ(GamePhotoManager::Instance()->GetMyPhotosByGameTypeAndLevel(LevelType::WallPack, -1).size(), photos);
    Settle();

    Click(pack->BtnClose);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    GameConst::PopupMgr()->ShowPopup(UIConst::UIGalleryPopup);
    ASSERT_EQ(Do("wait 1"), "ok");
    auto* gallery = FindIn<UIGalleryPop>(GameLayout::PopupLayout());
    ASSERT_NE(gallery, nullptr);
    Shot("gallery-popup.png");
    // The driver clicks by path, which names the first cell: its photo is the one to set.
    ASSERT_FALSE(gallery->ShowRect->Items().empty());
    auto* cell = static_cast<GalleryGridCell*>(gallery->ShowRect->Items().front().Get());
    ASSERT_TRUE(cell && cell->Item);
    const int chosen = cell->Item->id;
    Click(cell->BtnFull);
    ASSERT_EQ(Do("wait 1"), "ok");
    Shot("gallery-detail.png");
    Click(gallery->BtnSet);
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), chosen);
    Click(gallery->BtnBack);
    Click(gallery->BtnClose);
    ASSERT_EQ(Do("wait 1.5"), "ok");

    // The lobby shows the photo from the id-keyed cache: its video, or its large picture.
    auto* bg = Lobby()->gameObject()->GetComponentInChildren<HomePageBg>();
    ASSERT_NE(bg, nullptr);
    if (V4PhotoLoader::GetLocalFilePath(chosen)) {
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return ShowsPicture(bg->transBg->Find("video")); }, 10));
    } else {
        const auto stored = qg::Files::ReadAllBytes(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(chosen, "l", "png"));
        const auto size = qg::PictureDecoder::ProbeSize(stored);
        ASSERT_TRUE(size.has_value());
        qg::Image* img = bg->transBg->Find("img")->gameObject()->GetComponent<qg::Image>();
        EXPECT_TRUE(host_->loop().PumpUntil(
            [&] { return img->gameObject()->activeInHierarchy() && img->texture().Valid() && img->texture().Width() == size->width; },
            10));
    }
    Shot("lobby-pack-wallpaper.png");
}

TEST_F(WallsLobbyTest, TwoPhotosOfTheExclusiveSeriesReachTheGallery) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    Click(Lobby()->BtnSvip);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    auto* series = FindIn<UISvip>(GameLayout::PopupLayout());
    ASSERT_NE(series, nullptr);
    Shot("svip-popup.png");
    Click(series->BtnDown);
    SvipPhotoLoader* loader = SvipPhotoLoader::Instance();
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return loader->GetDownloadCount() >= 2; }, 60));
    Click(series->BtnPhoto);  // stop
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return GalleryFiles() >= 2; }, 20));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(loader->GetDownloadCount(), 2);
    EXPECT_EQ(GalleryFiles(), 2u);
    EXPECT_TRUE(fs::exists(qg::Files::DataPath("svip_photo_data.json")));
    Shot("svip-running.png");
}

TEST_F(WallsLobbyTest, TheSeasonPassOpensOverTheLobby) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    // Nothing in the lobby offers it yet (its button stays hidden).
    EXPECT_FALSE(Lobby()->BtnSup->gameObject()->activeSelf());
    GameConst::PopupMgr()->ShowPopup(UIConst::SupremePassPopup);
    ASSERT_EQ(Do("wait 1"), "ok");
    auto* pass = FindIn<SupremePass>(GameLayout::PopupLayout());
    ASSERT_NE(pass, nullptr);
    EXPECT_GT(pass->simpleList->Items().size(), 0u);
    Shot("season-pass.png");
}

} // namespace
