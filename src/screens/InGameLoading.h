#pragma once
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <random>

namespace qg {
class FieldVisitor;
class Slider;
class Text;
class Transform;
} // namespace qg

// The page between the lobby and the board, both ways (GameLevelInfoManager::IsInGame() says
// which): a tip, a level video behind a progress bar, and, on the way into a level, the level
// prepared (stage maps, photo set, the first photo's files) before "GamePage" opens. On the way
// out "HomePage" opens after a short bar. The bar is no measurement: it creeps up to a ceiling
// until the preload releases it, or until the preload has run for Loading::PreloadWaitSeconds;
// then the board opens with what is there and the preload goes on behind it.
class InGameLoading : public qg::Behaviour {
public:
    const char* TypeName() const override { return "InGameLoading"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // ---- Template fields ----
    qg::Ref<qg::Transform> transBg;  // container of the background video ("img", "video")
    qg::Ref<qg::Slider> slider;      // the bar, 0 to 1
    qg::Ref<qg::Text> text;          // the bar's value as a percentage
    qg::Ref<qg::Text> tips;          // the tip line

    float _allTime = 20;             // time units of a full bar
    float _curTime = 0;              // accumulated time units; bar = min(_curTime / _allTime, 1)
    float _fillSpeed = 1;            // base speed
    float _stageFinish = 1;          // phase multiplier of the speed
    float _sliderEndValue = 0.3f;    // ceiling: the bar advances only while at most this
    float _sliderSoftCap = 0.95f;    // highest ceiling reached by creeping
    float _sliderSoftCapSpeed = 0.06f;  // creeping of the ceiling per second
    bool _isClose = false;           // the next page has been opened
    std::mt19937 _random{std::random_device{}()};  // picks the tip

    // Shows the bar at min(t / _allTime, 1), with its percentage.
    void SetProgressInfo(float t);
    // The photo whose video plays behind the bar: a history level's own first photo; else the
    // first photo of the level before (on the way in) or of the level (on the way out), or of
    // level 1 when that one has no stored set. 0: nothing to show.
    static int BackgroundPhotoId();

private:
    // On the way in: the level's stage maps and photo set, then photo by photo its small
    // picture and video; the bar is released after the first photo has been tried, or at once
    // when the set cannot be had. A photo that fails is left out and the next one is fetched.
    // Downloads go on after the page has moved on.
    static qg::Task<void> PreLoadCurLevelPhoto(qg::Ref<InGameLoading> self);
    void Release();
    float Progress() const;

    double preloadSince_ = -1;  // unscaled time at which the preload started; -1: none
    int preloadWait_ = 0;       // seconds the bar waits for it
};
