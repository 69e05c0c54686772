/*
 * Sets up a headless lobby in which reward popups can be opened, pressed and paid out without a
 * real ad network or real time. The fixture registers the components, creates the layers and
 * managers, and connects tool rewards to the tool manager, then starts listening for toast, coin,
 * diamond, network and history events. Tests derive from it, open a popup by template name and
 * component type, and press its buttons through the event system. They read the outcome from the
 * heard messages or the coin balance. Loop time advances only through Wait and the helpers that
 * call it.
 */
#pragma once
// What the tests of the lobby's reward popups share: the layers with a popup manager, the
// reward fly-in, a language table, and a way to open a popup by name and press its buttons
// through the real hit test.
#include "board/BoardLinks.h"
#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PopupManager.h"
#include "board/GameToolManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "progression/DailyRewardManager.h"
#include "screens/RewardsComponents.h"
#include "screens/ScreensComponents.h"
#include "support/HeardMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rewardstest {

// Fills the key and the English text only, which is enough because the fixture sets the language
// to "en".
inline Language Row(std::string key, std::string en) {
    Language row;
    row.key = std::move(key);
    row.en = std::move(en);
    return row;
}

// The braces fill the fields in order, type first and then amount.
inline AwardsItem Award(std::string type, float num) { return AwardsItem{std::move(type), num}; }

// The host is declared first and so destroyed last, after the references and the listener that
// depend on it.
class RewardPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        RegisterRewardsComponents();
        WireBoardLinks();
        GameLayout::CreateLayers(host_.engine());
        GameConst::PopupMgr().Reset(qg::GameObject::Create("Main")->AddComponent<PopupManager>());
        flyIn_.Reset(qg::Templates::Instantiate("ShowRewardAni"));
        // Tool names are matched exactly, including case: "Remove" and "Refresh", but "undo" and
        // "addGrid". An unknown name adds nothing, and "addGrid" makes one call whatever the
        // amount, so an award of 3 grids still calls AddGameGrid once.
        DailyRewardManager::Links().AddTool.Wire([](const std::string& tool, int num) {
            GameToolManager& tools = GameToolManager::Instance();
            if (tool == "Remove") tools.AddGameRemove(num);
            else if (tool == "Refresh") tools.AddGameRefresh(num);
            else if (tool == "undo") tools.AddGameUndo(num);
            else if (tool == "addGrid") tools.AddGameGrid();
        });

        config_ = std::make_shared<GameConfig>();
        config_->InitGirdNum = 7;
        // Several texts differ from their keys, such as "Take" for "Claim", so a label that shows
        // an untranslated key can be told apart.
        config_->Language = {Row("Day", "Day "), Row("already_claimed", "Claimed already"),
                             Row("not_yet_activated", "Not yet"), Row("SPIN", "Spin"), Row("SPINING", "Spinning"),
                             Row("Claim", "Take"), Row("no_photo_prize", "No photo"), Row("Ad Load Failed", "No ad")};
        // The fixture and the game share this one object, so a test can change config_ later and
        // the game sees the change.
        GameConst::gameConfig() = config_;
        qg::AppSettings::Set("language", "en");
        language_.Reset(qg::GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        LanguageManager::Instance()->OnInitDataEnd();
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{
            EventName::SHOW_TOAST, EventName::EVENT_GAME_ADD_COINS_ANI, EventName::EVENT_GAME_ADD_DIAMOND_ANI,
            EventName::CHECK_PLAYER_NETWORK, EventName::EVENT_GAME_HISTORY_ENTER_GAME});
    }
    // The listener goes first, then the global network state is put back for the next test.
    void TearDown() override {
        heard_.reset();
        qg::Reachability::SetOnline(true);
    }

    // Opens the popup and lets it start and slide in.
    template <class T>
    T* Open(const char* name) {
        GameConst::PopupMgr()->ShowPopup(name);
        Wait(0.5);
        T* popup = Popup<T>(name);
        EXPECT_NE(popup, nullptr) << name;
        // Drops what was sent during opening so that counts start at zero; the check allows for a
        // test that has already released the listener.
        if (heard_) heard_->messages.clear();
        return popup;
    }
    template <class T>
    static T* Popup(const char* name) {
        // A closed popup can stay in the queue until its object is gone. Skipping entries marked
        // for destruction keeps a reopened popup from being mistaken for the old one.
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name && !entry->destroyRequested()) return entry->template GetComponent<T>();
        return nullptr;
    }
    static bool IsOpen(const char* name) { return GameConst::PopupMgr()->CheckUIIsOpen(name); }
    // Goes straight to the manager, past the popup's own close button, and gives the loop a tenth
    // of a second to carry it out.
    void CloseAll(const char* name) {
        GameConst::PopupMgr()->ClosePopup(name);
        Wait(0.1);
    }
    // A click through the hit test; false when it did not reach the button (covered, inactive,
    // not interactable).
    static bool Press(const qg::Ref<qg::Button>& button) {
        // An empty reference counts as a press that did not arrive, so a test can assert false
        // without checking for null.
        if (!button) return false;
        std::string why;
        return qg::EventSystem::Current()->Click(button->gameObject(), &why);
    }
    // The ad network's answer to the pending request: watched to its end.
    static void AdWatched() {
        // The reply is marked as expected before it is delivered; keep the two calls in this
        // order.
        ShowAdManager::Instance().ExpectReply();
        ShowAdManager::Instance().ShowAdSuss(true);
    }
    // Reaches an exact balance by adding the difference: with 120 coins held and 50 wanted, it
    // adds -70.
    static void SetCoins(double coins) {
        auto& data = GameDataManager::Instance();
        data.AddCoins(coins - data.GetCoins(), false);
    }
    static float Coins() { return GameDataManager::Instance().GetCoins(); }
    void Wait(double s) { host_.loop().Advance(s); }

    qg::HeadlessHost host_;
    std::shared_ptr<GameConfig> config_;
    qg::Ref<qg::GameObject> language_;
    qg::Ref<qg::GameObject> flyIn_;
    std::unique_ptr<qgtest::Heard> heard_;
};

} // namespace rewardstest
