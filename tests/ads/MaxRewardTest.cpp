/*
 * Drives the rewarded-ad path through a scripted ad SDK and a manually advanced clock. Each test
 * starts the managers with load and show scripts, sends a request, then moves time to just before
 * and just after a moment of interest. Outcomes are read from three records: the replies and
 * toasts in "heard", the SDK calls, and the analytics events. Table-driven tests run their cases
 * against one manager, so each case sets its own script, clears "heard" and compares call counts
 * with a baseline taken beforehand.
 */
#include "MaxAdsTestFixture.h"

#include "platform/sdk/AdKinds.h"

using qg::sdk::AdErrorCode;
using qg::sdk::AdKind;
using qg::sdk::AdNotice;
using qg::sdk::AdScript;
using Strings = std::vector<std::string>;

namespace {

struct MaxRewardTest : MaxAdsFixture {
    // The load is never answered, so the show outcome beside it is not reached unless a test
    // injects a loaded notice.
    static AdScript NeverLoads() { return AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}); }
};

} // namespace

// Starting the network twice must leave one rewarded manager and one sequence manager, with a
// single load of the rewarded unit.
TEST_F(MaxRewardTest, TheNetworksStartCreatesTheRewardedManagerAndTheSequenceOnce) {
    MaxAdsRewardsManager* rewards = Start(NeverLoads(), NeverLoads());
    ASSERT_NE(rewards, nullptr);
    EXPECT_EQ(rewards->gameObject()->name(), "MaxRewardManagerObject");
    EXPECT_EQ(MaxAdsManager::Instance()->rewardsManager.Get(), rewards);
    ASSERT_NE(MaxAdsSequenceManager::Instance(), nullptr);
    EXPECT_EQ(MaxAdsSequenceManager::Instance()->gameObject()->name(), "MaxAdsSequenceManager");
    EXPECT_EQ(Calls("LoadRewardedAd", rewardUnit()), 1u);
    // The vectors are compared whole, so this fixes the order too: the interstitial is requested
    // before the rewarded ad, once each.
    EXPECT_EQ(Analytics("ad_request"), (Strings{R"({"ad_type":"Interstitial","PlacementId":")" +
                                                GameDataConst::AdsMaxIntKey() + R"("})",
                                                R"({"ad_type":"Rewarded","PlacementId":")" + rewardUnit() + R"("})"}));

    MaxAdsManager::Instance()->MaxInit();  // a second configuration
    host.loop().Advance(0.5);
    EXPECT_EQ(MaxAdsRewardsManager::Current(), rewards);
    EXPECT_EQ(Calls("LoadRewardedAd", rewardUnit()), 1u);

    // A second sequence manager gives way to the first.
    MaxAdsSequenceManager* first = MaxAdsSequenceManager::Instance();
    // The Ref watches the duplicate without assuming it survives; after the loop has run, it must
    // read as empty while Instance() still returns the first.
    qg::Ref<MaxAdsSequenceManager> second(
        qg::GameObject::Create("MaxAdsSequenceManager")->AddComponent<MaxAdsSequenceManager>());
    host.loop().Advance(0.05);
    EXPECT_EQ(MaxAdsSequenceManager::Instance(), first);
    EXPECT_FALSE(second);
}

// The reply follows the reward, not the close: an ad closed before its reward yields neither
// "Suss" nor "Failed".
TEST_F(MaxRewardTest, APlainRewardedAdIsAnsweredAtItsRewardAndOnlyThen) {
    MaxAdsRewardsManager* rewards = Start(AdScript({AdScript::Fill(0.2)}, {AdScript::Watched(1, 2)}), NeverLoads());
    ASSERT_NE(rewards, nullptr);
    struct Case {
        const char* name;
        AdScript::ShowOutcome show;
        Strings beforeClose;  // replies and toasts up to 1.5 s into the show
        Strings atEnd;
        const char* error;  // the "ad_error" sent, or null
    } cases[] = {
        {"watched", AdScript::Watched(1, 2), {"Suss", "toast:Ad Show Succeed"}, {"Suss", "toast:Ad Show Succeed"},
         nullptr},
        {"closed before the reward", AdScript::ClosedEarly(1), {}, {}, nullptr},
        {"display failure", AdScript::DisplayFailed(0.1, AdErrorCode::kDisplayFailed, "broken"),
         {"Failed", "toast:Ad Load Failed"}, {"Failed", "toast:Ad Load Failed"},
         R"({"ad_type":"RewardedVideo","error_type":"display","PlacementId":"UNIT","NetworkFirmId":"Simulated","err_msg":"broken"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk().SetScript(AdKind::Rewarded, rewardUnit(), AdScript({AdScript::Fill(0.2)}, {c.show}));
        // One second outlasts the 0.2 s fill. Without a ready ad the request would take the
        // second-look path instead of showing at once.
        host.loop().Advance(1);
        ASSERT_TRUE(sdk().IsRewardedAdReady(rewardUnit()));
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        // Calls and events pile up over the cases, so each case measures its growth from here.
        const std::size_t loads = Calls("LoadRewardedAd", rewardUnit());
        const std::size_t errors = Analytics("ad_error").size();

        Request(AdType::Reward);
        // Both effects are checked before the clock moves: the request itself starts the show and
        // clears the open-ad flag.
        EXPECT_TRUE(rewards->isPlay);
        EXPECT_FALSE(GameDataManager::IsShowOpenAd());
        // Watched(1, 2) rewards at 1 s and closes at 2 s, so 1.5 s falls between the two.
        host.loop().Advance(1.5);
        EXPECT_EQ(heard, c.beforeClose);  // a watched ad is answered before its close
        // This runs past the close. The watched case expects the same list as before, so the close
        // must not add a second reply.
        host.loop().Advance(5);
        EXPECT_EQ(heard, c.atEnd);
        EXPECT_EQ(Calls("LoadRewardedAd", rewardUnit()), loads + 1);  // reloaded once, after the close or failure
        if (c.error) {
            std::string error = c.error;
            // The unit id is known only at run time, so the table holds the placeholder UNIT and
            // its four characters are swapped here.
            error.replace(error.find("UNIT"), 4, rewardUnit());
            EXPECT_EQ(Analytics("ad_error").back(), error);
        } else {
            EXPECT_EQ(Analytics("ad_error").size(), errors);
        }
    }
    // One event after three shows: only the watched ad counts as a reward.
    EXPECT_EQ(Analytics("ad_reward"), (Strings{R"({"ad_type":"RewardedVideo"})"}));
}

// A request that finds no ad asks for a load and looks again 2 s later; that second look either
// shows the ad or answers "Failed".
TEST_F(MaxRewardTest, NoFillIsAnsweredFailedAtTheSecondLookAndAnAdWithinItIsShown) {
    MaxAdsRewardsManager* rewards = Start(NeverLoads(), NeverLoads());
    ASSERT_NE(rewards, nullptr);
    struct Case {
        const char* name;
        double fillAfter;  // < 0: no ad comes
        Strings heardAtEnd;
    } cases[] = {{"no ad", -1, {"Failed", "toast:Ad Load Failed"}},
                 {"ad within 2 s", 1.0, {"Suss", "toast:Ad Show Succeed"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk().SetScript(AdKind::Rewarded, rewardUnit(), AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(1, 2)}));
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        const std::size_t loads = Calls("LoadRewardedAd", rewardUnit());
        Request(AdType::Reward);
        EXPECT_EQ(Calls("LoadRewardedAd", rewardUnit()), loads + 1);
        // The script never answers a load, so this injected notice, due 1 s after the request, is
        // the only way an ad arrives.
        if (c.fillAfter >= 0) sdk().InjectNotice(AdNotice::Loaded, AdKind::Rewarded, rewardUnit(), {}, c.fillAfter);
        // At 1.95 s the ad of the second case has been loaded for almost a second, yet nothing is
        // heard: loading alone does not answer. The next 0.1 s crosses the 2 s mark.
        host.loop().Advance(1.95);
        EXPECT_TRUE(heard.empty());
        host.loop().Advance(0.1);
        EXPECT_EQ(sdk().IsShowing(), c.fillAfter >= 0);
        host.loop().Advance(5);
        EXPECT_EQ(heard, c.heardAtEnd);
        EXPECT_TRUE(GameDataManager::IsShowOpenAd());  // cleared by the show, set again by "Suss"
    }
}

// Timeline: request at 0 s, ad loaded at 0.5 s, newer request shows it at 1 s, old second look at
// 2 s. That look must neither answer nor disturb the running show.
TEST_F(MaxRewardTest, ADelayedSecondLookThatFindsANewerShowDoesNothing) {
    MaxAdsRewardsManager* rewards = Start(NeverLoads(), NeverLoads());
    ASSERT_NE(rewards, nullptr);
    struct Case {
        const char* name;
        AdType second;  // the newer request, 1 s after the first
        Strings heardAtEnd;
    } cases[] = {
        {"a newer rewarded show", AdType::Reward, {"Suss", "toast:Ad Show Succeed"}},
        // The sequence finds the rewarded ad but no interstitial: its own single "Failed".
        {"a sequence", AdType::RAndI, {"mask open", "mask close", "Failed", "toast:Ad Load Failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown at 1 s, the ad gives its reward at 4 s and closes at 4.5 s, so it is still on
        // screen when the old look comes due.
        sdk().SetScript(AdKind::Rewarded, rewardUnit(), AdScript({AdScript::NeverAnswer()}, {AdScript::Watched(3, 3.5)}));
        heard.clear();
        Request(AdType::Reward);  // no ad: a second look in 2 s
        sdk().InjectNotice(AdNotice::Loaded, AdKind::Rewarded, rewardUnit(), {}, 0.5);
        host.loop().Advance(1);
        if (c.second == AdType::RAndI) SetSequenceFromLevel(1);
        Request(c.second);  // finds the ad and shows it
        EXPECT_TRUE(sdk().IsShowing());
        host.loop().Advance(1.2);  // the first look is due now, with the ad on screen
        // Replies() is used because the sequence case has already put "mask open" into "heard".
        EXPECT_TRUE(Replies().empty());
        host.loop().Advance(6);
        EXPECT_EQ(heard, c.heardAtEnd);
        // Raises the threshold again so that a plain rewarded request is not served as a sequence.
        SetSequenceFromLevel(1000);
    }
}

// Loads that fail with no request waiting are reported and retried, but nobody is sent a reply.
TEST_F(MaxRewardTest, LoadFailuresReloadAndReportWithoutAnyReply) {
    MaxAdsRewardsManager* rewards =
        Start(AdScript({AdScript::Fail(0.5, AdErrorCode::kNoFill, "No fill")}, {AdScript::Watched(1, 2)}), NeverLoads(),
              0.1);
    ASSERT_NE(rewards, nullptr);
    const std::size_t loads = Calls("LoadRewardedAd", rewardUnit());
    host.loop().Advance(0.35);  // the first load fails 0.5 s after it was asked for: reported and loaded again
    EXPECT_EQ(Analytics("ad_error"), (Strings{R"({"ad_type":"RewardedVideo","error_type":"load","PlacementId":")" +
                                              rewardUnit() + R"(","NetworkFirmId":"","err_msg":"No fill"})"}));
    EXPECT_EQ(Calls("LoadRewardedAd", rewardUnit()), loads + 1);
    EXPECT_TRUE(Analytics("ad_nrespond").empty());
    host.loop().Advance(2);
    EXPECT_EQ(Analytics("ad_nrespond").front(), R"({"ad_type":"Rewarded","PlacementId":")" + rewardUnit() + R"("})");
    // The extra 2 s leave room for about four more failures at 0.5 s each, so four in total is a
    // lower bound and not an exact count.
    EXPECT_GE(Analytics("ad_error").size(), 4u);  // no limit on the reloads
    EXPECT_TRUE(heard.empty());
}
