#pragma once
#include "platform/core/GameContext.h"
#include "app/Singleton.h"

// The piggy bank's balance of coins: one process-wide value, loaded once at start-up (InitData)
// and written to the settings store ("PiggyBankHasNum") and saved at every change. Won levels
// fill it; the piggy-bank popup empties it in portions. Main loop only.
class PiggyBankManager : public Singleton<PiggyBankManager> {
public:
    // Start-up hook, run once before the first scene: the balance becomes the stored one
    // (0 when none).
    static void InitData();

    static float PiggyBankHas();
    // Sets the balance and writes it.
    static void SetPiggyBankHas(float value);

    // Adds num, rounded to 2 decimals half to even (no upper bound), writes the balance and
    // sends EVENT_GAME_ADD_PIGGY_COINS_ANI with num unrounded (float).
    static void AddPiggyHas(float num);
    // Takes num, rounded to 2 decimals half to even, and writes the balance; sends nothing.
    // The balance never goes below 0.
    static void SubPiggyHas(float num);

private:
    friend class Singleton<PiggyBankManager>;
    PiggyBankManager() = default;

    static float& piggyBankHas_() {
        struct Slot {
            float value = 0.0f;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
};
