/*
 * Brings the game up: connects the UI managers and services, fetches the configuration and binds
 * the push token to the device. Start runs Init first, then launches, among others, two
 * independent chains of coroutines. One asks for the configuration, with att 1 or 2 depending on
 * the install type, and ends in TakeConfig, which publishes the result in GameConst and calls
 * LoadSuss for what depends on it. The other, BindDeviceRoutine, waits for the device id, the
 * dependency check begun in Init and a push token before it posts.
 */
#include "startup/Main.h"

#include "ads/AppsFlyerManager.h"
#include "ads/BIManager.h"
#include "ads/IOSManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PlayerDataManager.h"
#include "app/PopupManager.h"
#include "app/SoundManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"
#include "platform/core/Time.h"
#include "platform/crypto/Base64.h"
#include "platform/device/AppSettings.h"
#include "platform/device/HostActivity.h"
#include "platform/media/Resources.h"
#include "platform/net/HttpClient.h"
#include "platform/sdk/CrashPushService.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/SettingsStore.h"
#include "progression/DailyRewardManager.h"
#include "startup/DeviceBinding.h"

// Member names serve as the JSON keys of the configuration request, so a rename here changes what
// the server reads.
QG_JSON_RECORD(SendConfigInfoData, country, language, version, package_name, st, is_has_sim, att, level, uid, bd, ml, rf)

void Main::Start() {
    // A first launch sets a handful of keys here (start date, install id, first login...), each
    // saved where it is set: they reach the settings file in one write, at the end of this step.
    qg::SettingsStore::SaveBatch oneWrite(qg::SettingsStore::Main());
    // Must precede BindDeviceRoutine: it resets the two flags that coroutine waits on and starts
    // the check that sets them.
    Init();
    // Creates the AppsFlyerManager component before ReqConfigWithInstallType below asks for the
    // install type.
    InitAppFlyer();
    BIManager::Instance().Init();
    StartCoroutine(BIManager::Instance().SendLogIn());
    StartCoroutine(BindDeviceRoutine());
    ReqConfigWithInstallType();
}

void Main::Init() {
    // 1, 2: the layers and the UI managers.
    GameLayout::PageLayout() = PageLayout;
    GameLayout::PopupLayout() = PopupLayout;
    GameLayout::GuideLayout() = GuideLayout;
    GameLayout::TopLayout() = TopLayout;
    // The managers are components on the same object as Main. One that is missing leaves its
    // handle empty, which is why showLoading below is guarded.
    GameConst::PageMgr().Reset(gameObject()->GetComponent<PageManager>());
    GameConst::GuidePopupMgr().Reset(gameObject()->GetComponent<GuidePopupManager>());
    GameConst::PopupMgr().Reset(gameObject()->GetComponent<PopupManager>());
    // 3, 4: sound, then the loading overlay, whose texts come from the shipped text table (the
    // configuration is not in yet). The overlay is placed first, so that its pictures decode
    // while the table is taken in: its texts are looked up when it starts, in the next frame.
    SoundManager::Instance()->Init();
    SoundManager::Instance()->PlayBgm("background");
    if (GameConst::PageMgr()) GameConst::PageMgr()->showLoading();
    if (LanguageManager::Instance()) LanguageManager::Instance()->LoadBuiltInTable();
    // 5 to 10: saved state.
    DailyRewardManager::Instance().LoadStartDate();
    Links().LoadSavedState();
    // 11: the crash-reporting service's dependency check, whose end may come on a worker.
    _isFirebaseChecked->store(false);
    _isFirebaseAvailable->store(false);
    // The callback gets its own copies of the flag pointers and not this, as it may run on another
    // thread and at a later time.
    auto checked = _isFirebaseChecked;
    auto available = _isFirebaseAvailable;
    qg::sdk::CrashPushService::Current().CheckDependencies(
        [checked, available](const qg::sdk::CrashPushService::DependencyTask& task) {
            if (task.IsCompletedSuccessfully() && task.Result() == qg::sdk::CrashPushService::DependencyStatus::Available) {
                // Written before checked, both with release order, so whoever reads checked as
                // true with acquire also sees the final value of available.
                available->store(true, std::memory_order_release);
                qg::sdk::CrashPushService::Current().LogEvent("game_start");
            } else {
                qg::Log::Info("crash reporting unavailable this run");
            }
            // Set on failure too; otherwise BindDeviceRoutine would wait for ever when the service
            // is unavailable.
            checked->store(true, std::memory_order_release);
        });
    // 12: tell the host that the game has started.
    StartH5SDK(1, IOSManager::Instance().GetAppleDeviceID(), PlayerDataManager::Instance().GetUUID());
}

void Main::InitAppFlyer() {
    qg::GameObject* object = qg::GameObject::Create("AppFlyerManagerObject");
    auto* manager = object->AddComponent<AppsFlyerManager>();
    manager->InitSDK(GameDataManager::AfKey(), std::string(GameDataManager::AfAppleID));
}

void Main::StartH5SDK(int attributable, const std::string& biDeviceId, const std::string& uid) {
    SendDeviceIdAndUidToAndroid(attributable, biDeviceId, uid);
    BIManager::Instance().SendBI("sdk_start", {{"sdk_version", std::string("1.4.0")}});
}

void Main::SendDeviceIdAndUidToAndroid(int attributable, const std::string& biDeviceId, const std::string& uid) {
    if (!qg::HostActivity::Call("startH5SDK", attributable, biDeviceId, uid))
        qg::Log::Info("startH5SDK: no host activity on this platform");
}

// Runs from TakeConfig after the configuration is in GameConst, since InitAdsSDK reads it from
// there. It runs again for each configuration accepted later.
void Main::LoadSuss() {
    GameConst::Messenger().SendEvent(EventName::LOAD_SUSS);
    InitAdsSDK();
    if (LanguageManager::Instance()) LanguageManager::Instance()->OnInitDataEnd();
    SoundManager::Instance()->LoadSpecialSounds();
}

void Main::InitAdsSDK() {
    bool second = GameConst::gameConfig() && GameConst::gameConfig()->ads_config.med == 1;
    Links().InitAds(second);
}

// An install already known as NonOrganic sends its request at once with att 1. Otherwise
// DelayedConfigRequest reads the type again after a while, and up to that point no configuration
// has been asked for.
void Main::ReqConfigWithInstallType() {
    m_CurrentInstallType = AppsFlyerManager::Instance()->GetInstallType();
    if (m_CurrentInstallType == EInstallType::NonOrganic) {
        SendConfigRequest(1);
        return;
    }
    StartCoroutine(DelayedConfigRequest());
}

qg::Routine Main::DelayedConfigRequest() {
    // Example: if the type turns NonOrganic 6 seconds after the start, the check at 10 seconds
    // sends att 1 and no watcher is started. If it turns at 55 seconds, att 2 goes out at 10, the
    // watcher looks at 40 and 70, and att 1 goes out at 70.
    co_await qg::WaitSeconds{10};
    m_CurrentInstallType = AppsFlyerManager::Instance()->GetInstallType();
    if (m_CurrentInstallType == EInstallType::NonOrganic) {
        SendConfigRequest(1);
        co_return;
    }
    StartCoroutine(WatchInstallType());
    SendConfigRequest(2);
}

qg::Routine Main::WatchInstallType() {
    // No time limit: while the type stays different, the check repeats every 30 seconds. It ends
    // with the first NonOrganic, so the watcher sends at most one further request.
    while (m_CurrentInstallType != EInstallType::NonOrganic) {
        co_await qg::WaitSeconds{30};
        m_CurrentInstallType = AppsFlyerManager::Instance()->GetInstallType();
        if (m_CurrentInstallType == EInstallType::NonOrganic) {
            SendConfigRequest(1);
            co_return;
        }
    }
}

void Main::SendConfigRequest(int att) {
    BIManager::Instance().SendBI("config_game_request",
                                 {{"client_time", qg::DateTimeText::FormatUtcShortStamp(qg::Time::UtcNow())},
                                  {"language", GetCountryCode()},
                                  {"sim", CheckSimCardStatus()}});
    std::string body = GetSendBody(att);
    StartCoroutine(PostRequest(std::move(body), GameDataManager::Instance().SeverUrl));
}

std::string Main::GetSendBody(int att) {
    SendConfigInfoData data;
    // A constant, not taken from the device; the language field carries the device setting.
    data.country = "US";
    data.language = GetCountryCode();
    data.version = AppVersion;
    data.package_name = GameDataManager::SetRequestHeaderValue();
    data.st = qg::DateTimeText::FormatLocalStamp(qg::Time::UtcNow());
    data.is_has_sim = CheckSimCardStatus();
    data.att = att;
    data.level = GameDataManager::Instance().GetSaveGameLevel();
    data.uid = PlayerDataManager::Instance().GetUUID();
    data.bd = GetAndroidBrand();
    data.ml = GetAndroidModel();
    data.rf = GetBase64InstallReferrer();
    return qg::WriteJson(data);
}

qg::Routine Main::PostRequest(std::string body, std::string url) {
    // A stalled server must not keep the game waiting for ever: the whole request is limited
    // (15 s unless the app settings say otherwise), and so is the size of the reply.
    qg::HttpRequest request = qg::HttpRequest::Post(
        url, body, {{"Content-Type", "application/json"}, {"Product", GameDataManager::SetRequestHeaderValue()}},
        qg::AppSettings::ConfigRequestTimeoutSeconds());
    request.bodyLimitBytes = qg::AppSettings::ApiBodyLimitBytes();
    BIManager::Instance().SendBI("config_request",
                                 {{"request_start", qg::DateTimeText::FormatUtcShortStamp(qg::Time::UtcNow())}});
    qg::HttpResponse response = co_await qg::HttpClient::Main().Send(std::move(request));
    if (response.result == qg::HttpResponse::Result::ConnectionError ||
        response.result == qg::HttpResponse::Result::DataProcessingError) {
        qg::Log::Warn("configuration request failed: " + response.error);
    } else {
        std::string text = response.Text();
        if (text.empty() || text == "null") {
            qg::Log::Warn("configuration reply empty");
        } else if (TakeConfig(text)) {
            int responseTime = GameDataManager::Instance().IsPlatformGame() ? 30 : 15;
            BIManager::Instance().SendBI("config_game_response", {{"response_code", 1}, {"response_time", responseTime}});
        }
    }
    // The shipped configuration is a last resort, taken only when none is in force. If the later
    // att 1 request fails after att 2 succeeded, the configuration already taken stays.
    if (!GameConst::gameConfig()) {
        auto builtIn = qg::Resources::LoadText("Config/gameConfig");
        if (!builtIn || !TakeConfig(*builtIn)) qg::Log::Error("the built-in configuration cannot be read");
        else qg::Log::Info("built-in configuration taken");
    }
}

bool Main::TakeConfig(const std::string& text) {
    std::shared_ptr<GameConfig> config = GameConfig::Parse(text);
    // Checked before anything is replaced: text that does not parse leaves the current
    // configuration and skips LoadSuss.
    if (!config) return false;
    GameConst::gameConfig() = std::move(config);
    GameConst::isGetConfig() = true;
    LoadSuss();
    return true;
}

// True only when the SIM is ready; every other state the host reports counts as no SIM.
bool Main::CheckSimCardStatus() { return qg::HostActivity::GetSimState() == qg::SimState::Ready; }

// Returns the code of the device language, not of a country.
std::string Main::GetCountryCode() { return LanguageStr(qg::DeviceInfo::Language()); }

std::string Main::LanguageStr(qg::SystemLanguage lan) {
    using L = qg::SystemLanguage;
    // The strings leave the game in the configuration request, the binding body and the analytics
    // event, so changing one changes what the receivers see. Chinese and ChineseSimplified share
    // "zh", while ChineseTraditional has its own code; a language not listed falls to "en".
    switch (lan) {
    case L::Afrikaans: return "af";
    case L::Arabic: return "ar";
    case L::Basque: return "ba";
    case L::Belarusian: return "ru";
    case L::Bulgarian: return "bu";
    case L::Catalan: return "ca";
    case L::Chinese: return "zh";
    case L::Czech: return "cz";
    case L::Danish: return "da";
    case L::Dutch: return "du";
    case L::English: return "en";
    case L::Estonian: return "est";
    case L::Faroese: return "fa";
    case L::Finnish: return "fi";
    case L::French: return "fr";
    case L::German: return "de";
    case L::Greek: return "gr";
    case L::Hebrew: return "he";
    case L::Hungarian: return "hu";
    case L::Icelandic: return "ic";
    case L::Indonesian: return "in";
    case L::Italian: return "it";
    case L::Japanese: return "ja";
    case L::Korean: return "ko";
    case L::Latvian: return "la";
    case L::Lithuanian: return "li";
    case L::Norwegian: return "no";
    case L::Polish: return "po";
    case L::Portuguese: return "pt";
    case L::Romanian: return "ro";
    case L::Russian: return "rus";
    case L::SerboCroatian: return "se";
    case L::Slovak: return "sl";
    case L::Slovenian: return "slo";
    case L::Spanish: return "es";
    case L::Swedish: return "sw";
    case L::Thai: return "th";
    case L::Turkish: return "tu";
    case L::Ukrainian: return "uk";
    case L::Vietnamese: return "vi";
    case L::ChineseSimplified: return "zh";
    case L::ChineseTraditional: return "zh-hant";
    default: return "en";
    }
}

std::string Main::GetAndroidBrand() {
    // The manufacturer stands in when the host gives no brand; if both are empty, so is the field.
    std::string brand = qg::HostActivity::Brand();
    return brand.empty() ? qg::HostActivity::Manufacturer() : brand;
}

std::string Main::GetAndroidModel() { return qg::HostActivity::Model(); }

std::string Main::GetBase64InstallReferrer() {
    std::string referrer = qg::SettingsStore::Main().GetString("InstallReferrer", "");
    return referrer.empty() ? std::string() : qg::Base64::Encode(referrer);
}

// ---- device binding ---------------------------------------------------------------------------

void Main::BindDevice() { StartCoroutine(BindDeviceRoutine()); }

qg::Routine Main::BindDeviceRoutine() {
    std::string deviceId = IOSManager::Instance().GetAppleDeviceID();
    // Looks again once per frame, without limit: as long as the id stays empty, nothing is posted.
    while (deviceId.empty()) {
        co_await qg::NextFrame{};
        deviceId = IOSManager::Instance().GetAppleDeviceID();
    }
    PlayerDataManager::Instance().GetUUID();
    {
        auto checked = _isFirebaseChecked;
        qg::WaitUntil until{[checked] { return checked->load(std::memory_order_acquire); }};
        co_await std::move(until);
    }
    // Meaningful only now: before checked turns true, a false here could simply mean that the
    // check is still running.
    if (!_isFirebaseAvailable->load(std::memory_order_acquire)) co_return;
    auto task = qg::sdk::CrashPushService::Current().RequestPushToken();
    {
        qg::WaitUntil until{[task] { return task.IsCompleted(); }};
        co_await std::move(until);
    }
    // Completed does not mean successful, so success is tested first and Result() is read only
    // after it.
    if (!task.IsCompletedSuccessfully() || task.Result().empty()) {
        qg::Log::Info("device binding: no push token this run");
        co_return;
    }
    std::string token = task.Result();
    co_await PostBindDeviceRequest(DeviceBinding::StartUpBody(token, deviceId), token);
}

qg::Routine Main::PostBindDeviceRequest(std::string jsonData, std::string deviceToken) {
    co_await DeviceBinding::Post(std::move(jsonData), std::move(deviceToken));
}
