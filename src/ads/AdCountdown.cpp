/*
 * Drives a countdown popup with two routines in a row. Start resets the time and launches the
 * first, which redraws text and slider once per frame; at zero it launches the second, which waits
 * briefly, starts the ad and closes the popup. Derived popups change only the names and StartAd.
 */
#include "ads/AdCountdown.h"

#include "ads/IOSManager.h"
#include "ads/PlayAdsManager.h"
#include "ads/ShowAdManager.h"
#include "app/UIConst.h"
#include "platform/core/Time.h"
#include "platform/scene/FieldVisitor.h"

#include <cmath>

namespace {

// A float as the game writes it: 3 as "3", 2.5 as "2.5".
std::string FloatText(float value) {
    // to_string writes six decimals, so 2.5 starts as "2.500000" and 3 ends as "3." before the
    // point goes. The point also shields whole zeros: 10 stays "10".
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

void AdCountdown::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("TxtCD", TxtCD);
    v.Component("Slider", Slider);
    v.Field("allTime", allTime);
}

std::string AdCountdown::PopupName() const { return UIConst::AdCountdownPopup; }
std::string AdCountdown::FraName() const { return "rewardcd"; }
void AdCountdown::StartAd() {
    ShowAdManager::Instance().ExpectReply();
    PlayAdsManager::Instance().ShowRewardAd();
}

void AdCountdown::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", FraName()}});
    currentTime = allTime;
    SetView(1, "00:00:0" + FloatText(allTime));
    // A repeated Start must not leave two routines both subtracting from currentTime.
    countdownCoroutine.Stop();
    countdownCoroutine = StartCoroutine(CountdownRoutine());
}

void AdCountdown::OnDisable() {
    countdownCoroutine.Stop();
    countdownCoroutine = {};
    closeCoroutine_.Stop();
    closeCoroutine_ = {};
}

void AdCountdown::SetView(float share, const std::string& text) {
    if (qg::Slider* slider = Slider.Get()) slider->SetValue(share);
    if (qg::Text* line = TxtCD.Get()) line->SetText(text);
}

qg::Routine AdCountdown::CountdownRoutine() {
    // The first pass subtracts nothing, so the full time is shown before any of it is used up.
    bool firstStep = true;
    while (true) {
        if (!firstStep) currentTime -= qg::Time::deltaTime;
        firstStep = false;
        if (currentTime > 0) {
            // Rounded up: with 2.1 of 3 s left the text ends in 3 and the slider stands at 0.7.
            SetView(currentTime / allTime, "00:00:0" + std::to_string(static_cast<int>(std::ceil(currentTime))));
            co_await qg::NextFrame{};
            continue;
        }
        SetView(0, "00:00:00");
        // Kept in its own handle so that OnDisable can still cancel the ad during the short wait.
        closeCoroutine_ = StartCoroutine(CloseRoutine());
        co_return;
    }
}

qg::Routine AdCountdown::CloseRoutine() {
    co_await qg::WaitSeconds{0.05};
    StartAd();
    Close(PopupName(), 0);
}
