#pragma once
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>

namespace qg {
class Button;
class FieldVisitor;
} // namespace qg

// The popup "UIRevival", opened by the board after a lost stage while the level has had no ad
// revival: a rewarded ad revives the board (EVENT_GAME_REVIVAL_BY_CD_SUSS), declining leads to
// the give-up popup "UIPassLevel".
class UIRevival : public PopupBase {
public:
    // The decline button appears after this delay, growing from nothing over kCloseGrowSeconds;
    // it takes presses once it is fully grown.
    static constexpr float kCloseDelaySeconds = 2.0f;
    static constexpr float kCloseGrowSeconds = 0.25f;

    const char* TypeName() const override { return "UIRevival"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;  // decline
    qg::Ref<qg::Button> BtnAd;     // revive for a rewarded ad

    void OnBtnAdClick();
    // The reply to the ad request (data: AdShowResultInfo).
    void OnAdFinish(std::uint32_t type, const std::any& data);
    void OnBtnCloseClick();

private:
    void ClosePopup();

    bool registered_ = false;
    bool closing_ = false;  // set once the popup starts closing: later presses and replies do nothing
};
