#pragma once
#include "app/GuidePopupBase.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Text;
} // namespace qg
class CatGuild;

// The tutorial overlay popup: each EVENT_GAME_GUIDE_STEP (data: GuideMessageInfo) shows the dark
// overlay with its hole on the step's element, points the finger at the step's point and types
// the step's tip; EVENT_GAME_GUIDE_STOP, the skip button or a step after the tutorial is finished
// hide it again. Which step the tutorial is on is the stored "GameGuideStep"; the screen that
// drives the tutorial advances it.
class GuildPop : public GuidePopupBase {
public:
    // Seconds between two typed characters of a tip.
    static constexpr float kTypingSeconds = 0.1f;
    // How far the tip panel sits from the finger, away from the screen's centre line.
    static constexpr float kTipOffset = 500;

    const char* TypeName() const override { return "GuildPop"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::GameObject> GoFinger;
    qg::Ref<qg::Button> BtnSkip;
    qg::Ref<CatGuild> GoGuide;
    qg::Ref<qg::GameObject> GoTips;
    qg::Ref<qg::Text> TxtTips;
    std::vector<std::string> tipsStr;  // localisation keys of the tips, by tutorial step

    std::string showStr;  // the localised tip of the current step
    qg::RoutineHandle typingCoroutine;

    void OnGuideStep(std::uint32_t type, const std::any& data);
    void OnGuideStop(std::uint32_t type = 0, const std::any& data = {});
    void OnBtnSkipClick();

private:
    qg::Routine TypeTips();

    bool registered_ = false;
};
