/*
 * Carries the player between lobby and board behind a progress bar. Start shows a tip, launches
 * the preload coroutine and asks for the background; from then on Update alone moves the bar and
 * finally opens the next page. The two sides meet in _sliderEndValue, the ceiling of the bar:
 * Update raises it slowly, and Release, called by the preload or by the timeout in Update, lifts
 * it to 1. The coroutine holds the page only through a Ref, because it may outlive it.
 */
#include "screens/InGameLoading.h"


#include "ads/IOSManager.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItemIconLoader.h"
#include "content/GamePhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "screens/Loading.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

using qg::Ref;
using qg::Task;

void InGameLoading::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("transBg", transBg);
    v.Component("slider", slider);
    v.Component("text", text);
    v.Component("tips", tips);
}

void InGameLoading::Start() {
    GameDataManager& data = GameDataManager::Instance();
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("In_Game_Loading")},
                                                {"game_level", data.GetGameLevel()},
                                                {"is_special", GameDataManager::GameType() == LevelType::Special},
                                                {"game_type", static_cast<int>(GameDataManager::GameType())}});
    _curTime = 0;
    SetProgressInfo(_curTime);

    const std::vector<std::string>* list = GameConst::gameConfig() ? &GameConst::gameConfig()->InGameTips : nullptr;
    if (list && !list->empty() && tips) {
        // The range includes both ends, hence size - 1: five tips give indexes 0 to 4. The check
        // for an empty list above is needed, since size - 1 would wrap round to a huge index.
        std::uniform_int_distribution<std::size_t> pick(0, list->size() - 1);
        tips->SetText(ToolUtil::GetConfigLanStr((*list)[pick(_random)]));
    }

    // Unscaled time, so that the wait also runs out while the game's time scale is slowed or zero.
    preloadSince_ = qg::Time::unscaledTime;
    preloadWait_ = Loading::PreloadWaitSeconds();
    PreLoadCurLevelPhoto(Ref<InGameLoading>(this)).Forget();
    ShowPhotoUtil::ShowLocalMedia(transBg.Get(), BackgroundPhotoId(), "v", true, {}, {}, false);
}

float InGameLoading::Progress() const { return std::min(_curTime / _allTime, 1.0f); }

// With _allTime at 20, a t of 5 shows 0.25; a t past 20 stays at 1, so the last step may overshoot
// without harm.
void InGameLoading::SetProgressInfo(float t) {
    const float value = std::min(t / _allTime, 1.0f);
    if (slider) slider->SetValue(value);
    if (text) text->SetText(Loading::FormatPercent(value));
}

int InGameLoading::BackgroundPhotoId() {
    const int level = GameDataManager::Instance().GetGameLevel();
    GamePhotoManager* photos = GamePhotoManager::Instance();
    if (!photos) return 0;
    if (GameDataManager::GameType() == LevelType::History) return photos->GetCurPhotoId(level, 0);
    // With level 7 saved, the way in shows a photo of level 6 and the way out one of level 7.
    // Level 1 has no level before it, so both ways use 1.
    const int lv = GameLevelInfoManager::IsInGame() ? std::max(1, level - 1) : std::max(1, level);
    int id = photos->GetCurPhotoId(lv, 0);
    // Level 1's first photo stands in for a level without a stored set (level 0 has none).
    if (id == 0) id = photos->GetCurPhotoId(std::min(1, lv - 1), 0);
    return id;
}

// With the initial values the bar gains 1/20 per second and the ceiling 0.06, so the bar stays
// below the ceiling until that stops at 0.95 after about 11 seconds; the bar gets there after 19
// and halts. After Release the speed is 80 units per second, and even an empty bar fills in a
// quarter of a second.
void InGameLoading::Update() {
    const float dt = qg::Time::deltaTime;
    // A preload that has not released the bar in time is left to go on behind the next page.
    if (preloadSince_ >= 0 && _sliderEndValue < 1 && qg::Time::unscaledTime - preloadSince_ >= preloadWait_) {
        qg::Log::Warn("InGameLoading: the level's photos are not in after " + std::to_string(preloadWait_) +
                      " s; the board opens without waiting for them");
        // Back to "none", so the timeout fires once at most. A preload that released the bar
        // earlier has set the ceiling to 1, which already rules the timeout out.
        preloadSince_ = -1;
        Release();
    }
    // Creeping applies only below the soft cap; without that condition the min would pull a
    // released ceiling of 1 back to 0.95.
    if (_sliderEndValue < _sliderSoftCap) _sliderEndValue = std::min(_sliderEndValue + _sliderSoftCapSpeed * dt, _sliderSoftCap);

    // Tested before the bar advances, so the full bar is set in one Update and the page changes in
    // a later one. _isClose keeps further Updates from opening the page twice.
    if (_curTime >= _allTime && !_isClose) {
        _isClose = true;
        if (PageManager* pages = GameConst::PageMgr().Get()) {
            pages->ShowPage(GameLevelInfoManager::IsInGame() ? UIConst::GamePage : UIConst::HomePage);
            pages->hideLoading();
        } else {
            qg::Log::Error("InGameLoading: no page manager to move on");
        }
        return;
    }
    // Compares the bar before its step, so a single step may carry it slightly past the ceiling;
    // it then waits until the ceiling has caught up.
    if (Progress() <= _sliderEndValue) {
        _curTime += _fillSpeed * _stageFinish * dt;
        SetProgressInfo(_curTime);
    }
}

void InGameLoading::Release() {
    _stageFinish = 80;
    _sliderEndValue = 1;
}

Task<void> InGameLoading::PreLoadCurLevelPhoto(Ref<InGameLoading> self) {
    bool released = false;
    // Each way out of the coroutine calls this, for otherwise the bar would stand until the
    // timeout. Only the first call counts, and it does nothing to a page that is gone by then.
    auto release = [&self, &released] {
        if (released) return;
        released = true;
        if (self) self->Release();
    };
    try {
        if (!GameLevelInfoManager::IsInGame()) {
            release();
            co_return;
        }
        const int level = GameDataManager::Instance().GetGameLevel();
        // The stage maps first, so that the board has them even when the bar is released while
        // a tile face is still on its way; then the level's tile faces.
        GameLevelInfoManager& levels = GameLevelInfoManager::Instance();
        levels.InitLevelInfo(level);
        co_await MapItemIconLoader::PreloadForLevelAsync(level);
        const std::string tag = levels.GetCharacterTag(level);

        Task<V4PhotoManager::URLDataResult> request = V4PhotoManager::V4URLDataPost(tag, 3);
        V4PhotoManager::URLDataResult result = co_await request;
        if (!result.first) {
            ToolUtil::LogError("当前", level, "关，角色配置", tag, "获取图集失败！");
            release();
            co_return;
        }
        // A successful answer without a set becomes an empty one. It is saved like any other, and
        // the search for the tag then finds nothing and releases the bar.
        V4PhotoItem set = result.second ? std::move(*result.second) : V4PhotoItem{};
        if (V4PhotoManager* photos = V4PhotoManager::Instance()) photos->SavePhotoItem(level, set);
        auto list = set.Items.find(tag);
        if (list == set.Items.end()) {
            release();
            ToolUtil::LogError("未找到对应的", tag, "角色信息");
            co_return;
        }
        const std::vector<V4PhotoInfo> photoList = list->second;
        for (const V4PhotoInfo& photo : photoList) {
            // The game is closing (its transfers were cancelled): nothing new would finish.
            if (qg::Loop* loop = qg::Loop::Current(); !loop || loop->Quitting()) break;
            // A photo that cannot be fetched costs only itself: the next one is still fetched.
            try {
                Task<V4PhotoLoader::Bytes> small = V4PhotoLoader::DownloadFileAsync(photo.id, photo.s, "s");
                co_await small;
                // A photo without a video only has its picture to fetch.
                if (!photo.v.empty()) {
                    Task<std::string> video = V4PhotoLoader::DownloadFilePathAsync(photo.id, photo.v);
                    co_await video;
                }
            } catch (const std::exception& e) {
                ToolUtil::LogError("预加载失败", photo.id, e.what());
            }
            // Reached whether the first photo succeeded or failed. With three photos the bar is
            // freed after the first, while the other two are fetched behind the next page.
            release();
        }
        // An empty list: nothing to wait for.
        release();
    } catch (const std::exception& e) {
        ToolUtil::LogError("预加载失败", e.what());
        release();
    }
}
