#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/PhotoItem.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"

#include <optional>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RawImage;
class Transform;
} // namespace qg

// The popup "InGameSpecial" that offers a special level: a random photo of the configured tag
// (another one on refresh while no special level is in progress), entered with that photo or
// declined. While the tag's pool has no photo yet, the placeholder stays and the level can be
// entered without a photo. Main loop only.
class InGameSpecial : public PopupBase {
public:
    const char* TypeName() const override { return "InGameSpecial"; }
    void Reflect(qg::FieldVisitor& v) override;
    // The base entrance, then a transparent backdrop and the three parts hidden.
    void Show() override;
    void Start() override;

    qg::Ref<qg::Transform> TransTop, TransCenter, TransBottom;
    qg::Ref<qg::Button> BtnClose, BtnRefresh, BtnConfirm;
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> loading;
    // The placeholder under the photo, showing waitingImgB in the platform variant, else
    // waitingImgA, until the photo covers it.
    qg::Ref<qg::Image> waiting;
    std::string waitingImgA, waitingImgB;

    SpecialLevelInfo _configInfo;
    // The photo on show; none while the pool has none.
    std::optional<PhotoItem> _photoItem;

    void ShowPhoto();
    void OnBtnRefreshClick();
    void OnBtnConfirmClick();
    void OnBtnCloseClick();
    bool IsClosing() const { return closing_; }

private:
    qg::Routine Reveal();
    bool closing_ = false;
};
