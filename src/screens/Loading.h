#pragma once
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>

namespace qg {
class FieldVisitor;
class Slider;
class Text;
} // namespace qg

// The start-up overlay on the top layer: a progress bar that creeps while the configuration is
// requested, speeds up once it is in (LOAD_SUSS) and completes when the current level's photos
// up to the saved stage are on the device; then it opens the first page and removes itself.
// The bar is no measurement: each phase sets a speed and a ceiling, and the bar moves at that
// speed up to that ceiling. A configuration already in when the overlay starts counts as its
// LOAD_SUSS.
//
// The bar waits for the preload at most "preload_wait_seconds" (an app setting, whole
// seconds, 12 when missing or not understood) from its start; then it completes with what is
// there and the preload goes on behind the first page, storing the set and the files where
// the in-game page looks for them.
//
// The developer app setting "start_page", when not empty, names the first page instead of the
// usual choice ("GamePage" also plays a Normal level).
class Loading : public qg::Behaviour {
public:
    const char* TypeName() const override { return "Loading"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Slider> slider;  // the bar, 0 to 1
    qg::Ref<qg::Text> text;      // the bar's value as a percentage

    float _allTime = 2;              // time units of a full bar
    float _curTime = 0;              // accumulated time units; bar = min(_curTime / _allTime, 1)
    float _fillSpeed = 0.01f;        // base speed
    float _stageFinish = 1;          // phase multiplier of the speed
    float _sliderEndValue = 0.3f;    // ceiling: the bar advances only while at most this
    float _sliderSoftCap = 0.97f;    // highest ceiling reached by creeping
    float _sliderSoftCapSpeed = 0.035f;  // creeping of the ceiling per second
    bool _isClose = false;           // the first page has been opened

    // Shows the bar at min(t / _allTime, 1), with its percentage.
    void SetProgressInfo(float t);
    // The configuration is in: faster bar, ceiling 0.8, the tutorial restarted when it is not
    // finished, and the preload of the current level's photos started.
    void OnLoadSuss(std::uint32_t type, const std::any& data);

    // The bar's value as its text shows it: a percentage without decimals ("30%").
    static std::string FormatPercent(float value);
    // How long a loading page waits for its preload, in seconds: the app setting
    // "preload_wait_seconds" (12 when missing, not a whole number or negative).
    static int PreloadWaitSeconds();

private:
    // Fetches the current level's photo set and downloads its photos in order (video, then
    // small picture; the first becomes the wallpaper when none is set), releasing the bar once
    // the photos up to the saved stage have been tried, or at once when the set cannot be had.
    // A photo that fails is left out and the next one is fetched. Downloads go on after the
    // overlay is gone.
    static qg::Task<void> PreLoadCurLevelPhoto(qg::Ref<Loading> self);
    // Releases the bar in one go, whatever the preload could not fetch.
    void ReleaseOnFailure();
    float Progress() const;
    // The page to open now that the bar is full; Normal is set for the board.
    std::string ChooseFirstPage() const;

    bool registered_ = false;
    double preloadSince_ = -1;  // unscaled time at which the last preload started; -1: none
    int preloadWait_ = 0;       // seconds the bar waits for it
};
