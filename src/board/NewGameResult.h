#pragma once
#include "platform/core/GameContext.h"
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Slider;
class Text;
class Transform;
} // namespace qg

// What the result popup asks of the screens above the board.
struct NewGameResultLinks : qg::LinkSet {
    // Counts a photo saved to the gallery (the lobby's gallery counter).
    qg::Link<void()> AddDownloadTimes{*this, "NewGameResult.AddDownloadTimes"};
};

// The popup "NewGameResult" that ends a board: the win or loss view, the level's photos as
// cards, the coin reward and piggy-bank share drawn from the level's record, the piggy-bank
// balance, and the ways on (claim and play on, next level, restart, lobby, save a photo).
//
// It reads GameLevelInfoManager::IsGameWin() / GameStage and GameDataManager::GameType() as the
// board left them. Every way out closes it once: after the first, presses and late ad replies
// do nothing. Main loop only.
class NewGameResult : public PopupBase {
public:
    static constexpr const char* kPopupName = "NewGameResult";
    // The skip buttons wait this long, then grow over kSkipGrowSeconds before taking presses.
    static constexpr float kSkipDelaySeconds = 1.5f;
    static constexpr float kSkipGrowSeconds = 0.35f;

    // The gallery's save counter (NewGameResultLinks), wired at start-up.
    static NewGameResultLinks& Links() { return qg::LinksOf<NewGameResultLinks>::Get(); }

    const char* TypeName() const override { return "NewGameResult"; }
    void Reflect(qg::FieldVisitor& v) override;
    // The base entrance, then the backdrop fully opaque, the top and bottom panels hidden and
    // the centre panel hidden at scale 0 until the opening sequence shows them.
    void Show() override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Transform> TransTop;
    qg::Ref<qg::Slider> piggySlider;
    qg::Ref<qg::Text> piggyText;
    qg::Ref<qg::Button> BtnSetting;
    float _topStartY = 1800;
    float _topEndY = 760;
    qg::Ref<qg::Transform> TransCenter;
    qg::Ref<qg::GameObject> GoWin, GoFailed;
    qg::Ref<qg::GameObject> ImgBg1, ImgBg2, ImgBgC;
    qg::Ref<qg::Transform> PhotoTrans;
    qg::Ref<qg::GameObject> photoItem;
    qg::Ref<qg::GameObject> GiveCoins;
    qg::Ref<qg::Text> AddCoins;
    qg::Ref<qg::GameObject> GiveDiamonds;
    std::optional<qg::Vec2> giveCoinsHome_;  // the coin pill's place beside the piggy pill
    qg::Ref<qg::Text> AddDiamonds;
    qg::Ref<qg::Button> btnWinDownAd;
    qg::Ref<qg::Text> txtAdTimes;
    qg::Ref<qg::Button> btnWinCoin;
    qg::Ref<qg::Text> txtCoin;
    qg::Ref<qg::Transform> TransBottom;
    qg::Ref<qg::GameObject> GoAdCoins;
    qg::Ref<qg::Button> BtnAd;
    qg::Ref<qg::GameObject> adGo;
    qg::Ref<qg::Button> BtnSkip, BtnCloseP;
    qg::Ref<qg::Text> TxtAdCoins;
    qg::Ref<qg::Button> BtnMain, BtnNextLevel, BtnRestart;
    float _bottomStartY = -1700;
    float _bottomEndY = -885;
    qg::Ref<qg::GameObject> GoPass;
    std::vector<qg::Ref<qg::GameObject>> icons;
    qg::Ref<qg::Text> passTips;
    qg::Ref<qg::Button> BtnBack, BtnGo;
    qg::Ref<qg::Button> BtnNext, BtnPre;
    qg::Ref<qg::GameObject> GoDown;
    qg::Ref<qg::Transform> downVideo;
    qg::Ref<qg::RawImage> downImg;
    qg::Ref<qg::GameObject> downLoading;
    qg::Ref<qg::Button> BtnDownAd, BtnDownCoin;
    qg::Ref<qg::Text> TxtDownCoins, TxtDownAdTimes;
    qg::Ref<qg::Button> BtnCloseDown;

    // ---- State ----
    std::array<float, 3> _photoX{-220, 220, 0};
    std::array<float, 3> _treePhotoZ{15, -15, 0};
    // The side photos of the carousel stay inside the card area, clear of the arrows.
    std::array<float, 3> _photoWinX{-280, 0, 280};
    float _photoWinS = 0.75f;
    int _gameLevel = 0;
    int _resultCoinsReward = 0;
    int _resultPiggyReward = 0;
    int _currentCenterIndex = 1;
    bool _isCarouselRunning = false;
    qg::RoutineHandle _carouselCoroutine;
    float _carouselInterval = 2.0f;
    bool _isAniOver = false;
    std::vector<qg::Ref<qg::GameObject>> _carouseGos;
    int _clickPhotoId = 0;
    Manul_levelItem _levelConfig;

    // The cards made for the level's photos, in card order.
    const std::vector<qg::Ref<qg::GameObject>>& Cards() const { return cards_; }
    // Whether the popup has started to close (no more presses or replies act).
    bool IsClosing() const { return closing_; }

    // ---- Operations ----
    // Closes the popup and shows the loading page leading to the board (IsInGame true).
    void GoToNextLevel();
    // Closes the popup and shows the loading page leading to the lobby (IsInGame false).
    void ClosePage();
    // The level's record, as the board reads it; null without one.
    static std::shared_ptr<const Manul_levelItem> GetResultLevelConfig(int level);
    // Takes the level's record (an empty one when missing) and draws the rewards.
    void InitLevelConfig(int level);
    void InitResultRewards();
    // 0 for an empty list, else a uniformly drawn entry (engine random source).
    static int GetRandomReward(const std::vector<int>& rewards);
    // The bar (balance / full mark) and its text "<balance>/<full mark>"; a missing or zero
    // full mark shows an empty bar and 0 as the mark.
    void RefreshPiggy();
    // "<balance>/<full>" with the balance in its shortest decimal form.
    static std::string PiggyText(float balance, int full);

    // Claim: coins (with fly-in), after a win the piggy share, then on to the next level.
    void GetRewards();
    // Restart now below FailedAd.level, else after a rewarded ad.
    void Restart();
    // Saves _clickPhotoId's cached video into the gallery (toast, analytics on success).
    void OnDownloadScss(const std::string& way);

    // ---- Carousel ----
    void StartCarousel();
    void StopCarousel();
    void NextCarousel();
    void PreviousCarousel();
    void UpdateCarouselPosition(int centerIndex);

    // ---- Unlock notice and save panel (opened by nothing yet) ----
    void CheckOpenPass();
    void ShowDownLoadPhoto(int id);

    // ---- Button handlers ----
    void OnBtnAdClick();
    void OnBtnNextLevelClick();
    void OnBtnRestartClick();
    void OnBtnMainClick();
    void OnBtnSkipClick();
    void OnBtnSettingClick();
    void OnBtnDownloadClick();
    void OnBtnNextClick();
    void OnBtnPreClick();
    void OnBtnGoClick();
    void OnBtnBackClick();
    void OnBtnCloseDownClick();

private:
    void OnBackLobby(std::uint32_t type, const std::any& data);
    void OnRestartByAd(std::uint32_t type, const std::any& data);
    void OnGetCoinByAd(std::uint32_t type, const std::any& data);

    void WireButtons();
    void InitCards();
    void LayoutCards();
    void RestartNow();
    // Starts closing; false when the popup is closing already.
    bool BeginClose();

    qg::Routine OpeningSequence();
    qg::Routine SkipButtonTimer();
    qg::Routine CarouselTimer();
    qg::Routine ShowCloseDownLater();
    static qg::Task<void> SaveAsync(int id, std::string way);

    std::vector<qg::Ref<qg::GameObject>> cards_;
    bool registered_ = false;
    bool closing_ = false;
};
