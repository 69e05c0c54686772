// Downloaded tile faces end to end: level 2 of the GameId 100 variant opens with the faces that
// the start-up overlay fetched from the local game server; a server whose faces stall does not
// keep the overlay up, and the board then shows the built-in faces.
#include "app/GameLayout.h"
#include "board/MapItem.h"
#include "board/MapItemIconLoader.h"
#include "board/NewMapView.h"
#include "platform/ui/Image.h"
#include "startup/GameWithServerTest.h"

namespace {

class TileFacesTest : public GameWithServerTest {
protected:
    bool stallFaces = false;
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
        qg::AppSettings::Set("start_page", "GamePage");
        server_->ResetCounters();
        if (stallFaces) server_->SetMisbehaviour("/media/tiles/", {.fault = qg::ContentServer::Fault::Hang});
    }
    void TearDown() override {
        server_->ClearMisbehaviour();  // the stalled faces end, and the host with them
        GameWithServerTest::TearDown();
        qg::AppSettings::Set("start_page", "");
    }
    NewMapView* Board() const { return FindIn<NewMapView>(GameLayout::PageLayout()); }
    bool BoardUp() const {
        NewMapView* board = Board();
        return board && !board->_mapItemGos.empty() && (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0);
    }
    // The ordinary tiles on the board, and how many of them show a downloaded face (a texture of
    // its own, no built-in sprite).
    std::pair<int, int> Faces() const {
        int tiles = 0, downloaded = 0;
        for (const auto& item : Board()->_mapItemGos) {
            auto* view = item ? item->GetComponent<MapItem>() : nullptr;
            if (!view || view->mapItemInfo.type > MapItemIconLoader::MaxNormalIconType) continue;
            ++tiles;
            qg::Image* icon = view->ImgIcon.Get();
            if (icon && icon->sprite().empty() && icon->texture() &&
                icon->texture() == MapItemIconLoader::GetIconSprite(view->mapItemInfo.type))
                ++downloaded;
        }
        return {tiles, downloaded};
    }
};

} // namespace

TEST_F(TileFacesTest, LevelTwoOfTheVariantShowsTheDownloadedFaces) {
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return BoardUp(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");  // the tiles slide in
    ASSERT_TRUE(GameDataManager::Instance().IsPlatformGame());
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 2);
    auto [tiles, downloaded] = Faces();
    EXPECT_GT(tiles, 0);
    EXPECT_EQ(downloaded, tiles);
    // Each face was fetched once, and the start bound the device once.
    for (int kind = 0; kind <= MapItemIconLoader::MaxNormalIconType; ++kind) {
        char path[32];
        std::snprintf(path, sizeof path, "/media/tiles/tile_%02d.png", kind);
        EXPECT_EQ(server_->RequestCount(path), 1) << path;
    }
    EXPECT_TRUE(host_->loop().PumpUntil([] { return server_->RequestCount("/u/bind_device") == 1; }, 10));
    Shot("tile-faces-level-two.png");
}

class StalledTileFacesTest : public TileFacesTest {
protected:
    void BeforeStart() override {
        stallFaces = true;
        TileFacesTest::BeforeStart();
    }
};

TEST_F(StalledTileFacesTest, StalledFacesDoNotHoldTheLoadingBarAndTheBuiltInFacesShow) {
    // The overlay gives up waiting on the game clock, long before any face could arrive.
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return server_->RequestCount("/media/tiles/tile_00.png") == 1; }, 10));
    ASSERT_EQ(Do("wait 14"), "ok");
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return BoardUp(); }, 10));
    EXPECT_GT(qg::HttpClient::Main().InFlight(), 0u);  // the faces are still on their way
    auto [tiles, downloaded] = Faces();
    EXPECT_GT(tiles, 0);
    EXPECT_EQ(downloaded, 0);
}
