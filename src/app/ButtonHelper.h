#pragma once
#include "app/Singleton.h"

#include <string>

// The gate every button handler of the game opens with.
class ButtonHelper : public Singleton<ButtonHelper> {
public:
    // Plays the sound; when the network is checked and the device is offline, sends
    // CHECK_PLAYER_NETWORK with 0 (the no-network tip) and returns false: the handler then
    // does nothing further. Otherwise true.
    bool OnButtonClick(const std::string& soundName, bool isCheckNet);

private:
    friend class Singleton<ButtonHelper>;
    ButtonHelper() = default;
};
