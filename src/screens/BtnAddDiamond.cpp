/*
 * Draws the diamond balance at Start and redraws it from GameDataManager at each refresh event,
 * whose data is ignored. The handler is bound to this object, so OnDestroy must withdraw it.
 */
#include "screens/BtnAddDiamond.h"

#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <string>

void BtnAddDiamond::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("TxtDiamond", TxtDiamond);
    v.Component("Btn", Btn);
}

void BtnAddDiamond::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_BTN_REFRESH_DIAMOND, {this, &BtnAddDiamond::RefreshInfo});
    registered_ = true;
    ShowDiamonds();
}

void BtnAddDiamond::OnDestroy() {
    // The flag is set only in Start, so a counter destroyed before then has nothing to withdraw.
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_BTN_REFRESH_DIAMOND, {this, &BtnAddDiamond::RefreshInfo});
    registered_ = false;
}

void BtnAddDiamond::ShowDiamonds() {
    if (TxtDiamond) TxtDiamond->SetText(std::to_string(GameDataManager::Instance().GetDiamonds()));
}

void BtnAddDiamond::RefreshInfo(std::uint32_t, const std::any&) { ShowDiamonds(); }
