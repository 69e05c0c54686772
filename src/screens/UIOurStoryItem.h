#pragma once
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <any>
#include <string>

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

// One level card of the story mode's level list. A card stays locked until its main-line level
// has been won; an open card shows the first photo of the level's photo set and the album's
// progress as count/InitNum. A tap on an open card asks the popup to open the level's slots
// (EVENT_UNLOCK_MAIN_CHARACTER_CLICK); on a locked one it toasts that the level must be passed.
class UIOurStoryItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "UIOurStoryItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // ---- Template fields ----
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::Image> lockGo;
    std::string waitingImgA, waitingImgB;  // the lock overlay's sprites (B in the GameId 100 variant)
    qg::Ref<qg::Text> txtLock;
    qg::Ref<qg::GameObject> imgGif;
    qg::Ref<qg::Slider> slider;
    qg::Ref<qg::Text> txtPro;
    qg::Ref<qg::Text> txtLevel;
    qg::Ref<qg::Button> btn;

    // Binds the card to a level (a boxed int).
    void SetData(const std::any& data);
    void OnBtnClick(int itemLevel, int passLevel);

    int Level() const { return level_; }

private:
    int level_ = 0;
};
