/*
 * Drives the on-screen ad card through real clicks and through a timed script, and checks what the
 * player sees against the notices the network sends. The fixture builds a game screen with a
 * full-screen button, starts the network and gives it a default script that waits for clicks.
 * Show() loads and shows one ad and returns its card, after which a test advances the loop and
 * reads the countdown, the scene and the list of notices. A click changes the card at once, while
 * its notice is heard a frame later.
 */
#include "platform/host/HeadlessHost.h"
#include "platform/scene/Scene.h"
#include "platform/sdk/AdCard.h"
#include "platform/sdk/AdNetworkOne.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qg;
using namespace qg::sdk;

namespace {

constexpr double kFrame = Loop::kFrameSeconds;

// A started first network whose ads are run by the card, over a game screen with one
// full-screen button.
struct AdCardTest : ::testing::Test {
    // Members are initialised in declaration order, so the host exists by the time the two
    // Current() calls below run. Keep it first.
    HeadlessHost host;
    AdNetworkOne& ads = AdNetworkOne::Current();
    EventSystem& events = *EventSystem::Current();
    std::vector<std::string> heard;
    int gameClicks = 0;

    void SetUp() override {
        GameObject* game = host.engine().CreateCanvasRoot("Game", 10);
        GameObject* play = GameObject::Create("BtnPlay", game->transform());
        play->transform()->Stretch();
        play->AddComponent<Image>();
        play->AddComponent<Button>()->onClick.AddListener([this] { ++gameClicks; });

        for (AdKind kind : {AdKind::Rewarded, AdKind::Interstitial}) {
            std::string k(AdKindName(kind));
            auto& n = ads.NoticesOf(kind);
            // The inner lambda copies k, because both k and add are gone after this loop pass
            // while the listeners run much later.
            auto add = [this, k](const char* what) {
                return [this, k, what](const std::string&, const AdNetworkOne::AdInfo&) { heard.push_back(k + " " + what); };
            };
            n.onDisplayed.AddListener(add("displayed"));
            n.onClicked.AddListener(add("clicked"));
            n.onHidden.AddListener(add("hidden"));
            n.onRewardReceived.AddListener(
                [this, k](const std::string&, const AdNetworkOne::Reward&, const AdNetworkOne::AdInfo&) {
                    heard.push_back(k + " reward");
                });
        }
        // The rewarded card counts down from 5 and the interstitial from 2; both then wait for a
        // click on the close button.
        ads.SetDefaultScript(AdScript({AdScript::Fill(0.5)}, {AdScript::Interactive(5, 2)}));
        ads.SetSdkKey("key");
        ads.InitializeSdk();
        // Gives the asynchronous start time to finish, so that loads made by the tests are not
        // refused.
        Advance(0.2);
    }
    void Advance(double seconds) { host.loop().Advance(seconds); }
    static GameObject* Find(const std::string& path) { return Scene::Current().Find(path); }
    // Returns whether the click reached the object at the path; a covered or not yet usable button
    // gives false.
    bool Click(const std::string& path) {
        std::string why;
        return events.Click(Find(path), &why);
    }
    AdCard* Show(AdKind kind) {
        if (kind == AdKind::Rewarded) ads.LoadRewardedAd("u");
        else ads.LoadInterstitial("u");
        // Matches the 0.5 s fill delay in the scripts used here; a slower script would leave no ad
        // to show.
        Advance(0.5);
        if (kind == AdKind::Rewarded) ads.ShowRewardedAd("u");
        else ads.ShowInterstitial("u");
        // The ad is displayed in the frame after the show call, so the card is fetched after that
        // frame.
        Advance(kFrame);
        return ads.Card();
    }
};

} // namespace

TEST_F(AdCardTest, InterstitialCardCoversEverythingUntilItIsClosed) {
    AdCard* card = Show(AdKind::Interstitial);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(Find("AdLayer/AdCard"), card->gameObject());
    EXPECT_EQ(Canvas::RootsInDrawOrder().back()->name(), "AdLayer");
    GameObject* hit = events.Raycast({-500, -900});  // a corner, away from the panel
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Path(), "AdLayer/AdCard");
    EXPECT_FALSE(Click("Game/BtnPlay"));  // covered by the card
    EXPECT_EQ(card->TitleText(), "Ad \u00b7 Interstitial");
    EXPECT_EQ(card->CountdownText(), "Close in 2 s");

    Advance(1);
    EXPECT_EQ(card->CountdownText(), "Close in 1 s");
    EXPECT_FALSE(Click("AdLayer/AdCard/BtnClose"));  // not yet
    EXPECT_TRUE(Click("AdLayer/AdCard/Panel"));     // a click on the ad itself
    Advance(1);
    EXPECT_EQ(card->CountdownText(), "You can close the ad");
    EXPECT_TRUE(ads.IsShowing());

    EXPECT_TRUE(Click("AdLayer/AdCard/BtnClose"));
    EXPECT_FALSE(ads.IsShowing());
    EXPECT_EQ(Find("AdLayer/AdCard"), nullptr);
    // The hidden notice is still missing here although the card has gone; it follows in the next
    // frame.
    EXPECT_EQ(heard, (std::vector<std::string>{"Interstitial displayed", "Interstitial clicked"}));
    Advance(kFrame);
    EXPECT_EQ(heard.back(), "Interstitial hidden");
    EXPECT_TRUE(Click("Game/BtnPlay"));
    EXPECT_EQ(gameClicks, 1);
}

TEST_F(AdCardTest, ClosingARewardedCardBeforeItsCountdownEndsForfeitsTheReward) {
    struct Case {
        double closeAfter;
        std::vector<std::string> heard;
        const char* countdownAtClose;
    } cases[] = {
        {3, {"Rewarded displayed", "Rewarded hidden"}, "Reward in 2 s"},
        {5, {"Rewarded displayed", "Rewarded reward", "Rewarded hidden"}, "Reward granted"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.closeAfter);
        // The cases share one fixture, so what the previous one heard has to go.
        heard.clear();
        AdCard* card = Show(AdKind::Rewarded);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->CountdownText(), "Reward in 5 s");
        Advance(c.closeAfter);
        EXPECT_EQ(card->CountdownText(), c.countdownAtClose);
        EXPECT_TRUE(Click("AdLayer/AdCard/BtnClose"));  // a rewarded card can always be closed
        // Lets the hidden notice arrive, and would also expose a late reward in the case that
        // forfeits it.
        Advance(10);
        EXPECT_EQ(heard, c.heard);
        EXPECT_FALSE(ads.IsShowing());
    }
}

TEST_F(AdCardTest, TimedScriptRunsTheCardWithoutClicks) {
    // A script for this unit replaces the default one: the reward comes 2 s after display and the
    // close at 2.5 s.
    ads.SetScript(AdKind::Rewarded, "u", AdScript({AdScript::Fill(0.5)}, {AdScript::Watched(2, 2.5)}));
    AdCard* card = Show(AdKind::Rewarded);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->CountdownText(), "Reward in 2 s");
    Advance(2);
    EXPECT_TRUE(card->rewardGranted());
    // The reward does not close the card; it stays for the remaining half second.
    ASSERT_NE(Find("AdLayer/AdCard"), nullptr);
    Advance(0.5);
    EXPECT_EQ(Find("AdLayer/AdCard"), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"Rewarded displayed", "Rewarded reward", "Rewarded hidden"}));
}
