/*
 * Lets the player switch avatar and change name, with PlayerDataManager holding both values. A
 * toggle stores its index the moment it turns on, while a typed name is stored only on save.
 * Typing, saving and the initial fill all end in UpdateButtonVisibility, which compares the field
 * with the stored name to choose between the edit and save buttons.
 */
#include "screens/UIPlayerInfo.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/PlayerDataManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <cstddef>

using qg::Ref;

void UIPlayerInfo::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("btnClose", btnClose);
    v.Component("icon", icon);
    v.Field("icons", icons);
    v.ComponentList("imgs", imgs);
    v.Component("input", input);
    v.Component("btnEdit", btnEdit);
    v.Component("btnSave", btnSave);
}

std::string UIPlayerInfo::IconOf(int index) const {
    // The empty check comes first because the fallback to index 0 needs at least one element. With
    // three icons, both -1 and 3 end at icons[0].
    if (icons.empty()) return {};
    if (index < 0 || static_cast<std::size_t>(index) >= icons.size()) index = 0;
    return icons[static_cast<std::size_t>(index)];
}

void UIPlayerInfo::Start() {
    Ref<UIPlayerInfo> self(this);
    if (btnClose)
        btnClose->onClick.AddListener([self] {
            if (UIPlayerInfo* popup = self.Get()) popup->OnBtnCloseClick();
        });
    if (icon) icon->SetSprite(IconOf(PlayerDataManager::Instance().GetPlayerIconIndex()));
    if (btnSave) btnSave->gameObject()->SetActive(false);
    if (btnEdit) btnEdit->gameObject()->SetActive(true);
    if (input)
        input->onValueChanged.AddListener([self](std::string text) {
            if (UIPlayerInfo* popup = self.Get()) popup->OnInputChange(text);
        });
    if (btnSave)
        btnSave->onClick.AddListener([self] {
            if (UIPlayerInfo* popup = self.Get()) popup->OnBtnSaveClick();
        });
    // The pencil starts editing the name.
    if (btnEdit)
        btnEdit->onClick.AddListener([self] {
            if (UIPlayerInfo* popup = self.Get(); popup && popup->input) popup->input->ActivateInputField();
        });
    const int current = PlayerDataManager::Instance().GetPlayerIconIndex();
    for (std::size_t i = 0; i < imgs.size(); ++i) {
        qg::Toggle* toggle = imgs[i].Get();
        if (!toggle) continue;
        // Toggles beyond the icon list keep the picture from their template.
        if (qg::GameObject* background = toggle->gameObject()->Find("Background"))
            if (auto* image = background->GetComponent<qg::Image>(); image && i < icons.size()) image->SetSprite(icons[i]);
        const int index = static_cast<int>(i);
        // Set silently and before the listener is added, so marking the current avatar does not
        // store it again.
        toggle->SetIsOnWithoutNotify(index == current);  // the avatar in use is marked
        toggle->onValueChanged.AddListener([self, index](bool isOn) {
            if (UIPlayerInfo* popup = self.Get()) popup->OnIconToggleChanged(index, isOn);
        });
    }
    ShowCurrentName();
}

void UIPlayerInfo::OnIconToggleChanged(int index, bool isOn) {
    // The listener runs in both directions; without this test the toggle being switched off could
    // store its own index over the new choice.
    if (!isOn) return;
    PlayerDataManager::Instance().SetPlayerIconIndex(index);
    if (icon) icon->SetSprite(IconOf(index));
}

void UIPlayerInfo::OnInputChange(const std::string&) { UpdateButtonVisibility(); }

// An empty field counts as unchanged, and so does text typed back to the stored name. With "Fox"
// stored, "Foxy" shows the save button, while "Fox" or "" shows the edit button.
void UIPlayerInfo::UpdateButtonVisibility() {
    // Save shows once the field holds a new name; the pencil otherwise.
    const bool changed = input && !input->text().empty() && input->text() != PlayerDataManager::Instance().GetPlayerName();
    if (btnEdit) btnEdit->gameObject()->SetActive(!changed);
    if (btnSave) btnSave->gameObject()->SetActive(changed);
}

void UIPlayerInfo::OnBtnSaveClick() {
    // No click gate: saving works offline too.
    if (!input) return;
    const std::string name = input->text();
    if (name.empty()) return;  // the button is hidden then; a stray call stores nothing
    PlayerDataManager::Instance().SetPlayerName(name);
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Save Successful"));
    // Refilling the field from the stored name makes the two equal, which hides the save button
    // again.
    ShowCurrentName();
}

void UIPlayerInfo::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    // Stays set from here on, so a further click while the popup is closing does not call Close a
    // second time.
    closing_ = true;
    Close(UIConst::UIPlayerInfo, 0);
}

void UIPlayerInfo::ShowCurrentName() {
    if (!input) return;
    // The name is the field's own text, ready to edit; emptied, the field shows it greyed.
    const std::string name = PlayerDataManager::Instance().GetPlayerName();
    // The placeholder need not be a Text; with another kind of graphic, or none, this step is
    // skipped.
    if (auto* placeholder = dynamic_cast<qg::Text*>(input->placeholder())) placeholder->SetText(name);
    // Written without notification, so OnInputChange does not run and the buttons have to be
    // updated by hand below.
    input->SetTextWithoutNotify(name);
    UpdateButtonVisibility();
}
