/*
 * Checks how the ad facade turns a request into exactly one reply and a toast, and how the
 * countdown popups hand a request to it. CheckShowAd takes a kind, a reply message id and a
 * reward; the answer comes back through the messenger under that id, where OnMessage writes it to
 * "heard" as one line of text. A configuration has to be set before a request for a real ad can be
 * served, and the first network must be started separately for an ad to be shown. With no network
 * started, such requests fail at once, which lets the routing tests run without moving the clock.
 * The countdown tests build on the same fixture and add layers and a popup manager.
 */
#include "ads/AdTestSupport.h"
#include "ads/AdCountDownForce.h"
#include "ads/AdCountdown.h"
#include "ads/AdsComponents.h"
#include "ads/AppsFlyerManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/sdk/AdNetworkOne.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/core/LogCapture.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using qg::sdk::AdKind;
using qg::sdk::AdScript;

namespace {

// Two reply ids stand for two requesters, so a reply sent to the wrong one shows up as a wrong
// letter in "heard".
constexpr std::uint32_t kReplyA = EventName::EVENT_ADD_COIN_BY_AD;
constexpr std::uint32_t kReplyB = EventName::EVENT_GAME_LOTTERY_BY_AD;

// The facade on the manual clock; every reply (with its id and reward) and toast written down.
struct ShowAdManagerTest : ::testing::Test {
    // The test framework builds a new fixture object for each test, so each test gets its own host
    // and clock.
    qg::HeadlessHost host;

    // "A:Suss:<reward>", "B:Failed:<reward>", "toast:<text>" in order.
    static inline std::vector<std::string> heard;

    // The pointer form of any_cast yields null on a type mismatch instead of throwing, so the
    // types can be tried in turn. An int 5 gives "5", a string gives itself, another held type
    // gives "?" and an empty reward gives "null".
    static std::string RewardText(const std::any& reward) {
        if (const int* n = std::any_cast<int>(&reward)) return std::to_string(*n);
        if (const std::string* s = std::any_cast<std::string>(&reward)) return *s;
        return reward.has_value() ? "?" : "null";
    }
    // Static, so it can be registered as a plain function; this is why "heard" is static as well
    // and has to be cleared in SetUp. The reference casts throw if a message carries an unexpected
    // type.
    static void OnMessage(std::uint32_t id, const std::any& data) {
        if (id == EventName::SHOW_TOAST) {
            heard.push_back("toast:" + std::any_cast<const std::string&>(data));
            return;
        }
        const auto& info = std::any_cast<const AdShowResultInfo&>(data);
        // Of the registered ids only the conflate one is left once A, B and the toast are ruled
        // out. A newly registered id would also be labelled "conflate" unless it gets a branch
        // here.
        std::string who = id == kReplyA ? "A" : id == kReplyB ? "B" : "conflate";
        heard.push_back(who + ":" + info.result + ":" + RewardText(info.reward));
    }
    // Only messages with these ids are heard; a test that replies under another id must add it
    // here.
    static constexpr std::uint32_t kIds[] = {kReplyA, kReplyB, EventName::EVENT_GAME_CONFLATE_AD,
                                             EventName::SHOW_TOAST};

    void SetUp() override {
        heard.clear();
        // Starts as true, so a test that wants to see a "Suss" set the flag has to clear it first.
        GameDataManager::IsShowOpenAd() = true;
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        RegisterAdsComponents();
        WireFirstNetworkLinks();
        qgtest::WireIdle(MaxAdsManager::Links().CreateOpenManager);  // no app-open manager
        for (std::uint32_t id : kIds) GameConst::Messenger().RegisterEvent(id, &ShowAdManagerTest::OnMessage);
    }

    // "add" is the game level from which requests are served as a rewarded ad followed by an
    // interstitial; 1000 keeps that out of the way. "med" chooses the network, with 1 for the
    // second. The whole configuration is replaced, so nothing carries over from an earlier call.
    static void Configure(int add, int med = 0) {
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.add = add;
        config->ads_config.med = med;
        GameConst::gameConfig() = config;
    }
    // Returns the JSON text of every tracked event with that name, oldest first. The list covers
    // all calls recorded so far, so loops compare its size with an earlier one.
    static std::vector<std::string> Analytics(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    static std::size_t SdkCalls(const std::string& name) {
        std::size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (auto& call : qg::sdk::AdNetworkOne::Current().Calls()) n += call.name == name;
        return n;
    }
    // The first network started, its rewarded unit scripted.
    void StartFirstNetwork(const AdScript& rewarded) {
        // Order matters: the unit settings are loaded before the rewarded key is read, and the
        // script is in place before MaxInit so that the first load already follows it.
        MaxAdsManager::LoadAdUnitSettings();
        qg::sdk::AdNetworkOne::Current().SetScript(AdKind::Rewarded, GameDataConst::AdsMaxRewardKey(), rewarded);
        MaxAdsManager::Instance()->MaxInit();
        // Together 1.2 s, long enough for a scripted fill of 0.1 s to arrive before the test makes
        // its request.
        host.loop().Advance(0.2);
        host.loop().Advance(1.0);
    }
};

// Zero and negative kinds mean no ad is needed: the reply is "Suss" at once, with the toast for
// removed ads instead of the one for a shown ad.
TEST_F(ShowAdManagerTest, KindsBelowOneAreAnsweredAtOnceWithoutAnAd) {
    Configure(1000);
    for (int kind : {0, -1, -400}) {
        SCOPED_TRACE(kind);
        heard.clear();
        GameDataManager::IsShowOpenAd() = false;
        // A string reward, where the other tests pass an int, shows that the reward is handed back
        // with its type intact.
        ShowAdManager::Instance().CheckShowAd(kind, kReplyA, std::string("gift"));
        EXPECT_EQ(heard, (std::vector<std::string>{"A:Suss:gift", "toast:Remove Ads Succeed"}));
        EXPECT_TRUE(GameDataManager::IsShowOpenAd());
    }
    // Checked after all three kinds: none of them counts as an ad request.
    EXPECT_TRUE(Analytics("ad_request").empty());
}

TEST_F(ShowAdManagerTest, WithoutAdsConfigurationAnAdRequestFails) {
    // No configuration at all, then a configuration without any ads settings.
    for (bool withConfig : {false, true}) {
        SCOPED_TRACE(withConfig);
        heard.clear();
        // A default GameConfig carries no ads record, so it must fail just as a missing
        // configuration does.
        if (withConfig) GameConst::gameConfig() = std::make_shared<GameConfig>();
        GameDataManager::IsShowOpenAd() = false;
        LogCapture log;
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 5);
        EXPECT_EQ(heard, (std::vector<std::string>{"A:Failed:5", "toast:Ad Load Failed"}));
        EXPECT_FALSE(GameDataManager::IsShowOpenAd());  // a failure leaves it alone
        // The reply cannot tell this case from a network that has not started, since both give the
        // same "Failed" and toast. The log line proves which path was taken.
        EXPECT_TRUE(log.Contains("ads configuration"));
    }
}

// Whether the configuration carries its ads record decides, not the record's values: one whose
// values are all 0 or empty is served like any other (from level 0 on, as a rewarded ad followed
// by an interstitial, on the first network).
TEST_F(ShowAdManagerTest, AnAdsRecordWithEveryValueZeroIsServed) {
    // The two raw strings join into one run of JSON members without outer braces or a trailing
    // comma; the braces and the ads member are added for each case.
    const std::string levels =
        R"("game_config":{"basic_level":{"a0":[{"level_config":[{"data":{"0":[0,0,1,0]}}],"cards_type":[1]}]},)"
        R"("manul_level":[{"map":[0,0,0]}]})";
    struct Case {
        const char* name;
        // Text appended after the level data. It begins with its own comma, or is empty to leave
        // the record out.
        const char* member;
        bool served;
    };
    // Member names match in any letter case. In the last row the exactly spelled null, which also
    // comes first, decides over the filled record in another case, so nothing is served.
    const Case cases[] = {
        {"no record", "", false},
        {"a null record", R"(,"ads_config":null)", false},
        {"every value zero", R"(,"ads_config":{"add":0,"med":0})", true},
        {"an empty record", R"(,"ads_config":{})", true},
        {"another letter case", R"(,"ADS_CONFIG":{"add":0})", true},
        {"a null record besides one in another letter case", R"(,"ads_config":null,"Ads_Config":{"add":0})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameConst::gameConfig() = GameConfig::Parse("{" + levels + c.member + "}");
        ASSERT_NE(GameConst::gameConfig(), nullptr);
        // AdsConfig() returns null when there is no record, so a caller has to test it before
        // reading a value.
        EXPECT_EQ(ShowAdManager::AdsConfig() != nullptr, c.served);
        heard.clear();
        const std::size_t before = Analytics("ad_request").size();
        LogCapture log;
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 5);
        if (c.served) {
            // The request event goes out only once a record has been found, which makes it the
            // mark of a served request even though the reply is "Failed" in both branches.
            EXPECT_EQ(Analytics("ad_request").size(), before + 1);
            // Rewarded was asked for, but a threshold of 0 is reached at any level from 0 up, so
            // the kind is changed. The empty record gives the same result, so its missing
            // threshold counts as 0.
            EXPECT_EQ(ShowAdManager::Instance().showAdType, static_cast<int>(AdType::RAndI));
            EXPECT_FALSE(log.Contains("ads configuration"));
        } else {
            EXPECT_EQ(Analytics("ad_request").size(), before);
            EXPECT_TRUE(log.Contains("ads configuration"));
        }
        // No network has started: "Failed" at once either way.
        EXPECT_EQ(heard, (std::vector<std::string>{"A:Failed:5", "toast:Ad Load Failed"}));
    }
}

// With the game level at 5, a threshold of 5 or less turns every kind asked for into 400, while 6
// leaves the kinds as asked. The rows with 5 pin the boundary: reaching the level is enough.
TEST_F(ShowAdManagerTest, ServedKindFollowsTheAddLevel) {
    GameDataManager::Instance().SetGameLevel(5);
    struct Case {
        int add;
        AdType asked;
        int served;
        const char* event;
    };
    // The event text is "Reward" for both 200 and 400, so only the "served" column can tell a
    // plain rewarded ad from a sequence.
    const Case cases[] = {
        {5, AdType::Int, 400, R"({"ad_type":"Reward"})"},
        {5, AdType::Reward, 400, R"({"ad_type":"Reward"})"},
        {5, AdType::Open, 400, R"({"ad_type":"Reward"})"},
        {1, AdType::Int, 400, R"({"ad_type":"Reward"})"},
        {6, AdType::Open, 300, R"({"ad_type":"Open"})"},
        {6, AdType::Int, 100, R"({"ad_type":"Interstitial"})"},
        {6, AdType::Reward, 200, R"({"ad_type":"Reward"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.add) + "/" + std::to_string(static_cast<int>(c.asked)));
        Configure(c.add);
        heard.clear();
        const std::size_t before = Analytics("ad_request").size();
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(c.asked), kReplyA, 1);
        EXPECT_EQ(ShowAdManager::Instance().showAdType, c.served);
        auto events = Analytics("ad_request");
        // ASSERT stops here if no event was sent, since back() on an empty vector is undefined.
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back(), c.event);
        // No network has started: the request is answered "Failed" at once, not left hanging.
        EXPECT_EQ(heard, (std::vector<std::string>{"A:Failed:1", "toast:Ad Load Failed"}));
    }
}

// Once a request is answered, later results for it are dropped and logged, whether they report
// failure or success.
TEST_F(ShowAdManagerTest, AtMostOneReplyPerRequest) {
    Configure(1000);
    ShowAdManager::Instance().CheckShowAd(0, kReplyA, 3);
    const auto first = ShowAdManager::Instance().RequestNumber();
    LogCapture log;
    // Kind 0 was answered inside CheckShowAd, so both of these come too late and must leave
    // "heard" unchanged.
    ShowAdManager::Instance().ShowAdFailed();
    ShowAdManager::Instance().ShowAdSuss(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"A:Suss:3", "toast:Remove Ads Succeed"}));
    EXPECT_TRUE(log.Contains("dropped"));
    // The next request may be answered again.
    ShowAdManager::Instance().CheckShowAd(-1, kReplyB, 4);
    // The number grows by one for each request; the dropped replies in between did not move it.
    EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), first + 1);
    // Each answered request adds two entries, its reply and its toast, so the second reply sits at
    // index 2.
    EXPECT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[2], "B:Suss:4");
}

// A newer request silently takes the place of the waiting one, and only the newer requester hears
// the outcome.
TEST_F(ShowAdManagerTest, NewerRequestReplacesThePendingOne) {
    Configure(1000);
    // No rewarded ad ever loads: each request gets its "Failed" after the second look, 2 s on.
    StartFirstNetwork(AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}));
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 1);
    host.loop().Advance(0.5);
    // A's second look is due at 2 s and B's at 2.5 s. By 5.5 s both have passed, yet a single
    // "Failed" is expected, so A's look must find itself outdated.
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyB, 2);
    EXPECT_TRUE(heard.empty());
    host.loop().Advance(5);
    EXPECT_EQ(heard, (std::vector<std::string>{"B:Failed:2", "toast:Ad Load Failed"}));
}

// A reply bound to a request that a newer one replaced goes to the older requester, once, and
// leaves the newer request waiting for its own reply.
TEST_F(ShowAdManagerTest, AReplyBoundToAReplacedRequestReachesItsOwnRequesterOnce) {
    Configure(1000);
    StartFirstNetwork(AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}));
    GameDataManager::IsShowOpenAd() = false;
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 1);
    // The ticket has to be taken while A is still the pending request; after the next call
    // PendingTicket() would stand for B.
    const AdRequestTicket first = ShowAdManager::Instance().PendingTicket();
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyB, 2);

    LogCapture log;
    ShowAdManager::Instance().ShowAdSussFor(first, true);
    // The second use of the same ticket is the one expected in the log as dropped: a ticket is
    // good for one reply.
    ShowAdManager::Instance().ShowAdSussFor(first, true);
    EXPECT_EQ(heard, (std::vector<std::string>{"A:Suss:1", "toast:Ad Show Succeed"}));
    EXPECT_TRUE(log.Contains("dropped"));
    // Answering through A's ticket must not mark B as answered, or B's own reply would be dropped
    // later.
    EXPECT_FALSE(ShowAdManager::Instance().IsPendingAnswered());
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());  // the newer request still waits for its ad
    host.loop().Advance(5);
    // Each reply carries its own reward, 1 for A and 2 for B, so the ticket keeps the older
    // request's id and reward together.
    EXPECT_EQ(heard, (std::vector<std::string>{"A:Suss:1", "toast:Ad Show Succeed", "B:Failed:2",
                                               "toast:Ad Load Failed"}));
}

// The ad is rewarded at 1 s and closed at 2 s, so 4 s covers the whole show, and the exact list
// rules out another reply at the close.
TEST_F(ShowAdManagerTest, WatchedRewardedAdIsAnsweredWithTheShowToast) {
    Configure(1000);
    StartFirstNetwork(AdScript({AdScript::Fill(0.1)}, {AdScript::Watched(1, 2)}));
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 9);
    host.loop().Advance(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"A:Suss:9", "toast:Ad Show Succeed"}));
}

// The first network has an ad ready here, but the configuration selects the second. The request
// must fail instead of falling back to the first.
TEST_F(ShowAdManagerTest, SecondNetworkSelectedButNotStartedFailsWithoutTouchingTheFirst) {
    Configure(1000, 1);
    StartFirstNetwork(AdScript({AdScript::Fill(0.1)}, {AdScript::Watched(1, 2)}));
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Reward), kReplyA, 9);
    host.loop().Advance(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"A:Failed:9", "toast:Ad Load Failed"}));
    // The reply alone would not reveal an ad that was shown and then reported as failed, so the
    // SDK calls are checked too.
    EXPECT_EQ(SdkCalls("ShowRewardedAd"), 0u);
}

// CheckShowAdCdPop answers "Suss" without showing an ad or sending "ad_request", but it still
// records the request.
TEST_F(ShowAdManagerTest, ForcedInterstitialRequestIsAnsweredAtOnce) {
    GameDataManager::IsShowOpenAd() = false;  // works before any configuration too
    ShowAdManager::Instance().CheckShowAdCdPop(static_cast<int>(AdType::Int), EventName::EVENT_GAME_CONFLATE_AD, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"conflate:Suss:0", "toast:Remove Ads Succeed"}));
    EXPECT_TRUE(GameDataManager::IsShowOpenAd());
    // The kind and reply id stay stored after the answer; a countdown popup that runs out later
    // relies on such a stored request.
    EXPECT_EQ(ShowAdManager::Instance().showAdType, 100);
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_CONFLATE_AD);
    EXPECT_TRUE(Analytics("ad_request").empty());
}

// ---- the countdown popups ----

struct AdCountdownTest : ShowAdManagerTest {
    std::vector<std::string> texts;  // the countdown text after every frame, without repeats

    // The base set-up runs first because it clears the shared state and registers the ads
    // components. The layers are then created before the popup manager, since popups are looked up
    // under PopupLayout.
    void SetUp() override {
        ShowAdManagerTest::SetUp();
        RegisterAppFrameComponents();
        GameLayout::CreateLayers(host.engine());
        GameConst::PopupMgr().Reset(qg::GameObject::Create("Main")->AddComponent<PopupManager>());
    }
    void TearDown() override {
        ShowAdManagerTest::TearDown();
    }
    // Gives null once the popup has closed. A popup that is merely inactive is still found, which
    // the last test depends on.
    qg::GameObject* Popup(const char* name) {
        return qg::Scene::Current().Find("PopupLayout/" + std::string(name), true);
    }
    // The popup must not be null. Both countdown popups are read through AdCountdown, so the
    // forced one has to provide that component as well.
    std::string Text(qg::GameObject* popup) { return popup->GetComponent<AdCountdown>()->TxtCD->text(); }
    // Steps frame by frame for that long, noting every new countdown text.
    void Run(const char* name, double seconds) {
        // Single steps of 1/60 s, so 4 s are 240 frames. One big step could skip over a text that
        // is visible only briefly.
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            host.loop().Advance(1.0 / 60);
            // Looked up afresh on every frame because the popup may close during the run and an
            // old pointer would then dangle.
            qg::GameObject* popup = Popup(name);
            // Goes on stepping after the popup has closed, so the full time still passes for
            // whatever the close set off.
            if (!popup) continue;
            std::string text = Text(popup);
            // Only neighbouring repeats are left out; a text that came back later would be noted
            // again and fail the comparison.
            if (texts.empty() || texts.back() != text) texts.push_back(text);
        }
    }
};

// Runs both popups through the same countdown. They differ only in their "fra_show" name and in
// whether the ad start is logged as an ad request.
TEST_F(AdCountdownTest, CountsThreeSecondsThenStartsTheAdAndCloses) {
    Configure(1000);
    // The pending request of the facade is served at the end (no network: "Failed").
    ShowAdManager::Instance().CheckShowAdCdPop(static_cast<int>(AdType::Int), kReplyA, 6);
    // The call above was answered "Suss" at once; that is cleared away so that only what the
    // popups cause is compared.
    heard.clear();
    for (const char* name : {UIConst::AdCountdownPopup, UIConst::AdCountDownForce}) {
        SCOPED_TRACE(name);
        texts.clear();
        heard.clear();
        const std::size_t requests = Analytics("ad_request").size();
        GameConst::PopupMgr()->ShowPopup(name);
        qg::GameObject* popup = Popup(name);
        ASSERT_NE(popup, nullptr);
        host.loop().Advance(1.0 / 60);
        // The slider starts full: after a single frame it must still read as 1.
        EXPECT_FLOAT_EQ(popup->GetComponent<AdCountdown>()->Slider->value(), 1.0f);
        // The 3 s countdown ends inside these 4 s, leaving time for the ad start and the close.
        Run(name, 4);
        EXPECT_EQ(texts, (std::vector<std::string>{"00:00:03", "00:00:02", "00:00:01", "00:00:00"}));
        EXPECT_EQ(Popup(name), nullptr);  // closed
        // The stored request is served again for each popup, so the same id A and reward 6 come
        // back both times, although the request had already been answered before the loop.
        EXPECT_EQ(heard, (std::vector<std::string>{"A:Failed:6", "toast:Ad Load Failed"}));
        // Only the forced popup goes through the facade's "ad_request".
        EXPECT_EQ(Analytics("ad_request").size(), requests + (name == std::string(UIConst::AdCountDownForce)));
    }
    // Each popup reports itself once, in the order shown; this is read after the loop because the
    // events pile up across both.
    auto shows = Analytics("fra_show");
    EXPECT_EQ(shows, (std::vector<std::string>{R"({"fra_name":"rewardcd"})", R"({"fra_name":"rewardForceCD"})"}));
}

// A deactivated popup must freeze: its countdown may not run out unseen and start an ad.
TEST_F(AdCountdownTest, DisabledPopupNeitherStartsTheAdNorCloses) {
    Configure(1000);
    GameConst::PopupMgr()->ShowPopup(UIConst::AdCountDownForce);
    host.loop().Advance(1.0);
    qg::GameObject* popup = Popup(UIConst::AdCountDownForce);
    ASSERT_NE(popup, nullptr);
    popup->SetActive(false);
    // Only about 2 s of the countdown were left, so 5 s would have finished it had it kept
    // running.
    host.loop().Advance(5);
    EXPECT_NE(Popup(UIConst::AdCountDownForce), nullptr);
    EXPECT_TRUE(heard.empty());
    // The forced popup sends "ad_request" when it runs out, so an empty list here shows that the
    // ad was never started.
    EXPECT_TRUE(Analytics("ad_request").empty());
}

} // namespace
