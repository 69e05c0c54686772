#pragma once
#include "app/Singleton.h"
#include "platform/core/Routine.h"

#include <string>

// Binds a push token to the player on the device-binding server, once per token: the token
// that the server last accepted is kept under "PlayerDeviceToken" and not sent again. Nothing in
// the game calls it (the start-up binds with its own, larger record); a host can hand it a token.
class PushAPIController : public SingletonMono<PushAPIController> {
public:
    const char* TypeName() const override { return "PushAPIController"; }

    // Posts the token unless it is the one stored.
    void PushAPISendDeviceToken(const std::string& deviceToken);
    // {"device_token", "device_id" (the analytics device id), "uid" (the six-digit UID)}.
    std::string SendCheckJson(const std::string& deviceToken);
    qg::Routine PostBindDeviceRequest(std::string jsonData, std::string deviceToken);
    // The request encryption of the game's servers under the request key.
    static std::string Encrypt(const std::string& plainText);
    static std::string Decrypt(const std::string& cipherText);
};
