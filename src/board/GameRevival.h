#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Text;
class Transform;
} // namespace qg

// The popup "GameRevival", an older revival offer: a configured number of rewarded ads (counted
// in the level's revival record, so earlier showings count) or a coin price revives the board
// (EVENT_GAME_REVIVAL). The first decline turns the ad offer into the coin offer; declining the
// coin offer leads to the give-up popup "UIPassLevel". It shows the current stage's photo.
class GameRevival : public PopupBase {
public:
    const char* TypeName() const override { return "GameRevival"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::GameObject> FailAd, FailCoin;
    qg::Ref<qg::Button> BtnAd;
    qg::Ref<qg::Text> TxtAd;
    qg::Ref<qg::Button> BtnCoin;
    qg::Ref<qg::Text> TxtCoin;
    std::string waitingImgA, waitingImgB;  // sprite names of the placeholder pictures
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::GameObject> mask;  // shown only in the GameId 100 variant

    int _gameLevel = 0;
    RevivalInfo _configInfo;
    int _adTimes = 0;
    bool _isOpenCoins = false;

    void OnBtnAdClick();
    // The reply to the ad request (data: AdShowResultInfo).
    void OnAdFinish(std::uint32_t type, const std::any& data);
    void OnBtnCoinClick();
    void OnBtnCloseClick();

private:
    void ShowOffer(bool coins);
    void ShowAdProgress();
    void ClosePopup();

    bool registered_ = false;
    bool closing_ = false;
};
