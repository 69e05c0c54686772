#pragma once
#include "platform/scene/Behaviour.h"

#include <string>

// Receives the store's install referrer from the host and keeps it with the install type.
// Lives on the scene object that the host addresses.
class InstallReferrerManager : public qg::Behaviour {
public:
    static constexpr const char* ReferrerPlayerPrefsKey = "InstallReferrer";
    const char* TypeName() const override { return "InstallReferrerManager"; }

    void OnInstallReferrerReceived(const std::string& referrer);
    void Awake() override;
};
