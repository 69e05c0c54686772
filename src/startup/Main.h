#pragma once
#include "platform/core/GameContext.h"
#include "ads/EInstallType.h"
#include "platform/core/Routine.h"
#include "platform/device/DeviceInfo.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/scene/Transform.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The request body of the configuration request, members in this order.
struct SendConfigInfoData {
    std::string country;
    std::string language;
    std::string version;
    std::string package_name;
    std::string st;
    bool is_has_sim = false;
    int att = 2;
    int level = 1;
    std::string uid;
    std::string bd;
    std::string ml;
    std::string rf;
};

// What the start-up asks of the subsystems it starts.
struct MainLinks : qg::LinkSet {
    // Loads the saved state of the board and the photo content, in their order; Init runs it
    // after the daily check-in's.
    qg::Link<void()> LoadSavedState{*this, "Main.LoadSavedState"};
    // Starts the ad network that the configuration names: true = the second network.
    qg::Link<void(bool secondNetwork)> InitAds{*this, "Main.InitAds"};
};

// The start-up component of the start scene: wires the layers and UI managers into the hub,
// starts sound, the loading overlay, the saved state, the services, and asks for the remote
// configuration; announces every configuration taken.
class Main : public qg::Behaviour {
public:
    const char* TypeName() const override { return "Main"; }
    static constexpr const char* AppVersion = "1.0.0";

    qg::Ref<qg::RectTransform> PageLayout;
    qg::Ref<qg::RectTransform> PopupLayout;
    qg::Ref<qg::RectTransform> TopLayout;
    qg::Ref<qg::RectTransform> GuideLayout;
    EInstallType m_CurrentInstallType = EInstallType::None;
    // Written by the crash service's check, possibly from a worker thread (the available flag
    // first, the checked flag last); shared so that a late answer never writes into a gone Main.
    std::shared_ptr<std::atomic<bool>> _isFirebaseChecked = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> _isFirebaseAvailable = std::make_shared<std::atomic<bool>>(false);

    // The saved state and the ad networks of the other subsystems (MainLinks), wired at
    // start-up.
    static MainLinks& Links() { return qg::LinksOf<MainLinks>::Get(); }

    void Start() override;
    void Init();
    void InitAppFlyer();
    void StartH5SDK(int attributable, const std::string& biDeviceId, const std::string& uid);
    void SendDeviceIdAndUidToAndroid(int attributable, const std::string& biDeviceId, const std::string& uid);
    void LoadSuss();
    void InitAdsSDK();

    // The configuration request.
    void ReqConfigWithInstallType();
    void SendConfigRequest(int att);
    std::string GetSendBody(int att);
    qg::Routine PostRequest(std::string body, std::string url);
    static bool CheckSimCardStatus();
    static std::string GetCountryCode();
    static std::string LanguageStr(qg::SystemLanguage lan);
    static std::string GetAndroidBrand();
    static std::string GetAndroidModel();
    static std::string GetBase64InstallReferrer();
    void TestPreloadConfig() {}

    // The device binding, once per run: waits for the analytics device id, the crash service's
    // check and a push token, then posts them (DeviceBinding). The start hook starts the routine
    // itself; BindDevice starts the same routine.
    void BindDevice();
    qg::Routine BindDeviceRoutine();
    qg::Routine PostBindDeviceRequest(std::string jsonData, std::string deviceToken);

private:
    qg::Routine DelayedConfigRequest();
    qg::Routine WatchInstallType();
    // Takes a configuration text; true when it became the configuration in force.
    bool TakeConfig(const std::string& text);
};
