/*
 * Pins down how the simulated second ad network answers the game, with its own names for the
 * notices, a listener for each start, and splash loads that can time out. Listen() turns notices
 * into short texts in Heard, stamped with their frame, and ListenerInto() does the same for the
 * answers to a start. The tests script the outcomes, make calls, run the loop with Advance() and
 * compare the complete lists. Start() begins with an initialised network and empty records.
 */
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/sdk/AdCard.h"
#include "platform/scene/Scene.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace qg;
using namespace qg::sdk;

namespace {

constexpr double kFrame = Loop::kFrameSeconds;

// Collects texts in order of arrival. The last impression and error are separate and are not reset
// by Clear(), so they may stem from before it.
struct Heard {
    struct Item {
        std::int64_t frame;
        std::string text;
    };
    std::vector<Item> items;
    AdNetworkTwo::Impression lastImpression;
    AdNetworkTwo::Error lastError;

    void Add(std::string text) { items.push_back({Time::frameCount, std::move(text)}); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& i : items) out.push_back(i.text);
        return out;
    }
    // The first match wins, and -1 means that the text was never heard.
    std::int64_t FrameOf(const std::string& text) const {
        for (auto& i : items)
            if (i.text == text) return i.frame;
        return -1;
    }
    void Clear() { items.clear(); }
};

void Listen(AdNetworkTwo& ads, Heard& heard) {
    for (AdKind kind : {AdKind::Rewarded, AdKind::Interstitial, AdKind::AppOpen}) {
        std::string k = kind == AdKind::Rewarded ? "video" : kind == AdKind::Interstitial ? "inter" : "splash";
        auto& n = ads.NoticesOf(kind);
        // Here the reward notice carries an impression like the others, so it also updates
        // lastImpression.
        auto imp = [&heard, k](const char* what) {
            return [&heard, k, what](const std::string& placement, const AdNetworkTwo::Impression& i) {
                heard.lastImpression = i;
                heard.Add(k + " " + what + " " + placement);
            };
        };
        n.onLoaded.AddListener(imp("loaded"));
        n.onShown.AddListener(imp("shown"));
        n.onClicked.AddListener(imp("clicked"));
        n.onReward.AddListener(imp("reward"));
        n.onClosed.AddListener(imp("closed"));
        n.onLoadFailed.AddListener([&heard, k](const std::string& placement, const AdNetworkTwo::Error& e) {
            heard.lastError = e;
            heard.Add(k + " load failed " + placement + " " + std::to_string(e.code));
        });
        // A time-out has its own notice with just the placement, so lastError keeps its earlier
        // value.
        n.onLoadTimeout.AddListener([&heard, k](const std::string& placement) { heard.Add(k + " timeout " + placement); });
        n.onShowFailed.AddListener(
            [&heard, k](const std::string& placement, const AdNetworkTwo::Error& e, const AdNetworkTwo::Impression&) {
                heard.lastError = e;
                heard.Add(k + " show failed " + placement + " " + std::to_string(e.code));
            });
    }
}

// Returns the success and failure callbacks in that order. The name is copied into both, and heard
// must outlive them because they run frames after the call.
AdNetworkTwo::InitListener ListenerInto(Heard& heard, std::string name) {
    return {[&heard, name] { heard.Add(name + " success"); },
            [&heard, name](const std::string& message) { heard.Add(name + " failure " + message); }};
}

struct AdNetworkTwoTest : ::testing::Test {
    HeadlessHost host;
    AdNetworkTwo& ads = AdNetworkTwo::Current();
    Heard heard;

    void SetUp() override { Listen(ads, heard); }
    void Advance(double seconds) { host.loop().Advance(seconds); }
    void Start() {
        // The empty listener keeps the answer to this start out of heard.
        ads.Initialize("app", "key", {});
        Advance(0.2);
        ASSERT_TRUE(ads.IsInitialized());
        ads.ClearCalls();
        ads.ClearNotices();
        heard.Clear();
    }
};

} // namespace

TEST_F(AdNetworkTwoTest, ScriptedRewardedVideoRunComesInOrderAtItsFrames) {
    ads.SetScript(AdKind::Rewarded, "p1",
                  AdScript({AdScript::Fill(0.5)}, {AdScript::Watched(3, 3).WithClickAt(1)}));
    ads.Initialize("h123", "a456", ListenerInto(heard, "init"));
    EXPECT_TRUE(heard.items.empty());
    // Six frames are exactly enough for the default start delay of 0.1 s.
    Advance(0.1);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"init success"});

    const std::int64_t loadFrame = Time::frameCount;
    ads.LoadRewardedVideo("p1", {{"user", "u1"}});
    Advance(0.5);
    ASSERT_TRUE(ads.HasRewardedVideoReady("p1"));
    EXPECT_EQ(heard.FrameOf("video loaded p1"), loadFrame + 30);

    const std::int64_t showFrame = Time::frameCount;
    ads.ShowRewardedVideo("p1");
    // Still the start and the load: the show call itself has added nothing.
    EXPECT_EQ(heard.items.size(), 2u);
    Advance(4);

    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"init success", "video loaded p1", "video shown p1",
                                                       "video clicked p1", "video reward p1", "video closed p1"}));
    // Display comes one frame after the call, and the script's times count from there: the click
    // at 60 frames, reward and close at 180.
    EXPECT_EQ(heard.FrameOf("video shown p1"), showFrame + 1);
    EXPECT_EQ(heard.FrameOf("video clicked p1"), showFrame + 1 + 60);
    EXPECT_EQ(heard.FrameOf("video reward p1"), showFrame + 1 + 180);
    EXPECT_EQ(heard.FrameOf("video closed p1"), showFrame + 1 + 180);  // the reward comes first

    const AdNetworkTwo::Impression& imp = heard.lastImpression;
    EXPECT_EQ(imp.placementId, "p1");
    EXPECT_EQ(imp.networkFirmId, AdNetworkTwo::kNetworkFirmId);
    EXPECT_EQ(imp.networkName, "Simulated");
    EXPECT_DOUBLE_EQ(imp.revenue, 0.002);
    EXPECT_EQ(imp.currency, "USD");
    // The source price is a thousand times the revenue of one impression: 0.002 * 1000 = 2.
    EXPECT_DOUBLE_EQ(imp.adSourcePrice, 2);
    EXPECT_EQ(imp.adFormat, "RewardedVideo");
    EXPECT_FALSE(imp.adUnitId.empty());

    // The extra map is recorded as JSON text, and a show without its second argument leaves an
    // empty place after the comma.
    EXPECT_EQ(ads.CallTexts(),
              (std::vector<std::string>{"Initialize(h123, a456)", R"(LoadRewardedVideo(p1, {"user":"u1"}))",
                                        "HasRewardedVideoReady(p1) -> true", "ShowRewardedVideo(p1, )"}));
    EXPECT_EQ(ads.NoticeTexts(),
              (std::vector<std::string>{"Initialized(true)", "RewardedVideoLoaded(p1)", "RewardedVideoDisplayed(p1)",
                                        "RewardedVideoClicked(p1)", "RewardedVideoRewardReceived(p1)",
                                        "RewardedVideoHidden(p1)"}));
}

TEST_F(AdNetworkTwoTest, EveryInitialisationIsAnsweredToItsOwnListener) {
    // The missing app id fails this start by itself, so its message differs from the one set for
    // the next call.
    ads.Initialize("", "key", ListenerInto(heard, "first"));
    ads.SetInitOutcome(false, 0.3, "server said no");
    ads.Initialize("app", "key", ListenerInto(heard, "second"));
    EXPECT_TRUE(heard.items.empty());
    // Covers the 0.3 s delay of the second start; the first has been answered by then too.
    Advance(0.3);
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"first failure app id or app key missing",
                                                       "second failure server said no"}));
    EXPECT_FALSE(ads.IsInitialized());

    ads.SetInitOutcome(true);
    ads.Initialize("app", "key", ListenerInto(heard, "third"));
    // Called while the third start is still pending. It is not merged with it, as a load would be,
    // and both listeners get their answer.
    ads.Initialize("app", "key", ListenerInto(heard, "fourth"));
    Advance(0.1);
    EXPECT_EQ(heard.items[2].text, "third success");
    EXPECT_EQ(heard.items[3].text, "fourth success");
    EXPECT_TRUE(ads.IsInitialized());

    // With no start pending, the injected result goes to the listener given last, the fourth.
    ads.InjectInitialized(false, "lost");
    Advance(kFrame);
    EXPECT_EQ(heard.items.back().text, "fourth failure lost");
}

TEST_F(AdNetworkTwoTest, SplashLoadThatRunsPastItsTimeOutTimesOut) {
    Start();
    // Three loads, three outcomes: a fill after 6 s that is too late for the 5 s limit, no answer,
    // and a fill after 1 s.
    ads.SetScript(AdKind::AppOpen, "s1",
                  AdScript({AdScript::Fill(6), AdScript::NeverAnswer(), AdScript::Fill(1)}, {AdScript::Watched(0, 1)}));
    const std::int64_t start = Time::frameCount;
    // The limit is in milliseconds: 5000 is 5 s, or 300 frames.
    ads.LoadSplash("s1", {}, 5000);
    Advance(4.9);
    EXPECT_TRUE(heard.items.empty());
    Advance(0.1);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"splash timeout s1"});
    EXPECT_EQ(heard.items[0].frame, start + 300);
    // Runs to 7 s, past the fill that was due at 6 s.
    Advance(2);  // the late fill is dropped
    EXPECT_EQ(heard.items.size(), 1u);
    EXPECT_FALSE(ads.HasSplashReady("s1"));

    ads.LoadSplash("s1", {}, 5000);  // never answered: the time-out ends it too
    Advance(5);
    ads.LoadSplash("s1", {}, 5000);  // answered in time: no time-out afterwards
    // Runs beyond the 5 s limit, so a time-out left over from this answered load would show up.
    Advance(6);
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"splash timeout s1", "splash timeout s1", "splash loaded s1"}));
    EXPECT_TRUE(ads.HasSplashReady("s1"));

    ads.ShowSplash("s1");
    // One frame until the display and then the scripted second until the close.
    Advance(1 + kFrame);
    EXPECT_EQ(heard.items.back().text, "splash closed s1");
    EXPECT_EQ(heard.lastImpression.adFormat, "Splash");
    EXPECT_EQ(ads.CallTexts()[0], "LoadSplash(s1, {}, 5000, )");
    // The record adds the code 1005 and a message, which the time-out listener does not receive.
    EXPECT_EQ(ads.NoticeTexts()[0], "SplashLoadTimedOut(s1, 1005, load timed out)");
}

TEST_F(AdNetworkTwoTest, InterstitialShowFailuresAndMergedLoads) {
    Start();
    ads.SetScript(AdKind::Interstitial, "i1",
                  AdScript({AdScript::Fill(0.5)},
                           {AdScript::DisplayFailed(0.25, AdErrorCode::kDisplayFailed, "no surface"),
                            AdScript::ClosedEarly(0.5)}));
    // This refused show does not use up a show outcome: the scripted display failure is still
    // there for the next one.
    ads.ShowInterstitial("i1");  // nothing loaded yet
    ads.LoadInterstitial("i1");
    ads.LoadInterstitial("i1");
    Advance(0.5);
    // The two loads were merged, so one loaded notice follows the refused show.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"inter show failed i1 1002", "inter loaded i1"}));

    heard.Clear();
    ads.ShowInterstitial("i1");
    // The show takes the ad at once, even though displaying it is going to fail.
    EXPECT_FALSE(ads.HasInterstitialReady("i1"));
    Advance(0.25);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"inter show failed i1 1004"});
    EXPECT_EQ(heard.lastError.message, "no surface");
    EXPECT_FALSE(ads.IsShowing());

    // The failed display has cost the ad, so a new load is needed. The one load outcome in the
    // script repeats.
    ads.LoadInterstitial("i1");
    Advance(0.5);
    ads.ShowInterstitial("i1");
    // The display takes one frame and the close follows 0.5 s later, which is exactly this long.
    Advance(0.5 + kFrame);
    // The list was not cleared after the failed display, so that failure still stands first.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"inter show failed i1 1004", "inter loaded i1",
                                                       "inter shown i1", "inter closed i1"}));
}

TEST_F(AdNetworkTwoTest, InjectedCloseEndsTheAdOnScreen) {
    Start();
    // The ad never ends by itself, so the reward and the close must come from the injected
    // notices.
    ads.SetScript(AdKind::Rewarded, "p1", AdScript({AdScript::Fill(0)}, {AdScript::NeverClosed()}));
    ads.LoadRewardedVideo("p1");
    Advance(kFrame);
    ads.ShowRewardedVideo("p1");
    Advance(10);
    ASSERT_NE(ads.Card(), nullptr);
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"video loaded p1", "video shown p1"}));

    ads.InjectNotice(AdNotice::RewardReceived, AdKind::Rewarded, "p1");
    // Displayed is passed on a second time although the ad is already on screen, now with a
    // revenue of 0.5 in its impression.
    ads.InjectNotice(AdNotice::Displayed, AdKind::Rewarded, "p1", AdSimulator::Details::Revenue(0.5), 0.5);
    ads.InjectNotice(AdNotice::Hidden, AdKind::Rewarded, "p1", {}, 1);
    Advance(kFrame);
    // An injected reward reaches the card as well as the listeners.
    EXPECT_TRUE(ads.Card()->rewardGranted());
    Advance(0.5);
    EXPECT_DOUBLE_EQ(heard.lastImpression.revenue, 0.5);
    Advance(0.5);
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"video loaded p1", "video shown p1", "video reward p1",
                                                       "video shown p1", "video closed p1"}));
    EXPECT_FALSE(ads.IsShowing());
    // The ad counts as over as soon as the hidden notice arrives; one more frame is run before
    // looking for the card in the scene.
    Advance(kFrame);
    EXPECT_EQ(Scene::Current().Find("AdLayer/AdCard"), nullptr);
}
