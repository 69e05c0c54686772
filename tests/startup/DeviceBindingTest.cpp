// Device binding: the start-up binding against the local game server (its waits, its body, once
// per run), the reply handling of every binding, and the push-token component.
#include "content/AESUtil.h"
#include "platform/core/LogCapture.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/CrashPushService.h"
#include "startup/DeviceBinding.h"
#include "startup/Main.h"
#include "startup/PushAPIController.h"
#include "ads/IOSManager.h"
#include "app/PlayerDataManager.h"
#include "startup/GameWithServerTest.h"

#include <map>

namespace {

constexpr const char* kBind = "/u/bind_device";

std::string Key() { return GameDataManager::PushAPIKey(); }

std::string StoredToken() {
    return qg::SettingsStore::Main().GetString(GameDataManager::PushAPISaveKey, "");
}

std::vector<std::string> MemberNames(const qg::Json& object) {
    std::vector<std::string> names;
    for (auto& [name, value] : object.items()) names.push_back(name);
    return names;
}

// The game against the local server, with the scripts of the crash and push service and the
// analytics SDK that a test sets before the start.
class DeviceBindingTest : public GameWithServerTest {
protected:
    std::map<std::string, std::string> scripts;
    std::map<std::string, std::optional<std::string>> saved;

    void BeforeStart() override {
        for (auto& [name, value] : scripts) {
            saved.try_emplace(name, qg::AppSettings::Find(name));
            qg::AppSettings::Set(name, value);
        }
    }
    void RestoreScripts() {
        for (auto& [name, value] : saved) qg::AppSettings::Set(name, value.value_or(""));
        saved.clear();
    }
    void SetUp() override {
        server_->ResetCounters();
        GameWithServerTest::SetUp();
    }
    void TearDown() override {
        GameWithServerTest::TearDown();
        RestoreScripts();
    }
    // Ends the running game and starts a new one with these scripts.
    void Start(std::map<std::string, std::string> withScripts) {
        GameWithServerTest::TearDown();
        RestoreScripts();
        scripts = std::move(withScripts);
        server_->ResetCounters();
        GameWithServerTest::SetUp();
    }
    // Until the server has taken `n` bind requests (and remembered the last one's body).
    bool WaitForBindRequests(int n, double seconds = 10) {
        return host_->loop().PumpUntil(
            [&] { return server_->RequestCount(kBind) >= n && server_->LastRequestBody(kBind); }, seconds);
    }
    bool Happened(const std::string& name) {
        for (auto& call : qg::sdk::CrashPushService::Current().Recorder().Entries())
            if (call.name == name) return true;
        return false;
    }
    // Until the crash check (and, when asked for, the push token) has completed, then a second of
    // game time more, in which a binding would have gone out.
    void RunPast(const std::string& notice) {
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return Happened(notice); }, 10)) << notice;
        host_->loop().Advance(1);
        host_->loop().PumpUntil([] { return false; }, 0.3);
    }
    // Runs the game on for a while: the crash check and the push token take half a second each.
    void RunFor(double realSeconds) { host_->loop().PumpUntil([] { return false; }, realSeconds); }
    bool AskedForAPushToken() {
        for (auto& call : qg::sdk::CrashPushService::Current().Calls())
            if (call.name == "RequestPushToken") return true;
        return false;
    }
};

} // namespace

TEST_F(DeviceBindingTest, AStartBindsOnceWithTheEncryptedStartUpBodyAndStoresTheToken) {
    ASSERT_TRUE(WaitForBindRequests(1));
    auto body = server_->LastRequestBody(kBind);
    ASSERT_TRUE(body);
    qg::Json json = qg::Json::parse(*body);
    EXPECT_EQ(MemberNames(json),
              (std::vector<std::string>{"device_token", "device_id", "uid", "app_version", "language", "af_id"}));
    const std::string token = "desktop-push-" + qg::sdk::CrashPushService::Current().InstallationId();
    EXPECT_EQ(json["device_token"], token);
    EXPECT_EQ(json["device_id"], qg::sdk::AnalyticsSdk::Current().GetDeviceId());
    EXPECT_EQ(json["uid"], PlayerDataManager::Instance().GetUUID());
    EXPECT_EQ(json["app_version"], Main::AppVersion);
    EXPECT_EQ(json["language"], Main::GetCountryCode());
    EXPECT_FALSE(json["af_id"].get<std::string>().empty());
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return StoredToken() == token; }, 10));
    // The rest of the run binds nothing more.
    RunFor(1);
    EXPECT_EQ(server_->RequestCount(kBind), 1);
}

TEST_F(DeviceBindingTest, TheBindingWaitsForTheDeviceIdTheCrashCheckAndThePushToken) {
    // No analytics device id yet: nothing goes out until there is one.
    Start({{"analytics_ready_delay", "never"}});
    RunPast("DependencyCheckCompleted");
    EXPECT_FALSE(AskedForAPushToken());
    EXPECT_EQ(server_->RequestCount(kBind), 0);
    qg::sdk::AnalyticsSdk::Current().SetReady(true);
    EXPECT_TRUE(WaitForBindRequests(1));

    // A push token that comes late is bound when it comes.
    Start({{"push_token_script", "never"}});
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return AskedForAPushToken(); }, 10));
    RunFor(0.3);
    EXPECT_TRUE(AskedForAPushToken());
    EXPECT_EQ(server_->RequestCount(kBind), 0);
    qg::sdk::CrashPushService::Current().CompletePendingPushTokens("token:late-token");
    ASSERT_TRUE(WaitForBindRequests(1));
    EXPECT_EQ(qg::Json::parse(*server_->LastRequestBody(kBind))["device_token"], "late-token");

    // No usable service, or no token: no binding this run.
    for (const char* check : {"unavailable", "failed", "cancelled"}) {
        SCOPED_TRACE(check);
        Start({{"crash_check", check}});
        RunPast("DependencyCheckCompleted");
        EXPECT_EQ(server_->RequestCount(kBind), 0);
        EXPECT_FALSE(AskedForAPushToken());
    }
    for (const char* token : {"empty", "fail", "cancel"}) {
        SCOPED_TRACE(token);
        Start({{"push_token_script", token}});
        RunPast("PushTokenCompleted");
        EXPECT_TRUE(AskedForAPushToken());
        EXPECT_EQ(server_->RequestCount(kBind), 0);
    }
}

// The server's misbehaviours: an error status, bytes that are not cipher text, a reply under
// another key, and a reply that never ends (the whole request is limited; libcurl's limit runs
// in real time, so the test sets it short). None stores anything, and nothing is logged of the
// token, the key or a body.
TEST_F(DeviceBindingTest, AServerThatFailsStoresNothingAndNothingSecretIsLogged) {
    using Fault = qg::ContentServer::Fault;
    for (Fault fault : {Fault::Status500, Fault::Garbage, Fault::WrongKey, Fault::Hang}) {
        SCOPED_TRACE(static_cast<int>(fault));
        LogCapture log;
        Start({{"bind_request_timeout_seconds", "1"}});
        server_->SetMisbehaviour(kBind, {.fault = fault});  // the binding starts a moment later
        ASSERT_TRUE(WaitForBindRequests(1));
        const std::string token = "desktop-push-" + qg::sdk::CrashPushService::Current().InstallationId();
        // The reply (or the time-out) has been handled; the stall limit would come far later.
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return log.Contains("device binding: "); }, 8));
        EXPECT_EQ(StoredToken(), "");
        for (auto& line : log.Lines()) {
            EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(Key()), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find(PlayerDataManager::Instance().GetUUID()), std::string::npos) << line.text;
        }
        server_->ClearMisbehaviour();
    }
}

TEST_F(DeviceBindingTest, OnlyAnAnswerThatDecryptsToCodeOneStoresTheToken) {
    Start({{"crash_check", "unavailable"}});  // the start-up binds nothing here
    auto answer = [](qg::HttpResponse::Result result, long status, const std::string& text) {
        qg::HttpResponse response;
        response.result = result;
        response.responseCode = status;
        response.body.assign(text.begin(), text.end());
        return response;
    };
    const std::string bound = AESUtil::Encrypt(R"({"code":1,"data":{"hid":"d1"},"message":"ok"})", Key());
    using R = qg::HttpResponse::Result;
    struct Case {
        const char* what;
        qg::HttpResponse response;
        bool stores;
    } cases[] = {
        {"code 1", answer(R::Success, 200, bound), true},
        {"code 1, nothing else", answer(R::Success, 200, AESUtil::Encrypt(R"({"code":1})", Key())), true},
        {"an error status with a good body", answer(R::ProtocolError, 500, bound), false},
        {"no connection", answer(R::ConnectionError, 0, ""), false},
        {"null", answer(R::Success, 200, "null"), false},
        {"empty", answer(R::Success, 200, ""), false},
        {"not Base64", answer(R::Success, 200, "<html>busy</html>"), false},
        {"another key", answer(R::Success, 200, AESUtil::Encrypt(R"({"code":1})", "ffffffffffffffffffffffffffffffff")), false},
        {"decrypts to null", answer(R::Success, 200, AESUtil::Encrypt("null", Key())), false},
        {"decrypts to no JSON", answer(R::Success, 200, AESUtil::Encrypt("code=1", Key())), false},
        {"code as text", answer(R::Success, 200, AESUtil::Encrypt(R"({"code":"1"})", Key())), false},
        {"code 0", answer(R::Success, 200, AESUtil::Encrypt(R"({"code":0,"message":"no"})", Key())), false},
        {"no code", answer(R::Success, 200, AESUtil::Encrypt(R"({"message":"ok"})", Key())), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qg::SettingsStore::Main().SetString(GameDataManager::PushAPISaveKey, "old");
        EXPECT_EQ(DeviceBinding::TakeReply(c.response, "new"), c.stores);
        EXPECT_EQ(StoredToken(), c.stores ? "new" : "old");
    }
}

TEST_F(DeviceBindingTest, ThePushTokenComponentSendsEachNewTokenOnce) {
    Start({{"crash_check", "unavailable"}});  // only the component binds
    ASSERT_TRUE(host_->loop().PumpUntil([] { return !IOSManager::Instance().GetAppleDeviceID().empty(); }, 5));
    PushAPIController* push = PushAPIController::Instance();
    push->PushAPISendDeviceToken("token-a");
    ASSERT_TRUE(WaitForBindRequests(1));
    qg::Json json = qg::Json::parse(*server_->LastRequestBody(kBind));
    EXPECT_EQ(MemberNames(json), (std::vector<std::string>{"device_token", "device_id", "uid"}));
    EXPECT_EQ(json["device_token"], "token-a");
    EXPECT_EQ(json["device_id"], IOSManager::Instance().GetAppleDeviceID());
    EXPECT_EQ(json["uid"], PlayerDataManager::Instance().GetUID());
    EXPECT_EQ(json["uid"].get<std::string>().size(), 6u);
    ASSERT_TRUE(host_->loop().PumpUntil([] { return StoredToken() == "token-a"; }, 5));

    // The same token again sends nothing.
    push->PushAPISendDeviceToken("token-a");
    RunFor(0.5);
    EXPECT_EQ(server_->RequestCount(kBind), 1);

    // A refusal (the server refuses an empty token with code 0) keeps the token stored.
    push->PushAPISendDeviceToken("");
    ASSERT_TRUE(WaitForBindRequests(2));
    RunFor(0.5);
    EXPECT_EQ(StoredToken(), "token-a");

    // Its encryption is the request encryption of the game's servers.
    EXPECT_EQ(PushAPIController::Decrypt(PushAPIController::Encrypt("{\"a\":1}")), "{\"a\":1}");
    EXPECT_EQ(PushAPIController::Encrypt("x"), AESUtil::Encrypt("x", Key()));
}
