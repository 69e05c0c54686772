/*
 * Runs the start-up progress bar and opens the first page when it is full. Update moves the bar by
 * _fillSpeed * _stageFinish while it is within _sliderEndValue, and the other steps steer it by
 * changing those fields. OnLoadSuss raises the ceiling to 0.8 and starts the detached
 * PreLoadCurLevelPhoto; the end of that preload, its failure or the time limit in Update then
 * raises the ceiling to 1.
 */
#include "screens/Loading.h"

#include "ads/IOSManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItemIconLoader.h"
#include "content/GamePhotoManager.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

using qg::Ref;
using qg::Task;

void Loading::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("slider", slider);
    v.Component("text", text);
}

void Loading::Start() {
    GameConst::Messenger().RegisterEvent(EventName::LOAD_SUSS, {this, &Loading::OnLoadSuss});
    // Lets OnDestroy skip the unregistering when Start has not run.
    registered_ = true;
    IOSManager::Instance().SendBI("page_view_customize", {{"page_name", std::string("Loading")}});
    _curTime = 0;
    SetProgressInfo(_curTime);
    // The configuration may have come in before this overlay started (its LOAD_SUSS reached no
    // one here): go on from it at once.
    if (GameConst::isGetConfig()) OnLoadSuss(EventName::LOAD_SUSS, {});
}

void Loading::OnDestroy() {
    if (registered_) GameConst::Messenger().UnRegisterEvent(EventName::LOAD_SUSS, {this, &Loading::OnLoadSuss});
    registered_ = false;
}

float Loading::Progress() const { return std::min(_curTime / _allTime, 1.0f); }

// For example, 0.125 becomes 12.5 and shows as "13%".
std::string Loading::FormatPercent(float value) {
    // Halves round away from zero, as the platform's percentage format does.
    return std::to_string(std::lround(static_cast<double>(value) * 100.0)) + "%";
}

void Loading::SetProgressInfo(float t) {
    const float value = std::min(t / _allTime, 1.0f);
    if (slider) slider->SetValue(value);
    if (text) text->SetText(FormatPercent(value));
}

void Loading::OnLoadSuss(std::uint32_t, const std::any&) {
    _stageFinish = 5;
    _sliderEndValue = 0.8f;
    GameDataManager& data = GameDataManager::Instance();
    if (!data.IsFinishGuide()) data.ResetGuideInfos();
    // Unscaled time, so that a changed time scale neither stretches nor shortens the wait.
    preloadSince_ = qg::Time::unscaledTime;
    preloadWait_ = PreloadWaitSeconds();
    PreLoadCurLevelPhoto(Ref<Loading>(this)).Forget();
}

// Zero is accepted and means that the next Update may already release the bar; -5 falls back to
// 12.
int Loading::PreloadWaitSeconds() {
    constexpr int kDefault = 12;
    const int seconds = qg::AppSettings::GetInt("preload_wait_seconds", kDefault);
    return seconds >= 0 ? seconds : kDefault;
}

void Loading::Update() {
    const float dt = qg::Time::deltaTime;
    // A preload that has not released the bar in time is left to go on behind the first page.
    if (preloadSince_ >= 0 && _sliderEndValue < 1 && qg::Time::unscaledTime - preloadSince_ >= preloadWait_) {
        qg::Log::Warn("Loading: the level's photos are not in after " + std::to_string(preloadWait_) +
                      " s; the first page opens without waiting for them");
        // Cleared so that the warning and the release happen once per preload.
        preloadSince_ = -1;
        ReleaseOnFailure();
    }
    // Creeping from 0.8 to 0.97 at 0.035 per second takes about 4.9 s. Stopping short of 1 leaves
    // the final rise to the preload or the time limit.
    if (GameConst::isGetConfig() && _sliderEndValue >= 0.8f && _sliderEndValue < _sliderSoftCap)
        _sliderEndValue = std::min(_sliderEndValue + _sliderSoftCapSpeed * dt, _sliderSoftCap);

    // Once the page has been opened, _isClose sends later frames into this branch, so it is not
    // opened again. With the configuration in, the bar gains 0.01 * 5 = 0.05 units per second,
    // which is 2.5% of the 2 units in _allTime. The ceiling is tested before the step, so a step
    // may end slightly above it.
    if (_curTime < _allTime || _isClose) {
        if (Progress() <= _sliderEndValue) {
            _curTime += _fillSpeed * _stageFinish * dt;
            SetProgressInfo(_curTime);
        }
        return;
    }
    if (!GameConst::isGetConfig()) return;

    const std::string page = ChooseFirstPage();
    // Set before the page manager is looked up, so a missing one is logged once and not every
    // frame.
    _isClose = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) {
        pages->ShowPage(page);
        pages->hideLoading();
    } else {
        qg::Log::Error("Loading: no page manager to open " + page);
    }
}

// Besides naming the page, this sets the game type to Normal on the ways that lead to GamePage, so
// it is not a pure query. Below level 2 the movie check comes before the story setting and wins
// when both apply.
std::string Loading::ChooseFirstPage() const {
    // A developer's shortcut past the usual choice.
    const std::string startPage = qg::AppSettings::Get("start_page");
    if (!startPage.empty()) {
        if (startPage == UIConst::GamePage) GameDataManager::GameType() = LevelType::Normal;
        return startPage;
    }
    GameDataManager& data = GameDataManager::Instance();
    if (data.GetGameLevel() >= 2) return UIConst::HomePage;
    if (data.IsShowMovie()) {
        GameDataManager::GameType() = LevelType::Normal;
        return UIConst::GamePage;
    }
    // The lobby plays the first-run story.
    if (GameConst::gameConfig() && GameConst::gameConfig()->OpenStory == 1) return UIConst::HomePage;
    GameDataManager::GameType() = LevelType::Normal;
    return UIConst::GamePage;
}

// With _stageFinish at 5 this makes 20 * 5 = 100 units per second, so a bar of 2 units fills in a
// frame or two.
void Loading::ReleaseOnFailure() {
    _fillSpeed = 20;
    _sliderEndValue = 1;
}

// Static and holding a Ref because it may outlive the overlay: self has to be tested again after
// every wait before it is used.
Task<void> Loading::PreLoadCurLevelPhoto(Ref<Loading> self) {
    int count = 0;
    // Until the saved stage is known, target 1 against count 0 makes the outer catch release the
    // bar on an early failure.
    int target = 1;
    try {
        const int level = GameDataManager::Instance().GetGameLevel();
        // The level's tile faces first (a face download is limited in time, so it never holds the bar).
        co_await MapItemIconLoader::PreloadForLevelAsync(level);
        GameLevelInfoManager& levels = GameLevelInfoManager::Instance();
        const int stage = levels.LoadSaveStage();
        const std::string tag = levels.GetCharacterTag(level);

        Task<V4PhotoManager::URLDataResult> request = V4PhotoManager::V4URLDataPost(tag, 3);
        V4PhotoManager::URLDataResult result = co_await request;
        if (!result.first) {
            ToolUtil::LogError("当前", level, "关，角色配置", tag, "获取图集失败！");
            if (self) self->ReleaseOnFailure();
            co_return;
        }
        V4PhotoItem set = result.second ? std::move(*result.second) : V4PhotoItem{};
        if (V4PhotoManager* photos = V4PhotoManager::Instance()) photos->SavePhotoItem(level, set);
        auto list = set.Items.find(tag);
        if (list == set.Items.end()) {
            ToolUtil::LogError("未找到对应的", tag, "角色信息");
            if (self) self->_sliderEndValue = 1;
            co_return;
        }
        const std::vector<V4PhotoInfo> photoList = list->second;
        // A saved stage of 2 makes the bar wait for the first 3 photos.
        target = stage + 1;
        bool anyFailed = false;
        for (const V4PhotoInfo& photo : photoList) {
            // The game is closing (its transfers were cancelled): nothing new would finish.
            if (qg::Loop* loop = qg::Loop::Current(); !loop || loop->Quitting()) break;
            // A photo that cannot be fetched costs only itself: the next one is still fetched.
            try {
                // A photo without a video only has its picture to fetch.
                if (!photo.v.empty()) {
                    Task<std::string> video = V4PhotoLoader::DownloadFilePathAsync(photo.id, photo.v);
                    co_await video;
                }
                // Reached only when the photo's video, if it has one, came in without an
                // exception, so a photo whose video failed does not become the wallpaper. An id
                // below 1 counts as none set.
                if (GamePhotoManager* gallery = GamePhotoManager::Instance(); gallery && gallery->GetUserBg() < 1)
                    gallery->SetUserBg(photo.id);
                Task<V4PhotoLoader::Bytes> small = V4PhotoLoader::DownloadFileAsync(photo.id, photo.s, "s");
                co_await small;
            } catch (const std::exception& e) {
                ToolUtil::LogError("预加载失败", photo.id, e.what());
                anyFailed = true;
            }
            // Failed photos count too, and the equality holds only once, so photos after the
            // target no longer touch the bar.
            if (++count == target && self) {
                if (anyFailed) {
                    self->ReleaseOnFailure();
                } else {
                    // At 0.01 * 80 = 0.8 units per second a whole bar would take 2.5 s, so the
                    // rest fills visibly, while a failure jumps to the end.
                    self->_stageFinish = 80;
                    self->_sliderEndValue = 1;
                }
            }
        }
        // Fewer photos than the saved stage needs: the bar must not wait for them.
        if (count < target && self) self->ReleaseOnFailure();
    } catch (const std::exception& e) {
        // The task was started with Forget, so its errors are logged here. If the loop has already
        // reached the target, the bar has been released and needs nothing more.
        ToolUtil::LogError("预加载失败", e.what());
        if (count < target && self) self->ReleaseOnFailure();
    }
}
