/*
 * Runs the page around the board, above all the change from one stage to the next, which passes
 * through a fixed chain: ShowChangeStage plays out the old video, OnFinishedVideoDone starts
 * WaitShow's wipe, and OnAnimationComplete launches SetAniFalse, which swaps the background and
 * announces the finish. The steps are asynchronous, so they share transition_: a callback keeps
 * the number it started with and gives up once that number has moved on. waitingVideo_ and
 * wipeDone_ let their steps happen once per transition, while changing_ refuses an overlapping
 * one. A restart or the page's destruction abandons the chain by raising the number.
 */
#include "board/GamePage.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <string>

using qg::GameObject;
using qg::Ref;
using qg::RectTransform;

namespace {

constexpr float kBarSlideSeconds = 0.2f;
constexpr float kWipeWidth = 2000;
constexpr float kWipeSeconds = 0.85f;
// Counted from the start of the wipe, the finish message goes out after 0.85 + 1.35 = 2.2 s and
// the wipe disappears after 3.2 s.
constexpr double kRevealHoldSeconds = 1.35;
constexpr double kWipeLingerSeconds = 1.0;

// An index past the end of a list reads as 0, which is the resting x in the default lists.
float Entry(const std::vector<float>& list, std::size_t index) { return index < list.size() ? list[index] : 0.0f; }

} // namespace

void GamePage::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("transBg", transBg);
    v.Object("GoAniMask", GoAniMask);
    v.Component("BtnSetting", BtnSetting);
    v.Component("BtnBack", BtnBack);
    v.Component("transTop", transTop);
    v.Component("transBottom", transBottom);
    v.Component("transSelected", transSelected);
    v.Component("BtnSvip", BtnSvip);
    v.Component("BtnOur", BtnOur);
    v.Component("BgAni", BgAni);
    v.Component("transStageBg", transStageBg);
    v.Field("SpriteA", SpriteA);
    v.Field("SpriteB", SpriteB);
    v.Field("isCanOpenSetting", isCanOpenSetting);
}

void GamePage::RegisterMessages(bool on) {
    auto& bus = GameConst::Messenger();
    // One table serves both directions, so what is registered in Start is exactly what OnDestroy
    // takes off again.
    const std::pair<std::uint32_t, GameMessenger::MessengerHandle> handlers[] = {
        {EventName::EVENT_GAME_CHANGE_STAGE, {this, &GamePage::ShowChangeStage}},
        {EventName::EVENT_GAME_NEW_ROUND, {this, &GamePage::OnRestartGame}},
        {EventName::EVENT_GAME_END_OPEN_ANI, {this, &GamePage::AfterShow}},
        {EventName::EVENT_GAME_ENTER_GAME_AD, {this, &GamePage::OnEnterGameByAd}},
    };
    for (const auto& [id, handle] : handlers) {
        if (on) bus.RegisterEvent(id, handle);
        else bus.UnRegisterEvent(id, handle);
    }
}

void GamePage::Start() {
    const int level = GameDataManager::Instance().GetGameLevel();
    ShowCurrentStageMedia();
    IOSManager::Instance().SendBI("page_view_customize", {{"page_name", std::string("Level")}});

    RegisterMessages(true);
    // Lets OnDestroy skip the unregistering for a page that is destroyed before it has started.
    registered_ = true;
    if (GoAniMask) GoAniMask->SetActive(false);

    Ref<GamePage> self(this);
    ButtonHelper::Wire(BtnSetting, this, &GamePage::OnBtnSettingClick);
    ButtonHelper::Wire(BtnBack, this, &GamePage::OnBtnBackClick);
    ButtonHelper::Wire(BtnSvip, this, &GamePage::OnBtnSvipClick);
    ButtonHelper::Wire(BtnOur, this, &GamePage::OnBtnOurClick);
    if (BtnSvip) BtnSvip->transform()->SetLocalScale({0.8f, 0.8f, 1.0f});
    if (BtnOur) BtnOur->gameObject()->SetActive(GameDataManager::Instance().IsPlatformGame());

    // The next level's photos load in the background; the page does not wait for them.
    if (V4PhotoManager* photos = V4PhotoManager::Instance()) photos->PreLoadCurLevelPhoto(level + 1);
}

void GamePage::OnDestroy() {
    if (registered_) RegisterMessages(false);
    registered_ = false;
    // Callbacks still held by the photo display or the tweens see a dead page and do nothing.
    ++transition_;
    changing_ = false;
    waitingVideo_ = false;
}

void GamePage::ShowCurrentStageMedia() {
    const int level = GameDataManager::Instance().GetGameLevel();
    // The stage comes from LoadStage, which is 0 outside a Normal level, so other level types show
    // their first stage's photo here.
    const int id = GameLevelInfoManager::Instance().GetCurPhotoId(level);
    ShowPhotoUtil::ShowLocalMedia(transBg.Get(), id, "v", true, {}, {}, true);
}

// ---- Messages -----------------------------------------------------------------------------------

void GamePage::ShowChangeStage(std::uint32_t, const std::any& data) {
    // The cast matches int exactly: a stage sent as another integer type is refused just like an
    // empty message.
    const int* stagePtr = std::any_cast<int>(&data);
    if (!stagePtr) {
        qg::Log::Warn("GamePage: stage change without a stage number; ignored");
        return;
    }
    if (changing_) {
        qg::Log::Warn("GamePage: stage change while one is under way; ignored");
        return;
    }
    const int stage = *stagePtr;
    const int level = GameDataManager::Instance().GetGameLevel();
    const std::string tag = GameLevelInfoManager::Instance().GetCharacterTag(level);
    const V4PhotoManager* photos = V4PhotoManager::Instance();
    // Looked up with the stage from the message and not through GetCurPhotoId, which would read
    // the saved stage and so depend on when the board saves it.
    const int id = photos ? photos->GetPhotoId(level, stage, tag) : 0;
    ToolUtil::Log("gameLevel: ", level, ", stage:", stage, ", id: ", id);

    changing_ = true;
    // Raised even when no video will play: OnFinishedVideoDone returns at once while this is
    // false, and the direct call below would then never reach the wipe. The whole state has to be
    // in place before the video is touched, as its callback may run immediately.
    waitingVideo_ = true;
    wipeDone_ = false;
    revealId_ = id;
    const std::uint64_t transition = ++transition_;
    SetTopAndBottom(true);

    // The finished stage's video plays on from where it stands; anything that keeps it from
    // playing leads straight on to the wipe.
    if (!PlayableVideo()) {
        OnFinishedVideoDone(transition);
        return;
    }
    Ref<GamePage> self(this);
    auto done = [self, transition] {
        if (GamePage* page = self.Get()) page->OnFinishedVideoDone(transition);
    };
    // The same callback is handed over twice; whichever call comes first clears waitingVideo_, and
    // a later one finds nothing to do.
    ShowPhotoUtil::PlayCurrentVideo(transBg.Get(), {}, done, false, done);
    // When the callback already ran inside PlayCurrentVideo, the wait is over and no watchdog is
    // needed.
    if (waitingVideo_ && transition == transition_) StartCoroutine(VideoWatchdog(transition));
}

void GamePage::OnRestartGame(std::uint32_t, const std::any&) {
    // A restart ends a transition still under way: its finish would build a board over the
    // new round's.
    if (changing_) {
        // Makes the pending steps stale: if transition 4 was running, its routine wakes, compares
        // 4 with 5 and ends without sending the finish message.
        ++transition_;
        changing_ = false;
        waitingVideo_ = false;
        SetTopAndBottom(false);
    }
    ShowCurrentStageMedia();
    // Done outside the check above because changing_ is already false during the last second of a
    // change, while the wipe is still on screen.
    if (BgAni) {
        qg::DOKill(BgAni->transform());
        BgAni->gameObject()->SetActive(false);
    }
}

void GamePage::AfterShow(std::uint32_t, const std::any&) {
    if (GoAniMask) GoAniMask->SetActive(false);
}

void GamePage::OnEnterGameByAd(std::uint32_t, const std::any&) {}

// ---- Buttons ------------------------------------------------------------------------------------

namespace {
void OpenPopup(const char* name) {
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(name);
}
} // namespace

void GamePage::OnBtnSettingClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    OpenPopup(UIConst::SettingPopup);
}

void GamePage::OnBtnSvipClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    OpenPopup(UIConst::UISvip);
}

void GamePage::OnBtnOurClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    OpenPopup(UIConst::UIOurStory);
}

void GamePage::OnBtnBackClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Set before the page opens, so that the loading page finds false and leads to the lobby.
    GameLevelInfoManager::IsInGame() = false;
    if (GameConst::PageMgr()) GameConst::PageMgr()->ShowPage(UIConst::InGameLoading);
}

// ---- Transition ---------------------------------------------------------------------------------

void GamePage::SetTopAndBottom(bool isShow) {
    // With the default lists, true sends transTop to x 1300 and the other two bars to -1300; false
    // brings the three back to 0.
    const std::size_t index = isShow ? 1 : 0;
    const std::pair<RectTransform*, float> bars[] = {
        {transTop.Get(), Entry(_topX, index)},
        {transBottom.Get(), Entry(_bottomX, index)},
        {transSelected.Get(), Entry(_selectedX, index)},
    };
    for (const auto& [bar, x] : bars) {
        if (!bar) continue;
        qg::DOKill(bar);  // a slide still under way gives way to the new one
        qg::DOAnchorPosX(bar, x, kBarSlideSeconds).SetEase(qg::Ease::InExpo);
    }
}

// Looks the player up afresh on each call and keeps no pointer, which is how the watchdog notices
// a video that was released or replaced during the wait.
qg::VideoPlayer* GamePage::PlayableVideo() const {
    qg::Transform* bg = transBg.Get();
    if (!bg) return nullptr;
    qg::Transform* video = bg->Find("video");
    if (!video || !video->gameObject()->activeSelf()) return nullptr;  // a picture is shown
    auto* player = video->gameObject()->GetComponent<qg::VideoPlayer>();
    auto* raw = video->gameObject()->GetComponent<qg::RawImage>();
    if (!player || !raw || player->url.empty()) return nullptr;
    if (!player->targetTexture && !raw->texture().Valid()) return nullptr;  // released after a failure
    return player;
}

void GamePage::OnFinishedVideoDone(std::uint64_t transition) {
    // The video callback, the watchdog and the direct call for a missing video all end here. The
    // flag admits the first of them, and the number turns away a late callback from an earlier
    // transition.
    if (!waitingVideo_ || transition != transition_) return;
    waitingVideo_ = false;
    WaitShow(revealId_);
}

// Polls once a frame until the wait ends by itself, the video vanishes or the limit passes. The
// limit starts at UnknownVideoLimit and is tightened when the length becomes known.
qg::Routine GamePage::VideoWatchdog(std::uint64_t transition) {
    double elapsed = 0;
    double limit = UnknownVideoLimit;
    bool lengthKnown = false;
    while (waitingVideo_ && transition == transition_) {
        qg::VideoPlayer* player = PlayableVideo();
        if (!player) {
            // The container lost its video while we waited (released or replaced).
            OnFinishedVideoDone(transition);
            co_return;
        }
        // Computed once. If it were renewed each frame, a stalled video would keep the same
        // remaining time while elapsed grows, and the limit would move ahead of it for ever.
        if (!lengthKnown && player->isPrepared() && player->length() > 0) {
            lengthKnown = true;
            // If the player is ready 1.5 s into the wait, with a length of 6 s and standing at 2
            // s, the limit becomes 1.5 + 4 + 1 = 6.5 s. The max covers a position already past the
            // length.
            limit = elapsed + std::max(0.0, player->length() - player->time()) + VideoEndGrace;
        }
        if (elapsed >= limit) {
            qg::Log::Warn("GamePage: the stage video did not report its end; going on");
            OnFinishedVideoDone(transition);
            co_return;
        }
        co_await qg::NextFrame{};
        // Unscaled time keeps the cut-off running while game time is slowed or stopped.
        elapsed += qg::Time::unscaledDeltaTime;
    }
}

void GamePage::WaitShow(int id) {
    const std::uint64_t transition = transition_;
    RectTransform* wipe = BgAni ? static_cast<RectTransform*>(BgAni->transform()) : nullptr;
    // Without a wipe image the change goes straight to its reveal; stopping here would leave
    // changing_ set and the board waiting for the finish message.
    if (!wipe) {
        OnAnimationComplete(id);
        return;
    }
    BgAni->gameObject()->SetActive(true);
    ShowPhotoUtil::ShowLocalMedia(transStageBg.Get(), id, "v", true, {}, {}, true);
    const qg::Vec2 size = wipe->sizeDelta();
    // Only the width is animated; the height stays as it was. The start at 0 is needed because an
    // earlier wipe leaves the image at full width.
    wipe->SetSizeDelta({0, size.y});
    qg::DOKill(wipe);
    Ref<GamePage> self(this);
    qg::DOSizeDelta(wipe, {kWipeWidth, size.y}, kWipeSeconds)
        .SetEase(qg::Ease::InSine)
        .OnComplete([self, transition, id] {
            GamePage* page = self.Get();
            // The page may be gone, or a restart may have raised the number, by the time the tween
            // completes.
            if (page && transition == page->transition_) page->OnAnimationComplete(id);
        });
}

void GamePage::OnAnimationComplete(int id) {
    // Guards against a second reveal in the same transition, which would send the finish message
    // twice.
    if (!changing_ || wipeDone_) return;
    wipeDone_ = true;
    StartCoroutine(SetAniFalse(id));
}

qg::Routine GamePage::SetAniFalse(int id) {
    // Remembered so that the routine can tell after each wait whether it still belongs to the
    // running transition.
    const std::uint64_t transition = transition_;
    co_await qg::WaitSeconds{kRevealHoldSeconds};
    if (transition != transition_) co_return;
    SetTopAndBottom(false);
    ShowPhotoUtil::ShowLocalMedia(transBg.Get(), id, "v", true, {}, {}, true);
    // Cleared before the message goes out, so that a handler answering it with another stage
    // change is not refused as overlapping.
    changing_ = false;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH);
    co_await qg::WaitSeconds{kWipeLingerSeconds};
    // A newer transition owns the wipe by now.
    if (transition != transition_) co_return;
    if (BgAni) BgAni->gameObject()->SetActive(false);
}
