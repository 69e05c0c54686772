/*
 * Plays the lottery wheel through its own buttons: spin, stop, claim and payment. The base fixture
 * sets up eight coin awards whose amounts name their sector, so the coin balance alone shows which
 * sector was paid. A popup starts in state 0, turns, and rests in state 2 with its award waiting;
 * the buttons that spun it then claim it, behind an ad once the free claims are used up, and it
 * returns to 0. LotteryPhotoTest builds on this with picture awards and a local photo server, so
 * its tests run the loop until a download has ended.
 */
#include "board/BoardLinks.h"
#include "screens/UIGameLottery.h"

#include "content/AESUtil.h"
#include "content/ContentTestSupport.h"
#include "content/GamePhotoManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoTestServer.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Random.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Text.h"
#include "screens/RewardsTestSupport.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using rewardstest::Award;

constexpr const char* kPhotoTag = "qg_gold";

// A test may still change config_ between SetUp and Open(); the popup is opened by the test itself
// for that reason.
class UIGameLotteryTest : public rewardstest::RewardPopupTest {
protected:
    void SetUp() override {
        RewardPopupTest::SetUp();
        WireBoardLinks();
        WirePhotoLinks();
        qg::AppSettings::Set("request_key", "5b2d8e1f0a9c7b6d4e3f2a1b0c9d8e7f");
        // Sector k pays k + 1 coins: the amount tells which sector was paid.
        for (int k = 0; k < 8; ++k) config_->GameLottery.awards.push_back(Award("coin", static_cast<float>(k + 1)));
        // With two free claims the third is the first to need an ad.
        config_->GameLottery.freeTimes = 2;
        config_->GameLottery.adType = 200;
        // Picture awards draw from this tag's pool, the one the photo tests stock.
        config_->SvipInfo.tag = {kPhotoTag};
        // Starting from zero lets the tests compare the balance with plain sums.
        SetCoins(0);
    }
    UIGameLottery* Open() { return RewardPopupTest::Open<UIGameLottery>("GameLottery"); }
    // Counts claims made: it goes up by one with each claim, whatever the "Left" in the getter's
    // name suggests.
    static int Claims() { return GameDataManager::Instance().GetLeftSpinSaveTimes(); }
    // Spins through the button and lets the wheel stop.
    void Spin(UIGameLottery& popup) {
        // The popup must be in state 0 here. In state 2 the same button would claim the waiting
        // award instead of spinning.
        ASSERT_TRUE(Press(popup.BtnSpin));
        EXPECT_TRUE(popup.isSpinning);
        EXPECT_EQ(popup.TxtBtn->text(), "Spinning");
        ASSERT_TRUE(Press(popup.BtnSpinC));  // ignored while it turns
        Wait(4.1);
        // A failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_FALSE(popup.isSpinning);
        ASSERT_EQ(popup.state, 2);
        EXPECT_EQ(popup.TxtBtnC->text(), "Take");
    }
    static std::vector<GamePhotoItem> Collected() { return GamePhotoManager::Instance()->GetAllMyPhotos(); }
};

TEST_F(UIGameLotteryTest, TheWheelStopsOnTheDrawnSectorAndThatSectorIsPaid) {
    // More free claims than the six spins below, so none of them waits for an ad.
    config_->GameLottery.freeTimes = 100;
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GoAwards[3]->transform()->Find("TxtNum")->gameObject()->GetComponent<qg::Text>()->text(), "x4");
    EXPECT_EQ(popup->TxtBtn->text(), "Spin");
    std::map<int, int> seen;
    float paid = 0;
    // Fixed seeds make the draws repeatable, which the check for more than one sector after the
    // loop relies on.
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        qg::Random::Seed(seed);
        ASSERT_NO_FATAL_FAILURE(Spin(*popup));
        const int sector = popup->_getRewardIndex;
        ++seen[sector];
        // The angle keeps its whole turns instead of wrapping at 360. Sector 3 after 5 turns reads
        // 1935, and (1935 - 135) / 360 gives back 5.
        const float angle = popup->Wheel->localRotationZ();
        // 4 to 7 whole turns and the sector's eighths, ending with the sector under the pointer.
        const float turns = (angle - static_cast<float>(sector) * 45.0f) / 360.0f;
        // A fraction here would mean that the wheel rests beside the sector it is about to pay.
        EXPECT_FLOAT_EQ(turns, std::round(turns));
        EXPECT_GE(turns, 4.0f);
        EXPECT_LE(turns, 7.0f);
        EXPECT_EQ(UIGameLottery::SectorAt(angle), sector);
        EXPECT_TRUE(popup->GoAwards[static_cast<std::size_t>(sector)]->transform()->Find("selectImg")->gameObject()->activeSelf());
        ASSERT_TRUE(Press(popup->BtnSpin));  // the claim
        // Sectors 2 and 5 in a row would bring the sum to 3 + 6 = 9 coins.
        paid += static_cast<float>(sector + 1);
        EXPECT_FLOAT_EQ(Coins(), paid);
        EXPECT_EQ(popup->state, 0);
        EXPECT_EQ(popup->TxtBtn->text(), "Spin");
    }
    // Rules out a wheel that stops on the same sector whatever the seed.
    EXPECT_GT(seen.size(), 1u);
    // 1665 degrees: the four whole turns drop out and leave 225, which is 5 times 45.
    EXPECT_EQ(UIGameLottery::SectorAt(5 * 45 + 4 * 360), 5);
    EXPECT_EQ(UIGameLottery::SectorAt(1440), 0);
}

TEST_F(UIGameLotteryTest, TheFirstClaimsAreFreeThenEachNeedsAnAd) {
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    for (int claim = 1; claim <= 2; ++claim) {
        SCOPED_TRACE(claim);
        ASSERT_NO_FATAL_FAILURE(Spin(*popup));
        EXPECT_FALSE(popup->GoAd->activeSelf());
        ASSERT_TRUE(Press(popup->BtnSpin));
        EXPECT_EQ(Claims(), claim);
        EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), 0u);
    }
    // Two claims are on record, equal to freeTimes. The spin itself stays free; only taking its
    // award needs the ad.
    ASSERT_NO_FATAL_FAILURE(Spin(*popup));
    EXPECT_TRUE(popup->GoAd->activeSelf());  // the third claim needs an ad
    const float before = Coins();

    ASSERT_TRUE(Press(popup->BtnSpin));  // no ad network: "Failed" at once, the award waits
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_LOTTERY_BY_AD);
    // Staying in state 2 keeps the drawn sector, so the retry below pays this award and not a new
    // draw.
    EXPECT_EQ(popup->state, 2);
    EXPECT_FLOAT_EQ(Coins(), before);
    EXPECT_EQ(Claims(), 2);

    ASSERT_TRUE(Press(popup->BtnSpinC));  // asks again
    AdWatched();
    EXPECT_FLOAT_EQ(Coins(), before + static_cast<float>(popup->_getRewardIndex + 1));
    EXPECT_EQ(Claims(), 3);
    EXPECT_EQ(popup->state, 0);
    EXPECT_FALSE(popup->GoAd->activeSelf());
    AdWatched();  // a late reply with nothing waiting pays nothing
    EXPECT_EQ(Claims(), 3);
}

TEST_F(UIGameLotteryTest, AwardsArePaidByTheirLetters) {
    // The names differ in case and one has a plural ending, yet each must reach its own balance.
    // The last two coins only fill the list to eight; the loop stops before them.
    config_->GameLottery.awards = {Award("Coins", 2.5f), Award("diamond", 2.5f), Award("Remove", 1),
                                   Award("Refresh", 2),  Award("undo", 3),       Award("addGrid", 1),
                                   Award("coin", 1),     Award("coin", 1)};
    config_->ToolInitNum = {0, 0, 0};
    // Adding the negative of the balance brings the diamonds to zero.
    GameDataManager::Instance().AddDiamonds(-GameDataManager::Instance().GetDiamonds(), false);
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    for (int sector = 0; sector < 6; ++sector) {
        // Setting the sector and calling GetReward directly skips the wheel and the ad, so six
        // claims go through although only two are free.
        popup->_getRewardIndex = sector;
        popup->GetReward();
    }
    EXPECT_FLOAT_EQ(Coins(), 2.5f);
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 2);  // 2.5 to the even 2
    EXPECT_EQ(GameToolManager::GetGameRemove(), 1);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), 2);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 3);
    EXPECT_EQ(GameToolManager::GetGameGrid(), 7);  // the wheel knows no extra slot
    EXPECT_EQ(Claims(), 6);
}

TEST_F(UIGameLotteryTest, FewerThanEightAwardsCannotBeSpun) {
    // Keeps the awards of sectors 0 to 4 and leaves 5 to 7 without one.
    config_->GameLottery.awards.resize(5);
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->BtnSpin->interactable());
    EXPECT_FALSE(popup->BtnSpinC->interactable());
    // Called directly because the button is disabled: the handler has to refuse by itself. The
    // wait is longer than a full spin, so a wheel that had started would show.
    popup->OnBtnSpinClick();
    Wait(5);
    EXPECT_FALSE(popup->isSpinning);
    EXPECT_EQ(popup->state, 0);
    popup->_getRewardIndex = 7;
    popup->GetReward();  // a sector without an award pays nothing
    EXPECT_FLOAT_EQ(Coins(), 0);
}

// Swaps the coin awards for pictures. The server signs with the same key that the base SetUp
// stores as request_key.
class LotteryPhotoTest : public UIGameLotteryTest {
protected:
    // One server for the suite: it outlives each test's host, whose connections end first.
    static void SetUpTestSuite() { server_ = std::make_unique<PhotoTestServer>("5b2d8e1f0a9c7b6d4e3f2a1b0c9d8e7f"); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        UIGameLotteryTest::SetUp();
        // With a picture in every sector the tests need not care where the wheel stops.
        for (auto& award : config_->GameLottery.awards) award = Award("pic", 1);
        qg::AppSettings::Set("server_url", server_->Url("/api"));
        // Only the two pictures of photo 41 exist; any other path gets a 404, which the failed
        // download case depends on.
        server_->SetHandler([](const PhotoTestServer::Seen& seen, httplib::Response& res) {
            if (seen.path == "/m/41_l.png" || seen.path == "/m/41_s.png") res.set_content(contenttest::Png("p41"), "image/png");
            else res.status = 404;
        });
    }
    // A photo of the series' tag in its pool, with both pictures on the server.
    void StockPhoto() {
        auto record = std::make_shared<ImageInfoDetail>();
        record->imageInfo = {41, server_->Url("/m/41_l.png"), server_->Url("/m/41_s.png"), "", "h41"};
        NetworkLocalCacheManager::UpdateItem(PhotoItem(kPhotoTag, record));
    }
    // Leaves the photo view open. It expects the first claim of the test, so it can be used once
    // per test.
    void WinPhoto(UIGameLottery& popup) {
        ASSERT_NO_FATAL_FAILURE(Spin(popup));
        ASSERT_TRUE(Press(popup.BtnSpin));
        EXPECT_EQ(Claims(), 1);
        EXPECT_TRUE(popup.BtnShowPhoto->gameObject()->activeSelf());
    }
    // Returns false if the condition does not hold within the limit of 10. Downloads end when the
    // server answers, so a fixed wait would not do.
    bool PumpUntil(const std::function<bool()>& done) { return host_.loop().PumpUntil(done, 10); }

    static inline std::unique_ptr<PhotoTestServer> server_;
};

TEST_F(LotteryPhotoTest, AWonPhotoIsShownAndCollected) {
    StockPhoto();
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(WinPhoto(*popup));
    EXPECT_TRUE(popup->photoMask->gameObject()->activeSelf());
    EXPECT_FALSE(popup->_isDownSuss);
    ASSERT_TRUE(PumpUntil([&] { return popup->_isDownSuss; }));
    EXPECT_EQ(Collected(), (std::vector<GamePhotoItem>{{LevelType::Lottery, -1, 41}}));
    EXPECT_FALSE(popup->photoMask->gameObject()->activeSelf());
    EXPECT_FALSE(popup->photoShow->Find("imgGif")->gameObject()->activeSelf());
    // The picture may appear later than the end of the download, hence a second pump.
    EXPECT_TRUE(PumpUntil([&] { return popup->photoShow->Find("bg/img")->gameObject()->activeSelf(); }));
    Wait(0.4);
    ASSERT_TRUE(Press(popup->BtnShowPhoto));  // dismissed
    Wait(0.4);
    EXPECT_FALSE(popup->BtnShowPhoto->gameObject()->activeSelf());
    EXPECT_TRUE(heard_->Texts(EventName::SHOW_TOAST).empty());
}

TEST_F(LotteryPhotoTest, APhotoWonAsThePopupClosesIsStillCollected) {
    StockPhoto();
    UIGameLottery* popup = Open();
    ASSERT_NE(popup, nullptr);
    ASSERT_NO_FATAL_FAILURE(WinPhoto(*popup));
    // Closed while the photo is still on its way, so the collecting cannot depend on the popup.
    // The popup pointer is not used after this.
    CloseAll("GameLottery");
    ASSERT_FALSE(IsOpen("GameLottery"));
    ASSERT_TRUE(PumpUntil([] { return !GamePhotoManager::Instance()->GetAllMyPhotos().empty(); }));
    EXPECT_EQ(Collected(), (std::vector<GamePhotoItem>{{LevelType::Lottery, -1, 41}}));
}

TEST_F(LotteryPhotoTest, WithNoPhotoToGiveThePrizePaysNothingAndSaysSo) {
    struct Case {
        const char* name;
        bool stocked;  // a record in the pool, whose pictures the server does not have
    };
    // The order matters: the record stocked by the second case stays in the pool, so the empty
    // pool has to come first.
    for (const Case& c : {Case{"empty pool", false}, Case{"failed download", true}}) {
        SCOPED_TRACE(c.name);
        if (c.stocked) {
            auto record = std::make_shared<ImageInfoDetail>();
            record->imageInfo = {52, server_->Url("/m/52_l.png"), server_->Url("/m/52_s.png"), "", "h52"};
            NetworkLocalCacheManager::UpdateItem(PhotoItem(kPhotoTag, record));
        }
        UIGameLottery* popup = Open();
        ASSERT_NE(popup, nullptr);
        // The count carries over from case to case, 0 and then 1, and both claims are still free.
        const int before = Claims();
        ASSERT_NO_FATAL_FAILURE(Spin(*popup));
        ASSERT_TRUE(Press(popup->BtnSpin));
        EXPECT_EQ(Claims(), before + 1);  // the claim counts
        // Despite its name the flag also turns true when no photo came; it marks the end of the
        // attempt.
        ASSERT_TRUE(PumpUntil([&] { return popup->_isDownSuss; }));
        EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"No photo"});
        EXPECT_TRUE(Collected().empty());
        EXPECT_TRUE(popup->photoMask->gameObject()->activeSelf());  // the cover stays
        Wait(0.4);
        ASSERT_TRUE(Press(popup->BtnShowPhoto));
        Wait(0.4);
        EXPECT_FALSE(popup->BtnShowPhoto->gameObject()->activeSelf());
        // The next case needs a new popup and must hear only its own toast.
        CloseAll("GameLottery");
        heard_->messages.clear();
    }
}

} // namespace
