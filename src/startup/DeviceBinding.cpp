/*
 * Tells the binding server which push token belongs to this install and remembers the token once
 * the server agrees. StartUpBody builds the JSON, Post encrypts and sends it, and TakeReply
 * decrypts the answer and stores the token. Request and reply use the same key. A failed step ends
 * the exchange; there is no retry here.
 */
#include "startup/DeviceBinding.h"

#include "ads/AppsFlyerManager.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "content/AESUtil.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/net/HttpClient.h"
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/SettingsStore.h"
#include "startup/Main.h"

#include <exception>
#include <optional>

namespace {

struct StartUpBindBody {
    std::string device_token;
    std::string device_id;
    std::string uid;
    std::string app_version;
    std::string language;
    std::string af_id;
};
// The member names listed here become the JSON keys, so renaming a member changes what the server
// receives.
QG_JSON_RECORD(StartUpBindBody, device_token, device_id, uid, app_version, language, af_id)

// The decrypted reply; only `code` is used (1: bound).
struct BindData {
    std::string hid;
};
QG_JSON_RECORD(BindData, hid)
struct BindCallbackMsg {
    // 0 differs from the accepted 1, so a code that was never filled in does not count as bound.
    int code = 0;
    BindData data;
    std::string message;
};
QG_JSON_RECORD(BindCallbackMsg, code, data, message)

} // namespace

std::string DeviceBinding::StartUpBody(const std::string& deviceToken, const std::string& deviceId) {
    StartUpBindBody body;
    body.device_token = deviceToken;
    body.device_id = deviceId;
    body.uid = PlayerDataManager::Instance().GetUUID();
    body.app_version = Main::AppVersion;
    // Despite its name this gives a language code, such as "en" or "fr".
    body.language = Main::GetCountryCode();
    body.af_id = AppsFlyerManager::Instance()->GetAfId();
    return qg::WriteJson(body);
}

// The strings are taken by value because the coroutine still needs them after the caller has moved
// on: deviceToken is read only once the reply is in.
qg::Routine DeviceBinding::Post(std::string jsonData, std::string deviceToken) {
    std::string cipher;
    try {
        cipher = AESUtil::Encrypt(jsonData, GameDataManager::PushAPIKey());
    } catch (const std::exception&) {
        qg::Log::Warn("device binding: the request key is not usable");
        // Nothing is sent unencrypted: without cipher text the exchange ends before a request is
        // built.
        co_return;
    }
    qg::HttpRequest request = qg::HttpRequest::Post(
        GameDataManager::PushAPIDeviceIDServerUrl(), cipher,
        {{"Content-Type", "application/json"}, {"Product", GameDataManager::SetRequestHeaderValue()}},
        qg::AppSettings::BindRequestTimeoutSeconds());
    request.bodyLimitBytes = qg::AppSettings::ApiBodyLimitBytes();
    qg::HttpResponse response = co_await qg::HttpClient::Main().Send(std::move(request));
    TakeReply(response, deviceToken);
}

bool DeviceBinding::TakeReply(const qg::HttpResponse& response, const std::string& deviceToken) {
    // An error status is no answer of the binding server, whatever its body says.
    if (response.result != qg::HttpResponse::Result::Success) {
        qg::Log::Info("device binding: no answer (" + std::string(qg::ToString(response.result)) + ")");
        return false;
    }
    std::string text = response.Text();
    if (text == "null") return false;
    std::string plain;
    try {
        plain = AESUtil::Decrypt(text, GameDataManager::PushAPIKey());
    } catch (const std::exception&) {
        qg::Log::Info("device binding: the reply is not cipher text under the request key");
        return false;
    }
    std::optional<BindCallbackMsg> reply;
    // Parsed without exceptions first: malformed text gives a discarded value, which is not an
    // object, so it ends at the same check as an array or a bare number.
    if (qg::Json::parse(plain, nullptr, false).is_object()) reply = qg::ParseJson<BindCallbackMsg>(plain);
    if (!reply) {
        qg::Log::Info("device binding: the reply cannot be read");
        return false;
    }
    if (reply->code != 1) {
        qg::Log::Info("device binding: refused, code " + std::to_string(reply->code));
        return false;
    }
    qg::SettingsStore::Main().SetString(GameDataManager::PushAPISaveKey, deviceToken);
    qg::Log::Info("device binding: bound");
    return true;
}
