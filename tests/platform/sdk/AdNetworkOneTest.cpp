/*
 * Pins down how the simulated first ad network answers the game: in which order, in which frame
 * and with which codes. Listen() subscribes to the notices and writes them as short texts into
 * Heard, which the tests compare with whole expected lists. Scripts decide the outcome of loads
 * and shows, and nothing happens until Advance() runs the loop. Tests that need a started network
 * call Start() first, which also empties the records so that later lists begin at zero.
 */
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/sdk/AdNetworkOne.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qg;
using namespace qg::sdk;

namespace {

constexpr double kFrame = Loop::kFrameSeconds;

// Everything the game would hear from the network, with the frame it came in.
struct Heard {
    struct Item {
        std::int64_t frame;
        std::string text;
    };
    std::vector<Item> items;
    // The last info and error are kept apart from the texts and survive Clear(), so a test can
    // still read them after the list has been emptied.
    AdNetworkOne::AdInfo lastInfo;
    AdNetworkOne::ErrorInfo lastError;

    void Add(std::string text) { items.push_back({Time::frameCount, std::move(text)}); }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (auto& i : items) out.push_back(i.text);
        return out;
    }
    // Gives the frame of the first matching text, or -1 if it was never heard. With repeated texts
    // the later ones are not found this way.
    std::int64_t FrameOf(const std::string& text) const {
        for (auto& i : items)
            if (i.text == text) return i.frame;
        return -1;
    }
    void Clear() { items.clear(); }
};

// The listeners hold heard by reference, so it must live for as long as the network can still send
// notices. The kind's name is copied into each listener because the loop variable is gone by then.
void Listen(AdNetworkOne& ads, Heard& heard) {
    ads.onInitialized.AddListener([&heard](const AdNetworkOne::InitResult& r) {
        heard.Add(std::string("initialized ") + (r.success ? "true" : "false"));
    });
    for (AdKind kind : {AdKind::Rewarded, AdKind::Interstitial, AdKind::AppOpen}) {
        std::string k(AdKindName(kind));
        auto& n = ads.NoticesOf(kind);
        // Builds a listener for the notices that carry just an AdInfo. The stored info is
        // therefore that of the latest such notice, which in a full run is the hidden one.
        auto info = [&heard, k](const char* what) {
            return [&heard, k, what](const std::string& unit, const AdNetworkOne::AdInfo& i) {
                heard.lastInfo = i;
                heard.Add(k + " " + what + " " + unit);
            };
        };
        n.onLoaded.AddListener(info("loaded"));
        n.onDisplayed.AddListener(info("displayed"));
        n.onClicked.AddListener(info("clicked"));
        n.onHidden.AddListener(info("hidden"));
        n.onRevenuePaid.AddListener([&heard, k](const std::string& unit, const AdNetworkOne::AdInfo& i) {
            heard.lastInfo = i;
            // Cuts the six decimals of to_string to three: 0.01 gives "0.010000" and is kept as
            // "0.010".
            heard.Add(k + " revenue " + unit + " " + std::to_string(i.revenue).substr(0, 5));
        });
        n.onLoadFailed.AddListener([&heard, k](const std::string& unit, const AdNetworkOne::ErrorInfo& e) {
            heard.lastError = e;
            heard.Add(k + " load failed " + unit + " " + std::to_string(e.code));
        });
        n.onDisplayFailed.AddListener(
            [&heard, k](const std::string& unit, const AdNetworkOne::ErrorInfo& e, const AdNetworkOne::AdInfo&) {
                heard.lastError = e;
                heard.Add(k + " display failed " + unit + " " + std::to_string(e.code));
            });
        // Leaves lastInfo alone, unlike the other listeners that receive an AdInfo with a notice
        // of success.
        n.onRewardReceived.AddListener(
            [&heard, k](const std::string& unit, const AdNetworkOne::Reward&, const AdNetworkOne::AdInfo&) {
                heard.Add(k + " reward " + unit);
            });
    }
}

struct AdNetworkOneTest : ::testing::Test {
    HeadlessHost host;
    AdNetworkOne& ads = AdNetworkOne::Current();
    Heard heard;

    void SetUp() override { Listen(ads, heard); }
    void Advance(double seconds) { host.loop().Advance(seconds); }
    // A started SDK, with the record and what was heard cleared.
    void Start() {
        ads.SetSdkKey("test-key");
        ads.InitializeSdk();
        // The start is answered after 0.1 s by default, so 0.2 s is enough.
        Advance(0.2);
        ASSERT_TRUE(ads.IsInitialized());
        ads.ClearCalls();
        ads.ClearNotices();
        heard.Clear();
    }
};

} // namespace

TEST_F(AdNetworkOneTest, ScriptedRewardedRunComesInOrderAtItsFrames) {
    // The outcome lists are scripted per unit and kind: the ad fills 0.5 s after the load, then
    // rewards 2 s and closes 2.5 s after it is displayed.
    ads.SetScript(AdKind::Rewarded, "r1", AdScript({AdScript::Fill(0.5)}, {AdScript::Watched(2, 2.5)}));
    ads.SetRevenuePerImpression(0.01);

    ads.SetSdkKey("test-key");
    ads.InitializeSdk();
    ads.SetVerboseLogging(false);
    // The start is still pending at this point, so neither the listeners nor the state may have
    // changed.
    EXPECT_TRUE(heard.items.empty());
    EXPECT_FALSE(ads.IsInitialized());
    const std::int64_t initFrame = Time::frameCount;
    Advance(0.1 + kFrame);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"initialized true"});
    // The loop runs 60 frames a second, so 0.1 s is 6 frames. The extra frame advanced above is
    // slack.
    EXPECT_EQ(heard.items[0].frame, initFrame + 6);  // 0.1 s

    const std::int64_t loadFrame = Time::frameCount;
    ads.LoadRewardedAd("r1");
    EXPECT_FALSE(ads.IsRewardedAdReady("r1"));
    Advance(0.5);
    EXPECT_EQ(heard.FrameOf("Rewarded loaded r1"), loadFrame + 30);
    EXPECT_TRUE(ads.IsRewardedAdReady("r1"));

    const std::int64_t showFrame = Time::frameCount;
    ads.ShowRewardedAd("r1", "level_end");
    EXPECT_FALSE(ads.IsRewardedAdReady("r1"));  // the show took the ad
    EXPECT_TRUE(ads.IsShowing());
    // The run needs 1 + 150 frames and this gives it 180.
    Advance(3);
    EXPECT_FALSE(ads.IsShowing());

    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"initialized true", "Rewarded loaded r1", "Rewarded displayed r1",
                                                       "Rewarded revenue r1 0.010", "Rewarded reward r1",
                                                       "Rewarded hidden r1"}));
    EXPECT_EQ(heard.FrameOf("Rewarded displayed r1"), showFrame + 1);
    EXPECT_EQ(heard.FrameOf("Rewarded revenue r1 0.010"), showFrame + 1);
    // The script's times count from the display, one frame after the call, and not from the call:
    // 2 s is 120 frames and 2.5 s is 150.
    EXPECT_EQ(heard.FrameOf("Rewarded reward r1"), showFrame + 1 + 120);
    EXPECT_EQ(heard.FrameOf("Rewarded hidden r1"), showFrame + 1 + 150);
    EXPECT_EQ(heard.lastInfo.adUnitId, "r1");
    EXPECT_EQ(heard.lastInfo.networkName, "Simulated");
    // The placement was given to the show call and is still present in the info of the hidden
    // notice.
    EXPECT_EQ(heard.lastInfo.placement, "level_end");
    EXPECT_EQ(heard.lastInfo.adFormat, "REWARDED");
    EXPECT_DOUBLE_EQ(heard.lastInfo.revenue, 0.01);

    // Readiness queries are recorded together with their answers, while IsInitialized(),
    // IsShowing() and the script setters used above leave no entry.
    EXPECT_EQ(ads.CallTexts(), (std::vector<std::string>{"SetSdkKey(test-key)", "InitializeSdk()",
                                                         "SetVerboseLogging(false)", "LoadRewardedAd(r1)",
                                                         "IsRewardedAdReady(r1) -> false", "IsRewardedAdReady(r1) -> true",
                                                         "ShowRewardedAd(r1, level_end)",
                                                         "IsRewardedAdReady(r1) -> false"}));
    // Index 3 is the load, after the key, the start and the logging switch.
    EXPECT_EQ(ads.Calls()[3].frame, loadFrame);
    // The network keeps its own record of notices, whose texts differ from those in Heard but
    // follow the same order.
    EXPECT_EQ(ads.NoticeTexts(), (std::vector<std::string>{"Initialized(true)", "RewardedLoaded(r1)",
                                                           "RewardedDisplayed(r1)", "RewardedRevenuePaid(r1, 0.01)",
                                                           "RewardedRewardReceived(r1)", "RewardedHidden(r1)"}));
    ads.ClearCalls();
    EXPECT_TRUE(ads.Calls().empty());
}

TEST_F(AdNetworkOneTest, NoNoticeArrivesInsideTheCallThatCausedIt) {
    Start();
    // With all delays at zero, an answer inside the call would be easiest to provoke.
    ads.SetScript(AdKind::Interstitial, "i1", AdScript({AdScript::Fill(0)}, {AdScript::Watched(0, 0)}));
    ads.SetScript(AdKind::AppOpen, "o1", AdScript({AdScript::Fill(0)}, {AdScript::DisplayFailed(0, 7, "broken")}));

    // Each call is answered in the next frame, never during the call.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"zero-delay load", [&] { ads.LoadInterstitial("i1"); }, "Interstitial loaded i1"},
        {"load of a loaded unit", [&] { ads.LoadInterstitial("i1"); }, "Interstitial loaded i1"},
        {"show", [&] { ads.ShowInterstitial("i1"); }, "Interstitial displayed i1"},
        {"show without an ad", [&] { ads.ShowRewardedAd("nothing"); }, "Rewarded display failed nothing 1002"},
        {"load of another kind", [&] { ads.LoadAppOpenAd("o1"); }, "AppOpen loaded o1"},
        {"scripted display failure", [&] { ads.ShowAppOpenAd("o1"); }, "AppOpen display failed o1 7"},
        {"second initialisation", [&] { ads.InitializeSdk(); }, "initialized true"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // It also lets the interstitial of the show case close, since a show over another ad is
        // refused.
        Advance(1);  // whatever the previous case still had to say
        heard.Clear();
        c.call();
        EXPECT_TRUE(heard.items.empty());
        // A start takes its 0.1 s, which is 6 frames; the other calls are answered in the very
        // next frame.
        Advance(c.expected == "initialized true" ? 0.1 + kFrame : kFrame);
        ASSERT_FALSE(heard.items.empty());
        // Just the first notice is compared, because a show also brings revenue and more in its
        // wake.
        EXPECT_EQ(heard.items.front().text, c.expected);
    }
    // This error comes from the app-open case. The clearing before the last case did not touch it,
    // and a start notice carries no error of this kind.
    EXPECT_EQ(heard.lastError.message, "broken");
}

TEST_F(AdNetworkOneTest, LoadsWhilePendingAreMergedAndTheLastOutcomeRepeats) {
    Start();
    // The first load fills after 1 s and later ones fail after 0.25 s.
    ads.SetScript(AdKind::Rewarded, "r1",
                  AdScript({AdScript::Fill(1), AdScript::Fail(0.25, AdErrorCode::kNoFill, "No fill")},
                           {AdScript::ClosedEarly(0)}));
    ads.LoadRewardedAd("r1");
    Advance(0.5);
    // The load is half way through, so these two join it. They bring no notices of their own and
    // do not use up the failing outcome.
    ads.LoadRewardedAd("r1");
    ads.LoadRewardedAd("r1");
    Advance(1);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"Rewarded loaded r1"});
    // Merged loads are still recorded as calls, so the record holds three entries for one answer.
    EXPECT_EQ(ads.Calls().size(), 3u);

    // The ad has to be used up first: loading a unit that is already loaded would just report it
    // as loaded again.
    ads.ShowRewardedAd("r1");
    Advance(0.5);
    heard.Clear();
    // Outcome two, then outcome two again (the last repeats).
    for (int i = 0; i < 2; ++i) {
        ads.LoadRewardedAd("r1");
        Advance(0.25);
    }
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"Rewarded load failed r1 204", "Rewarded load failed r1 204"}));
    EXPECT_EQ(heard.lastError.message, "No fill");
    EXPECT_FALSE(ads.IsRewardedAdReady("r1"));
}

TEST_F(AdNetworkOneTest, ShowTakesTheAdAndFailsWithoutOneOrOverAnother) {
    Start();
    // The default script serves both units, since neither has a script of its own, and the first
    // ad shown then blocks the screen for the rest of the test.
    ads.SetDefaultScript(AdScript({AdScript::Fill(0.1)}, {AdScript::NeverClosed()}));
    ads.LoadInterstitial("i1");
    ads.LoadInterstitial("i2");
    Advance(0.2);
    ads.ShowInterstitial("i1");
    Advance(kFrame);
    ads.ShowInterstitial("i1");  // taken by the first show
    ads.ShowInterstitial("i2");  // i1 is still on screen
    Advance(kFrame);
    // i1 has no ad left and is also still on screen, yet it fails with 1002, so the missing ad is
    // what counts first. i2 has an ad and fails with 1003 for the occupied screen. The revenue of
    // 0.002 is the default, as the test sets none.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"Interstitial loaded i1", "Interstitial loaded i2",
                                                       "Interstitial displayed i1", "Interstitial revenue i1 0.002",
                                                       "Interstitial display failed i1 1002",
                                                       "Interstitial display failed i2 1003"}));
    EXPECT_TRUE(ads.IsInterstitialReady("i2"));  // a refused show keeps its ad
    Advance(60);
    EXPECT_TRUE(ads.IsShowing());                // never closed
}

TEST_F(AdNetworkOneTest, NeverAnsweredLoadStaysPendingUntilANoticeEndsIt) {
    Start();
    ads.SetScript(AdKind::Rewarded, "r1", AdScript({AdScript::NeverAnswer(), AdScript::Fill(0.5)}, {}));
    ads.LoadRewardedAd("r1");
    Advance(60);
    // Had this load taken the second outcome, a loaded notice would have been heard half a second
    // later.
    ads.LoadRewardedAd("r1");  // merged into the pending load
    Advance(60);
    EXPECT_TRUE(heard.items.empty());

    // The injected failure ends the pending load as a real answer would, which is what allows the
    // next load to start afresh.
    ads.InjectNotice(AdNotice::LoadFailed, AdKind::Rewarded, "r1", AdSimulator::Details::Error(-1, "timeout"), 0.5);
    // Stops one frame short, at 29 of the 30 frames, to show that the notice does not come early.
    Advance(0.5 - kFrame);
    EXPECT_TRUE(heard.items.empty());
    Advance(kFrame);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"Rewarded load failed r1 -1"});

    ads.LoadRewardedAd("r1");  // a new load: the second outcome
    Advance(0.5);
    EXPECT_EQ(heard.items.back().text, "Rewarded loaded r1");
    EXPECT_TRUE(ads.IsRewardedAdReady("r1"));
}

TEST_F(AdNetworkOneTest, ClosedEarlyGivesNoReward) {
    Start();
    // The ad closes 1 s after display without reaching a reward.
    ads.SetScript(AdKind::Rewarded, "r1", AdScript({AdScript::Fill(0)}, {AdScript::ClosedEarly(1)}));
    ads.LoadRewardedAd("r1");
    Advance(kFrame);
    ads.ShowRewardedAd("r1");
    // Far longer than the script needs, so a reward that came late would be caught too.
    Advance(30);
    // Revenue belongs to the display, so it is paid even though the ad was closed early.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"Rewarded loaded r1", "Rewarded displayed r1",
                                                       "Rewarded revenue r1 0.002", "Rewarded hidden r1"}));
    EXPECT_FALSE(ads.IsShowing());
}

TEST_F(AdNetworkOneTest, InjectedNoticesArriveWhenAskedAndMoveTheState) {
    Start();
    // The script never answers or closes by itself, so what is heard below comes from injected
    // notices, apart from the display and its revenue.
    ads.SetScript(AdKind::Rewarded, "r1", AdScript({AdScript::NeverAnswer()}, {AdScript::NeverClosed()}));
    // No load was asked for, yet the injected notice makes the unit ready and the ad can be shown.
    // Without a delay argument it arrives in the next frame.
    ads.InjectNotice(AdNotice::Loaded, AdKind::Rewarded, "r1");
    EXPECT_TRUE(heard.items.empty());
    Advance(kFrame);
    EXPECT_TRUE(ads.IsRewardedAdReady("r1"));

    ads.ShowRewardedAd("r1");
    Advance(kFrame);
    heard.Clear();
    // Notices with the same delay arrive in the order they were injected: revenue before click at
    // 1 s, reward before hidden at 2 s.
    ads.InjectNotice(AdNotice::RevenuePaid, AdKind::Rewarded, "r1", AdSimulator::Details::Revenue(0.06), 1);
    ads.InjectNotice(AdNotice::Clicked, AdKind::Rewarded, "r1", {}, 1);
    ads.InjectNotice(AdNotice::RewardReceived, AdKind::Rewarded, "r1", {}, 2);
    ads.InjectNotice(AdNotice::Hidden, AdKind::Rewarded, "r1", {}, 2);
    const std::int64_t start = Time::frameCount;
    Advance(2);
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"Rewarded revenue r1 0.060", "Rewarded clicked r1",
                                                       "Rewarded reward r1", "Rewarded hidden r1"}));
    EXPECT_EQ(heard.items[0].frame, start + 60);
    EXPECT_EQ(heard.items[3].frame, start + 120);
    EXPECT_FALSE(ads.IsShowing());  // the injected hide took the ad off the screen
    EXPECT_EQ(ads.Card(), nullptr);
}

TEST_F(AdNetworkOneTest, WithoutAStartEverythingFails) {
    ads.InitializeSdk();  // no SDK key
    ads.LoadRewardedAd("r1");
    ads.ShowInterstitial("i1");
    Advance(0.2);
    // The start was called first but its answer comes last, because it takes its delay while the
    // refused load and show are answered in the next frame. Both refusals carry 1001.
    EXPECT_EQ(heard.Texts(), (std::vector<std::string>{"Rewarded load failed r1 1001",
                                                       "Interstitial display failed i1 1001", "initialized false"}));
    EXPECT_FALSE(ads.IsInitialized());

    // With a key present, the failure below comes from the outcome set here.
    ads.SetSdkKey("key");
    ads.SetInitOutcome(false, 0.5);
    ads.InitializeSdk();
    Advance(0.5);
    EXPECT_EQ(heard.items.back().text, "initialized false");

    heard.Clear();
    // An injected start result changes the state as well as telling the listeners.
    ads.InjectInitialized(true);
    Advance(kFrame);
    EXPECT_EQ(heard.Texts(), std::vector<std::string>{"initialized true"});
    EXPECT_TRUE(ads.IsInitialized());
}

TEST_F(AdNetworkOneTest, DefaultScriptComesFromTheAppSettings) {
    LogCapture log;
    AppSettings::Set("ad_script", "no_fill");
    AppSettings::Set("ad_fill_delay", "0.25");
    // It must be made after the two settings above; the fixture's own network was built before
    // them.
    AdNetworkOne fresh;  // reads the settings when made
    Heard h;
    Listen(fresh, h);
    fresh.SetSdkKey("key");
    fresh.InitializeSdk();
    Advance(0.2);
    fresh.LoadInterstitial("i1");
    Advance(0.25);
    // No script was set on this network, so the code 204 shows that the one from the settings was
    // used, with its delay of 0.25 s.
    EXPECT_EQ(h.items.back().text, "Interstitial load failed i1 204");

    struct Case {
        const char* name;
        AdScript::ShowOutcome::Kind show;
    } cases[] = {{"watch", AdScript::ShowOutcome::Kind::Interactive},
                 {"auto_watch", AdScript::ShowOutcome::Kind::Watched},
                 {"close_early", AdScript::ShowOutcome::Kind::ClosedEarly},
                 {"display_fail", AdScript::ShowOutcome::Kind::DisplayFailed},
                 {"never_close", AdScript::ShowOutcome::Kind::NeverClosed},
                 {"misspelt", AdScript::ShowOutcome::Kind::Interactive}};
    for (auto& c : cases) {
        AdScript s = AdScript::Named(c.name, 0.5, 5, 2);
        EXPECT_EQ(s.ShowAt(0).kind, c.show) << c.name;
        EXPECT_EQ(s.LoadAt(0).kind, AdScript::LoadOutcome::Kind::Fill) << c.name;
    }
    EXPECT_TRUE(log.Contains("unknown script"));
    EXPECT_EQ(AdScript::Named("never_fill", 0.5, 5, 2).LoadAt(0).kind, AdScript::LoadOutcome::Kind::NeverAnswer);
    // A missing fill delay means that the load is never answered, whatever the script's name.
    EXPECT_EQ(AdScript::Named("watch", std::nullopt, 5, 2).LoadAt(0).kind, AdScript::LoadOutcome::Kind::NeverAnswer);

    AppSettings::Set("ad_fill_delay", "soon");
    // Text that is not a number gives the fallback, while the word "never" gives no value at all,
    // which Named() turns into a load without an answer.
    EXPECT_EQ(AdScript::SettingSeconds("ad_fill_delay", 0.5), 0.5);
    AppSettings::Set("ad_fill_delay", "never");
    EXPECT_EQ(AdScript::SettingSeconds("ad_fill_delay", 0.5), std::nullopt);
}
