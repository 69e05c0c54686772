#include "progression/PiggyBankManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <any>
#include <vector>

using qg::SettingsStore;

namespace {

std::vector<float> flights;
void RecordFlight(std::uint32_t, const std::any& data) { flights.push_back(std::any_cast<float>(data)); }

class PiggyBankManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        flights.clear();
        GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, &RecordFlight);
        PiggyBankManager::InitData();
    }
    void TearDown() override {
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, &RecordFlight);
    }
    // The process dies and starts again; the balance is loaded before the first scene.
    void Restart() {
        SettingsStore::ResetMainForTests(host.dataDir() / "settings.json");
        PiggyBankManager::InitData();
    }

    qg::HeadlessHost host;
};

TEST_F(PiggyBankManagerTest, AddingRoundsTheShareAndAnnouncesItUnrounded) {
    EXPECT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
    PiggyBankManager::AddPiggyHas(0.125f);  // 12.5 cents go to the even 12
    PiggyBankManager::AddPiggyHas(10.0f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 10.12f);
    EXPECT_EQ(flights, (std::vector<float>{0.125f, 10.0f}));
    EXPECT_FLOAT_EQ(SettingsStore::Main().GetFloat("PiggyBankHasNum"), 10.12f);

    PiggyBankManager::SubPiggyHas(2.004f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 8.12f);
    EXPECT_EQ(flights.size(), 2u);  // withdrawals fly nothing
    PiggyBankManager::SubPiggyHas(100.0f);
    EXPECT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
}

TEST_F(PiggyBankManagerTest, EveryChangeOfTheBalanceIsSavedAtOnce) {
    PiggyBankManager::AddPiggyHas(50.0f);
    Restart();  // the process dies right after a won level: its share is kept
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 50.0f);

    PiggyBankManager::SubPiggyHas(20.25f);
    Restart();  // and right after a withdrawal: it is not paid out twice
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 29.75f);
}

} // namespace
