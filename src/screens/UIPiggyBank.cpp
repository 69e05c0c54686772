/*
 * Shows a saved balance against configured marks and pays part of it out as coins once an ad reply
 * arrives. RefreshInfo derives the display and addNum together from the balance; the click only
 * requests the ad, and OnAdFinish later pays from the stored addNum, deducts it and refreshes.
 * Start copies the configuration before the first refresh, since the marks decide both the button
 * state and the portion.
 */
#include "screens/UIPiggyBank.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/PiggyBankManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

using qg::Ref;

namespace {

// Without a precision, std::to_chars writes the shortest digits that read back as the same float:
// 12.5 gives "12.5" and 3.0 gives "3". The buffer is larger than any float needs in that form, so
// the error code is not examined.
std::string Shortest(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void SetText(const Ref<qg::Text>& text, const std::string& value) {
    if (text) text->SetText(value);
}

} // namespace

void UIPiggyBank::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("btnClose", btnClose);
    v.Component("btnAdGet", btnAdGet);
    v.ComponentList("txtTargets", txtTargets);
    v.Component("txtHasCoin", txtHasCoin);
    v.Component("slider", slider);
    v.Component("txtPro", txtPro);
    v.Component("txtAdGetCoin", txtAdGetCoin);
}

void UIPiggyBank::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_PIGGY_BANK_AD, {this, &UIPiggyBank::OnAdFinish});
    registered_ = true;
    if (GameConst::gameConfig()) configInfo = GameConst::gameConfig()->PiggyBankInfo;
    if (!HasMarks())
        qg::Log::Warn("UIPiggyBank: PiggyBankInfo.quota has " + std::to_string(configInfo.quota.size()) +
                      " marks, 3 are needed; nothing can be withdrawn");

    // The listeners resolve this Ref at click time, so a click after the popup is gone does
    // nothing.
    Ref<UIPiggyBank> self(this);
    if (btnClose)
        btnClose->onClick.AddListener([self] {
            if (UIPiggyBank* popup = self.Get()) popup->OnBtnCloseClick();
        });
    if (btnAdGet)
        btnAdGet->onClick.AddListener([self] {
            if (UIPiggyBank* popup = self.Get()) popup->OnBtnAdClick();
        });
    for (std::size_t i = 0; i < txtTargets.size(); ++i)
        SetText(txtTargets[i], i < configInfo.quota.size() ? std::to_string(configInfo.quota[i]) : std::string());
    RefreshInfo();
}

void UIPiggyBank::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_PIGGY_BANK_AD, {this, &UIPiggyBank::OnAdFinish});
    registered_ = false;
}

void UIPiggyBank::RefreshInfo() {
    const float balance = PiggyBankManager::PiggyBankHas();
    const bool marks = HasMarks();
    const auto& quota = configInfo.quota;
    // The zero only avoids dereferencing the end iterator of an empty list; the button is disabled
    // in that case anyway.
    const int smallest = quota.empty() ? 0 : *std::min_element(quota.begin(), quota.end());
    if (btnAdGet) btnAdGet->SetInteractable(marks && balance > static_cast<float>(smallest));
    SetText(txtHasCoin, Shortest(balance));
    // With marks 100, 200 and 500 and adRate 2, a balance of 150 gives addNum 150, a bar at 0.3
    // and an offer of 300 coins; a balance of 350 caps addNum at 200.
    addNum = marks ? std::min(balance, static_cast<float>(quota[1])) : 0.0f;
    const int full = marks ? quota[2] : 0;
    if (slider) {
        if (full > 0) qg::DOValue(slider.Get(), balance / static_cast<float>(full), 0.1f);
        else slider->SetValue(0.0f);
    }
    SetText(txtPro, Shortest(balance) + "/" + std::to_string(full));
    SetText(txtAdGetCoin, Shortest(addNum * static_cast<float>(configInfo.adRate)));
}

void UIPiggyBank::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (!HasMarks()) return;
    ShowAdManager::Instance().CheckShowAd(configInfo.adType, EventName::EVENT_GAME_PIGGY_BANK_AD, std::any(0));
}

void UIPiggyBank::OnAdFinish(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast yields null for another payload type instead of throwing, so
    // such a message pays nothing.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    if (!HasMarks() || addNum <= 0) return;
    const float coins = addNum * static_cast<float>(configInfo.adRate);
    // Payment and deduction must both use the same addNum, so RefreshInfo, which recomputes it,
    // comes last. In the default rounding mode nearbyint takes halves to the even number: 2.5 pays
    // 2 coins.
    GameDataManager::Instance().AddCoins(std::nearbyint(static_cast<double>(coins)), true);
    PiggyBankManager::SubPiggyHas(addNum);
    RefreshInfo();
}

void UIPiggyBank::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Close(UIConst::UIPiggyBank, 0);
}
