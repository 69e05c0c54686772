#pragma once
#include "platform/core/Routine.h"
#include "platform/net/HttpResponse.h"

#include <string>

// The post to the device-binding server that tells it which push token belongs to this install.
// The body is JSON encrypted with the request key (AESUtil) and the reply is encrypted the same
// way; when the decrypted reply has `code` 1 the token is stored under "PlayerDeviceToken"
// (without an explicit save). Used by the start-up binding and by PushAPIController.
//
// A stalled server never holds the request: it is limited as a whole (30 s unless the app settings say
// otherwise), and so is the reply's size.
// Anything but a reply that decrypts to an object with `code` 1 stores nothing: no connection, an
// HTTP error status, "null", text that is not cipher text under the key, or not such an object.
// Nothing here logs the key, the token or a body.
class DeviceBinding {
public:
    DeviceBinding() = delete;

    // The start-up body: device_token, device_id, uid, app_version, language, af_id, in this order.
    static std::string StartUpBody(const std::string& deviceToken, const std::string& deviceId);
    // Encrypts `jsonData`, posts it to the binding URL and takes the reply.
    static qg::Routine Post(std::string jsonData, std::string deviceToken);
    // Stores `deviceToken` when `response` confirms the binding; true when it did.
    static bool TakeReply(const qg::HttpResponse& response, const std::string& deviceToken);
};
