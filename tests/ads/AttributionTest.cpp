/*
 * Checks how the install type, organic or not, is derived from the install referrer and from
 * attribution conversion data, and what is stored and reported on the way. The tests call the SDK
 * callbacks directly or let a scripted conversion arrive on the host's clock. They then compare
 * the manager's answer, the SettingsStore entries and the "utm_source" events recorded by the
 * analytics SDK.
 */
#include "ads/AppsFlyerManager.h"
#include "ads/InstallReferrerManager.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>

using qg::SettingsStore;

namespace {

struct AttributionTest : ::testing::Test {
    qg::HeadlessHost host;
    AppsFlyerManager* af = nullptr;
    void SetUp() override {
        // Has to come before InitSDK, or the start could bring in conversion data of its own and
        // disturb the tests that expect none yet.
        qg::AppSettings::Set("conversion_data", "none");  // the tests hand in the data themselves
        qg::GameObject* o = qg::GameObject::Create("AppFlyerManagerObject");
        af = o->AddComponent<AppsFlyerManager>();
        af->InitSDK("qgDevAttribKey00000000", "");
    }
    // The "utm_source" events tracked so far, as (media_source, af_status).
    std::vector<std::pair<std::string, std::string>> UtmEvents() {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls()) {
            // The argument count is checked first because both the event name and its JSON
            // properties are indexed below.
            if (call.name != "Track" || call.args.size() < 2 || call.args[0] != "utm_source") continue;
            auto props = qg::Json::parse(call.args[1]);
            // Both keys must be present, since at() throws on a missing one; data without a media
            // source is reported with an empty string.
            out.push_back({props.at("media_source").get<std::string>(), props.at("af_status").get<std::string>()});
        }
        return out;
    }
};

} // namespace

TEST_F(AttributionTest, ReferrerDecidesTheInstallTypeExactly) {
    InstallReferrerManager referrer;
    // The second case differs from the first only in a capital O, so the match is case-sensitive;
    // the third has other parameters on both sides, so the organic pair may stand anywhere in the
    // text.
    struct Case {
        const char* referrer;
        const char* type;
    } cases[] = {{"utm_source=google-play&utm_medium=organic", "Organic"},
                 {"utm_source=google-play&utm_medium=Organic", "Non-organic"},
                 {"x=1&utm_source=google-play&utm_medium=organic&y=2", "Organic"},
                 {"utm_source=partner&utm_campaign=spring", "Non-organic"}};
    for (auto& c : cases) {
        // The cases share one store and each overwrites the last, so the loop ends with
        // "Non-organic" stored, which the empty referrer below must leave in place.
        referrer.OnInstallReferrerReceived(c.referrer);
        EXPECT_EQ(SettingsStore::Main().GetString("InstallType"), c.type) << c.referrer;
        EXPECT_EQ(SettingsStore::Main().GetString("InstallReferrer"), c.referrer);
    }
    // An empty referrer deletes the referrer, keeps the type, and is saved.
    referrer.OnInstallReferrerReceived("");
    EXPECT_FALSE(SettingsStore::Main().HasKey("InstallReferrer"));
    EXPECT_EQ(SettingsStore::Main().GetString("InstallType"), "Non-organic");
    // A second store reads the file again, which shows that the deletion reached the disk and not
    // just memory.
    SettingsStore reread(host.dataDir() / "settings.json");
    EXPECT_FALSE(reread.HasKey("InstallReferrer"));
}

TEST_F(AttributionTest, ConversionDataSetsTheTypeAndReportsTheSource) {
    EXPECT_EQ(af->GetInstallType(), EInstallType::Organic);  // nothing yet: no write
    EXPECT_FALSE(SettingsStore::Main().HasKey("InstallType"));

    af->onConversionDataSuccess(R"({"af_status":"Non-organic","media_source":"partner_x","is_first_launch":true})");
    // The event carries the status in lower case, while the stored type keeps its capital:
    // "Non-organic" is reported as "non-organic".
    EXPECT_EQ(UtmEvents().back(), (std::pair<std::string, std::string>{"partner_x", "non-organic"}));
    EXPECT_EQ(af->GetInstallType(), EInstallType::NonOrganic);
    EXPECT_EQ(SettingsStore::Main().GetString("InstallType"), "Non-organic");

    // "Non-organic" stored wins over later organic data, and nothing is written then.
    af->onConversionDataSuccess(R"({"af_status":"Organic"})");
    EXPECT_EQ(UtmEvents().back(), (std::pair<std::string, std::string>{"", "organic"}));
    EXPECT_EQ(af->GetInstallType(), EInstallType::NonOrganic);
    EXPECT_EQ(SettingsStore::Main().GetString("InstallType"), "Non-organic");

    // Data the SDK cannot parse clears the kept map and sends nothing.
    auto before = UtmEvents().size();
    af->onConversionDataSuccess("not json");
    EXPECT_FALSE(af->m_conversionDataDictionary.has_value());
    EXPECT_EQ(UtmEvents().size(), before);
    // As does data nested far too deeply.
    af->onConversionDataSuccess(R"({"x":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"af_status":"Organic"})");
    EXPECT_FALSE(af->m_conversionDataDictionary.has_value());
    // The text does hold an af_status after the nested part, yet no event goes out: the data is
    // rejected as a whole.
    EXPECT_EQ(UtmEvents().size(), before);
}

TEST_F(AttributionTest, ScriptedConversionArrivesAfterStartNotInsideIt) {
    qg::AppSettings::Set("conversion_data", R"({"af_status":"Non-organic","media_source":"ads"})");
    qg::AppSettings::Set("conversion_delay", "1.0");
    // SetUp already started the SDK with "none"; this second start picks up the script set just
    // above.
    af->InitSDK("qgDevAttribKey00000000", "");
    // Still the default for missing data, because the scripted answer is due only after 1 s; the
    // 1.1 s below passes that point.
    EXPECT_EQ(af->GetInstallType(), EInstallType::Organic);
    host.loop().Advance(1.1);
    EXPECT_EQ(af->GetInstallType(), EInstallType::NonOrganic);
}
