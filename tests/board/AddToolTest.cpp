/*
 * Drives the AddTool popup as a player would: a tool type is chosen, the popup opens through the
 * popup manager, and clicks go through the event system. The fixture builds a small configuration
 * with offers and English texts, and records the messages sent by the game. Each test then
 * compares coins, tool stock, messages and whether the popup is still open. Opening and closing
 * take time, so the loop has to be advanced before those results are read.
 */
#include "board/AddTool.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameToolManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using qg::GameObject;

using qgtest::Heard;

// Fills in English only, which is enough because the fixture selects "en".
Language Row(std::string key, std::string en) {
    Language row;
    row.key = std::move(key);
    row.en = std::move(en);
    return row;
}

// The text keys are built from the tool type and must match the language rows added in SetUp:
// "undo" gives add_undo_title, which reads "Title undo".
AddToolInfoItem Offer(std::string type, int coins, int adType) {
    return AddToolInfoItem{type, "add_" + type + "_title", coins, adType, "add_" + type + "_tips"};
}

// Ties a tool's type to its picture in the popup and its stock getter. The getter is kept as a
// function pointer so that each call reads the current count.
struct ToolCase {
    const char* word;
    const char* image;
    int (*stock)();
};
const ToolCase kTools[] = {
    {"undo", "img_undo", &GameToolManager::GetGameUndo},
    {"refresh", "img_refresh", &GameToolManager::GetGameRefresh},
    {"remove", "img_remove", &GameToolManager::GetGameRemove},
};

class AddToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        WireBoardLinks();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());

        auto config = std::make_shared<GameConfig>();
        // Starting stocks of zero let the tests expect plain totals, such as 1 after a single
        // grant.
        config->ToolInitNum = ToolInitNum{0, 0, 0};
        config->AddToolInfo = {Offer("remove", 30, 200), Offer("undo", 99, 200), Offer("refresh", 20, 200),
                               Offer("undo", 25, 200)};  // the later "undo" entry wins
        for (const char* word : {"remove", "refresh", "undo"}) {
            config->Language.push_back(Row(std::string("add_") + word + "_title", std::string("Title ") + word));
            config->Language.push_back(Row(std::string("add_") + word + "_tips", std::string("Tips ") + word));
        }
        config->Language.push_back(Row("not_enough_coin_tips", "Not enough coins"));
        config->Language.push_back(Row("AD", "Watch"));
        GameConst::gameConfig() = config;
        qg::AppSettings::Set("language", "en");
        language_.Reset(GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        // Called once the configuration and the language setting are in place, since the popup
        // texts checked below come from those rows.
        LanguageManager::Instance()->OnInitDataEnd();

        // Recording starts at the end of the setup, so messages sent while it was being built are
        // not counted.
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::SHOW_TOAST, EventName::EVENT_GAME_ADD_TOOL_ANI, EventName::EVENT_GAME_ADD_TOOL_REFRESH,
            EventName::EVENT_BTN_REFRESH_COINS});
    }
    void TearDown() override {
        heard_.reset();
        // The online flag is static and outlives the fixture, so the offline test would otherwise
        // leave later tests without a connection.
        qg::Reachability::SetOnline(true);
    }

    AddTool& Open(const std::string& tool) {
        // The tool type has to be set before the popup is shown, because ShowPopup receives just
        // the popup's name.
        GameToolManager::addToolType() = tool;
        GameConst::PopupMgr()->ShowPopup("AddTool");
        host_.loop().Advance(0.5);  // starts, and the panel is in
        AddTool* popup = Popup();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    // Looks the popup up afresh in the queue, skipping empty entries, and gives null when it is
    // not there.
    static AddTool* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "AddTool") return entry->GetComponent<AddTool>();
        return nullptr;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen("AddTool"); }
    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        // Click fails with a reason when the button cannot take it. A failed ASSERT leaves this
        // helper but not the calling test, which goes on to its own checks.
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    static void SetCoins(double coins) {
        auto& data = GameDataManager::Instance();
        // AddCoins takes a change, not a total: going from 100 to 29 adds -71.
        data.AddCoins(coins - data.GetCoins(), false);
    }
    void Wait(double s) { host_.loop().Advance(s); }

    // Declared first and so destroyed last, after the language object reference and the message
    // recorder.
    qg::HeadlessHost host_;
    qg::Ref<GameObject> language_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(AddToolTest, ShowsAndSellsTheOfferOfEachToolForCoins) {
    for (const ToolCase& c : kTools) {
        SCOPED_TRACE(c.word);
        AddTool& popup = Open(c.word);
        const int price = popup.configInfo.coins;
        EXPECT_EQ(popup.TxtTitle->text(), std::string("Title ") + c.word);
        EXPECT_EQ(popup.TxtTips->text(), std::string("Tips ") + c.word);
        EXPECT_EQ(popup.TxtCoins->text(), std::to_string(price));
        // Compares addresses, so exactly one of the three pictures may be active: the one for the
        // tool on offer.
        for (const ToolCase& other : kTools)
            EXPECT_EQ(popup.content->Find(other.image)->activeSelf(), &other == &c) << other.image;

        SetCoins(price);  // exactly the price
        // Drops what earlier rounds of the loop recorded, so the counts below belong to this
        // purchase alone.
        heard_->messages.clear();
        const int before = c.stock();
        Press(popup.BtnCoin);
        // A balance equal to the price is enough, and it is spent completely.
        EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 0.0f);
        EXPECT_EQ(c.stock(), before + 1);
        EXPECT_EQ(heard_->Texts(EventName::EVENT_GAME_ADD_TOOL_ANI), std::vector<std::string>{c.word});
        EXPECT_EQ(heard_->Count(EventName::EVENT_BTN_REFRESH_COINS), 1);
        Wait(0.5);
        EXPECT_FALSE(IsOpen());
    }
    EXPECT_EQ(Open("undo").configInfo.coins, 25);  // the last "undo" entry of the list
}

TEST_F(AddToolTest, ASecondPressWhileClosingPaysNothing) {
    AddTool& popup = Open("refresh");
    SetCoins(100);
    Press(popup.BtnCoin);
    // The panel is still sliding out: the closing popup takes no more clicks, and the popup
    // itself would ignore one that reached it.
    EXPECT_FALSE(qg::EventSystem::Current()->Click(popup.BtnCoin->gameObject()));
    EXPECT_FALSE(qg::EventSystem::Current()->Click(popup.BtnAd->gameObject()));
    // Calling the handlers directly goes round the event system and tests the popup's own guard
    // against a second purchase.
    popup.OnBtnCoinClick();
    popup.OnBtnAdClick();
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // One payment of 20 from 100, although four more attempts followed the first press.
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 80.0f);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), 1);
}

TEST_F(AddToolTest, TooFewCoinsShowsTheToastAndStaysOpen) {
    AddTool& popup = Open("remove");
    // One coin short of the price of 30.
    SetCoins(29);
    Press(popup.BtnCoin);
    // The same wait lets a successful purchase close the popup, so finding it still open
    // afterwards means it never began to close.
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 29.0f);
    EXPECT_EQ(GameToolManager::GetGameRemove(), 0);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"Not enough coins"});
}

TEST_F(AddToolTest, AWatchedAdGrantsAndAFailedOrUnansweredOneDoesNot) {
    AddTool& popup = Open("undo");
    // With no coins, a tool gained in this test cannot have been bought.
    SetCoins(0);
    // No ads settings in this configuration: the rewarded request is answered "Failed" at once.
    Press(popup.BtnAd);
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(GameToolManager::GetGameUndo(), 0);
    // An ad closed before its reward sends no reply: nothing happens.
    Wait(5);
    EXPECT_TRUE(IsOpen());
    // A watched ad's reply grants the tool and closes.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_BY_AD, AdShowResultInfo{std::string("ad"), "Suss"});
    Wait(0.5);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    EXPECT_FALSE(IsOpen());
    // The destroyed popup no longer listens.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_BY_AD, AdShowResultInfo{std::string("ad"), "Suss"});
    // The count stays at 1: a listener left behind by the popup would have raised it to 2.
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
}

TEST_F(AddToolTest, AnOfferWithoutAdKindGrantsAtOnce) {
    // Replaces the offers before the popup opens. The ad type of 0 lets the ad button grant the
    // tool without waiting for a reply.
    GameConst::gameConfig()->AddToolInfo = {Offer("remove", 30, 0)};
    AddTool& popup = Open("remove");
    Press(popup.BtnAd);
    Wait(0.5);
    EXPECT_EQ(GameToolManager::GetGameRemove(), 1);
    EXPECT_FALSE(IsOpen());
}

TEST_F(AddToolTest, OfflineEveryButtonOnlyShowsTheTip) {
    AddTool& popup = Open("remove");
    SetCoins(100);
    qg::Reachability::SetOnline(false);
    // The close button is pressed too, so even leaving the popup is refused while offline.
    // Pointers are used so that the popup's own references are pressed, not copies.
    for (auto* button : {&popup.BtnCoin, &popup.BtnAd, &popup.BtnClose}) Press(*button);
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 100.0f);
    EXPECT_EQ(GameToolManager::GetGameRemove(), 0);
}

TEST_F(AddToolTest, AToolWithoutOfferShowsNothingAndClosesWithoutGrant) {
    // No offer has this type, so the popup keeps an empty title and a price of 0.
    AddTool& popup = Open("magnet");
    EXPECT_EQ(popup.TxtTitle->text(), "");
    EXPECT_EQ(popup.TxtCoins->text(), "0");
    Press(popup.BtnCoin);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // A sale sends this message once, so its absence shows that the popup closed without granting
    // anything.
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_TOOL_ANI), 0);
}

} // namespace
