// The exclusive photo series: a run fetches and saves one photo at a time under the simulated
// bar, a stop and a new start leave one chain running, and the popup's states on opening.
#include "screens/UISvip.h"

#include "content/SvipPhotoLoader.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "screens/WallsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class UISvipTest : public wallstest::WallsTest {
protected:
    void SetUp() override {
        WallsTest::SetUp();
        config->SvipInfo.tag = {"qg_gold", "qg_silver"};
        config->SvipInfo.num = 5;
    }
    UISvip* OpenSeries() { return Open<UISvip>("UISvip"); }
    static SvipPhotoLoader& Loader() { return *SvipPhotoLoader::Instance(); }
    static qg::GameObject* CardChild(UISvip* popup, const char* path) {
        qg::Transform* child = popup->photo[0]->transform()->Find(path);
        return child ? child->gameObject() : nullptr;
    }
    bool Counted(int n) {
        return host.loop().PumpUntil([&] { return Loader().GetDownloadCount() >= n; }, 20);
    }
    // The gallery answers on the file thread.
    void LetTheGalleryAnswer() {
        host.loop().PumpUntil([&] { return false; }, 0.3);
    }
    static bool Active(const qg::Ref<qg::GameObject>& o) { return o && o->activeInHierarchy(); }
    int Saved() const { return static_cast<int>(heard->Count(EventName::SHOW_TOAST)); }
};

TEST_F(UISvipTest, ARunSavesOnePhotoAtATimeAndTheBarWaitsForIt) {
    photos.Allow(1);
    UISvip* popup = OpenSeries();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(Shown(popup->BtnDown));
    EXPECT_FALSE(Active(popup->TxtFinish));
    Press(popup->BtnDown);
    EXPECT_TRUE(Shown(popup->BtnPhoto));

    // The first photo: fetched for tag 0, saved, shown; the next fetch waits at the server.
    ASSERT_TRUE(Counted(1));
    LetTheGalleryAnswer();
    EXPECT_FALSE(CardChild(popup, "mask")->activeSelf());
    EXPECT_EQ(Toasts(), std::vector<std::string>{"Saved to your photo gallery"});
    EXPECT_EQ(Events("download_pic").size(), 1u);
    EXPECT_EQ(GalleryFiles(), 1u);

    // The bar rises to 70 % in 14 s and holds there while its text runs on to 100 %.
    const float before = popup->_slider->value();
    ASSERT_LT(before, 0.3f);
    host.loop().Advance(4);
    EXPECT_NEAR(popup->_slider->value(), before + 0.2f, 0.01f);
    host.loop().Advance(20);
    EXPECT_FLOAT_EQ(popup->_slider->value(), 0.7f);
    EXPECT_EQ(popup->_txtSlider->text(), "100%");
    EXPECT_EQ(Loader().GetDownloadCount(), 1);

    // The next photo arrives: saved at once, shown when the bar completes (here at once).
    photos.Allow(2);
    ASSERT_TRUE(Counted(2));
    host.loop().Advance(0.2);
    EXPECT_EQ(popup->_nextItem->hid, Loader().GetLastItem()->hid);
    LetTheGalleryAnswer();
    EXPECT_EQ(Saved(), 2);
    EXPECT_EQ(GalleryFiles(), 2u);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return photos.Arrived() >= 3; }, 5));

    // A stop while the third fetch waits, and a new start: the stored last photo is shown first
    // and only the new run goes on; the stopped run's fetch ends without a download.
    Press(popup->BtnPhoto);
    EXPECT_FALSE(Shown(popup->BtnPhoto));
    Press(popup->BtnDown);
    ASSERT_TRUE(host.loop().PumpUntil([&] { return photos.Arrived() >= 4; }, 5));
    photos.Allow(4);
    ASSERT_TRUE(Counted(3));
    host.loop().PumpUntil([&] { return false; }, 0.5);
    EXPECT_EQ(Loader().GetDownloadCount(), 3);
    EXPECT_EQ(photos.TagRequests(), 4);
    LetTheGalleryAnswer();
    EXPECT_EQ(Saved(), 3);
    EXPECT_EQ(Events("download_pic").size(), 3u);
    // The first photo does not move the series on: tag 0 twice, then tag 1 (asked by both runs).
    EXPECT_EQ(photos.AskedTags(), (std::vector<std::string>{"qg_gold", "qg_gold", "qg_silver", "qg_silver"}));
}

TEST_F(UISvipTest, ClosingMidRunLetsTheLoaderFinishAndStartsNothingMore) {
    photos.Allow(0);
    UISvip* popup = OpenSeries();
    Press(popup->BtnDown);
    host.loop().PumpUntil([&] { return false; }, 0.2);
    Press(popup->BtnClose);
    host.loop().Advance(0.5);
    EXPECT_EQ(Popup<UISvip>("UISvip"), nullptr);
    photos.Allow(1);
    // The fetch under way still comes back; the loader keeps nothing of a closed run, so no
    // photo is downloaded and no further fetch is asked for.
    ASSERT_TRUE(host.loop().PumpUntil([&] { return photos.TagRequests() >= 1; }, 10));
    host.loop().PumpUntil([&] { return false; }, 0.5);
    host.loop().Advance(2);
    EXPECT_EQ(photos.TagRequests(), 1);
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(UISvipTest, WhatThePopupOffersWhenItOpens) {
    struct Case {
        const char* name;
        std::vector<std::string> tags;
        int num;
        int stored;
        bool overBoard;
        bool down, finish, lobbyTip;
    } cases[] = {
        {"fresh", {"qg_gold"}, 3, 0, false, true, false, false},
        {"no tags", {}, 3, 0, false, false, false, false},
        {"count at the series length", {"qg_gold"}, 3, 3, false, true, false, false},
        {"count beyond it", {"qg_gold"}, 3, 4, false, false, true, false},
        {"over the board page", {"qg_gold"}, 3, 0, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->SvipInfo.tag = c.tags;
        config->SvipInfo.num = c.num;
        Loader().SetDownloadCount(c.stored);
        qg::Ref<qg::GameObject> page;
        if (c.overBoard) page.Reset(qg::GameObject::Create("GamePage(Clone)", GameLayout::PageLayout().Get()));
        UISvip* popup = OpenSeries();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Shown(popup->BtnDown), c.down);
        EXPECT_EQ(Active(popup->TxtFinish), c.finish);
        EXPECT_EQ(Active(popup->TxtLobbyTips), c.lobbyTip);
        Press(popup->BtnClose);
        host.loop().Advance(0.5);
        if (page) qg::GameObject::DestroyImmediate(page.Get());
    }
    EXPECT_EQ(photos.TagRequests(), 0);
}

TEST_F(UISvipTest, AtTheSeriesLengthARunShowsTheLastPhotoAndSavesNothing) {
    config->SvipInfo.num = 3;
    Loader().SetDownloadCount(3);
    Loader().SetLastItem({"h9100", "9100", "mp4"});
    UISvip* popup = OpenSeries();
    Press(popup->BtnDown);
    host.loop().PumpUntil([&] { return false; }, 0.5);
    host.loop().Advance(30);
    EXPECT_TRUE(CardChild(popup, "imgGif")->activeSelf());
    EXPECT_FALSE(CardChild(popup, "slider")->activeSelf());
    EXPECT_EQ(photos.TagRequests(), 0);
    EXPECT_EQ(Loader().GetDownloadCount(), 3);
    // Nothing was saved, so nothing is announced as saved.
    EXPECT_TRUE(Toasts().empty());
}

} // namespace
