#pragma once
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class Image;
class InputField;
class Toggle;
} // namespace qg

// The popup "UIPlayerInfo": the player picks one of the avatars (stored at once) and types a
// new name (stored by the save button). Both changes are announced by the player data, so the
// lobby behind the popup follows at once.
class UIPlayerInfo : public PopupBase {
public:
    const char* TypeName() const override { return "UIPlayerInfo"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> btnClose;
    // The current avatar, large.
    qg::Ref<qg::Image> icon;
    // The avatar pictures (sprite names); the avatar index selects one.
    std::vector<std::string> icons;
    // One toggle per avatar; toggle i's child "Background" shows icons[i].
    std::vector<qg::Ref<qg::Toggle>> imgs;
    qg::Ref<qg::InputField> input;
    // btnEdit is shown while the input is empty, btnSave while it is not.
    qg::Ref<qg::Button> btnEdit, btnSave;

    // The picture of an avatar index; an index that names no picture shows the first one
    // ("" when there are none).
    std::string IconOf(int index) const;

    void OnBtnCloseClick();
    void OnBtnSaveClick();
    void OnInputChange(const std::string& text);
    void OnIconToggleChanged(int index, bool isOn);
    void UpdateButtonVisibility();

private:
    // Shows the stored name where the input's placeholder stands.
    void ShowCurrentName();

    bool closing_ = false;
};
