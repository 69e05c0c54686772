// The story mode popup against a local photo server: level cards, slot view, slot fills by
// rewarded ads and the detail view's saves.
#include "screens/UIOurStory.h"

#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "content/GamePhotoManager.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "content/V4PhotoSetLoader.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/OurStoryUnlockManage.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/InfiniteScroll.h"
#include "screens/ScreensTestSupport.h"
#include "screens/SimpleList.h"
#include "screens/StoryComponents.h"
#include "screens/UIOurShowItem.h"
#include "screens/UIOurStoryItem.h"
#include "screens/UIOurStoryItemOut.h"
#include "support/HeardMessages.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;
using screenstest::kTag;
using screenstest::Routes;

// A 4 x 4 picture that decodes.
std::string TinyPng() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xA9, 0xF1, 0x9E, 0x7E, 0x00, 0x00, 0x00, 0x12, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0x51, 0xB1, 0xE5, 0x3F, 0x32, 0x66, 0x20, 0x5D, 0x00, 0x00, 0x3D, 0xF6,
        0x2F, 0x31, 0x9B, 0x16, 0x2B, 0xA9, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Each test has its own host, server, popup manager and album; only the video clip is shared by
// the suite. Helpers press real buttons, play the ad network's part and look at cells from
// outside, while the photo requests go to the local server.
class UIOurStoryTest : public ::testing::Test {
protected:
    // The clip is written once for the suite, and Store copies it into the photo cache wherever a
    // test needs a video.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        clipDir_ = std::make_unique<qgtest::TempDir>("qg-story");
        ASSERT_TRUE(qgtest::WriteVideoClip(clipDir_->Path() / "clip.mp4", {}));
    }
    static void TearDownTestSuite() { clipDir_.reset(); }

    void SetUp() override {
        screenstest::SetUpScreens(host_, server_);
        RegisterStoryComponents();
        GameConst::PopupMgr().Reset(GameObject::Create("Popups")->AddComponent<PopupManager>());
        GameConst::gameConfig() = screenstest::OneCharacterConfig();
        // The save dialog shows this text, so a test can recognise it.
        GameConst::gameConfig()->GalleryInfo.Download.UITips = "download_ui_tips";
        // Album() dereferences the instance, so this component has to exist before a test touches
        // the album.
        GameObject::Create("OurStoryUnlockManage")->AddComponent<OurStoryUnlockManage>();
        // Slot fills get their photo sets through this link, which leads them to the ordinary
        // loader and so to the local server.
        OurStoryUnlockManage::Links().LoadPhotoSet.Wire([](int level, std::string tag, int num) {
            return V4PhotoSetLoader::LoadAndCache(level, std::move(tag), num);
        });
        // Saves land inside the host's data folder, where Saved() looks for them.
        qg::AppSettings::Set("gallery_dir", (host_.dataDir() / "pictures").string());
        qg::SettingsStore::Main().SetInt("OurStoryNeverShowTips", 100);  // the tips are not in the way
        // Only the events listed here are recorded; a test that checks another one must add it.
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{
            EventName::SHOW_TOAST, EventName::EVENT_OUR_ITEM_CLICK, EventName::EVENT_OUR_ITEM_DOWN_LOCAL_CLICK,
            EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS});
    }
    void TearDown() override {
        heard_.reset();
        // A fill can outlive its popup, so requests still running are finished first, then the
        // file work, and only then are the screens taken down.
        host_.loop().PumpUntil([] { return qg::HttpClient::Main().InFlight() == 0; }, 10);
        screenstest::FlushFiles(host_);
        screenstest::TearDownScreens();
    }

    // Moves the loop on by a set time, for animations. Use PumpUntil for anything that waits on
    // the server.
    void Wait(double seconds) { host_.loop().Advance(seconds); }
    // Runs frames with real I/O until `done` (photo requests go to the local server).
    template <class Done>
    bool PumpUntil(Done done, double seconds = 10) {
        return host_.loop().PumpUntil(done, seconds);
    }
    OurStoryUnlockManage& Album() { return *OurStoryUnlockManage::Instance(); }

    UIOurStory& Open() {
        GameConst::PopupMgr()->ShowPopup("UIOurStory");
        // One second covers the popup's start and its entrance, so the cards can be pressed when
        // this returns.
        Wait(1);  // started, rows bound, the panel is in
        UIOurStory* popup = Popup();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    // Gives null when the popup is not in the queue, which is how the tests see that it has
    // closed.
    static UIOurStory* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "UIOurStory") return entry->GetComponent<UIOurStory>();
        return nullptr;
    }
    // Goes through the event system instead of calling the handler, so a click that cannot land
    // fails the test and prints the reason.
    static void Press(const qg::Ref<qg::Button>& button) {
        ASSERT_TRUE(button);
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    // The level card bound to `level` among the rows on show.
    static UIOurStoryItem* Card(UIOurStory& popup, int level) {
        // A level whose row is not on show gives null, so a test may have to scroll first.
        // Inactive pooled rows are passed over.
        for (const auto& row : popup.levelList->PooledItems())
            if (row && row->gameObject()->activeSelf())
                for (const auto& card : row->gameObject()->GetComponent<UIOurStoryItemOut>()->Gos)
                    if (card && card->Level() == level) return card.Get();
        return nullptr;
    }
    // The slot cells on show, in slot order.
    static std::vector<UIOurShowItem*> Slots(UIOurStory& popup) {
        std::vector<UIOurShowItem*> out;
        // The active check leaves out cells that were switched off when another level was opened.
        for (const auto& ref : popup.showRect->Items())
            if (auto* cell = dynamic_cast<UIOurShowItem*>(ref.Get()); cell && cell->gameObject()->activeSelf())
                out.push_back(cell);
        return out;
    }
    // The level must be won and its card on show. The wait covers the slide of the slot view. The
    // pointers returned are good only until another level is opened or the popup closes, since
    // each level gets fresh cells.
    std::vector<UIOurShowItem*> OpenLevel(UIOurStory& popup, int level) {
        Press(Card(popup, level)->btn);
        Wait(0.6);
        return Slots(popup);
    }
    // Empty means fully masked, open to unlocking and without a photo, whose id then reads -1.
    static bool LooksEmpty(UIOurShowItem& cell) {
        return cell.mask->gameObject()->activeSelf() && cell.mask->fillAmount() == 1 &&
               cell.btnUnlock->gameObject()->activeSelf() && !cell.btnDown->gameObject()->activeSelf() &&
               !cell.unlockLoading->activeSelf() && cell.CurId() == -1;
    }
    // This is not the opposite of LooksEmpty: a cell in the middle of a fill shows its spinner and
    // satisfies neither.
    static bool LooksFilled(UIOurShowItem& cell) {
        return !cell.mask->gameObject()->activeSelf() && !cell.btnUnlock->gameObject()->activeSelf() &&
               cell.btnDown->gameObject()->activeSelf() && !cell.unlockLoading->activeSelf() && cell.CurId() > 0;
    }
    // The ad network's answers to the pending request.
    static void AdWatched() {
        // No ad network runs in the tests, so the manager is told to expect a reply and is then
        // handed one.
        ShowAdManager::Instance().ExpectReply();
        ShowAdManager::Instance().ShowAdSuss(true);
    }
    // Asks a slot's ad by its button and has it watched; the fill then runs to its end.
    void FillByAd(UIOurShowItem& cell) {
        Press(cell.btnUnlock);
        ASSERT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_OUR_UNLOCK_BY_AD);
        // The slot index travels with the ad request as its reward, and the reply is matched to
        // the cell by it.
        ASSERT_EQ(std::any_cast<int>(ShowAdManager::Instance().AdReward()), cell.index);
        AdWatched();
        EXPECT_TRUE(cell.IsFilling());
        EXPECT_TRUE(cell.unlockLoading->activeSelf());
        // The end of a fill says nothing about success; the caller checks whether the cell looks
        // filled or empty.
        ASSERT_TRUE(PumpUntil([&] { return !cell.IsFilling(); }));
        Wait(0.2);  // the mask's reveal
    }
    // The photo's files in the level photo cache, as a fill leaves them.
    static void Store(int id, bool video) {
        // Tests remove the whole cache folder between cases, so it may have to be made again.
        fs::create_directories(V4PhotoLoader::CacheDir());
        std::ofstream(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "s", "png"), std::ios::binary) << TinyPng();
        if (video)
            fs::copy_file(clipDir_->Path() / "clip.mp4", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"),
                          fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> DownloadToasts() const {
        std::vector<std::string> out;
        // Keeps the toasts that begin with "Download", so that others do not disturb the
        // comparison.
        for (const std::string& text : heard_->Texts(EventName::SHOW_TOAST))
            if (text.rfind("Download", 0) == 0) out.push_back(text);
        return out;
    }
    // The server's set of `count` photos, with small pictures that decode.
    void ServePhotos(int count, int localId = 0) {
        // The small pictures are set after the routes, so the ones that decode are those served. A
        // nonzero localId names the photo whose media URL is not http; ids start at 1, so 0 means
        // none.
        routes_.ServePhotos(server_, count, localId);
        for (int id = 1; id <= count; ++id) routes_.Media(screenstest::SmallPath(id), TinyPng());
    }
    fs::path Saved(const std::string& name) const { return host_.dataDir() / "pictures" / "Quenby" / name; }

    // The server outlives the host, whose client would otherwise keep a connection open.
    PhotoTestServer server_{screenstest::kKey};
    // Holds on to server_, so it has to be declared after it.
    Routes routes_{server_};
    qg::HeadlessHost host_;
    std::unique_ptr<qgtest::Heard> heard_;
    static inline std::unique_ptr<qgtest::TempDir> clipDir_;
};

TEST_F(UIOurStoryTest, LevelCardsOpenOnceTheirLevelIsWon) {
    GameDataManager::Instance().SetGameLevel(6);  // levels 1 to 5 won
    for (int level = 1; level <= 5; ++level) {
        // Level 3, for example, gets photos 301, 302 and 303, both in the album and in the stored
        // set.
        Album().AddIds(level, {level * 100 + 1, level * 100 + 2, level * 100 + 3});
        V4PhotoItem set;
        for (int stage = 1; stage <= 3; ++stage) {
            V4PhotoInfo photo;
            photo.id = level * 100 + stage;
            set.Items[kTag].push_back(photo);
        }
        V4PhotoManager::Instance()->SavePhotoItem(level, set);
    }
    UIOurStory& popup = Open();
    EXPECT_EQ(screenstest::Events("fra_show"), (std::vector<qg::Json>{{{"fra_name", "ourStory"}}}));
    // The list has no last level; cards are bound as rows come into view.
    EXPECT_EQ(popup.levelList->totalItemCount, InfiniteScroll::kEndlessCount);
    EXPECT_FALSE(popup.GoTips->gameObject()->activeSelf());  // never-show was chosen
    // Two cards a row: row i holds levels 2i + 1 and 2i + 2.
    ASSERT_GE(popup.levelList->VisibleCount(), 3);
    const auto& rows = popup.levelList->PooledItems();
    // Row 2 holds the border case: level 5 is the last one won and level 6 the first still locked.
    const auto& row2 = rows[2]->gameObject()->GetComponent<UIOurStoryItemOut>()->Gos;
    EXPECT_EQ(row2[0]->Level(), 5);
    EXPECT_EQ(row2[1]->Level(), 6);
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE(level);
        UIOurStoryItem* card = Card(popup, level);
        ASSERT_NE(card, nullptr);
        const bool open = level <= 5;
        EXPECT_EQ(card->txtLevel->text(), "Level " + std::to_string(level));
        EXPECT_EQ(card->lockGo->gameObject()->activeSelf(), !open);
        EXPECT_EQ(card->txtLock->text(), "Lv." + std::to_string(level) + "\nUnlock");
        // Three photos in 25 slots fill the bar to 3 / 25 = 0.12.
        EXPECT_EQ(card->txtPro->text(), open ? "3/25" : "0/25");
        EXPECT_FLOAT_EQ(card->slider->value(), open ? 0.12f : 0.0f);
    }
    EXPECT_EQ(Card(popup, 1)->lockGo->sprite(), "story_lock_a");  // GameId is not 100 here

    // A locked card only toasts.
    popup.levelList->ScrollToIndex(2);
    // Gives the scroll time to bring the row of level 6 to where it can be pressed.
    Wait(0.1);
    Press(Card(popup, 6)->btn);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"Pass tht level to unlock video set"});
    Wait(0.6);
    // At x 2700 the slot view is parked off to the side, and at 0 it is on show. The wait before
    // this would have let a slide finish, had the press started one.
    EXPECT_FLOAT_EQ(popup.GoShow->anchoredPosition().x, 2700);
}

TEST_F(UIOurStoryTest, ALevelOpensItsTwentyFiveSlotsAndBackRebindsTheList) {
    GameDataManager::Instance().SetGameLevel(5);
    Album().AddIds(2, {411, 412, 413});
    // Puts a photo straight into slot 5 and leaves slots 3 and 4 as gaps.
    Album().AddId(2, 5, 587);
    UIOurStory& popup = Open();
    EXPECT_EQ(Slots(popup).size(), 24u);  // placeholders until a level is opened

    auto slots = OpenLevel(popup, 2);
    EXPECT_FLOAT_EQ(popup.GoShow->anchoredPosition().x, 0);
    ASSERT_EQ(slots.size(), 25u);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        // Slots 0 to 2 come from AddIds and slot 5 from AddId; the other 21 must look empty.
        const bool filled = i < 3 || i == 5;
        EXPECT_EQ(slots[i]->index, static_cast<int>(i));
        EXPECT_EQ(slots[i]->ItemLevel(), 2);
        EXPECT_EQ(filled ? LooksFilled(*slots[i]) : LooksEmpty(*slots[i]), true);
    }
    EXPECT_EQ(slots[5]->CurId(), 587);

    // Back: the view slides out and the list starts again at its first row.
    Press(popup.BtnBack);
    Wait(0.6);
    EXPECT_FLOAT_EQ(popup.GoShow->anchoredPosition().x, 2700);
    // The list is bound anew on the way back, which also lets the card below show current
    // progress.
    EXPECT_EQ(popup.levelList->FirstItemIndex(), 0);
    // Counts the photos 411, 412, 413 and 587 but not the two gaps before slot 5, though the
    // record is six entries long.
    EXPECT_EQ(Card(popup, 2)->txtPro->text(), "4/25");

    // Another level: fresh cells of that level only; the dropped ones are inactive.
    slots = OpenLevel(popup, 3);
    ASSERT_EQ(slots.size(), 25u);
    for (UIOurShowItem* cell : slots) EXPECT_TRUE(cell->ItemLevel() == 3 && LooksEmpty(*cell));
}

TEST_F(UIOurStoryTest, TheShowPictureToggleTakesNoTapWhileTheListMoves) {
    GameDataManager::Instance().SetGameLevel(2);
    UIOurStory& popup = Open();
    OpenLevel(popup, 1);
    qg::RectTransform* list = popup.showRect->rectTransform();
    // The list has two resting heights: 675 at the top and -375 at the bottom.
    EXPECT_FLOAT_EQ(list->anchoredPosition().y, 675);
    Press(popup.btnShowImg);
    Wait(0.1);
    Press(popup.btnShowImg);  // ignored: the list is on its way down
    Wait(0.3);
    // Had the second press counted, the list would be on its way back to 675.
    EXPECT_FLOAT_EQ(list->anchoredPosition().y, -375);
    EXPECT_TRUE(popup._isBottom);
    // The two images trade places with the move: one fades out as the other comes in.
    EXPECT_FLOAT_EQ(popup.img1->color().a, 0);
    EXPECT_FLOAT_EQ(popup.img2->color().a, 1);
    Press(popup.btnShowImg);
    Wait(0.4);
    EXPECT_FLOAT_EQ(list->anchoredPosition().y, 675);
    EXPECT_FALSE(popup._isBottom);
}

TEST_F(UIOurStoryTest, AWatchedFillAdRecordsTheSetsNewLastPhotoAtItsSlot) {
    GameDataManager::Instance().SetGameLevel(2);
    Album().AddIds(1, {1, 2, 3});
    // The album holds three photos and the server now offers a fourth, so photo 4 is the set's new
    // last one.
    ServePhotos(4);
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    UIOurShowItem& cell = *slots[5];

    // "Failed", and a reply for another slot, change nothing.
    Press(cell.btnUnlock);
    ShowAdManager::Instance().ShowAdFailed();
    // Sent as a bare message for slot 4, without its button. The cells of the level all hear it,
    // and only the one with that index may act.
    GameConst::Messenger().SendEvent(EventName::EVENT_OUR_UNLOCK_BY_AD, AdShowResultInfo{std::any(4), "Suss"});
    EXPECT_TRUE(LooksEmpty(cell));
    EXPECT_TRUE(slots[4]->IsFilling());  // the other slot's own cell answers it
    ASSERT_TRUE(PumpUntil([&] { return !slots[4]->IsFilling(); }));
    // Slot 3 was skipped, so the album fills it with -1 to keep photo 4 at index 4.
    EXPECT_EQ(Album().GetIds(1), (std::vector<int>{1, 2, 3, -1, 4}));

    ASSERT_NO_FATAL_FAILURE(FillByAd(cell));
    EXPECT_TRUE(LooksFilled(cell));
    EXPECT_EQ(cell.CurId(), 4);
    // The server's set has not grown since, so its last photo is again 4 and the same id is
    // recorded a second time, now at slot 5.
    EXPECT_EQ(Album().GetIds(1), (std::vector<int>{1, 2, 3, -1, 4, 4}));
    EXPECT_TRUE(screenstest::PhotoStored(4));
    // The level's stored set is the new reply, one photo more than the album held.
    EXPECT_EQ(V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(1, kTag), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(UIOurStoryTest, AFillThatBringsNoPhotoLeavesTheSlotEmptyAndTheAlbumAsItWas) {
    GameDataManager::Instance().SetGameLevel(2);
    Album().AddIds(1, {1, 2, 3});
    struct Case {
        const char* name;
        std::function<void()> serve;
    };
    // Each entry makes the fill fail at a later point: the reply itself, the list in it, the tag,
    // a download and finally the URL.
    const Case cases[] = {
        {"refused", [&] { routes_.SetReply({{"code", 0}}); }},
        {"an empty list", [&] { routes_.SetReply({{"code", 1}, {"data", {{kTag, qg::Json::array()}}}}); }},
        {"no list for the tag", [&] { routes_.SetReply({{"code", 1}, {"data", {{"other", qg::Json::array()}}}}); }},
        {"a download fails", [&] {
             ServePhotos(4);
             // Has to follow ServePhotos, which would put a good picture back in its place.
             routes_.Media(screenstest::SmallPath(4), "");  // an empty body
         }},
        {"a media URL that is not http", [&] { ServePhotos(4, 4); }},
    };
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by an earlier case could otherwise make photo 4 look stored.
        fs::remove_all(V4PhotoLoader::CacheDir());
        c.serve();
        // The cases share slot 6, so a cell that did not return to its empty state would also fail
        // the next case at its unlock button.
        ASSERT_NO_FATAL_FAILURE(FillByAd(*slots[6]));
        EXPECT_TRUE(LooksEmpty(*slots[6]));
        EXPECT_FALSE(slots[6]->loading->activeSelf());
        // No -1 was added for the slots in between either: the album changes only when there is a
        // photo to record.
        EXPECT_EQ(Album().GetIds(1), (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(screenstest::PhotoStored(4));
    }
}

TEST_F(UIOurStoryTest, AFillGoesOnWhenThePopupCloses) {
    GameDataManager::Instance().SetGameLevel(2);
    Album().AddIds(1, {1, 2, 3});
    ServePhotos(4);
    // Holding back the video of photo 4 keeps the fill unfinished while the popup closes.
    routes_.Hold(screenstest::VideoPath(4));
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    // Pressed by hand, because FillByAd would wait for an end that cannot come while the video is
    // held.
    Press(slots[3]->btnUnlock);
    AdWatched();
    // Closing only after the server has been asked makes sure that the download has really begun.
    ASSERT_TRUE(PumpUntil([&] { return screenstest::Asked(server_, screenstest::VideoPath(4)); }));
    popup.ClosePage();
    Wait(0.5);
    ASSERT_EQ(Popup(), nullptr);
    // The slot pointers taken above are dead from here on, so the rest of the test looks only at
    // the album.
    host_.loop().RunFrames(2);  // the popup and its cells are gone
    routes_.Open(screenstest::VideoPath(4));
    // The album hears of the photo although no cell is left to receive it.
    ASSERT_TRUE(PumpUntil([&] { return Album().GetIdsCount(1) == 4; }));
    EXPECT_EQ(Album().GetIds(1), (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(PumpUntil([] { return qg::HttpClient::Main().InFlight() == 0; }));
}

TEST_F(UIOurStoryTest, OnlyTheCellsOfTheLevelOnShowAnswerTheAdReplies) {
    GameDataManager::Instance().SetGameLevel(5);
    ServePhotos(1);
    UIOurStory& popup = Open();
    // Level 3 is opened and left first, so that cells of an earlier level could still answer, each
    // slot index existing in both levels.
    OpenLevel(popup, 3);
    Press(popup.BtnBack);
    Wait(0.6);
    auto slots = OpenLevel(popup, 4);
    // The reply names slot 4 only, not the level.
    ASSERT_NO_FATAL_FAILURE(FillByAd(*slots[4]));
    EXPECT_TRUE(Album().GetIds(3).empty());
    // The one photo of the set lands at slot 4, with four entries of -1 before it.
    EXPECT_EQ(Album().GetIds(4), (std::vector<int>{-1, -1, -1, -1, 1}));
}

TEST_F(UIOurStoryTest, ATappedPhotoOpensTheDetailViewWhichSetsTheWallpaper) {
    GameDataManager::Instance().SetGameLevel(2);
    Album().AddIds(1, {1, 2});
    // The files are put in the cache as a fill would leave them, so no server photos are needed
    // here.
    Store(1, true);
    Store(2, true);
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    Press(slots[2]->btn);  // an empty slot opens nothing
    Press(slots[1]->btn);
    // A press on an empty slot is still announced, with the id -1, and the popup must open nothing
    // for it.
    EXPECT_EQ(heard_->Ints(EventName::EVENT_OUR_ITEM_CLICK), (std::vector<int>{-1, 2}));
    Wait(0.3);
    EXPECT_TRUE(popup.GoDetail->gameObject()->activeSelf());
    EXPECT_FLOAT_EQ(popup.GoDetail->localScale().x, 1);
    EXPECT_EQ(popup._showPhotoId, 2);
    EXPECT_FLOAT_EQ(popup.tapClose->color().a, 1);
    Press(popup.BtnSetBg);
    EXPECT_EQ(GamePhotoManager::Instance()->GetUserBg(), 2);
    // One press sends one message, so a listener does not react twice.
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_GALLERY_WALLPAPER_SUSS), 1);

    Press(popup.BtnBackDetail);
    Wait(0.3);
    EXPECT_FALSE(popup.GoDetail->gameObject()->activeSelf());
    Press(slots[0]->btn);
    Wait(0.3);
    // The detail view must take the newly tapped photo and not keep photo 2 from its first
    // opening.
    EXPECT_EQ(popup._showPhotoId, 1);
}

TEST_F(UIOurStoryTest, TheSaveDialogStoresTheCachedVideoOrPictureAndToastsTheGallerysAnswer) {
    GameDataManager::Instance().SetGameLevel(2);
    struct Case {
        const char* name;
        bool video, picture, galleryRefuses;
        const char* file;  // in the gallery, or nullptr
        std::vector<std::string> toasts;
    };
    // With both files cached the video is the one saved, so the first case expects 1.mp4 and no
    // picture. With nothing cached there is no toast at all.
    const Case cases[] = {
        {"cached video", true, true, false, "1.mp4", {"Download successful"}},
        {"picture only", false, true, false, "1.png", {"Download successful"}},
        {"gallery refuses", true, true, true, nullptr, {"Download failed"}},
        {"nothing cached", false, false, false, nullptr, {}},
    };
    Album().AddIds(1, {1});
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    // The count runs on through all cases, so it is read once here and raised with each press
    // below.
    int counted = GalleryPhotoManager::GetDownloadTimes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(V4PhotoLoader::CacheDir());
        // The album folder depends on this setting. It goes back to the real place first, or the
        // cleanup after it would look below the blocker of an earlier case.
        qg::AppSettings::Set("gallery_dir", (host_.dataDir() / "pictures").string());
        fs::remove_all(qg::Gallery::AlbumFolder("Quenby"));
        if (c.picture) Store(1, c.video);
        // A plain file stands where a folder would be needed, so nothing can be created beneath it
        // and the gallery has to refuse.
        const fs::path blocker = host_.dataDir() / "blocker";
        std::ofstream(blocker) << "x";
        qg::AppSettings::Set("gallery_dir", c.galleryRefuses ? (blocker / "pictures").string()
                                                             : (host_.dataDir() / "pictures").string());
        heard_->messages.clear();
        // Sent events add up over the cases, so each case compares with the number before it.
        const std::size_t sentBefore = screenstest::Events("download_pic").size();
        Press(slots[0]->btn);
        Wait(0.3);
        Press(popup.BtnDown);
        EXPECT_EQ(popup.TxtDown->text(), "download_ui_tips");
        ASSERT_TRUE(popup.GoDown->activeSelf());
        Press(popup.BtnDownload);
        EXPECT_EQ(GalleryPhotoManager::GetDownloadTimes(), ++counted);  // counted, whatever comes
        // Where no toast is expected the pump still runs for half a second, to give a wrong one
        // time to appear.
        PumpUntil([&] { return !DownloadToasts().empty(); }, c.toasts.empty() ? 0.5 : 10);
        EXPECT_EQ(DownloadToasts(), c.toasts);
        EXPECT_EQ(popup.GoDown->activeSelf(), !c.picture);  // it stays open when there was nothing to save
        const fs::path album = host_.dataDir() / "pictures" / "Quenby";
        if (c.file) {
            EXPECT_TRUE(fs::exists(Saved(c.file)));
        } else {
            // The album folder may exist, as long as nothing was left in it.
            EXPECT_FALSE(fs::exists(album) && !fs::is_empty(album));
        }
        const auto sent = screenstest::Events("download_pic");
        // The event stands for a finished save; a refusal or an empty cache sends none.
        ASSERT_EQ(sent.size(), sentBefore + (c.file ? 1 : 0));
        if (c.file) {
            EXPECT_EQ(sent.back(), (qg::Json{{"position", "OurStory"}, {"method", "download"}}));
        }
        // Only the case with nothing cached still has the dialog open, and it must go before the
        // next case starts from the slots.
        if (popup.GoDown->activeSelf()) Press(popup.BtnCloseDown);
        Press(popup.BtnBackDetail);
        Wait(0.3);
    }
}

TEST_F(UIOurStoryTest, TheSaveAdRunsItsTimedProgressThenSaysWhetherThePhotoWasSaved) {
    GameDataManager::Instance().SetGameLevel(2);
    Album().AddIds(1, {1});
    struct Case {
        const char* name;
        bool cached, galleryRefuses;
        const char* state;
    };
    // An empty cache ends in a failure text here, unlike in the save dialog, which stays silent.
    const Case cases[] = {
        {"saved", true, false, "Success"},
        {"nothing cached", false, false, "Download failed"},
        {"gallery refuses", true, true, "Download failed"},
    };
    UIOurStory& popup = Open();
    auto slots = OpenLevel(popup, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(V4PhotoLoader::CacheDir());
        qg::AppSettings::Set("gallery_dir", (host_.dataDir() / "pictures").string());
        fs::remove_all(qg::Gallery::AlbumFolder("Quenby"));
        if (c.cached) Store(1, true);
        const fs::path blocker = host_.dataDir() / "blocker";
        std::ofstream(blocker) << "x";
        qg::AppSettings::Set("gallery_dir", c.galleryRefuses ? (blocker / "pictures").string()
                                                             : (host_.dataDir() / "pictures").string());
        heard_->messages.clear();
        const std::size_t sentBefore = screenstest::Events("download_pic").size();

        // The slot's own download button goes through an ad; the dialog's button in the detail
        // view does not.
        Press(slots[0]->btnDown);
        ASSERT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_OUR_DOWN_BY_AD);
        AdWatched();
        // Once the ad is watched the cell passes on its photo id, 1, and not its slot index, 0.
        EXPECT_EQ(heard_->Ints(EventName::EVENT_OUR_ITEM_DOWN_LOCAL_CLICK), std::vector<int>{1});
        EXPECT_TRUE(popup.GoLoading->activeSelf());
        EXPECT_EQ(popup.loadingPro->text(), "0%");
        EXPECT_EQ(popup.loadingState->text(), "Downloading...");
        // The hint for closing stays hidden while the progress is up and is back once the panel is
        // gone.
        EXPECT_FLOAT_EQ(popup.tapClose->color().a, 0);
        // The bar starts after 0.2 seconds and takes 3, so 1.5 seconds of running put it at the
        // half.
        Wait(0.2 + 1.5);  // half way along the bar
        EXPECT_NEAR(popup.loadingSlider->value(), 0.5, 0.02);
        // std::stoi stops at the percent sign, so "50%" reads as 50. The margin allows for the
        // length of a frame.
        EXPECT_NEAR(std::stoi(popup.loadingPro->text()), 50, 2);
        // Covers the remaining 1.5 seconds with a little to spare.
        Wait(1.55);
        EXPECT_EQ(popup.loadingPro->text(), "100%");
        // The bar follows time and not the save, so the outcome may come after it has reached
        // 100%.
        ASSERT_TRUE(PumpUntil([&] { return popup.loadingState->text() != "Downloading..."; }));
        EXPECT_EQ(popup.loadingState->text(), c.state);
        Wait(1.3);
        EXPECT_FLOAT_EQ(popup.GoLoading->transform()->localScale().x, 0);
        EXPECT_FLOAT_EQ(popup.tapClose->color().a, 1);
        // The outcome is told in the panel, so no toast may repeat it.
        EXPECT_TRUE(DownloadToasts().empty());
        EXPECT_EQ(fs::exists(Saved("1.mp4")), !c.galleryRefuses && c.cached);
        const auto sent = screenstest::Events("download_pic");
        // Only the saved case adds an event; its method says "ad", where the dialog's says
        // "download".
        ASSERT_EQ(sent.size(), sentBefore + (std::string(c.state) == "Success" ? 1 : 0));
        if (sent.size() > sentBefore) {
            EXPECT_EQ(sent.back(), (qg::Json{{"position", "OurStory"}, {"method", "ad"}}));
        }
        Press(popup.BtnBackDetail);
        Wait(0.3);
    }
}

TEST_F(UIOurStoryTest, TipsNeverShowAgainAndLeavingForTheLobbyClosesThePopup) {
    // Takes back the choice that SetUp stored, so the tips come up this time.
    qg::SettingsStore::Main().DeleteKey("OurStoryNeverShowTips");
    UIOurStory& popup = Open();
    ASSERT_TRUE(popup.GoTips->gameObject()->activeSelf());
    Press(popup.BtnNeverTips);
    Wait(0.2);
    EXPECT_FALSE(popup.GoTips->gameObject()->activeSelf());
    // The same value that SetUp writes to keep the tips away.
    EXPECT_EQ(qg::SettingsStore::Main().GetInt("OurStoryNeverShowTips", 0), 100);
    GameConst::Messenger().SendEvent(EventName::EVENT_SETTING_BACK_LOBBY);
    // This one arrives while the popup is already closing and must not start a second closing.
    GameConst::Messenger().SendEvent(EventName::EVENT_SETTING_BACK_LOBBY);  // closes once
    Wait(0.5);
    EXPECT_EQ(Popup(), nullptr);
    // A new popup reads the stored choice, so it holds beyond the popup in which it was made.
    UIOurStory& again = Open();
    EXPECT_FALSE(again.GoTips->gameObject()->activeSelf());
}

} // namespace
