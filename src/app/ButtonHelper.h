#pragma once
#include "app/Singleton.h"
#include "platform/scene/Ref.h"
#include "platform/ui/Button.h"

#include <string>

// The gate every button handler of the game opens with.
class ButtonHelper : public Singleton<ButtonHelper> {
public:
    // Plays the sound; when the network is checked and the device is offline, sends
    // CHECK_PLAYER_NETWORK with 0 (the no-network tip) and returns false: the handler then
    // does nothing further. Otherwise true.
    bool OnButtonClick(const std::string& soundName, bool isCheckNet);

    // Calls `handler` on `self` when the button is clicked, as long as `self` is alive; a missing
    // button is skipped.
    template <class Self>
    static void Wire(const qg::Ref<qg::Button>& button, Self* self, void (Self::*handler)()) {
        qg::Button* b = button.Get();
        if (!b) return;
        qg::Ref<Self> ref(self);
        b->onClick.AddListener([ref, handler] {
            if (Self* s = ref.Get()) (s->*handler)();
        });
    }

private:
    friend class Singleton<ButtonHelper>;
    ButtonHelper() = default;
};
