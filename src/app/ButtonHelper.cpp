#include "app/ButtonHelper.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/PlayerDataManager.h"

bool ButtonHelper::OnButtonClick(const std::string& soundName, bool isCheckNet) {
    GameConst::Links().PlaySound(soundName);
    // The platform is asked afresh at every click: nothing is stored.
    if (isCheckNet && PlayerDataManager::Instance().GetNetworkStatus() == 0) {
        GameConst::Messenger().SendEvent(EventName::CHECK_PLAYER_NETWORK, 0);
        return false;
    }
    return true;
}
