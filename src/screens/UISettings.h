#pragma once
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>

namespace qg {
class Button;
class FieldVisitor;
class Image;
class Toggle;
} // namespace qg

// The popup "Setting": music and sound switches (on is volume 1, off volume 0, applied at once
// through the sound manager), the privacy policy page, a way back to the lobby while the board
// page is shown, and a close button.
class UISettings : public PopupBase {
public:
    const char* TypeName() const override { return "UISettings"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // The page instance over which the back-to-lobby button is offered.
    static constexpr const char* BoardPageInstance = "GamePage(Clone)";
    // How far the knob of a switch rests from the centre (right for on, left for off).
    static constexpr float KnobOffset = 70;

    // ---- Template fields ----
    qg::Ref<qg::Toggle> TogMusic, TogSound;
    qg::Ref<qg::Image> ImgMOn, ImgMOff, ImgSOn, ImgSOff;
    qg::Ref<qg::Button> BtnPrivacy, BtnClose, BtnBackLobby;

    // Set when the close has started: further close taps are ignored.
    bool isClose = false;

    void OnBtnCloseClick();
    void OnBtnPrivacyClick();
    void OnBtnBackLobbyClick();
    void OnTogMusicChanged(bool isOn);
    void OnTogSoundChanged(bool isOn);
    // The knob change: the old knob slides to the centre and fades out, the new one fades in
    // from the centre and slides to its side.
    void SetToggleState(qg::Image* imgOld, qg::Image* imgNew, bool isOn);
    // Leaves the board for the lobby through the in-game loading page.
    void ClosePage();
    void OnBackLobbyByAd(std::uint32_t messageId, const std::any& data);

private:
    bool registered_ = false;
};
