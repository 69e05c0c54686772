/*
 * Hides itself at the start and waits on the messenger: the event fills in the texts and shows the
 * object, the button hides it again, and the subscription lasts until OnDestroy, so it still holds
 * while the object is inactive.
 */
#include "app/NoNetworkTip.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"

void NoNetworkTip::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("btn", btn);
    v.Component("Txt1", Txt1);
    v.Component("Txt2", Txt2);
}

void NoNetworkTip::Start() {
    gameObject()->SetActive(false);
    GameConst::Messenger().RegisterEvent(EventName::CHECK_PLAYER_NETWORK, {this, &NoNetworkTip::CheckPlayerNetwork});
    if (qg::Button* button = btn.Get()) {
        qg::Ref<NoNetworkTip> self(this);
        // The listener looks the component up at the moment of the press, so a press after it is
        // gone does nothing.
        button->onClick.AddListener([self] {
            if (NoNetworkTip* tip = self.Get()) tip->OnBtnClick();
        });
    }
}

void NoNetworkTip::OnDestroy() {
    GameConst::Messenger().UnRegisterEvent(EventName::CHECK_PLAYER_NETWORK, {this, &NoNetworkTip::CheckPlayerNetwork});
}

void NoNetworkTip::CheckPlayerNetwork(std::uint32_t /*messageId*/, const std::any& /*data*/) {
    GameConst::Links().SendBI("fra_show", qg::Json{{"fra_name", "nointernet"}});
    // Both texts are looked up at each showing, not once in Start; an unset text reference is
    // skipped and the overlay still appears.
    if (qg::Text* line = Txt1.Get()) line->SetText(ToolUtil::GetConfigLanStr("Please check your internet"));
    if (qg::Text* caption = Txt2.Get()) caption->SetText(ToolUtil::GetConfigLanStr("Try Again"));
    gameObject()->SetActive(true);
}

void NoNetworkTip::OnBtnClick() {
    ButtonHelper::Instance().OnButtonClick("drovel_click", false);
    gameObject()->SetActive(false);
}
