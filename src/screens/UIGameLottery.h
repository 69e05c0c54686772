#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"
#include "platform/tween/Ease.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Text;
class Transform;
} // namespace qg

struct PhotoItem;

// The popup "GameLottery", the prize wheel: eight sectors, one configured award each. A spin
// draws a sector at random, turns the wheel 4 to 7 whole turns plus that sector's eighths
// with a slowing ease and stops with it under the pointer; the next tap claims it. The first
// claims of the player's life (freeTimes) are free, later ones need a rewarded ad. A "pic"
// award wins a photo of the exclusive series' first tag, shown in a panel and collected.
//
// Without eight awards the wheel cannot be spun (its buttons are disabled, with a warning).
// A photo prize that finds no photo to give (empty pool, failed download) pays nothing and
// says so with a toast. A photo won while the popup closes is still collected.
class UIGameLottery : public PopupBase {
public:
    static constexpr int kSectors = 8;

    const char* TypeName() const override { return "UIGameLottery"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnBgClose, BtnClose, BtnSpin, BtnSpinC, BtnShowPhoto;
    qg::Ref<qg::Text> TxtBtn, TxtBtnC;
    qg::Ref<qg::GameObject> GoAd;
    qg::Ref<qg::Transform> Wheel;
    // The sectors, sector k turned k x 45 degrees clockwise from sector 0 (at the pointer);
    // each with the children "TxtNum", "icon" and "selectImg".
    std::vector<qg::Ref<qg::GameObject>> GoAwards;
    // The photo panel: "bg/img", "bg/video" and "imgGif" (the video mark).
    qg::Ref<qg::Transform> photoShow;
    qg::Ref<qg::Image> photoMask;
    std::string pA, pB;  // the loading cover's picture: B in the GameId 100 variant
    // Sector pictures: coin, diamond, remove, shuffle, undo, photo, photo (GameId 100).
    std::vector<std::string> icons;

    float spinDuration = 4;
    int minSpins = 3;
    int maxSpins = 6;
    qg::Ease easeType = qg::Ease::OutCubic;
    std::string key1 = "SPIN", key2 = "SPINING", key3 = "Claim";

    bool isSpinning = false;
    // 0: ready to spin; 2: the won sector waits to be claimed.
    int state = 0;
    int _getRewardIndex = 0;
    // The photo prize has finished (the panel may be dismissed).
    bool _isDownSuss = true;
    GameLottery configInfo;

    void SetAwardItem();
    void ResetWheel();
    void OnBtnSpinClick();
    // Spins to a sector drawn at random.
    void PlayAni();
    // Turns to targetSector x 45 + 360 + turns x 360 degrees over spinDuration; then onComplete
    // gets targetSector.
    void SpinWheel(int targetSector, std::function<void(int)> onComplete);
    // Counts the claim and pays the won sector.
    void GetReward();
    // The photo prize: draws a photo and starts its download (the popup goes on meanwhile).
    void ShowGetPic();
    void OnBtnShowPhotoClick();
    void OnAdFinish(std::uint32_t messageId, const std::any& data);
    void OnBtnCloseClick();

    // Whether the configuration gives every sector an award.
    bool HasAllSectors() const { return configInfo.awards.size() >= kSectors; }
    // The sector under the pointer at a wheel angle (degrees).
    static int SectorAt(float angle);

private:
    // Downloads the won photo, shows it while the popup lives and collects it in any case.
    static qg::Task<void> WinPhoto(qg::Ref<UIGameLottery> self, PhotoItem photo);
    // The prize could not be given: the toast, and the panel may be dismissed.
    void NoPhotoPrize();
    void SetButtonTexts(const std::string& key);

    bool registered_ = false;
};
