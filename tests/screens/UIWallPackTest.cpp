// The wallpaper packs: the pack by tag, the save-all button and its lifetime allowance, and
// what a save leaves in the collection and the caches.
#include "screens/UIWallPack.h"

#include "content/GamePhotoManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoLoader.h"
#include "content/V4PhotoLoader.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "screens/WallPackDataManager.h"
#include "screens/WallsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using wallstest::kTagsPath;

// Each test opens the popup against the photo server and then compares the pack it holds with what
// lasts beyond it: the save counter, the collected photos and the cached files.
class UIWallPackTest : public wallstest::WallsTest {
protected:
    void SetUp() override {
        // The base has to run first because it creates the configuration. The same object is
        // shared with the game code, so the values set below are what the popup reads.
        WallsTest::SetUp();
        config->wallpackInfo.amt = 4;
        // Two tags of three photos make a pack of 6 while amt is 4, which keeps the number of
        // cells apart from the number of photos saved.
        config->wallpackInfo.tags = {{"qg_flowers", 3}, {"qg_sky", 3}};
        config->wallpackInfo.vipFreeDownTimes = 2;
        // Ids divisible by 3 become videos, for example 9003, so any three ids in a row hold one
        // video and two pictures.
        photos.VideoEvery(3);
    }
    UIWallPack* OpenPack() { return Open<UIWallPack>("UIWallPack"); }
    // True as soon as the pack has arrived, even if it came back empty; false if the limit of 20
    // runs out first.
    bool PackIn(UIWallPack* pack) {
        return host.loop().PumpUntil([&] { return pack->PackArrived(); }, 20);
    }
    // Children already marked for destruction may still hang under the content and are left out of
    // the count.
    int Cells(UIWallPack* pack) const {
        qg::RectTransform* content = pack->ItemRect->content();
        int n = 0;
        for (int i = 0; i < content->childCount(); ++i)
            if (!content->GetChild(i)->gameObject()->destroyRequested()) ++n;
        return n;
    }
    // Works only while online, since the offline tap on this button just raises the network
    // message. Afterwards the popup pointer must not be used.
    void Close(UIWallPack* pack) {
        Press(pack->BtnClose);
        host.loop().Advance(0.5);
    }
    // The counter is kept in the settings store, so it carries over from one opening to the next.
    // A missing key reads as 0.
    static int SavesMade() { return qg::SettingsStore::Main().GetInt("WallPackVipDownTimes", 0); }
    static std::vector<GamePhotoItem> Collected() { return GamePhotoManager::Instance()->GetAllMyPhotos(); }
};

TEST_F(UIWallPackTest, APackShowsItsCellsAndASaveCollectsAndCachesEveryPhoto) {
    UIWallPack* pack = OpenPack();
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(Events("fra_show").size(), 1u);
    EXPECT_EQ(pack->TxtTips->text(), "A fresh pack of wallpapers, picked for you. Save them all!");
    ASSERT_TRUE(PackIn(pack));
    // Three of each tag, in tag order; the popup shows only amt of them.
    ASSERT_EQ(pack->_photoItems.size(), 6u);
    EXPECT_EQ(pack->_photoItems[0].type, "qg_flowers");
    EXPECT_EQ(pack->_photoItems[5].type, "qg_sky");
    EXPECT_EQ(Cells(pack), 4);
    ASSERT_TRUE(Shown(pack->BtnVip));

    Press(pack->BtnVip);
    EXPECT_FALSE(Shown(pack->BtnVip));
    EXPECT_EQ(SavesMade(), 1);
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Saved to the game album"});
    // Every fetched photo, also those beyond the cells, as a wallpaper-pack photo of no level.
    std::vector<GamePhotoItem> collected = Collected();
    ASSERT_EQ(collected.size(), 6u);
    for (std::size_t i = 0; i < collected.size(); ++i) {
        EXPECT_EQ(collected[i].gameType, LevelType::WallPack);
        EXPECT_EQ(collected[i].level, -1);
        // The collection keeps the order of the pack, so both can be compared index by index.
        EXPECT_EQ(collected[i].id, pack->_photoItems[i].imageInfoDetail->imageInfo.id);
    }
    // Cached by handle and by photo id, where the album and the wallpaper look for them.
    ASSERT_TRUE(host.loop().PumpUntil(
        [&] {
            // Files arrive some time after the press, so this is polled and gives up at the first
            // one missing. Each photo needs its file by handle and a small picture by id; a video
            // then needs its local file, a still picture its large one.
            for (const PhotoItem& photo : pack->_photoItems) {
                const ImageInfo& info = photo.imageInfoDetail->imageInfo;
                const fs::path dir = V4PhotoLoader::CacheDir();
                if (!PhotoLoader::HasLocalFile(info.hid) || !fs::exists(dir / V4PhotoLoader::FileName(info.id, "s", "png")))
                    return false;
                if (info.IsVideo() ? !V4PhotoLoader::GetLocalFilePath(info.id)
                                   : !fs::exists(dir / V4PhotoLoader::FileName(info.id, "l", "png")))
                    return false;
            }
            return true;
        },
        20));
}

TEST_F(UIWallPackTest, SaveAllIsOfferedOncePerOpeningWhileTheAllowanceLasts) {
    // With an allowance of 2 the button shows at openings 1 and 2 and is missing at 3. One press
    // uses up one save however many photos the pack holds, giving 2 saves and 2 * 6 = 12 photos.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        UIWallPack* pack = OpenPack();
        ASSERT_TRUE(PackIn(pack));
        EXPECT_EQ(Shown(pack->BtnVip), opening <= 2);
        if (Shown(pack->BtnVip)) Press(pack->BtnVip);
        Close(pack);
        NetworkLocalCacheManager::ClearLocalCache();  // fresh pools: the next pack is not empty
    }
    EXPECT_EQ(SavesMade(), 2);
    // Saved photos are not drawn again.
    EXPECT_EQ(Collected().size(), 12u);

    // Clearing the counter as well shows that an allowance of 0 hides the button by itself, not
    // because earlier saves used it up.
    config->wallpackInfo.vipFreeDownTimes = 0;
    qg::SettingsStore::Main().DeleteKey("WallPackVipDownTimes");
    EXPECT_EQ(WallPackDataManager::Instance().GetVipTimes(), 0);
    UIWallPack* pack = OpenPack();
    EXPECT_FALSE(Shown(pack->BtnVip));
}

TEST_F(UIWallPackTest, ATapBeforeThePackOrOnAnEmptyPackSpendsNoSave) {
    // Before the pack has arrived.
    photos.Hold(kTagsPath);
    // The server holds its answer back, so the popup is open with its button visible but has no
    // photos yet.
    UIWallPack* pack = OpenPack();
    ASSERT_TRUE(Shown(pack->BtnVip));
    Press(pack->BtnVip);
    EXPECT_EQ(SavesMade(), 0);
    EXPECT_TRUE(Toasts().empty());
    EXPECT_TRUE(Shown(pack->BtnVip));
    photos.Open(kTagsPath);
    ASSERT_TRUE(PackIn(pack));
    Close(pack);

    // A pack that came empty: the server refuses every tag.
    GamePhotoManager::Instance()->ClearAllMyPhotos();
    // Without this, photos fetched for the first pack could fill the second one and the refusal
    // would never show.
    NetworkLocalCacheManager::ClearLocalCache();
    photos.Refuse(true);
    pack = OpenPack();
    ASSERT_TRUE(PackIn(pack));
    EXPECT_TRUE(pack->_photoItems.empty());
    EXPECT_EQ(Cells(pack), 0);
    Press(pack->BtnVip);
    EXPECT_EQ(SavesMade(), 0);
    EXPECT_TRUE(Toasts().empty());
    EXPECT_TRUE(Collected().empty());
}

TEST_F(UIWallPackTest, APackArrivingAfterTheCloseIsDroppedAndOfflineButtonsOnlyShowTheTip) {
    photos.Hold(kTagsPath);
    UIWallPack* pack = OpenPack();
    qg::Reachability::SetOnline(false);
    Press(pack->BtnVip);
    Press(pack->BtnClose);
    // One message for each of the two taps, and the popup stays open.
    EXPECT_EQ(heard->Count(EventName::CHECK_PLAYER_NETWORK), 2);
    EXPECT_NE(Popup<UIWallPack>("UIWallPack"), nullptr);
    qg::Reachability::SetOnline(true);

    // This reference turns empty once the object is destroyed, so it can still be asked after the
    // popup, and the pointer to it, are gone.
    qg::Ref<qg::GameObject> items(pack->ItemRect->content()->gameObject());
    Close(pack);
    EXPECT_EQ(Popup<UIWallPack>("UIWallPack"), nullptr);
    photos.Open(kTagsPath);
    // Releases the late answers and then gives the loop a second more, so anything they would
    // trigger in the closed popup has happened before the checks.
    host.loop().PumpUntil([&] { return photos.TagRequests() >= 2; }, 10);
    host.loop().Advance(1);
    EXPECT_FALSE(items);
    EXPECT_EQ(SavesMade(), 0);
}

} // namespace
