#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>

namespace qg {
class Button;
class FieldVisitor;
class Text;
} // namespace qg

// The popup "UIRevivalCd", an older timed revival offer: one rewarded ad revives the board
// (EVENT_GAME_REVIVAL_BY_CD_SUSS) without touching the level's revival record; its decline
// button appears after 2 seconds and leads to the give-up popup "UIPassLevel".
class UIRevivalCd : public PopupBase {
public:
    static constexpr float kCloseDelaySeconds = 2.0f;
    static constexpr float kCloseGrowSeconds = 1.0f;

    const char* TypeName() const override { return "UIRevivalCd"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Text> TxtTime;
    qg::Ref<qg::Button> BtnAd;

    RevivalInfoCD _configInfo;

    void OnBtnAdClick();
    void OnAdFinish(std::uint32_t type, const std::any& data);
    void OnBtnCloseClick();

private:
    qg::Routine ShowCloseButton();

    bool registered_ = false;
    bool closing_ = false;
};
