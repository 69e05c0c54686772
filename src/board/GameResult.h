#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Text;
class Toggle;
class Transform;
} // namespace qg

// The popup "GameResult", an older level result. After a win it offers the level's coin and
// diamond award for an ad (the coins partly into the piggy bank while it has room), then a save
// view that stores the level's photo in the gallery for free, for coins or for an ad; after a
// won history level it shows the level's photo instead; after a loss it offers a restart. Which
// view it shows follows MapManager::isGameWin.
class GameResult : public PopupBase {
public:
    using Bytes = std::vector<std::uint8_t>;

    const char* TypeName() const override { return "GameResult"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::GameObject> GoWin;
    qg::Ref<qg::Button> BtnNext;
    qg::Ref<qg::Text> TxtWinCoin;
    qg::Ref<qg::Transform> WinCenter, WinTop, WinBottom;
    qg::Ref<qg::Toggle> TogSavePiggy;
    qg::Ref<qg::GameObject> GoFailed;
    qg::Ref<qg::Button> BtnRestart;
    qg::Ref<qg::Button> BtnReceived;
    qg::Ref<qg::GameObject> GoDownload;
    qg::Ref<qg::RawImage> ImgDown;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::Button> BtnAd, BtnNextLevel, BtnCoin;
    qg::Ref<qg::Text> TxtCoin;
    qg::Ref<qg::Text> TxtDiamond;
    qg::Ref<qg::Button> BtnVIP;
    qg::Ref<qg::GameObject> GoLoading;
    qg::Ref<qg::Transform> downTop, downCenter, downBottom;
    qg::Ref<qg::GameObject> GoHistory;
    qg::Ref<qg::RawImage> historyImg;
    qg::Ref<qg::Transform> historyVideo;
    qg::Ref<qg::RawImage> hCImg;
    qg::Ref<qg::Transform> hCVideo;
    qg::Ref<qg::Button> BtnHistory;

    Finishre configInfo;
    DownloadFinish downConfigInfo;
    int downAdtype = -1;
    float downCoin = 0;
    float winCoin = 0, winDiamond = 0;
    ResultRewardItem awardConfigInfo;
    int winRate = 3;
    bool _saveToPiggy = true;
    std::optional<Bytes> _bytes;

    void OnBtnReceivedClick();
    void OnReceivedByAd(std::uint32_t type, const std::any& data);
    void OnDownloadByAd(std::uint32_t type, const std::any& data);
    void GetReward();
    void OnBtnNextClick();
    void OnBtnVIPClick();
    void OnBtnCoinClick();
    void OnBtnAdClick();
    void OnBtnNextLevelClick();
    void OnBtnCloseClick();
    void OnBtnRestartClick();

    // The largest mark of the piggy bank's quota list; 0 for an empty list.
    static float PiggyFullMark();
    // Saves the photo into the gallery and reports the outcome with a toast (and, on success,
    // analytics); it touches nothing of the popup, which has closed by then.
    static qg::Task<void> SavePhoto(std::optional<PhotoItem> photo, std::optional<Bytes> bytes, std::string way);

private:
    void ShowHistoryView();
    void PrepareDownloadView();
    qg::Task<void> FetchPhotoBytes();
    void PlayWinAnimation();
    void PlayFailedAnimation();
    void PlayDownloadAnimation();
    void Save(const std::string& way);
    void LeaveToLobby();
    void ClosePopup();

    bool registered_ = false;
    bool closing_ = false;
    bool win_ = false;
};
