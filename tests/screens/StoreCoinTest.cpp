/*
 * Drives the coin store popup through a headless host: each test opens the popup, presses its real
 * buttons and reads back coins, messages and analytics. SetUp builds the layers, popup manager,
 * offer table and language table that the popup draws on, and starts the message recorder last.
 * Pressing an offer hands a request to the ad manager, and AdWatched plays the answer that would
 * pay the coins. Account, ad manager, analytics and reachability are shared by the whole process,
 * so the fixture resets what the tests touch. Time moves only by Wait, which opening, closing and
 * the coin fly-in all need.
 */
#include "screens/StoreCoin.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PopupManager.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "screens/ScreensComponents.h"
#include "screens/SimpleList.h"
#include "screens/StoreCoinItem.h"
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

// The event a press must leave with the ad manager as its reply address. One test also sends it by
// hand, to imitate a reply that did not come through the manager.
constexpr std::uint32_t kReply = EventName::EVENT_ADD_COIN_BY_AD;

using qgtest::Heard;

// Fills only the key and the English text, which is enough because SetUp selects "en".
Language Row(std::string key, std::string en) {
    Language row;
    row.key = std::move(key);
    row.en = std::move(en);
    return row;
}

// The amount is JSON because the table may hold a whole number, a fraction or a number in quotes.
// The fixture uses all three: 100, 2.5 and "3.5".
CoinStoreInfoItem Configured(int gainType, qg::Json nums) {
    CoinStoreInfoItem item;
    item.BuyInfo.GainType = gainType;
    item.BuyInfo.nums = std::move(nums);
    return item;
}

// Returns the parsed payloads of the tracked events of this name, in call order. The recorder
// keeps growing until it is cleared, so a test that compares the whole list has to clear it first.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

class StoreCoinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Components are registered before any template is instantiated, since templates refer to
        // them by type name.
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        WireBoardLinks();
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        GameLayout::CreateLayers(host_.engine());
        GameConst::PopupMgr().Reset(GameObject::Create("Main")->AddComponent<PopupManager>());
        flyIn_.Reset(qg::Templates::Instantiate("ShowRewardAni"));

        config_ = std::make_shared<GameConfig>();
        // Ad kind 200 and 80 coins. The 80 is both the amount on the store's own offer and what
        // any offer here pays.
        config_->StoreAdInfo = StoreAdInfo{200, 80};
        // Four rows, of which three become cells. The row with gain type 500 must not be listed,
        // so its 999 should never show up in an expected list.
        config_->CoinStoreInfo = {Configured(10001, 100), Configured(500, 999), Configured(10002, 2.5),
                                  Configured(10003, "3.5")};
        config_->Language = {Row("AD", "Watch"), Row("Store", "Coin Shop"), Row("Ad Load Failed", "No ad")};
        GameConst::gameConfig() = config_;
        qg::AppSettings::Set("language", "en");
        language_.Reset(GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        // The language rows and the "en" setting are in place before this call, so the texts can
        // be resolved from them.
        LanguageManager::Instance()->OnInitDataEnd();
        // The account outlives a single test, so each one starts again from exactly 10 coins.
        SetCoins(10);

        // Created last, so that nothing sent while the fixture is being built gets counted.
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::SHOW_TOAST, EventName::EVENT_GAME_ADD_COINS_ANI, EventName::EVENT_BTN_REFRESH_COINS,
            EventName::CHECK_PLAYER_NETWORK, EventName::EVENT_GAME_OPEN_OTHER_UI});
    }
    void TearDown() override {
        heard_.reset();
        // Reachability is global. Without this the offline test would leave later tests offline.
        qg::Reachability::SetOnline(true);
    }

    // Opens the store and hands it over settled, with the recorded messages cleared, so counts in
    // a test start from an open store. After closing and reopening, take the new reference, as the
    // old popup is gone.
    StoreCoin& Open() {
        GameConst::PopupMgr()->ShowPopup("StoreCoin");
        Wait(0.5);  // started, cells bound, the panel is in
        StoreCoin* popup = Popup();
        EXPECT_NE(popup, nullptr);
        heard_->messages.clear();
        return *popup;
    }
    // Looks the popup up by name in the manager's queue and gives null when the store is not
    // queued.
    static StoreCoin* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "StoreCoin") return entry->GetComponent<StoreCoin>();
        return nullptr;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen("StoreCoin"); }
    // Clicks through the event system instead of calling the handler, so a button that cannot be
    // reached fails with its reason. The assertions leave only this helper, and the calling test
    // runs on.
    static void Press(const qg::Ref<qg::Button>& button) {
        ASSERT_TRUE(button);
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    // The cells on show, top to bottom (read from the scene, not from the list's bookkeeping).
    static std::vector<StoreCoinItem*> Cells(const StoreCoin& popup) {
        std::vector<StoreCoinItem*> out;
        qg::RectTransform* parent = popup.simpleList->Parent();
        for (int i = 0; parent && i < parent->childCount(); ++i) {
            GameObject* child = parent->GetChild(i)->gameObject();
            // Both conditions matter: other children have no StoreCoinItem, and the hidden
            // template item has one but is inactive.
            if (auto* cell = child->GetComponent<StoreCoinItem>(); cell && child->activeInHierarchy()) out.push_back(cell);
        }
        return out;
    }
    static std::vector<std::string> Shown(const StoreCoin& popup) {
        std::vector<std::string> out;
        for (StoreCoinItem* cell : Cells(popup)) out.push_back(cell->TxtGiven->text());
        return out;
    }
    // The account can only be added to, so this adds the difference: going from 170 to 10 adds
    // -160.
    static void SetCoins(double coins) {
        auto& data = GameDataManager::Instance();
        data.AddCoins(coins - data.GetCoins(), false);
    }
    static float Coins() { return GameDataManager::Instance().GetCoins(); }
    // The ad network's answer to the pending request: the ad was watched to its end.
    static void AdWatched() {
        // The manager accepts one reply per expectation. With no network the real request has
        // already been answered with a failure, so the expectation is renewed before the success
        // is played; a success without it is dropped.
        ShowAdManager::Instance().ExpectReply();
        ShowAdManager::Instance().ShowAdSuss(true);
    }
    void Wait(double s) { host_.loop().Advance(s); }

    // Declared first and therefore destroyed last, after the references and the recorder that
    // depend on the running engine.
    qg::HeadlessHost host_;
    std::shared_ptr<GameConfig> config_;
    qg::Ref<GameObject> language_;
    qg::Ref<GameObject> flyIn_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(StoreCoinTest, ListsTheOwnOfferFirstThenTheConfiguredAdOffers) {
    struct Case {
        const char* name;
        int adType;
        bool configured;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"own offer and ad offers", 200, true, {"80", "100", "2", "4"}},  // 2.5 -> 2, "3.5" -> 4
        {"no own offer", 0, true, {"100", "2", "4"}},
        {"nothing to sell", -1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->StoreAdInfo.adType = c.adType;
        // Replaces the table for the rest of the loop, so this case has to stay last. Gain type 3
        // is not one the store lists, which leaves no cell at all.
        if (!c.configured) config_->CoinStoreInfo = {Configured(3, 50)};
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        StoreCoin& popup = Open();
        EXPECT_EQ(Shown(popup), c.shown);
        const auto cells = Cells(popup);
        for (StoreCoinItem* cell : cells) EXPECT_EQ(cell->TxtPrice->text(), "Watch");
        EXPECT_FALSE(popup.simpleList->m_ItemObj->gameObject()->activeSelf());
        EXPECT_EQ(popup.content->Find("TxtTitle")->GetComponent<qg::Text>()->text(), "Coin Shop");
        // Exactly one page event per opening; the recorder was cleared at the start of this case.
        EXPECT_EQ(Events("page_show"), (std::vector<qg::Json>{{{"page_name", "storeCoin"}}}));
        if (!cells.empty()) {
            // With an ad kind set, the own offer takes the first place and the configured rows
            // move down by one. Without it, the first configured row, 10001, leads.
            EXPECT_EQ(cells[0]->Item.BuyInfo.GainType, c.adType > 0 ? StoreCoin::kOwnOfferGainType : 10001);
            EXPECT_EQ(cells[1]->index, 1);
        }
        popup.OnBtnCloseClick();
        Wait(0.5);
        ASSERT_FALSE(IsOpen());
    }
}

TEST_F(StoreCoinTest, AWatchedAdPaysTheStoreAmountOnceWithTheFlyIn) {
    StoreCoin& popup = Open();
    // The second cell shows 100, yet every offer pays the store's 80.
    for (std::size_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        heard_->messages.clear();
        const float before = Coins();
        Press(Cells(popup)[i]->BtnCoin);
        auto& ads = ShowAdManager::Instance();
        // The press must name the coin event as its reply. The reward passed along is 0 for both
        // offers, so the amount paid does not travel with the request.
        EXPECT_EQ(ads.ShowAdMessage(), kReply);
        EXPECT_EQ(std::any_cast<int>(ads.AdReward()), 0);
        heard_->messages.clear();  // no network in this test: the request itself failed at once

        AdWatched();
        ads.ShowAdSuss(true);  // a second reply to the same request is dropped
        // First round 10 to 90, second round 90 to 170. A reply counted twice would give 170
        // already in the first round.
        EXPECT_FLOAT_EQ(Coins(), before + 80);
        ASSERT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 1);
        EXPECT_EQ(heard_->Count(EventName::EVENT_BTN_REFRESH_COINS), 0);  // not before the coins land
        // Long enough for the fly-in to land, which is when the coin display is told to refresh.
        Wait(1.2);
        EXPECT_EQ(heard_->Count(EventName::EVENT_BTN_REFRESH_COINS), 1);
        EXPECT_TRUE(IsOpen());
    }
    EXPECT_FLOAT_EQ(Coins(), 170);
}

TEST_F(StoreCoinTest, AFailedAdPaysNothingAndTheStoreStaysOpen) {
    StoreCoin& popup = Open();
    Press(Cells(popup)[0]->BtnCoin);  // no ad network: answered "Failed" at once
    // Longer than a fly-in takes, so a payment that merely came late would be noticed too.
    Wait(2);
    EXPECT_TRUE(IsOpen());
    EXPECT_FLOAT_EQ(Coins(), 10);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 0);
    EXPECT_EQ(heard_->Count(EventName::EVENT_BTN_REFRESH_COINS), 0);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{"No ad"});
    // A reply without the facade's data pays nothing either.
    GameConst::Messenger().SendEvent(kReply, std::string("Suss"));
    EXPECT_FLOAT_EQ(Coins(), 10);
}

TEST_F(StoreCoinTest, WithoutAnAdKindAConfiguredOfferPaysAtOnce) {
    // This also removes the own offer, so the first cell is now the configured one showing 100. It
    // still pays 80, from 10 to 90, and no ad reply is played.
    config_->StoreAdInfo.adType = 0;
    StoreCoin& popup = Open();
    Press(Cells(popup)[0]->BtnCoin);
    EXPECT_FLOAT_EQ(Coins(), 90);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 1);
}

TEST_F(StoreCoinTest, ANonPositiveStoreAmountPaysAndSpendsNothing) {
    // Zero checks that no empty animation starts, and -50 that a negative amount is not taken from
    // the account, which stays at 10.
    for (int coins : {0, -50}) {
        SCOPED_TRACE(coins);
        config_->StoreAdInfo.coins = coins;
        StoreCoin& popup = Open();
        Press(Cells(popup)[0]->BtnCoin);
        AdWatched();
        EXPECT_FLOAT_EQ(Coins(), 10);
        EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 0);
        // Closed in each round so that the next Open builds a popup from the changed amount.
        popup.OnBtnCloseClick();
        Wait(0.5);
    }
}

TEST_F(StoreCoinTest, CloseTappedTwiceClosesOnce) {
    StoreCoin& popup = Open();
    Press(popup.BtnClose);
    // The flag is set at the tap itself, before the panel has left, and it is what the second tap
    // meets.
    EXPECT_TRUE(popup.isClose);
    popup.OnBtnCloseClick();  // while the panel slides out
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    int closes = 0;
    // The event carries a bool, and false marks a closing. The type is compared first because
    // other recorded events carry other data, on which the cast would throw.
    for (auto& [type, data] : heard_->messages)
        if (type == EventName::EVENT_GAME_OPEN_OTHER_UI && !std::any_cast<bool>(data)) ++closes;
    EXPECT_EQ(closes, 1);
}

TEST_F(StoreCoinTest, AReplyArrivingAfterTheStoreClosedPaysNothing) {
    StoreCoin& popup = Open();
    Press(Cells(popup)[0]->BtnCoin);
    Press(popup.BtnClose);
    Wait(0.5);
    ASSERT_FALSE(IsOpen());
    heard_->messages.clear();
    // The reply is a valid success, but the popup that asked for it is gone, so nobody may pay it
    // out.
    AdWatched();
    Wait(1.5);
    EXPECT_FLOAT_EQ(Coins(), 10);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 0);
    EXPECT_EQ(heard_->Count(EventName::EVENT_BTN_REFRESH_COINS), 0);
}

TEST_F(StoreCoinTest, OfflineTheButtonsOnlyShowTheNoNetworkTip) {
    StoreCoin& popup = Open();
    // The manager's counter runs across tests, so the check compares it with its value before the
    // press and not with zero.
    const auto requests = ShowAdManager::Instance().RequestNumber();
    qg::Reachability::SetOnline(false);
    Press(Cells(popup)[0]->BtnCoin);
    Press(popup.BtnClose);
    Wait(0.5);
    // Closing is held back as well: the press on the close button only adds the second network
    // message.
    EXPECT_TRUE(IsOpen());
    EXPECT_FALSE(popup.isClose);
    EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), requests);
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 2);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 0);
    EXPECT_FLOAT_EQ(Coins(), 10);
}

} // namespace

// Five offers (the own one and four configured) all show whole in the list, none cut at its
// bottom edge.
TEST_F(StoreCoinTest, FiveOffersShowWholeInTheList) {
    config_->CoinStoreInfo = {Configured(10001, 100), Configured(10002, 150), Configured(10003, 200),
                              Configured(10004, 300)};
    StoreCoin& popup = Open();
    Wait(0.5);
    const auto cells = Cells(popup);
    ASSERT_EQ(cells.size(), 5u);
    // Both rectangles are in world space, so cells and list can be compared directly whatever
    // their parents are.
    const qg::Rect list = popup.simpleList->gameObject()->transform()->WorldRect();
    for (StoreCoinItem* cell : cells) {
        const qg::Rect r = cell->gameObject()->transform()->WorldRect();
        EXPECT_GE(r.yMin(), list.yMin()) << cell->TxtGiven->text();
        EXPECT_LE(r.yMax(), list.yMax()) << cell->TxtGiven->text();
    }
}

// The list shows that it scrolls only when the offers do not all fit: the bar's thumb stands for
// the part in view and follows the list, and a fade marks each edge with offers beyond it.
TEST_F(StoreCoinTest, AListLongerThanItsViewShowsTheScrollSign) {
    auto shows = [](const qg::Ref<GameObject>& o) { return o && o->activeInHierarchy(); };
    config_->CoinStoreInfo = {Configured(10001, 100), Configured(10002, 150), Configured(10003, 200),
                              Configured(10004, 300)};
    // A pointer, because the popup is opened twice and the second opening yields another object.
    StoreCoin* popup = &Open();
    ASSERT_EQ(Cells(*popup).size(), 5u);  // all in view: no sign
    ASSERT_TRUE(popup->ScrollTrack && popup->ScrollThumb);
    EXPECT_FALSE(popup->ScrollTrack->gameObject()->activeInHierarchy());
    EXPECT_FALSE(shows(popup->FadeTop));
    EXPECT_FALSE(shows(popup->FadeBottom));
    Press(popup->BtnClose);
    Wait(1);

    // Adds five rows, 10005 to 10009. With the four above and the own offer that makes ten cells.
    for (int i = 5; i <= 9; ++i) config_->CoinStoreInfo.push_back(Configured(10000 + i, 100 * i));
    popup = &Open();
    ASSERT_EQ(Cells(*popup).size(), 10u);
    qg::ScrollRect* scroll = popup->simpleList->gameObject()->GetComponent<qg::ScrollRect>();
    ASSERT_NE(scroll, nullptr);
    const float view = scroll->viewport()->size().y, content = scroll->content()->size().y;
    ASSERT_GT(content, view);
    const qg::Rect track = popup->ScrollTrack->WorldRect();
    auto thumb = [&] { return popup->ScrollThumb->WorldRect(); };
    EXPECT_TRUE(popup->ScrollTrack->gameObject()->activeInHierarchy());
    // The thumb takes the same share of the track as the view takes of the content: content twice
    // as tall as the view gives a thumb half the track's height.
    EXPECT_NEAR(thumb().height, track.height * view / content, 1);
    EXPECT_NEAR(thumb().yMax(), track.yMax(), 1);  // at the top
    EXPECT_FALSE(shows(popup->FadeTop));
    EXPECT_TRUE(shows(popup->FadeBottom));

    // The normalized position runs from 1 at the top to 0 at the bottom. Halfway, offers are
    // hidden on both sides, so both fades show.
    scroll->SetVerticalNormalizedPosition(0.5f);
    Wait(0.1);
    EXPECT_NEAR(thumb().center().y, track.center().y, 1);
    EXPECT_TRUE(shows(popup->FadeTop));
    EXPECT_TRUE(shows(popup->FadeBottom));

    scroll->SetVerticalNormalizedPosition(0);
    Wait(0.1);
    EXPECT_NEAR(thumb().yMin(), track.yMin(), 1);  // at the bottom
    EXPECT_TRUE(shows(popup->FadeTop));
    EXPECT_FALSE(shows(popup->FadeBottom));
}
