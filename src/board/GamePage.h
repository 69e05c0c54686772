#pragma once
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RectTransform;
class Transform;
class VideoPlayer;
} // namespace qg

// The page "GamePage": holds the board while a level is played, shows the current stage's
// photo or video behind it, runs the change from one stage to the next (the finished stage's
// video plays out, a wipe reveals the next stage's media, then the board is told to build the
// next stage) and leads to the settings, the exclusive photos, the story and back to the lobby.
// It talks to the board only through messages.
//
// A stage change never hangs: when the finished stage's video cannot play (nothing stored, a
// failed preparation, no photo, a picture instead of a video) the wipe follows at once, and a
// video that does not report its end is cut off a second after its length. One stage change
// runs one transition; a second change message while one runs is ignored. Everything a
// transition schedules (routines, the wipe tween, video callbacks) stops with the page.
// Main loop only.
class GamePage : public qg::Behaviour {
public:
    const char* TypeName() const override { return "GamePage"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // How long past its length a playing video may go without reporting its end.
    static constexpr double VideoEndGrace = 1.0;
    // The cut-off for a video whose length is not known yet (still preparing): a stage video
    // runs a few seconds, so this leaves room for a slow preparation and the whole clip.
    static constexpr double UnknownVideoLimit = 20.0;

    // ---- Template fields ----
    qg::Ref<qg::Transform> transBg;
    qg::Ref<qg::GameObject> GoAniMask;
    qg::Ref<qg::Button> BtnSetting, BtnBack;
    qg::Ref<qg::RectTransform> transTop, transBottom, transSelected;
    qg::Ref<qg::Button> BtnSvip, BtnOur;
    qg::Ref<qg::Image> BgAni;
    qg::Ref<qg::Transform> transStageBg;
    // Set in the template; not used by the code.
    std::string SpriteA, SpriteB;
    bool isCanOpenSetting = false;

    // Anchored x of the three bars: entry 0 in place, entry 1 slid out.
    std::vector<float> _topX{0, 1300};
    std::vector<float> _bottomX{0, -1300};
    std::vector<float> _selectedX{0, -1300};

    // ---- Messages ----
    // EVENT_GAME_CHANGE_STAGE (int: the stage the board moves to).
    void ShowChangeStage(std::uint32_t type, const std::any& data);
    // EVENT_GAME_NEW_ROUND: the current stage's media again, the wipe hidden.
    void OnRestartGame(std::uint32_t type, const std::any& data);
    // EVENT_GAME_END_OPEN_ANI: hides GoAniMask.
    void AfterShow(std::uint32_t type, const std::any& data);
    // EVENT_GAME_ENTER_GAME_AD: nothing to do.
    void OnEnterGameByAd(std::uint32_t type, const std::any& data);

    // ---- Buttons ----
    void OnBtnSettingClick();
    void OnBtnSvipClick();
    void OnBtnOurClick();
    void OnBtnBackClick();

    // ---- Transition ----
    // Slides the bars out (true) or back in place (false), 0.2 s, in-expo.
    void SetTopAndBottom(bool isShow);
    // The wipe: shows `id` in transStageBg and widens BgAni from 0 to 2000 over 0.85 s.
    void WaitShow(int id);
    // After the wipe: 1.35 s, bars back, `id` in transBg, EVENT_GAME_CHANGE_STAGE_FINISH,
    // then 1 s later the wipe goes.
    qg::Routine SetAniFalse(int id);
    // Starts SetAniFalse for the running transition.
    void OnAnimationComplete(int id);

    // A transition is under way (from the change message to the finish message).
    bool IsChangingStage() const { return changing_; }
    // The finished stage's video is being waited for.
    bool IsWaitingForVideo() const { return waitingVideo_; }

private:
    void RegisterMessages(bool on);
    // The media of the stage being played, paused, in transBg.
    void ShowCurrentStageMedia();
    // The player of transBg's "video" child, when the container holds a video that can be
    // played: a prepared-or-preparable file with its render texture, shown in the container.
    qg::VideoPlayer* PlayableVideo() const;
    // The end of the finished stage's video (reported, failed or cut off): on to the wipe, once.
    void OnFinishedVideoDone(std::uint64_t transition);
    // Cuts off a video that does not report its end.
    qg::Routine VideoWatchdog(std::uint64_t transition);

    bool registered_ = false;
    bool changing_ = false;
    bool waitingVideo_ = false;
    // Counts transitions; a callback of an older one does nothing.
    std::uint64_t transition_ = 0;
    // The stage being revealed by the running transition.
    int revealId_ = 0;
    bool wipeDone_ = false;
};
