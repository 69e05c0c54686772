/*
 * Checks how the attribution SDK turns a start into listener notices, using a HeadlessHost whose
 * loop time is advanced by hand. Init hands over the listener, Start schedules one delivery, and
 * the settings conversion_data and conversion_delay decide what arrives and when. Notices come
 * from later loop frames and not from inside an SDK call, so tests first assert silence, then
 * advance, then compare. Other tests cover the install id kept on disk, notices injected by the
 * test, and the recorder's text of each call.
 */
#include "platform/sdk/AttributionSdk.h"

#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using namespace qg;
using namespace qg::sdk;
using ::testing::ElementsAre;

namespace {

// Keeps every notice as "Kind:text" and whether it arrived while the test was inside an SDK call.
class RecordingListener : public AttributionListener {
public:
    std::vector<std::string> notices;
    // Raised by the test around its SDK calls. A notice that arrives while it is up was delivered
    // synchronously, which the SDK must not do.
    bool insideCall = false;
    bool arrivedInsideCall = false;
    // Runs after the notice has been stored, so whatever it triggers shows up later in the list
    // than the notice that caused it.
    std::function<void()> onSuccess;

    void OnConversionDataSuccess(const std::string& data) override {
        Note("success:" + data);
        if (onSuccess) onSuccess();
    }
    void OnConversionDataFail(const std::string& error) override { Note("fail:" + error); }
    void OnAppOpenAttribution(const std::string& data) override { Note("open:" + data); }
    void OnAppOpenAttributionFailure(const std::string& error) override { Note("openfail:" + error); }

private:
    void Note(std::string text) {
        // Once set, the flag stays set, so a later well-timed notice cannot hide an early one.
        arrivedInsideCall = arrivedInsideCall || insideCall;
        notices.push_back(std::move(text));
    }
};

} // namespace

TEST(AttributionSdk, OrganicStartDeliversAfterTheScriptedDelayInRecordedOrder) {
    HeadlessHost host;
    RecordingListener listener;
    AttributionSdk& sdk = AttributionSdk::Current();

    listener.insideCall = true;
    sdk.Init("qgDevAttribKey00000000", "", &listener);
    sdk.Start();
    sdk.SetDebugLog(false);
    listener.insideCall = false;
    EXPECT_TRUE(listener.notices.empty());

    // 0.9 and then 0.2 brackets the default delay: silent at 0.9, delivered by 1.1.
    host.loop().Advance(0.9);
    EXPECT_TRUE(listener.notices.empty());
    host.loop().Advance(0.2);
    ASSERT_EQ(listener.notices.size(), 1u);
    EXPECT_FALSE(listener.arrivedInsideCall);

    auto data = Json::parse(listener.notices[0].substr(std::string("success:").size()));
    EXPECT_EQ(data, Json::parse(R"({"af_status":"Organic","is_first_launch":true})"));
    EXPECT_FALSE(data.contains("media_source"));

    // The delivery is recorded after the three calls, although Start came before SetDebugLog,
    // because it happens in a later frame. The empty second argument of Init still leaves its
    // comma in the text.
    auto texts = sdk.Recorder().Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Init(qgDevAttribKey00000000, )");
    EXPECT_EQ(texts[1], "Start()");
    EXPECT_EQ(texts[2], "SetDebugLog(false)");
    EXPECT_TRUE(texts[3].starts_with("-> ConversionDataSuccess("));

    host.loop().Advance(5);
    EXPECT_EQ(listener.notices.size(), 1u) << "one Start, one delivery";
}

TEST(AttributionSdk, ScriptsDecideWhatArrivesAndWhen) {
    // Each case must be silent at quietUntil and match expected 0.2 later. With delay "0.3" that
    // means nothing at 0.2 and the notice by 0.4. Cases that expect nothing wait 5 instead, well
    // past any delay used here.
    struct Case {
        std::string data;
        std::string delay;
        double quietUntil;
        std::vector<std::string> expected;
    };
    const std::string nonOrganic = R"({"media_source":"x","af_status":"Non-organic","is_first_launch":true})";
    // Text after "fail:" becomes the error, and a bare "fail" gets a default message. Other data
    // is passed on unchanged even when it is not JSON. An empty delay behaves like the default
    // one, silent at 0.9 and delivered by 1.1.
    const std::vector<Case> cases = {
        {nonOrganic, "1.0", 0.9, {"success:" + nonOrganic}},
        {"not json at all", "0.3", 0.2, {"success:not json at all"}},
        {"fail:network down", "0.5", 0.4, {"fail:network down"}},
        {"fail", "", 0.9, {"fail:attribution is not available"}},
        {"none", "0.1", 5, {}},
        {"", "never", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data + " / " + c.delay);
        HeadlessHost host;
        AppSettings::Set("conversion_data", c.data);
        AppSettings::Set("conversion_delay", c.delay);
        RecordingListener listener;
        AttributionSdk& sdk = AttributionSdk::Current();
        sdk.Init("key", "", &listener);
        sdk.Start();
        host.loop().Advance(c.quietUntil);
        EXPECT_TRUE(listener.notices.empty());
        host.loop().Advance(0.2);
        EXPECT_EQ(listener.notices, c.expected);
    }
}

TEST(AttributionSdk, InstallIdIsKeptAcrossRunsAndOnlyTheFirstRunIsAFirstLaunch) {
    HeadlessHost host;
    std::string id;
    {
        // The first run's object is gone before the later one is made, so the id can't be shared
        // through a live object. Both runs use the same host and so the same data directory.
        AttributionSdk firstRun;
        id = firstRun.GetInstallId();
        EXPECT_TRUE(firstRun.IsFirstLaunch());
        // Asking twice must not generate a second id.
        EXPECT_EQ(firstRun.GetInstallId(), id);
    }
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));

    AttributionSdk laterRun;
    RecordingListener listener;
    laterRun.Init("key", "", &listener);
    EXPECT_EQ(laterRun.GetInstallId(), id);
    EXPECT_FALSE(laterRun.IsFirstLaunch());
    laterRun.Start();
    host.loop().Advance(1.1);
    ASSERT_EQ(listener.notices.size(), 1u);
    // 8 is the length of "success:", the prefix the listener puts before the data.
    EXPECT_EQ(Json::parse(listener.notices[0].substr(8))["is_first_launch"], false);
}

TEST(AttributionSdk, ANewInstallIdReachesItsFileOnTheFileThreadAndIsTheSameMeanwhile) {
    HeadlessHost host;
    const auto file = host.dataDir() / "sdk" / "attribution_install_id";
    AttributionSdk firstRun;
    const std::string id = firstRun.GetInstallId();
    // Asked again before or after the write lands, the answer is the same id, never a second one.
    AttributionSdk secondObject;
    EXPECT_EQ(secondObject.GetInstallId(), id);
    // The second object does not count as a first launch even though the id may not have reached
    // the disk yet.
    EXPECT_FALSE(secondObject.IsFirstLaunch());

    // The file thread runs its jobs in order: once a later job has run, the id is on disk.
    std::promise<void> done;
    host.loop().FileIo().Push([&done] { done.set_value(); });
    // Blocking here is fine because the job runs on the file thread and needs nothing from this
    // one. The wait also keeps the promise alive until the job has used it.
    done.get_future().wait();
    auto text = Files::TryReadAllText(file);
    ASSERT_TRUE(text);
    // The file ends in a newline that is not part of the id, and the third object must read the id
    // back without it.
    EXPECT_EQ(*text, id + "\n");
    AttributionSdk thirdObject;
    EXPECT_EQ(thirdObject.GetInstallId(), id);
}

TEST(AttributionSdk, InjectedNoticesArriveLaterEvenWhenAskedForFromANotice) {
    HeadlessHost host;
    // Silences the delivery that Start would schedule, so every notice below comes from the test's
    // own requests.
    AppSettings::Set("conversion_data", "none");
    RecordingListener listener;
    AttributionSdk& sdk = AttributionSdk::Current();
    sdk.Init("key", "", &listener);
    sdk.Start();

    // A listener that asks for another delivery must not be called again from inside itself.
    int redeliveries = 0;
    listener.onSuccess = [&] {
        // Without the counter, each success would ask for another and the deliveries would never
        // end.
        if (redeliveries++ == 0) sdk.DeliverConversionData(R"({"af_status":"Organic"})");
    };
    sdk.DeliverConversionData(R"({"af_status":"Non-organic"})");
    // Asked for in the opposite order of their delays: the failure at 0.5 comes first, the link at
    // 0.25 second. The final list shows the link first, so the delay decides and not the order of
    // the calls.
    sdk.FailAppOpenAttribution("no link", 0.5);
    sdk.DeliverAppOpenAttribution(R"({"link":"a"})", 0.25);
    EXPECT_TRUE(listener.notices.empty());

    // One frame delivers the first success. The one requested from inside the listener has to wait
    // for the next frame, so the list grows by one entry per frame.
    host.loop().RunFrames(1);
    EXPECT_THAT(listener.notices, ElementsAre(R"(success:{"af_status":"Non-organic"})"));
    host.loop().RunFrames(1);
    EXPECT_THAT(listener.notices, ElementsAre(R"(success:{"af_status":"Non-organic"})", R"(success:{"af_status":"Organic"})"));
    host.loop().Advance(1);
    EXPECT_THAT(listener.notices, ElementsAre(R"(success:{"af_status":"Non-organic"})", R"(success:{"af_status":"Organic"})",
                                              R"(open:{"link":"a"})", "openfail:no link"));

    // A scripted re-delivery follows the script of that moment.
    AppSettings::Set("conversion_data", "fail:later");
    sdk.DeliverScriptedConversion(0.1);
    host.loop().Advance(0.2);
    EXPECT_EQ(listener.notices.back(), "fail:later");

    // With the listener detached, notices are dropped.
    sdk.SetListener(nullptr);
    sdk.DeliverConversionData("{}");
    host.loop().RunFrames(2);
    // Five is two successes, one link, one link failure and "fail:later". The delivery made after
    // detaching adds nothing.
    EXPECT_EQ(listener.notices.size(), 5u);
}

TEST(AttributionSdk, EventsAreRecordedWithTheirTextValuesInOrder) {
    HeadlessHost host;
    AttributionSdk& sdk = AttributionSdk::Current();
    // The values are text, so 0.0123 stays in quotes in the record and keeps its digits exactly.
    // The quote inside the user id must come out escaped.
    sdk.SendEvent("af_imp_revenue", {{"af_revenue", "0.0123"}, {"af_currency", "USD"}, {"customer_user_id", "u\"1"}});
    sdk.SendEvent("af_ad_earn", {});
    auto calls = sdk.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "SendEvent");
    EXPECT_THAT(calls[0].args,
                ElementsAre("af_imp_revenue", R"({"af_revenue":"0.0123","af_currency":"USD","customer_user_id":"u\"1"})"));
    EXPECT_THAT(calls[1].args, ElementsAre("af_ad_earn", "{}"));
    sdk.ClearCalls();
    EXPECT_TRUE(sdk.Calls().empty());
}

TEST(AttributionSdk, StartBeforeInitIsRecordedAndDeliversNothing) {
    HeadlessHost host;
    // Made before Start so that it catches the message the early call logs.
    LogCapture log;
    RecordingListener listener;
    AttributionSdk& sdk = AttributionSdk::Current();
    sdk.Start();
    // The listener is attached after the failed start, so a delivery scheduled by mistake would be
    // seen. Advancing by 3 goes well past the default delay.
    sdk.SetListener(&listener);
    host.loop().Advance(3);
    EXPECT_TRUE(listener.notices.empty());
    EXPECT_FALSE(sdk.Started());
    EXPECT_EQ(sdk.Recorder().Count("Start"), 1u);
    EXPECT_TRUE(log.Contains("started before it was initialised"));
}
