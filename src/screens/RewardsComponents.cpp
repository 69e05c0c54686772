/*
 * Enters the six reward popup and item classes in the component registry under their type names.
 */
#include "screens/RewardsComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/DailyReward.h"
#include "screens/DailyRewardItem.h"
#include "screens/GameHistory.h"
#include "screens/GameHistoryItem.h"
#include "screens/UIGameLottery.h"
#include "screens/UIPiggyBank.h"

// The item classes have entries of their own beside their popups, because Register handles one
// class per call.
void RegisterRewardsComponents() {
    qg::ComponentRegistry::Register<DailyReward>("DailyReward");
    qg::ComponentRegistry::Register<DailyRewardItem>("DailyRewardItem");
    qg::ComponentRegistry::Register<UIPiggyBank>("UIPiggyBank");
    qg::ComponentRegistry::Register<UIGameLottery>("UIGameLottery");
    qg::ComponentRegistry::Register<GameHistory>("GameHistory");
    qg::ComponentRegistry::Register<GameHistoryItem>("GameHistoryItem");
}
