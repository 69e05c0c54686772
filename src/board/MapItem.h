#pragma once
#include "board/MapItemInfo.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qg {
class Button;
class GameObject;
class Image;
class SkeletonAnimation;
class Text;
class FieldVisitor;
} // namespace qg

// The view of one tile of the board: face, background, cover mask, the merge pop and the
// shuffle flip. It holds the tile's record; the board wires its button, places and moves it and
// decides when each effect plays. Pooled and bound anew for every board.
//
// Pictures are sprite names of the built-in resources.
class MapItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "MapItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // Template fields.
    qg::Ref<qg::Button> Btn;
    qg::Ref<qg::Image> ImgBg;
    qg::Ref<qg::Image> ImgIcon;
    qg::Ref<qg::Image> ImgLoad;
    qg::Ref<qg::GameObject> ImgMask;
    std::string specialIcon;                 // the face of every kind above 100
    std::vector<std::string> iconSprites1;   // faces of the ordinary kinds, indexed by kind
    std::vector<std::string> iconSprites2;   // the same, for the GameId 100 variant
    qg::Ref<qg::SkeletonAnimation> spine;    // holds the pop "tavo rin"
    std::vector<std::string> bgSprites;      // 0: ordinary kinds, 1: kinds above 100
    qg::Ref<qg::Text> TxtType;

    MapItemInfo mapItemInfo;
    std::function<void()> _onAnimationComplete;
    std::vector<std::string> _iconSprites;

    // Binds a record and shows it.
    void SetItemInfo(const MapItemInfo& info);
    // Restores the look of a pooled tile; a pop under way ends without its callback.
    void ResetVisualState();
    // The merge pop; onComplete runs when the animation ends.
    void PlayPopSpine(std::function<void()> onComplete);
    // Binds the record again after a shuffle changed its kind, with the flip.
    void SetRefreshInfo(const MapItemInfo& info);
    const std::vector<std::string>& GetDefaultIconSprites() const;
    // The face of an ordinary kind ("" for none).
    std::string GetNormalIconSprite(int kind);
    void SetImgIcon(int kind);
    void ShowRefreshAni(int endType);

private:
    void OnSpineComplete();
    void DetachSpineHandler();
    std::uint64_t spineHandler_ = 0;  // 0: not attached
};
