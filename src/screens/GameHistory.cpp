/*
 * Lists the passed levels and starts the replay of a tapped one. Start cuts the passed levels into
 * row records and hands them to the list; a tapped cell answers with a message that carries its
 * level, and OnEnterGame turns that into a History game. The popup listens for the message from
 * Start to OnDestroy.
 */
#include "screens/GameHistory.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "screens/GameHistoryItem.h"
#include "screens/SimpleList.h"

using qg::Ref;

void GameHistory::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("scrollView", scrollView);
}

std::vector<GameHistoryItemData> GameHistory::Rows(int passed) {
    std::vector<GameHistoryItemData> rows;
    // With 10 passed levels the starts are 0, 4 and 8, so there are three rows; with 0 or fewer
    // the loop yields none.
    for (int start = 0; start < passed; start += 4) rows.push_back({start, passed});
    return rows;
}

void GameHistory::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_HISTORY_ENTER_GAME, {this, &GameHistory::OnEnterGame});
    registered_ = true;
    if (BtnClose) {
        Ref<GameHistory> self(this);
        BtnClose->onClick.AddListener([self] {
            if (GameHistory* popup = self.Get()) popup->OnBtnCloseClick();
        });
    }
    // The saved level itself is not counted as passed, so a value of 11 means 10 passed levels.
    const int passed = GameDataManager::Instance().GetSaveGameLevel() - 1;
    if (scrollView) scrollView->InitList(Rows(passed));
    else qg::Log::Warn("GameHistory: the template has no list");
}

void GameHistory::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_HISTORY_ENTER_GAME, {this, &GameHistory::OnEnterGame});
    registered_ = false;
}

void GameHistory::OnEnterGame(std::uint32_t, const std::any& data) {
    const int* level = std::any_cast<int>(&data);
    if (!level) return;
    // Level, mode and in-game flag are set before ShowPage, so that code run by that call already
    // finds them.
    GameDataManager::HistoryLevel() = *level;
    GameDataManager::GameType() = LevelType::History;
    GameLevelInfoManager::IsInGame() = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
    else qg::Log::Error("GameHistory: no page manager");
    Close(UIConst::GameHistory, 0);
}

void GameHistory::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Close(UIConst::GameHistory, 0);
}
