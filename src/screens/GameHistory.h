#pragma once
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
} // namespace qg

class SimpleList;
struct GameHistoryItemData;

// The popup "GameHistory": the passed main-line levels, four to a row, each with its first
// photo. A tapped level is replayed as a History level through the in-game loading page; it
// does not move the main line.
class GameHistory : public PopupBase {
public:
    const char* TypeName() const override { return "GameHistory"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<SimpleList> scrollView;

    // The rows for `passed` passed levels: ceil(passed / 4) of them.
    static std::vector<GameHistoryItemData> Rows(int passed);

    // EVENT_GAME_HISTORY_ENTER_GAME (int level): plays that level as a History level.
    void OnEnterGame(std::uint32_t messageId, const std::any& data);
    void OnBtnCloseClick();

private:
    bool registered_ = false;
};
