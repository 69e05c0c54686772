#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"

#include <any>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class Slider;
class Text;
} // namespace qg

class SimpleList;

// The popup "SupremePass", the season pass: the tiers (one SupremePassItem each) with their
// free and second-track rewards, the current tier, the special-block bar of the current tier
// and the time left of the season. A claim in a cell rebuilds the list. The bar of a tier that
// needs no special blocks is full (and empty when no tier matches the current one). Nothing in
// the game opens it yet. Main loop only.
class SupremePass : public PopupBase {
public:
    const char* TypeName() const override { return "SupremePass"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Text> TxtTime, TxtLevel;
    qg::Ref<SimpleList> simpleList;
    qg::Ref<qg::Slider> Slider;

    SupremePassInfo configInfo;
    std::chrono::system_clock::time_point nextResetTime{};

    // The bar's value for `blocks` held against a tier needing `needed`: 0 to 1, never a
    // division by zero.
    static float BarValue(int blocks, std::optional<int> needed);
    // The time left as the countdown shows it: the text of "{0}d {1}h" in the current language
    // with the days and hours put in ("3d 20h", "3 j 20 h"); the key's own format when the
    // text lacks one of its place-holders.
    static std::string TimeLeftText(long long days, long long hours);

    void StartCountdown();
    void StopCountdown();
    qg::Routine UpdateCountdown();
    void RefreshList(std::uint32_t, const std::any&);

private:
    qg::RoutineHandle countdownCoroutine;
    bool registered_ = false;
};
