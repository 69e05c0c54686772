#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/SvipPhotoLoader.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RawImage;
class Slider;
class Text;
class Transform;
} // namespace qg

// The popup "UISvip", the exclusive photo series: on the player's request it fetches one photo
// after another of the configured tags (in rotation), each downloaded, saved into the device
// gallery and counted by SvipPhotoLoader, and shows it on the photo card under a simulated bar
// that rises slowly to 70 % while the next photo is on its way and completes quickly once it has
// arrived. The stored count is the series position; once it exceeds SvipInfo.num the series is
// finished. Over the board page the popup only tells the player to go to the lobby.
//
// A run (BtnDown) is numbered; stopping it (BtnPhoto), starting another or closing the popup
// ends its continuations quietly: a fetch or download under way still completes in the loader
// (saved, counted, stored as the last photo), but nothing more is shown or started by that run,
// so at most one chain runs. "Download successful" is toasted once for every photo the gallery
// confirms. Without tags (or without a series record) there is no download button. Main loop only.
class UISvip : public PopupBase {
public:
    static constexpr float kBarTime = 20;      // seconds of a full bar at speed 1
    static constexpr float kWaitMark = 0.7f;   // where the bar holds until the next photo is in
    static constexpr float kFastSpeed = 6;

    const char* TypeName() const override { return "UISvip"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void Update() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose, BtnDown, BtnPhoto;
    qg::Ref<qg::GameObject> TxtFinish, TxtLobbyTips;
    // Two photo cards with "bg/img", "bg/video", "slider", "txtPro", "mask" and "imgGif"; the
    // series uses card 0.
    std::vector<qg::Ref<qg::GameObject>> photo;
    qg::Ref<qg::Image> ImgCenter;
    std::string imgA, imgB;  // its sprite: B in the GameId 100 variant

    // ---- State ----
    SvipInfo _configInfo;
    int _downNum = 0;
    int _showPhotoNum = 0;
    std::optional<SvipPhotoInfo> _nextItem;
    qg::Ref<qg::Slider> _slider;
    qg::Ref<qg::Text> _txtSlider;
    bool _isStartSlider = false;
    bool _isStopDown = false;
    float _allTime = kBarTime;
    float _curTime = 0;
    float _fillSpeed = 1;
    float _sliderEndValue = kWaitMark;
    // The number of the run in force; a continuation of another run ends.
    std::uint64_t _runId = 0;

    void OnBtnDownClick();
    void OnBtnPhotoClick();
    void DownLoadPhoto();
    qg::Task<void> SetFirstSinglePhotoItem(std::uint64_t run);
    qg::Task<void> StartDownLoadNext(std::uint64_t run);
    void RefreshItemShow();
    // Up to maxRetries fetches of one record of the tag, 500 ms apart; none when all fail.
    qg::Task<std::optional<SvipPhotoInfo>> GetItemInfoWithRetry(std::string tagKey, int maxRetries);
    void ResetSlider();

    bool HasTags() const { return !_configInfo.tag.empty(); }

private:
    struct Card {
        qg::GameObject* root = nullptr;
        qg::RawImage* img = nullptr;
        qg::Transform* video = nullptr;
        qg::GameObject* slider = nullptr;
        qg::GameObject* txtPro = nullptr;
        qg::GameObject* mask = nullptr;
        qg::GameObject* imgGif = nullptr;
    };
    Card FirstCard() const;
    bool RunAlive(std::uint64_t run) const { return run == _runId && !_isStopDown; }
    void ShowOnCard(const Card& card, const SvipPhotoInfo& item);
    // Called back with the gallery's answer for a photo of a run.
    std::function<void(bool)> SavedToast();
    std::string TagAt(int position) const;
};
