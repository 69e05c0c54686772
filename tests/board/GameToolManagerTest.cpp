/*
 * Checks how the remove, refresh and undo stocks and the slot grid take their starting values from
 * the configuration, change, persist and announce themselves. The fixture installs a fresh
 * configuration and a message listener before each test. A test then calls the manager and
 * compares three results: the value read back, the messages heard in order, and the number found
 * once the settings store is loaded again. Manager, messenger and configuration are reached
 * through static accessors, so a test works on shared objects rather than copies.
 */
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "board/GameToolManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes down the tool messages in order: "ani:<word>", "refresh", "grid".
struct ToolMessages {
    std::vector<std::string> heard;
    ToolMessages() {
        // The same object and method pair is passed again in the destructor, so that no handler is
        // left pointing at a destroyed listener.
        for (auto id : kIds) GameConst::Messenger().RegisterEvent(id, {this, &ToolMessages::Hear});
    }
    ~ToolMessages() {
        for (auto id : kIds) GameConst::Messenger().UnRegisterEvent(id, {this, &ToolMessages::Hear});
    }
    void Hear(std::uint32_t id, const std::any& data) {
        // any_cast needs the exact type: a payload sent as a const char* instead of a std::string
        // would throw std::bad_any_cast here.
        if (id == EventName::EVENT_GAME_ADD_TOOL_ANI) heard.push_back("ani:" + std::any_cast<std::string>(data));
        if (id == EventName::EVENT_GAME_ADD_TOOL_REFRESH) heard.push_back("refresh");
        if (id == EventName::EVENT_GAME_ADD_TOOL_GRID) heard.push_back("grid");
    }
    static constexpr std::uint32_t kIds[] = {EventName::EVENT_GAME_ADD_TOOL_ANI, EventName::EVENT_GAME_ADD_TOOL_REFRESH,
                                             EventName::EVENT_GAME_ADD_TOOL_GRID};
};

struct GameToolManagerTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the host exists before the
    // listener registers and outlives its unregistration.
    qg::HeadlessHost host;
    ToolMessages messages;
    GameToolManager& tools = GameToolManager::Instance();

    void SetUp() override {
        auto config = std::make_shared<GameConfig>();
        config->ToolInitNum.removeNum = 1;
        config->ToolInitNum.refresh = 2;
        config->ToolInitNum.undo = 2;
        config->InitGirdNum = 7;
        GameConst::gameConfig() = config;
    }
    // The store as the next run reads it.
    static int Saved(std::string_view key) {
        // Rebuilding the store from its own path drops values held only in memory. The fallback
        // -99 tells a key that was never written from a stored 0.
        qg::SettingsStore::ResetMainForTests(qg::SettingsStore::Main().Path());
        return qg::SettingsStore::Main().GetInt(key, -99);
    }
};

} // namespace

TEST_F(GameToolManagerTest, StocksFollowTheConfigurationUntilFirstWritten) {
    EXPECT_EQ(GameToolManager::GetGameRemove(), 1);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 2);
    GameConst::gameConfig()->ToolInitNum.removeNum = 4;  // not written yet: follows the change
    EXPECT_EQ(GameToolManager::GetGameRemove(), 4);

    tools.AddGameUndo(-1);
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    GameConst::gameConfig()->ToolInitNum.undo = 9;  // written: keeps its own value
    EXPECT_EQ(GameToolManager::GetGameUndo(), 1);
    EXPECT_EQ(Saved(GameToolManager::GameUndoNumKey), 1);
    // Reading the stocks and editing the configuration send nothing; the single message comes from
    // the spending.
    EXPECT_EQ(messages.heard, (std::vector<std::string>{"refresh"}));
}

TEST_F(GameToolManagerTest, EachToolGrowsWithItsFlyInAndIsSpentDownToZero) {
    struct Case {
        std::function<void(int)> add;
        std::function<int()> get;
        std::string_view key;
        const char* word;
        int start;
    } cases[] = {
        {[&](int n) { tools.AddGameRemove(n); }, &GameToolManager::GetGameRemove, GameToolManager::GameRemoveNumKey,
         "remove", 1},
        {[&](int n) { tools.AddGameRefresh(n); }, &GameToolManager::GetGameRefresh, GameToolManager::GameRefreshNumKey,
         "refresh", 2},
        {[&](int n) { tools.AddGameUndo(n); }, &GameToolManager::GetGameUndo, GameToolManager::GameUndoNumKey, "undo", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        messages.heard.clear();
        c.add(3);  // grows: only the fly-in message
        // Growth starts from the configured stock: remove goes from 1 to 4, refresh and undo from
        // 2 to 5.
        EXPECT_EQ(c.get(), c.start + 3);
        EXPECT_EQ(messages.heard, (std::vector<std::string>{std::string("ani:") + c.word}));

        messages.heard.clear();
        c.add(-100);  // spending more than the stock leaves 0
        EXPECT_EQ(c.get(), 0);
        c.add(-1);  // at 0 stays 0
        c.add(0);   // a change by 0 counts as a refresh
        EXPECT_EQ(c.get(), 0);
        EXPECT_EQ(Saved(c.key), 0);
        // One message for each of the three calls -100, -1 and 0, even where the stock did not
        // change.
        EXPECT_EQ(messages.heard, (std::vector<std::string>{"refresh", "refresh", "refresh"}));
    }
}

TEST_F(GameToolManagerTest, ExtraSlotIsTheConfiguredSizePlusOneAndNeverMore) {
    EXPECT_EQ(GameToolManager::GetGameGrid(), 7);
    tools.AddGameGrid();
    tools.AddGameGrid();
    // The first call takes 7 to 8. The second leaves 8 but still sends its message.
    EXPECT_EQ(GameToolManager::GetGameGrid(), 8);
    EXPECT_EQ(Saved(GameToolManager::GameGridNumKey), 8);
    EXPECT_EQ(messages.heard, (std::vector<std::string>{"grid", "grid"}));
}

TEST_F(GameToolManagerTest, WithoutAConfigurationStocksReadZero) {
    GameConst::gameConfig().reset();
    EXPECT_EQ(GameToolManager::GetGameRemove(), 0);
    EXPECT_EQ(GameToolManager::GetGameGrid(), 0);
    tools.AddGameRefresh(-1);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), 0);
    // Spending a refresh above does not turn the type into "refresh".
    EXPECT_EQ(GameToolManager::addToolType(), "remove");
}
