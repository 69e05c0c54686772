#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/PhotoItem.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <optional>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Transform;
} // namespace qg

// What the result popups of the side boards (extra and special levels) share: a loss view that
// restarts the board or leaves for the lobby, and a win view that pays a row of awards plus the
// template's fixed coins and diamonds, then shows the level's photo (GameLevelManager's
// SelectBgPhotoItem) and offers to save it into the device gallery. The view follows
// MapManager::isGameWin(). Every way out acts once. Main loop only.
class SideLevelResult : public PopupBase {
public:
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose, BtnNext, BtnRestart, BtnReceived, BtnGet;
    qg::Ref<qg::GameObject> GoFailed, GoWin, GoDownload;
    qg::Ref<qg::Transform> winTop, winBottom, downTop, downCenter, downBottom;
    qg::Ref<qg::Transform> AwardTrans;
    qg::Ref<qg::GameObject> AwardItem;
    qg::Ref<qg::RawImage> ImgDown;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> GoLoading;
    // Award pictures: coin, diamond, remove tool, shuffle tool, undo tool.
    std::vector<std::string> awards;
    float winCoin = 0;
    float winDiamond = 0;

    // The awards paid with the win view.
    std::vector<AwardsItem> _awardsItems;

    // The picture index of an award word, compared exactly: "coin" 0, "diamond" 1, "remove" 2,
    // "refresh" 3, "undo" 4, any other 0.
    static int AwardIconIndex(const std::string& type);
    // "x" and the amount in its shortest form.
    static std::string AwardNumText(float num);
    // The nearest integer, halves to even.
    static int RoundHalfEven(float value);
    // Pays an award by its exact word ("coin", "diamond", "Remove", "Refresh", "undo"); any other
    // word pays nothing.
    static void PayAward(const AwardsItem& award);

    bool IsWin() const { return win_; }
    bool IsClosing() const { return closing_; }

    // ---- Button handlers ----
    void OnBtnReceivedClick();
    void OnBtnRestartClick();
    void OnBtnLeaveClick();
    void OnBtnGetClick();

protected:
    // The popup's UIConst name.
    virtual const char* PopupName() const = 0;
    // The analytics names: "fra_show" on a win / on a loss, and "download_pic"'s position/method.
    virtual std::string WinShowName() const = 0;
    virtual std::string LossShowName() const = 0;
    virtual std::string SavePosition() const = 0;
    virtual std::string SaveMethod() const = 0;
    // What happens first when the popup starts, with the view known.
    virtual void BeforeStart() {}
    // The awards of the view.
    virtual std::vector<AwardsItem> LoadAwards() const = 0;
    // After the awards were paid.
    virtual void AfterAwards() {}
    // More buttons that leave for the lobby.
    virtual void WireMore() {}

    void WireLeave(const qg::Ref<qg::Button>& button);
    static void SetShown(const qg::Ref<qg::Button>& button, bool shown);

private:
    void FillAwardRow();
    qg::Routine LossSequence();
    qg::Routine WinSequence();
    qg::Routine PhotoSequence();
    // Starts leaving; false when the popup is leaving already.
    bool BeginClose();
    void Leave();
    static qg::Task<void> SaveAsync(qg::Ref<SideLevelResult> self, std::optional<PhotoItem> photo,
                                    std::string position, std::string method);

    bool win_ = false;
    bool closing_ = false;
    bool received_ = false;
};
