#include "screens/UISettings.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "ads/ShowAdManager.h"
#include "app/SoundManager.h"
#include "board/GameLevelInfoManager.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Application.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Toggle.h"
#include "screens/ScreensComponents.h"
#include "support/TestSupport.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;

using qgtest::Heard;

// The real popup next to empty stand-ins of the pages it may lead to or sit over.
class TemplateFolder {
public:
    TemplateFolder() : dir_("qg-setting") {
        std::filesystem::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / "Setting.json", dir_.Path() / "Setting.json");
        for (const char* name : {"HomePage", "GamePage", "InGameLoading"})
            std::ofstream(dir_.Path() / (std::string(name) + ".json"))
                << R"({"name": ")" << name
                << R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}})";
        // From here on templates are looked up in the temporary folder; a template not copied or
        // written above is not in it.
        qg::Templates::SetFolder(dir_.Path());
    }
    // The override is removed in the destructor's body, before dir_ is destroyed.
    ~TemplateFolder() { qg::Templates::SetFolder({}); }

private:
    qgtest::TempDir dir_;
};

// The host outlives the template folder and the listener, because members are destroyed in reverse
// order.
class SettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        // The popup and page managers sit on the same object, since the popup's behaviour depends
        // on which page lies beneath it.
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        auto config = std::make_shared<GameConfig>();
        config->PrivacyUrl = "https://www.quenbyglint.example/privacy.html";
        GameConst::gameConfig() = config;
        sound_ = SoundManager::Instance();
        sound_->Init();
        WireBoardLinks();
        // The buttons' sounds play through the sound manager, as the game wires them.
        GameConst::Links().PlaySound.Wire([this](const std::string& name) { sound_->PlaySound(name); });
        // Records the address and reports success, so no browser is started. The function captures
        // this fixture, which is why TearDown has to remove it.
        qg::Application::SetUrlOpenerForTests([this](const std::string& url) {
            opened_.push_back(url);
            return true;
        });
        // Calls recorded during set-up are dropped, so the screen event can be counted exactly.
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_SETTING_BACK_LOBBY, EventName::CHECK_PLAYER_NETWORK, EventName::EVENT_GAME_OPEN_OTHER_UI});
    }
    // The address opener and the network state are global; both are put back so that the next test
    // does not inherit them.
    void TearDown() override {
        heard_.reset();
        qg::Application::SetUrlOpenerForTests({});
        qg::Reachability::SetOnline(true);
    }

    // Shows a page under the popup (a null name: none).
    void ShowPage(const char* name) {
        if (name) GameConst::PageMgr()->ShowPage(name);
        Wait(0.05);
    }
    // Unlike a fresh listener, this keeps messages heard while opening; a test that counts an
    // event the opening may send has to clear them first.
    UISettings& Open() {
        GameConst::PopupMgr()->ShowPopup("Setting");
        Wait(0.5);  // started, and the panel is in
        UISettings* popup = Popup();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    // Closes through the manager, without the close button's wait, so a loop over cases can move
    // on quickly.
    void CloseNow() {
        GameConst::PopupMgr()->ClosePopup("Setting");
        Wait(0.05);
    }
    static UISettings* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "Setting") return entry->GetComponent<UISettings>();
        return nullptr;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen("Setting"); }
    static void Press(qg::Behaviour* target) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(target->gameObject(), &why)) << why;
    }
    // Walks the children from last to first, so the topmost page wins, and skips pages already
    // marked for destruction. With three children it tries 2, 1, 0; without a layer the count is 0
    // and the name is empty.
    static std::string Page() {
        qg::RectTransform* layer = GameLayout::PageLayout().Get();
        for (int i = layer ? layer->childCount() : 0; i-- > 0;)
            if (!layer->GetChild(i)->gameObject()->destroyRequested()) return layer->GetChild(i)->gameObject()->name();
        return {};
    }
    // A missing key reads as -1, which can never pass for the 0 or 1 that a switch stores.
    static float Stored(const char* key) { return qg::SettingsStore::Main().GetFloat(key, -1); }
    void Wait(double s) { host_.loop().Advance(s); }

    qg::HeadlessHost host_;
    TemplateFolder templates_;
    // Not owned: this is the shared instance, fetched in SetUp.
    SoundManager* sound_ = nullptr;
    std::vector<std::string> opened_;
    std::unique_ptr<Heard> heard_;
};

struct SwitchCase {
    const char* key;
    float stored;
    bool music;
};

// Runs each switch from an on and an off state. The stored 0.3 stands for a volume that is neither
// 0 nor 1: it must show as on and survive opening, but the first change replaces it for good.
TEST_F(SettingTest, SwitchesShowTheStoredStateAndStoreOneOrZeroAtOnce) {
    // The music has to be playing, because its volume is read below through backgroundMusic.
    sound_->PlayBgm("background");
    ASSERT_TRUE(sound_->backgroundMusic);

    const SwitchCase cases[] = {
        {"music_value", 0.3f, true}, {"music_value", 0.0f, true}, {"sound_value", 1.0f, false}, {"sound_value", 0.0f, false},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        qg::SettingsStore::Main().SetFloat(c.key, c.stored);
        // Taken before the popup opens and compared at the end of the round. If the key does not
        // exist yet, both reads give -1, so creating it would also be noticed.
        const float other = Stored(c.music ? "sound_value" : "music_value");
        UISettings& popup = Open();
        qg::Toggle* toggle = (c.music ? popup.TogMusic : popup.TogSound).Get();
        qg::Image* on = (c.music ? popup.ImgMOn : popup.ImgSOn).Get();
        qg::Image* off = (c.music ? popup.ImgMOff : popup.ImgSOff).Get();
        // The volume of what plays: the music, or the effect started just before the change.
        qg::AudioSource* effect = nullptr;
        // Captures effect by reference, so it reads the sound started in the current pass and not
        // the null it begins with.
        auto volume = [&] { return c.music ? sound_->backgroundMusic->volume() : effect->volume(); };
        const bool wasOn = c.stored > 0;

        // Opening shows the state and writes nothing.
        EXPECT_EQ(toggle->isOn(), wasOn);
        EXPECT_EQ(on->gameObject()->activeSelf(), wasOn);
        EXPECT_EQ(off->gameObject()->activeSelf(), !wasOn);
        EXPECT_FLOAT_EQ(Stored(c.key), c.stored);

        // Each change stores 1 or 0 (never the old 0.3) and the playing audio follows at once.
        for (bool nowOn : {!wasOn, wasOn}) {
            // The effect starts before the press, so the change must reach a sound already
            // playing, not just later ones. The check that follows protects back() from an empty
            // list.
            sound_->PlaySound("mergequen");
            ASSERT_FALSE(sound_->activeAudioEffects.empty());
            effect = sound_->activeAudioEffects.back().Get();
            Press(toggle);
            const float expected = nowOn ? 1.0f : 0.0f;
            EXPECT_FLOAT_EQ(Stored(c.key), expected);
            // Read before any loop time passes, which is what makes "at once" hold for both the
            // store and the audio.
            EXPECT_FLOAT_EQ(volume(), expected);
            Wait(0.3);  // the knob has moved
            qg::Image* shown = nowOn ? on : off;
            qg::Image* hidden = nowOn ? off : on;
            // The shown knob ends at x 70 for on and -70 for off. The other image is faded out
            // rather than moved into view, so its alpha is what counts.
            EXPECT_FLOAT_EQ(shown->transform()->localPosition().x, nowOn ? 70.0f : -70.0f);
            EXPECT_FLOAT_EQ(shown->alpha(), 1.0f);
            EXPECT_FLOAT_EQ(hidden->alpha(), 0.0f);
        }
        EXPECT_FLOAT_EQ(Stored(c.music ? "sound_value" : "music_value"), other);  // the other switch untouched
        CloseNow();
    }
}

// The second press comes 0.05 s after the first, while the first animation is still under way. If
// its pending fade-in were not dropped, the off knob would appear later beside the on knob.
TEST_F(SettingTest, AQuickSecondChangeLeavesOnlyTheFinalKnobShowing) {
    qg::SettingsStore::Main().SetFloat("music_value", 1);
    UISettings& popup = Open();
    Press(popup.TogMusic.Get());
    Wait(0.05);  // the off knob's fade-in has not begun
    Press(popup.TogMusic.Get());
    // Long enough for any leftover part of the first animation to show itself.
    Wait(0.5);
    EXPECT_FLOAT_EQ(Stored("music_value"), 1.0f);
    EXPECT_FLOAT_EQ(popup.ImgMOn->alpha(), 1.0f);
    EXPECT_FLOAT_EQ(popup.ImgMOn->transform()->localPosition().x, 70.0f);
    EXPECT_FLOAT_EQ(popup.ImgMOff->alpha(), 0.0f);
}

TEST_F(SettingTest, OpeningSendsTheScreenEvent) {
    Open();
    int shown = 0;
    // A matching Track call carries the event name and its properties as JSON text. The text is
    // parsed before comparing, so spacing does not matter, and each match adds 1 to the sum.
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == "fra_show")
            shown += qg::Json::parse(call.args[1]) == qg::Json{{"fra_name", "setting"}};
    EXPECT_EQ(shown, 1);
}

TEST_F(SettingTest, BackToLobbyOnlyOverTheBoardPage) {
    struct Case {
        const char* page;
        bool offered;
    } cases[] = {{"GamePage", true}, {"HomePage", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page ? c.page : "no page");
        // The page goes up before the popup opens, because the button's visibility is checked
        // right after opening.
        ShowPage(c.page);
        UISettings& popup = Open();
        EXPECT_EQ(popup.BtnBackLobby->gameObject()->activeSelf(), c.offered);
        CloseNow();
    }
}

// Follows the whole way out: the event and the in-game flag change during the press itself, the
// loading page appears shortly after, and the popup closes last.
TEST_F(SettingTest, BackToLobbyLeavesTheBoardThroughTheLoadingPage) {
    ShowPage("GamePage");
    // IsInGame returns a reference, so the flag is set by assigning to the call.
    GameLevelInfoManager::IsInGame() = true;
    UISettings& popup = Open();
    Press(popup.BtnBackLobby.Get());
    EXPECT_EQ(heard_->Count(EventName::EVENT_SETTING_BACK_LOBBY), 1);
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
    Wait(0.05);
    EXPECT_EQ(Page(), "InGameLoading(Clone)");
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // Counted again after the popup has gone, so closing must not announce the return a second
    // time.
    EXPECT_EQ(heard_->Count(EventName::EVENT_SETTING_BACK_LOBBY), 1);
}

// Addresses starting with http or https open, unless they contain a space; other schemes, plain
// text and an empty address do not.
TEST_F(SettingTest, ThePrivacyPageOpensOnlyForAWebAddress) {
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://www.quenbyglint.example/privacy.html", true},
        {"http://quenbyglint.example/p", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"; rm -rf ~", false},
        {"https://x.example/a b", false},
        {"", false},
    };
    // Starts capturing before the presses so that the warnings can be counted afterwards.
    qgtest::LogCapture logs;
    UISettings& popup = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Changed while the popup is open, so the address must be read at each press and not
        // remembered from opening.
        GameConst::gameConfig()->PrivacyUrl = c.url;
        opened_.clear();
        Press(popup.BtnPrivacy.Get());
        EXPECT_EQ(opened_, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    }
    // Five of the seven rows are refused. At least five is asked for, not exactly five, since
    // other code may warn as well.
    EXPECT_GE(logs.Count(qg::Log::Level::Warn), 5);  // each refusal is logged
    GameConst::gameConfig().reset();  // no configuration yet: nothing opens
    opened_.clear();
    Press(popup.BtnPrivacy.Get());
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(IsOpen());
}

// Timeline: the first press is at 0 s and the second at 0.2 s. At 0.5 s the popup is still open,
// since the wait and slide-out need 0.7 s together, and at 1.0 s it is gone.
TEST_F(SettingTest, ClosingTwiceClosesOnce) {
    ShowPage("GamePage");
    UISettings& popup = Open();
    // Opening may send the event counted below, so the count must begin with the close.
    heard_->messages.clear();
    Press(popup.BtnClose.Get());
    EXPECT_TRUE(popup.isClose);
    Wait(0.2);
    Press(popup.BtnClose.Get());  // still takes taps during the wait, and ignores them
    // Called directly, because the point is the handler's own refusal once isClose is set, not
    // whether a click reaches it.
    popup.OnBtnBackLobbyClick();  // nor does it then leave the board
    Wait(0.3);
    EXPECT_TRUE(IsOpen());  // 0.4 s wait, then the 0.3 s slide-out
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // One more second gives a second close or a late page change time to show up before the counts
    // are taken.
    Wait(1);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_OPEN_OTHER_UI), 1);
    EXPECT_EQ(heard_->Count(EventName::EVENT_SETTING_BACK_LOBBY), 0);
    EXPECT_EQ(Page(), "GamePage(Clone)");
}

// The three buttons each ask for the network tip and do nothing else, while the switches work on
// local settings and need no network.
TEST_F(SettingTest, OfflineTheButtonsOnlyShowTheTipAndTheSwitchesStillWork) {
    ShowPage("GamePage");
    GameLevelInfoManager::IsInGame() = true;
    qg::SettingsStore::Main().SetFloat("sound_value", 1);
    UISettings& popup = Open();
    qg::Reachability::SetOnline(false);
    // The casts to the common base let the braced list have a single element type.
    for (qg::Behaviour* button : {static_cast<qg::Behaviour*>(popup.BtnPrivacy.Get()), static_cast<qg::Behaviour*>(popup.BtnBackLobby.Get()),
                                  static_cast<qg::Behaviour*>(popup.BtnClose.Get())})
        Press(button);
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 3);
    Press(popup.TogSound.Get());
    EXPECT_FLOAT_EQ(Stored("sound_value"), 0.0f);
    // Outlasts the 0.7 s a real close takes, so an accepted press would have closed the popup by
    // now.
    Wait(1);
    EXPECT_TRUE(IsOpen());
    EXPECT_FALSE(popup.isClose);
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(Page(), "GamePage(Clone)");
    EXPECT_EQ(heard_->Count(EventName::EVENT_SETTING_BACK_LOBBY), 0);
}

// Sends the ad result as a message, without an ad. A "Failed" result must leave the popup where it
// is, and "Suss" must take the same way out as the lobby button.
TEST_F(SettingTest, OnlyAnAdReplyThatDidNotFailLeavesForTheLobby) {
    ShowPage("GamePage");
    Open();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_BACK_LOBBY_BY_AD, AdShowResultInfo{std::string(), "Failed"});
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_BACK_LOBBY_BY_AD, AdShowResultInfo{std::string(), "Suss"});
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Page(), "InGameLoading(Clone)");
    // The destroyed popup no longer listens.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_BACK_LOBBY_BY_AD, AdShowResultInfo{std::string(), "Suss"});
    // Three results were sent and one return is heard: the failed one was ignored, and the last
    // found no popup listening. A listener left behind would make this 2.
    EXPECT_EQ(heard_->Count(EventName::EVENT_SETTING_BACK_LOBBY), 1);
}

} // namespace
