#pragma once
#include "app/GameConfig.h"
#include "platform/core/Task.h"
#include "platform/scene/Behaviour.h"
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
class Image;
class RawImage;
class Slider;
class Text;
} // namespace qg

// One cell of the characters popup: the character of one main-line level. Locked until the
// level is passed; then it shows the character's first photo, a progress bar and, while fewer
// than two photos are held, an unlock button with its price (coins, diamonds, a number of
// watched ads, or nothing). An unlock fetches nine more photos of the character.
//
// The price is spent before the photos are fetched; an unlock that ends with no new photo
// recorded (the server gives none, or a request or download fails) gives the coins or
// diamonds back, shows no success toast and puts the unlock button back. A load goes on when
// the cell is rebound to another level or destroyed; what it does to the cell afterwards it
// does only while the cell is there and still shows that level.
class UISecretLoverItem : public qg::Behaviour {
public:
    enum UnlockKind { Coins = 0, Diamonds = 1, Ads = 2, Immediate = 3 };

    const char* TypeName() const override { return "UISecretLoverItem"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // Binds the cell to a level (a boxed int); a level without a LoverInfo entry hides it.
    void SetData(const std::any& data);

    void OnBtnClick(int itemLevel, int passLevel);
    void OnBtnUnlockClick(int itemLevel);
    // EVENT_UNLOCK_LOVER_BY_AD: one watched ad for the cell whose level is the reward.
    void OnUnlockByAd(std::uint32_t messageId, const std::any& data);

    // The unlock kind a LoverInfo unlockType names.
    static UnlockKind KindOf(const std::string& unlockType);

    // ---- Template fields ----
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::GameObject> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::Image> lockGo;
    std::string waitingImgA;
    std::string waitingImgB;
    qg::Ref<qg::Text> txtLock;
    qg::Ref<qg::GameObject> imgGif;
    qg::Ref<qg::Slider> slider;
    qg::Ref<qg::Text> txtPro;
    qg::Ref<qg::Text> txtLevel;
    qg::Ref<qg::Button> btn;
    qg::Ref<qg::Button> btnUnlock;
    qg::Ref<qg::GameObject> imgCoins;
    qg::Ref<qg::GameObject> imgDia;
    qg::Ref<qg::GameObject> imgAd;
    qg::Ref<qg::Text> txtPrice;
    qg::Ref<qg::Text> txtLoading;

    // ---- State ----
    std::optional<LoverInfoItem> _loverInfoItem;
    UnlockKind _unlockType = Coins;
    int _adTimes = 0;
    int _itemLevel = 0;
    bool _isLoading = false;
    std::vector<int> _ids;

private:
    // What an unlock spent, given back when it records nothing.
    struct Spent {
        UnlockKind kind = Immediate;
        int amount = 0;
    };
    // Fetches nine more photos (or, for a reload, the stored ones again) for `level`.
    static qg::Task<void> UnlockItem(qg::Ref<UISecretLoverItem> self, int level, Spent spent);
    static qg::Task<void> ReLoadPis(qg::Ref<UISecretLoverItem> self, int level);
    void BeginLoad(bool hideUnlock);
    // The open look of a passed level from _ids: progress, unlock button; no reload.
    void ShowOpenState();
    void ShowPrice();
    static void Refund(const Spent& spent);

    bool registered_ = false;
};
