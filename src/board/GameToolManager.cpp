/*
 * Keeps four numbers in the settings store: three tool stocks and the slot bar's size. Each read
 * passes the configured starting value as the default, and that is 0 while no configuration is
 * loaded. The three stock changes take the current value from their getter and go through
 * AddStock, which clamps, saves and then announces. The slot bar's size has its own path, because
 * it is set from the configuration and not added to.
 */
#include "board/GameToolManager.h"

#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <limits>
#include <string>

using qg::SettingsStore;

namespace {

// The starting values of the configuration in force; 0 without one.
int InitRemove() { return GameConst::gameConfig() ? GameConst::gameConfig()->ToolInitNum.removeNum : 0; }
int InitRefresh() { return GameConst::gameConfig() ? GameConst::gameConfig()->ToolInitNum.refresh : 0; }
int InitUndo() { return GameConst::gameConfig() ? GameConst::gameConfig()->ToolInitNum.undo : 0; }
int InitGrid() { return GameConst::gameConfig() ? GameConst::gameConfig()->InitGirdNum : 0; }

} // namespace

int GameToolManager::GetGameRemove() { return SettingsStore::Main().GetInt(GameRemoveNumKey, InitRemove()); }
int GameToolManager::GetGameRefresh() { return SettingsStore::Main().GetInt(GameRefreshNumKey, InitRefresh()); }
int GameToolManager::GetGameUndo() { return SettingsStore::Main().GetInt(GameUndoNumKey, InitUndo()); }
int GameToolManager::GetGameGrid() { return SettingsStore::Main().GetInt(GameGridNumKey, InitGrid()); }

// `current` must be the value just read for the same `key`, because the result is written over
// whatever is stored there.
void GameToolManager::AddStock(std::string_view key, int current, int num, const char* toolWord) {
    // Widened so that a huge grant or spend cannot overflow before the clamp.
    const long long sum = static_cast<long long>(current) + num;
    // A stock of 2 with num -5 gives -3 and is stored as 0, so an overspend is cut short without
    // any report to the caller.
    const int value = static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
    SettingsStore& store = SettingsStore::Main();
    store.SetInt(key, value);
    store.Save();
    // The sign of num decides, not the change in the stored value: a grant to a stock already at
    // the maximum still sends the animation event, and a num of 0 takes the other branch.
    if (num > 0) {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_ANI, std::string(toolWord));
    } else {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_REFRESH);
    }
}

// With the key absent and a starting value of 2, a grant of 1 stores 3. From then on the stored
// number counts and the configuration no longer does.
void GameToolManager::AddGameRemove(int num) { AddStock(GameRemoveNumKey, GetGameRemove(), num, "remove"); }
void GameToolManager::AddGameRefresh(int num) { AddStock(GameRefreshNumKey, GetGameRefresh(), num, "refresh"); }
void GameToolManager::AddGameUndo(int num) { AddStock(GameUndoNumKey, GetGameUndo(), num, "undo"); }

void GameToolManager::AddGameGrid() {
    SettingsStore& store = SettingsStore::Main();
    // A configured size of 7 gives 8 on the first call and 8 again on the second, because the
    // stored size is not read.
    store.SetInt(GameGridNumKey, InitGrid() + 1);
    store.Save();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_TOOL_GRID);
}
