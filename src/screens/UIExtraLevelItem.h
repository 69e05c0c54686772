#pragma once
#include "app/GameConfig.h"
#include "platform/scene/Ref.h"
#include "progression/ExtraLevelUIItem.h"
#include "screens/SimpleItem.h"

#include <any>
#include <memory>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RawImage;
class Text;
class Transform;
} // namespace qg

// One card of the extra-level popup: its photo (or video) over a placeholder, and on a locked
// card the cover, the lock and the badge of its unlock kind. A tap plays the card: an open card
// or a locked card of any kind but "buy" at once; a locked "buy" card is opened first (a board
// level is drawn and the card saved). The tap plays no sound and has no network check.
class UIExtraLevelItem : public SimpleItem {
public:
    const char* TypeName() const override { return "UIExtraLevelItem"; }
    void Reflect(qg::FieldVisitor& v) override;
    void SetData(const std::any& data) override;

    // The placeholder under the photo: waitingImgB in the platform variant, else waitingImgA.
    qg::Ref<qg::Image> waiting;
    std::string waitingImgA, waitingImgB;
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::GameObject> glass, lockGo;
    qg::Ref<qg::GameObject> coins;
    qg::Ref<qg::Text> txtCoins;
    qg::Ref<qg::GameObject> diamondGo;
    qg::Ref<qg::Text> txtDiamond;
    qg::Ref<qg::GameObject> adGo;
    qg::Ref<qg::Button> btn;

    std::shared_ptr<ExtraLevelUIItem> _itemInfo;
    ExtraLevelItem _configItem;

    void OnBtnClick();
    // Opens a locked card: a board level is drawn for it and it becomes a saved card.
    void OpenNewUnlockGame();
    // Asks the popup to play the card.
    void OpenUnlockGame();
};
