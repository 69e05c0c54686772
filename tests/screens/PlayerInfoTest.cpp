/*
 * Drives the player info popup as a player would, through real clicks, key presses and typed text
 * on a headless host, and checks what ends up on screen, in the settings file and on the message
 * bus. The fixture builds the layers, a popup manager and a one-row language table, then listens
 * for three events. A test usually opens the popup, which also empties the list of heard messages,
 * acts on it, and compares counts and stored values. Time moves only when a test advances the
 * host's loop, so waits are exact and cost no real time.
 */
#include "screens/UIPlayerInfo.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PlayerDataManager.h"
#include "app/PopupManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "screens/ScreensComponents.h"
#include "support/TestSupport.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;

using qgtest::Heard;

// Members are destroyed in reverse order, so the listener and the language object's reference go
// before the host that everything runs on.
class PlayerInfoTest : public ::testing::Test {
protected:
    // Order matters: components are registered before objects use them, and both the configuration
    // and the language setting are in place before OnInitDataEnd is called.
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        WireBoardLinks();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        auto config = std::make_shared<GameConfig>();
        Language saved;
        // The key and the English text differ, so a toast that showed the raw key would fail the
        // comparison with "Saved successfully".
        saved.key = "Save Successful";
        saved.en = "Saved successfully";
        config->Language.push_back(saved);
        GameConst::gameConfig() = config;
        qg::AppSettings::Set("language", "en");
        language_.Reset(GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        LanguageManager::Instance()->OnInitDataEnd();
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_GAME_REFRESH_PLAYER_INFO, EventName::SHOW_TOAST, EventName::CHECK_PLAYER_NETWORK});
    }
    // Reachability is global state, so a test that went offline must not leave the next one
    // without a network.
    void TearDown() override {
        heard_.reset();
        qg::Reachability::SetOnline(true);
    }

    // Half a second lets the popup start and settle. Messages sent while opening are dropped, so
    // later counts cover only what the test itself does. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    UIPlayerInfo& Open() {
        GameConst::PopupMgr()->ShowPopup("UIPlayerInfo");
        Wait(0.5);
        UIPlayerInfo* popup = Popup();
        EXPECT_NE(popup, nullptr);
        heard_->messages.clear();
        return *popup;
    }
    // Looks the popup up by name in the manager's queue, skipping empty entries; null when it is
    // not there.
    static UIPlayerInfo* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "UIPlayerInfo") return entry->GetComponent<UIPlayerInfo>();
        return nullptr;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen("UIPlayerInfo"); }
    // The click goes through the event system, so a covered or inactive target fails here with the
    // reason in the message. A failed ASSERT leaves this helper, not the calling test.
    static void Press(qg::Behaviour* target) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(target->gameObject(), &why)) << why;
    }
    // Focuses the field with the pencil, clears it as a player would and types.
    static void Type(UIPlayerInfo& popup, const std::string& text) {
        // The pencil is hidden once the text has been changed and the save button has taken its
        // place; the field itself is then pressed instead.
        if (popup.btnEdit->gameObject()->activeSelf()) Press(popup.btnEdit.Get());
        else Press(popup.input.Get());
        EXPECT_TRUE(popup.input->isFocused());
        // The number of presses is fixed from the length before the first deletion: "Quinn" takes
        // five.
        for (std::size_t n = popup.input->text().size(); n > 0; --n) popup.input->Backspace();
        qg::EventSystem::Current()->TextInput(text);
    }
    // Drops the store in memory and reads it back from its file, as a new run would.
    void Reload() { qg::SettingsStore::ResetMainForTests(host_.dataDir() / "settings.json"); }
    static bool Shown(const qg::Ref<qg::Button>& button) { return button->gameObject()->activeSelf(); }
    void Wait(double s) { host_.loop().Advance(s); }

    qg::HeadlessHost host_;
    qg::Ref<GameObject> language_;
    std::unique_ptr<Heard> heard_;
};

// Covers the mark on the avatar in use, then two choices in a row, each of which must reach the
// file without a save button.
TEST_F(PlayerInfoTest, ChoosingAnAvatarStoresItAtOnceAndAnnouncesIt) {
    PlayerDataManager::Instance().SetPlayerIconIndex(3);
    UIPlayerInfo& popup = Open();
    ASSERT_EQ(popup.imgs.size(), 8u);
    EXPECT_EQ(popup.icon->sprite(), "avatar_3");
    for (std::size_t i = 0; i < popup.imgs.size(); ++i) {
        EXPECT_EQ(popup.imgs[i]->gameObject()->Find("Background")->GetComponent<qg::Image>()->sprite(),
                  "avatar_" + std::to_string(i));
        EXPECT_EQ(popup.imgs[i]->isOn(), i == 3) << i;  // the avatar in use is marked, and nothing announced
    }
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REFRESH_PLAYER_INFO), 0);
    EXPECT_EQ(PlayerDataManager::Instance().GetPlayerIconIndex(), 3);

    // Starting from 3, the choice goes to 5 and then to 0. Index 0 matters because it must be
    // stored like the others and not be taken for "nothing chosen".
    for (int choice : {5, 0}) {
        Press(popup.imgs[static_cast<std::size_t>(choice)].Get());
        EXPECT_EQ(popup.icon->sprite(), "avatar_" + std::to_string(choice));
        // Going from 5 to 0 turns one toggle on and another off, yet it must be announced once,
        // not once per toggle.
        EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REFRESH_PLAYER_INFO), 1);
        heard_->messages.clear();
        Reload();  // saved, not only stored
        EXPECT_EQ(PlayerDataManager::Instance().GetPlayerIconIndex(), choice);
    }
    EXPECT_TRUE(popup.imgs[0]->isOn());
    EXPECT_FALSE(popup.imgs[5]->isOn());
}

// Follows a name from the field to the file, and the swap between pencil and save button: the
// pencil shows while nothing is changed, the save button while there is typed text to save.
TEST_F(PlayerInfoTest, SavingTheTypedNamePersistsAnnouncesAndShowsItInTheField) {
    UIPlayerInfo& popup = Open();
    const std::string before = PlayerDataManager::Instance().GetPlayerName();
    auto* placeholder = dynamic_cast<qg::Text*>(popup.input->placeholder());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(popup.input->text(), before);  // the name is the field's text, not a grey hint
    EXPECT_TRUE(Shown(popup.btnEdit));
    EXPECT_FALSE(Shown(popup.btnSave));
    // The pencil is not covered by the field: a press reaches it and starts editing.
    std::string why;
    EXPECT_TRUE(qg::EventSystem::Current()->Click(popup.btnEdit->gameObject(), &why)) << why;
    EXPECT_TRUE(popup.input->isFocused());
    const qg::Rect field = popup.input->gameObject()->transform()->WorldRect();
    const qg::Rect pencil = popup.btnEdit->gameObject()->transform()->WorldRect();
    // The two rectangles are apart if one ends before the other begins on either axis. Touching
    // edges count as apart: a field ending at x 200 and a pencil starting at 200 pass.
    EXPECT_TRUE(pencil.xMin() >= field.xMax() || pencil.xMax() <= field.xMin() || pencil.yMin() >= field.yMax() ||
                pencil.yMax() <= field.yMin());

    for (const std::string& name : {std::string("Quinn"), std::string("   ")}) {  // spaces only are kept as typed
        SCOPED_TRACE("[" + name + "]");
        Type(popup, name);
        EXPECT_TRUE(Shown(popup.btnSave));
        EXPECT_FALSE(Shown(popup.btnEdit));
        Press(popup.btnSave.Get());
        EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REFRESH_PLAYER_INFO), 1);
        // Comparing the whole list checks the count too: one toast, with the translated text.
        EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"Saved successfully"});
        heard_->messages.clear();
        EXPECT_EQ(popup.input->text(), name);
        EXPECT_TRUE(Shown(popup.btnEdit));
        EXPECT_FALSE(Shown(popup.btnSave));
        Reload();
        // Read after the reload, so the name must have come from the file and not from memory.
        EXPECT_EQ(PlayerDataManager::Instance().GetPlayerName(), name);
    }
    Wait(1);
    EXPECT_TRUE(IsOpen());  // saving keeps the popup open
}

// With eight avatars the valid indexes are 0 to 7, so 7 and 8 test both sides of the upper limit
// and -1 the lower one.
TEST_F(PlayerInfoTest, AStoredIndexOutsideTheAvatarsShowsTheFirst) {
    struct Case {
        int stored;
        const char* shown;
    } cases[] = {{-1, "avatar_0"}, {8, "avatar_0"}, {1000, "avatar_0"}, {7, "avatar_7"}, {0, "avatar_0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Written straight to the store, so the popup meets the raw value whatever the data
        // manager's setter does.
        qg::SettingsStore::Main().SetInt("PlayerIconIndex", c.stored);
        UIPlayerInfo& popup = Open();
        EXPECT_EQ(popup.icon->sprite(), c.shown);
        // The fallback of -99 is none of the stored cases, so a deleted key could not pass for the
        // stored -1.
        EXPECT_EQ(qg::SettingsStore::Main().GetInt("PlayerIconIndex", -99), c.stored);  // shown, not rewritten
        GameConst::PopupMgr()->ClosePopup("UIPlayerInfo");
        // The close needs a moment of loop time before the next round opens the popup again and
        // looks it up by name.
        Wait(0.05);
    }
}

// Being offline blocks closing but not saving. The same close button is pressed twice, offline and
// then online, to show that the refusal leaves the popup usable.
TEST_F(PlayerInfoTest, OfflineSavingWorksAndClosingOnlyShowsTheTip) {
    UIPlayerInfo& popup = Open();
    // Switched off after opening, so the popup itself comes up under normal conditions.
    qg::Reachability::SetOnline(false);
    Type(popup, "Offline Olive");
    Press(popup.btnSave.Get());
    EXPECT_EQ(PlayerDataManager::Instance().GetPlayerName(), "Offline Olive");
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 0);
    Press(popup.imgs[2].Get());  // and so does choosing an avatar
    EXPECT_EQ(PlayerDataManager::Instance().GetPlayerIconIndex(), 2);

    Press(popup.btnClose.Get());
    // A full second is longer than the half second in which the online close below finishes, so a
    // delayed close would be noticed.
    Wait(1);
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 1);
    EXPECT_TRUE(IsOpen());

    qg::Reachability::SetOnline(true);
    Press(popup.btnClose.Get());
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
}

} // namespace
