#include "progression/PiggyBankManager.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <string_view>

using qg::Log;
using qg::SettingsStore;

namespace {

constexpr std::string_view kBalanceKey = "PiggyBankHasNum";

// 2 decimals, halves to even (0.125 gives 0.12).
float RoundCoins(float value) {
    const double scaled = static_cast<double>(value) * 100.0;
    double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return static_cast<float>(whole / 100.0);
}

// Stores the balance and saves the store at once: a withdrawal paid out must not be paid again
// after a crash, and a won level's share must not vanish.
void WriteBalance(float value) {
    SettingsStore& store = SettingsStore::Main();
    store.SetFloat(kBalanceKey, value);
    store.Save();
}

} // namespace

void PiggyBankManager::InitData() {
    const float stored = SettingsStore::Main().GetFloat(kBalanceKey, 0.0f);
    piggyBankHas_() = std::isfinite(stored) ? stored : 0.0f;
}

float PiggyBankManager::PiggyBankHas() { return piggyBankHas_(); }

void PiggyBankManager::SetPiggyBankHas(float value) {
    piggyBankHas_() = value;
    WriteBalance(value);
}

void PiggyBankManager::AddPiggyHas(float num) {
    if (!std::isfinite(num)) {
        Log::Warn("PiggyBankManager: ignored an amount that is not a finite number");
        return;
    }
    SetPiggyBankHas(piggyBankHas_() + RoundCoins(num));
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI, std::any(num));
}

void PiggyBankManager::SubPiggyHas(float num) {
    if (!std::isfinite(num)) {
        Log::Warn("PiggyBankManager: ignored an amount that is not a finite number");
        return;
    }
    // A withdrawal of the whole balance may differ from it in the last bit after rounding;
    // that must not leave a tiny negative balance.
    SetPiggyBankHas(std::max(0.0f, piggyBankHas_() - RoundCoins(num)));
}
