#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RectTransform;
class ScrollRect;
} // namespace qg

class SimpleList;

// The popup "StoreCoin": coin offers, each paid by watching a rewarded ad. The store's own
// offer comes from StoreAdInfo, further ones from the ad offers of CoinStoreInfo; every watched
// ad pays StoreAdInfo.coins with the coin fly-in, whichever offer was tapped.
//
// When the offers do not all fit, the list shows that it scrolls: a scroll bar beside it whose
// thumb stands for the part in view, and a fade over the edge (top, bottom or both) beyond which
// more offers wait. With every offer in view none of them shows.
class StoreCoin : public PopupBase {
public:
    // GainType of the store's own offer; configured offers above kAdGainType are ad offers.
    static constexpr int kOwnOfferGainType = 1000000;
    static constexpr int kAdGainType = 10000;

    const char* TypeName() const override { return "StoreCoin"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    // The offers, one StoreCoinItem cell each.
    qg::Ref<SimpleList> simpleList;
    // The scroll sign: the bar's track with its thumb, and the fades over the list's edges.
    qg::Ref<qg::RectTransform> ScrollTrack, ScrollThumb;
    qg::Ref<qg::GameObject> FadeTop, FadeBottom;

    // Set when the close starts; later close taps do nothing.
    bool isClose = false;

    // The offers of the configuration in force, in list order (none without a configuration).
    static std::vector<CoinStoreInfoItem> GetOffers();

    // The reply to the store's ad request: anything but "Failed" pays StoreAdInfo.coins.
    void OnAdFinish(std::uint32_t messageId, const std::any& data);
    void OnBtnCloseClick();

    // Shows or hides the scroll sign for the list's content and position now.
    void UpdateScrollSign();

private:
    qg::ScrollRect* Scroll() const;

    bool registered_ = false;
};
