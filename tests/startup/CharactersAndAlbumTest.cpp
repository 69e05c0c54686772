// The characters popup and the album end to end, headless, against the local game server: a
// player wins level 1 (its character photo comes with it), unlocks the character by watching
// rewarded ads in the characters popup, then likes one of the photos in the album, saves it into
// the device gallery and makes it the lobby wallpaper.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GamePage.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "content/GamePhotoManager.h"
#include "platform/core/Random.h"
#include "platform/media/Resources.h"
#include "platform/storage/Json.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "progression/UnlockCharacterManager.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/GalleryThumbnailItem.h"
#include "screens/HomePage.h"
#include "screens/HomePageBg.h"
#include "screens/SimpleList.h"
#include "screens/UIAlbumPop.h"
#include "screens/UISecretLover.h"
#include "screens/UISecretLoverItem.h"
#include "screens/UISecretLoverShowItem.h"
#include "startup/PlayingTest.h"

#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

class CharactersAndAlbumTest : public PlayingTest {
protected:
    // The suite's server hands out the built-in configuration with level 1's character unlocked
    // by three rewarded ads.
    static void SetUpTestSuite() {
        const char* argv[] = {"startup_tests"};
        qg::AppSettings::Load(1, argv);
        serverData_ = std::make_unique<qgtest::TempDir>("qg-game-server");
        auto text = qg::Resources::LoadText("Config/gameConfig");
        ASSERT_TRUE(text.has_value());
        qg::Json config = qg::Json::parse(*text);
        config["LoverInfo"][0]["unlockType"] = "ad";
        config["LoverInfo"][0]["unlockNum"] = 200;  // a rewarded ad
        config["LoverInfo"][0]["adTimes"] = 3;
        const fs::path file = serverData_->Path() / "gameConfig.json";
        std::ofstream(file) << config.dump(2);
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = serverData_->Path();
        options.configFile = file;
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();  // straight to level 1's board
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
        qg::AppSettings::Set("gallery_dir", gallery_.Path().string());
    }
    static UISecretLoverItem* LoverCell(UISecretLover& popup, int level) {
        for (auto* cell : popup.gameObject()->GetComponentsInChildren<UISecretLoverItem>())
            if (cell->_itemLevel == level && cell->gameObject()->activeInHierarchy()) return cell;
        return nullptr;
    }

    qgtest::TempDir gallery_{"qg-gallery"};
};

TEST_F(CharactersAndAlbumTest, ACharacterUnlockedByAdsFillsTheAlbumWhosePhotoBecomesTheWallpaper) {
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Board() && Page() && !Board()->_mapItemGos.empty() && OverlayGone(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");
    ASSERT_NO_FATAL_FAILURE(WinLevel());
    // The won level's character photo is recorded and collected.
    ASSERT_TRUE(host_->loop().PumpUntil([] { return UnlockCharacterManager::Instance()->GetLevelExtraUnlockCount(1) == 1; }, 20));
    const int wonPhoto = UnlockCharacterManager::Instance()->GetLevelExtraUnlockCharacters(1).front();
    ASSERT_EQ(GamePhotoManager::Instance()->GetAllMyPhotos().size(), 1u);

    // To the lobby.
    ASSERT_EQ(Do("wait 2.5"), "ok");
    NewGameResult* result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    Click(result->BtnAd);  // the rewards, then level 2's board
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Board() && Page() && !Board()->_mapItemGos.empty() && OverlayGone() && !Popup<NewGameResult>(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");
    Click(Page()->BtnBack);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone() && !Popup<NewGameResult>(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");

    // The characters popup: level 1 open with its one photo, unlocked by three watched ads.
    Click(Lobby()->BtnLover);
    ASSERT_EQ(Do("wait 1"), "ok");
    UISecretLover* lovers = Popup<UISecretLover>();
    ASSERT_NE(lovers, nullptr);
    UISecretLoverItem* cell = LoverCell(*lovers, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return cell->img->texture().Valid(); }, 10));
    ASSERT_EQ(Do("wait 0.5"), "ok");
    EXPECT_EQ(cell->txtPrice->text(), "0/3");
    Shot("characters-popup.png");
    for (const char* count : {"1/3", "2/3"}) {
        Click(cell->btnUnlock);
        ASSERT_NO_FATAL_FAILURE(WatchAd());
        EXPECT_EQ(cell->txtPrice->text(), count);
    }
    Click(cell->btnUnlock);
    ASSERT_NO_FATAL_FAILURE(WatchAd());
    ASSERT_EQ(Do("expect " + lovers->GoTips->gameObject()->Path()), "ok");
    Shot("characters-tips.png");
    Click(lovers->BtnCloseTips);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return !cell->_isLoading; }, 60));
    ASSERT_EQ(Do("wait 0.5"), "ok");
    EXPECT_EQ(UnlockCharacterManager::Instance()->GetLevelExtraUnlockCount(1), 10);
    EXPECT_EQ(cell->txtPro->text(), "10/10");
    EXPECT_FALSE(cell->btnUnlock->gameObject()->activeSelf());
    Shot("characters-unlocked.png");

    // The strip of the level's photos.
    Click(cell->btn);
    ASSERT_EQ(Do("wait 0.6"), "ok");
    for (const auto& tile : lovers->_ShowItems) EXPECT_TRUE(host_->loop().PumpUntil([&] { return tile->img->texture().Valid(); }, 10));
    ASSERT_EQ(Do("wait 0.3"), "ok");
    Shot("characters-strip.png");
    Click(lovers->BtnBack);
    ASSERT_EQ(Do("wait 0.6"), "ok");
    Click(lovers->BtnClose);
    ASSERT_EQ(Do("wait 0.6"), "ok");
    ASSERT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UISecretLover"));

    // The album holds the won photo and the nine unlocked ones.
    Click(Lobby()->BtnGallery);
    ASSERT_EQ(Do("wait 1"), "ok");
    UIAlbumPop* album = Popup<UIAlbumPop>();
    ASSERT_NE(album, nullptr);
    std::vector<GalleryThumbnailItem*> cells;
    for (const auto& item : album->ShowItemRect->Items())
        if (item && item->gameObject()->activeSelf()) cells.push_back(item->gameObject()->GetComponent<GalleryThumbnailItem>());
    ASSERT_EQ(cells.size(), 10u);
    EXPECT_EQ(cells.front()->_itemInfo.id, wonPhoto);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(host_->loop().PumpUntil([&] { return cells[i]->Img->texture().Valid(); }, 10));
    ASSERT_EQ(Do("wait 0.3"), "ok");
    Shot("album-grid.png");

    // The won photo (a picture) in the detail view: liked, saved, set as the wallpaper.
    Click(cells.front()->BtnFull);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    qg::RawImage* detail = album->PhotoD->gameObject()->Find("img")->GetComponent<qg::RawImage>();
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return detail->texture().Valid(); }, 10));
    ASSERT_EQ(Do("wait 0.3"), "ok");
    Shot("album-detail.png");
    Click(album->BtnDislike);
    EXPECT_TRUE(GamePhotoManager::Instance()->IsPhotoLiked(wonPhoto));
    ASSERT_EQ(Do("wait 0.3"), "ok");
    Click(album->BtnDown);
    ASSERT_EQ(Do("wait 0.2"), "ok");
    Shot("album-save.png");
    Click(album->BtnDownload);
    const fs::path saved = gallery_.Path() / "Quenby";
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return fs::exists(saved) && !fs::is_empty(saved); }, 10));
    EXPECT_EQ(GalleryPhotoManager::GetDownloadTimes(), 1);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    // Behind the album, the lobby shows the wallpaper the loading screen chose.
    HomePageBg* wallpaper = FindIn<HomePageBg>(GameLayout::PageLayout());
    ASSERT_NE(wallpaper, nullptr);
    qg::Transform* img = wallpaper->transBg ? wallpaper->transBg->Find("img") : nullptr;
    ASSERT_NE(img, nullptr);
    auto* picture = img->gameObject()->GetComponent<qg::Image>();
    ASSERT_NE(picture, nullptr);
    const qg::Texture before = picture->texture();
    Click(album->BtnSet);
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), wonPhoto);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    Click(album->BtnBack);
    ASSERT_EQ(Do("wait 0.3"), "ok");
    Click(album->BtnClose);
    ASSERT_EQ(Do("wait 0.6"), "ok");

    // The lobby shows the photo as its wallpaper.
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return !GameConst::PopupMgr()->CheckUIIsOpen("UIAlbumPop"); }, 5));
    const qg::Texture standIn = qg::Resources::LoadSprite(wallpaper->imgDefaultB);
    EXPECT_TRUE(host_->loop().PumpUntil(
        [&] {
            const qg::Texture& now = picture->texture();
            return img->gameObject()->activeInHierarchy() && now.Valid() && !(now == standIn) && !(now == before);
        },
        10));
    ASSERT_EQ(Do("wait 2"), "ok");
    Shot("lobby-wallpaper.png");
}

} // namespace
