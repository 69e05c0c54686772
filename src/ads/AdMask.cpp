/*
 * Turns messenger events and app pauses into mask changes, music changes and app-open requests.
 * The cold path comes from LOAD_SUSS with open_cold, the warm one from a return after a pause with
 * open_hot; both go through TryShowOpenAd. Two flags carry the state between calls: one marks a
 * request waiting for its reply, the other limits requests to one per foreground cycle.
 */
#include "ads/AdMask.h"

#include "ads/BIManager.h"
#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/SoundManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Scene.h"

void AdMask::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Object("goMask", goMask);
}

void AdMask::Start() {
    SetMask(false);
    // Guards against a second registration if Start runs again; OnDestroy clears the flag after
    // checking it.
    if (registered_) return;
    registered_ = true;
    GameConst::Messenger().RegisterEvent(EventName::EVENT_AD_MASK_OPEN, {this, &AdMask::OnMaskOpen});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_AD_MASK_CLOSE, {this, &AdMask::OnMaskClose});
    GameConst::Messenger().RegisterEvent(EventName::LOAD_SUSS, {this, &AdMask::OnLoadSuss});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_SHOW_AD_APP_FOCUS, {this, &AdMask::OnOpenAdReply});
}

void AdMask::OnDestroy() {
    if (!registered_) return;
    registered_ = false;
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_AD_MASK_OPEN, {this, &AdMask::OnMaskOpen});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_AD_MASK_CLOSE, {this, &AdMask::OnMaskClose});
    GameConst::Messenger().UnRegisterEvent(EventName::LOAD_SUSS, {this, &AdMask::OnLoadSuss});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_SHOW_AD_APP_FOCUS, {this, &AdMask::OnOpenAdReply});
}

void AdMask::SetMask(bool shown) {
    if (qg::GameObject* mask = goMask.Get()) {
        mask->SetActive(shown);
        qg::Scene::MarkDirty();
    }
}

void AdMask::OnMaskOpen(std::uint32_t, const std::any&) { SetMask(true); }
void AdMask::OnMaskClose(std::uint32_t, const std::any&) { SetMask(false); }

void AdMask::PauseMusic() {
    Links().PauseMusic();
}

void AdMask::ResumeMusic() {
    Links().ResumeMusic();
}

bool AdMask::TryShowOpenAd(int openLevel) {
    // A level below 1 switches the request off. With openLevel 5, a player at level 4 gets none
    // and one at level 5 does.
    if (!GameConst::gameConfig() || openLevel < 1) return false;
    if (!ShowAdManager::AdsConfig()) return false;
    if (!GameDataManager::IsShowOpenAd() || _openAdTriggeredThisCycle) return false;
    if (GameDataManager::Instance().GetGameLevel() < openLevel) return false;
    // Both flags and the music pause come before the request, so that a reply sent from within
    // CheckShowAd is still recognised and its resume is not undone by a later pause.
    _waitingOpenAdCallback = true;
    _openAdTriggeredThisCycle = true;
    PauseMusic();
    ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Open), EventName::EVENT_SHOW_AD_APP_FOCUS, 0);
    return true;
}

void AdMask::OnLoadSuss(std::uint32_t, const std::any&) {
    if (const Ads_config* ads = ShowAdManager::AdsConfig()) TryShowOpenAd(ads->open_cold);
}

void AdMask::OnOpenAdReply(std::uint32_t, const std::any&) {
    // Replies that arrive while no request is waiting leave the music alone.
    if (!_waitingOpenAdCallback) return;
    _waitingOpenAdCallback = false;
    ResumeMusic();
}

void AdMask::OnApplicationPause(bool paused) {
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_APPLICATION_PAUSE, paused);
    if (paused) {
        _hasEverPaused = true;
        // While a request waits, the pause may come from the ad itself; keeping the flag then
        // stops the return from asking for another ad.
        if (!_waitingOpenAdCallback) _openAdTriggeredThisCycle = false;
        PauseMusic();
        return;
    }
    bool requested = false;
    // A resume notice without an earlier pause is no return to the game, so it asks for no ad.
    if (const Ads_config* ads = ShowAdManager::AdsConfig(); ads && _hasEverPaused) requested = TryShowOpenAd(ads->open_hot);
    if (!requested) ResumeMusic();
}

void AdMask::OnApplicationQuit() { BIManager::Instance().SendLogOut(); }
