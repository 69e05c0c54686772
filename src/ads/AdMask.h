#pragma once
#include "platform/core/GameContext.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <functional>

// What the ad mask asks of the sound.
struct AdMaskLinks : qg::LinkSet {
    // The music around app-open requests: paused while a request waits, resumed after.
    qg::Link<void()> PauseMusic{*this, "AdMask.PauseMusic"};
    qg::Link<void()> ResumeMusic{*this, "AdMask.ResumeMusic"};
};

// The ad mask of the start scene: a full-screen mask (it takes every touch) shown while a
// rewarded-then-interstitial sequence runs; the app-open requests at a cold start and on
// return to the foreground, each from its configured level on, with the music paused while
// such a request waits for its reply; and the app's pause, return and quit passed on to the
// game (pause message, music, analytics logout).
class AdMask : public qg::Behaviour {
public:
    const char* TypeName() const override { return "AdMask"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    // Asks the facade for an app-open ad when the configuration allows it at this level and
    // none was asked for in this foreground cycle; whether a request was made.
    bool TryShowOpenAd(int openLevel);

    // The music around app-open requests (AdMaskLinks), wired at start-up.
    static AdMaskLinks& Links() { return qg::LinksOf<AdMaskLinks>::Get(); }

    qg::Ref<qg::GameObject> goMask;

    bool waitingOpenAdCallback() const { return _waitingOpenAdCallback; }
    bool openAdTriggeredThisCycle() const { return _openAdTriggeredThisCycle; }
    bool hasEverPaused() const { return _hasEverPaused; }

private:
    void OnMaskOpen(std::uint32_t messageId, const std::any& data);
    void OnMaskClose(std::uint32_t messageId, const std::any& data);
    void OnLoadSuss(std::uint32_t messageId, const std::any& data);
    void OnOpenAdReply(std::uint32_t messageId, const std::any& data);
    void SetMask(bool shown);
    static void PauseMusic();
    static void ResumeMusic();

    bool _waitingOpenAdCallback = false;
    bool _openAdTriggeredThisCycle = false;
    bool _hasEverPaused = false;
    bool registered_ = false;
};
