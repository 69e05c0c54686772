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
    for (std::size_t i = 0; i < imgs.size(); ++i) {
        qg::Toggle* toggle = imgs[i].Get();
        if (!toggle) continue;
        if (qg::GameObject* background = toggle->gameObject()->Find("Background"))
            if (auto* image = background->GetComponent<qg::Image>(); image && i < icons.size()) image->SetSprite(icons[i]);
        const int index = static_cast<int>(i);
        toggle->onValueChanged.AddListener([self, index](bool isOn) {
            if (UIPlayerInfo* popup = self.Get()) popup->OnIconToggleChanged(index, isOn);
        });
    }
    ShowCurrentName();
}

void UIPlayerInfo::OnIconToggleChanged(int index, bool isOn) {
    if (!isOn) return;
    PlayerDataManager::Instance().SetPlayerIconIndex(index);
    if (icon) icon->SetSprite(IconOf(index));
}

void UIPlayerInfo::OnInputChange(const std::string&) { UpdateButtonVisibility(); }

void UIPlayerInfo::UpdateButtonVisibility() {
    const bool empty = !input || input->text().empty();
    if (btnEdit) btnEdit->gameObject()->SetActive(empty);
    if (btnSave) btnSave->gameObject()->SetActive(!empty);
}

void UIPlayerInfo::OnBtnSaveClick() {
    // No click gate: saving works offline too.
    if (!input) return;
    const std::string name = input->text();
    if (name.empty()) return;  // the button is hidden then; a stray call stores nothing
    PlayerDataManager::Instance().SetPlayerName(name);
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Save Successful"));
    input->SetText("");
    ShowCurrentName();
}

void UIPlayerInfo::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    Close(UIConst::UIPlayerInfo, 0);
}

void UIPlayerInfo::ShowCurrentName() {
    if (!input) return;
    if (auto* placeholder = dynamic_cast<qg::Text*>(input->placeholder()))
        placeholder->SetText(PlayerDataManager::Instance().GetPlayerName());
}
