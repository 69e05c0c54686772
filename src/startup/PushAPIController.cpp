/*
 * Turns a push token into a device-binding request: a token equal to the stored one ends the call,
 * otherwise a JSON body is built and a coroutine awaits its post through DeviceBinding.
 */
#include "startup/PushAPIController.h"

#include "ads/IOSManager.h"
#include "app/GameDataManager.h"
#include "app/PlayerDataManager.h"
#include "content/AESUtil.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/SettingsStore.h"
#include "startup/DeviceBinding.h"

namespace {

struct BindDeviceIDData {
    std::string device_token;
    std::string device_id;
    std::string uid;
};
QG_JSON_RECORD(BindDeviceIDData, device_token, device_id, uid)

} // namespace

void PushAPIController::PushAPISendDeviceToken(const std::string& deviceToken) {
    std::string stored = qg::SettingsStore::Main().GetString(GameDataManager::PushAPISaveKey, "");
    // An empty stored value never counts as a match, so even an empty token is posted then; with
    // "a" stored, "a" stops here and "b" goes on.
    if (!stored.empty() && stored == deviceToken) return;
    StartCoroutine(PostBindDeviceRequest(SendCheckJson(deviceToken), deviceToken));
}

std::string PushAPIController::SendCheckJson(const std::string& deviceToken) {
    BindDeviceIDData data;
    data.device_token = deviceToken;
    data.device_id = IOSManager::Instance().GetAppleDeviceID();
    data.uid = PlayerDataManager::Instance().GetUID();
    return qg::WriteJson(data);
}

// Both strings are taken by value so that the coroutine owns them after the caller's have gone.
qg::Routine PushAPIController::PostBindDeviceRequest(std::string jsonData, std::string deviceToken) {
    co_await DeviceBinding::Post(std::move(jsonData), std::move(deviceToken));
}

std::string PushAPIController::Encrypt(const std::string& plainText) {
    return AESUtil::Encrypt(plainText, GameDataManager::PushAPIKey());
}

// Must use the same key as Encrypt to reverse it.
std::string PushAPIController::Decrypt(const std::string& cipherText) {
    return AESUtil::Decrypt(cipherText, GameDataManager::PushAPIKey());
}
