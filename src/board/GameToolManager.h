#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"

#include <string>
#include <string_view>

// The player's stocks of the three board tools (remove, shuffle, undo) and the size of the
// slot bar, all in the settings store. Every change is announced on the message bus. An
// absent key reads as the configuration's starting value, so until a stock is first written it
// follows the configuration in force. A stock is never stored below 0.
class GameToolManager : public Singleton<GameToolManager> {
public:
    // The tool the "AddTool" popup offers: "remove", "refresh" or "undo". Lasts for the run only.
    static std::string& addToolType() {
        struct Slot {
            std::string value = "remove";
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    static constexpr std::string_view GameGridNumKey = "GameGridNum";
    static constexpr std::string_view GameRemoveNumKey = "GameRemoveNum";
    static constexpr std::string_view GameRefreshNumKey = "GameRefreshNum";
    static constexpr std::string_view GameUndoNumKey = "GameUndoNum";

    static int GetGameRemove();
    static int GetGameRefresh();
    static int GetGameUndo();
    // Tiles the slot bar holds before the loss test fires.
    static int GetGameGrid();

    // Adds num (negative to spend) to a stock, never leaving it below 0, and saves the store.
    // A grown stock sends EVENT_GAME_ADD_TOOL_ANI with the tool word; otherwise
    // EVENT_GAME_ADD_TOOL_REFRESH.
    void AddGameRemove(int num);
    void AddGameRefresh(int num);
    void AddGameUndo(int num);
    // The extra slot: the size becomes the configured size + 1 (absolute, a second grant changes
    // nothing), then EVENT_GAME_ADD_TOOL_GRID.
    void AddGameGrid();

private:
    friend class Singleton<GameToolManager>;
    GameToolManager() = default;

    static void AddStock(std::string_view key, int current, int num, const char* toolWord);
};
