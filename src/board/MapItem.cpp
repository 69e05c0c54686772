/*
 * Draws one tile from its MapItemInfo record and runs its two effects. SetItemInfo first clears
 * what the last use left behind, then sets face, background, mask and label. PlayPopSpine fades
 * the pictures and plays the spine animation, whose completion reaches the caller through
 * OnSpineComplete. SetRefreshInfo swaps the record at once but changes the face only in the middle
 * of the flip. Both effects finish later, so their callbacks hold a Ref and check that the tile
 * still exists.
 */
#include "board/MapItem.h"

#include "app/GameDataManager.h"
#include "board/MapItemIconLoader.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/SkeletonAnimation.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <utility>

using qg::Graphic;
using qg::Image;
using qg::Ref;

namespace {

constexpr float kFadeTime = 0.1f;     // the faces fade out as the pop starts
constexpr float kFlipHalfTime = 0.1f; // each half of the shuffle flip
constexpr float kFlipPause = 0.1f;    // the pause at the flip's midpoint
const char* const kPopAnimation = "tavo rin";

// The faces of kinds above 100 (the coffee kind) and their background.
bool IsSpecialKind(int kind) { return kind > 100; }

void SetAlpha(Image* image, float alpha) {
    if (image) image->SetAlpha(alpha);
}

void SetObjectActive(Image* image, bool active) {
    if (image && image->gameObject()) image->gameObject()->SetActive(active);
}

// The image's tweens are linked to it as a graphic (see the fade shortcut).
void KillTweens(Image* image) {
    if (image) qg::DOKill(static_cast<const Graphic*>(image));
}

} // namespace

void MapItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("Btn", Btn);
    v.Component("ImgBg", ImgBg);
    v.Component("ImgIcon", ImgIcon);
    v.Component("ImgLoad", ImgLoad);
    v.Object("ImgMask", ImgMask);
    v.Field("specialIcon", specialIcon);
    v.Field("iconSprites1", iconSprites1);
    v.Field("iconSprites2", iconSprites2);
    v.Component("spine", spine);
    v.Field("bgSprites", bgSprites);
    v.Component("TxtType", TxtType);
}

void MapItem::SetItemInfo(const MapItemInfo& info) {
    // Comes before the new pictures are set, because a pooled tile may still be in the middle of a
    // pop, with its pictures faded out.
    ResetVisualState();
    _iconSprites = GetDefaultIconSprites();
    mapItemInfo = info;

    SetImgIcon(info.type);

    if (Image* bg = ImgBg.Get()) {
        // Kind 100 still takes entry 0; kind 101 is the first to take entry 1.
        const std::size_t entry = IsSpecialKind(info.type) ? 1 : 0;
        if (entry < bgSprites.size()) {
            bg->SetSprite(bgSprites[entry]);
        } else {
            qg::Log::Warn("MapItem: no background picture " + std::to_string(entry) + " on " + name());
        }
    }

    if (qg::GameObject* mask = ImgMask.Get()) mask->SetActive(!info.isShow);
    if (qg::Text* label = TxtType.Get()) label->SetText(std::to_string(info.layer));
}

void MapItem::ResetVisualState() {
    // Tweens are stopped before the alpha values are restored below; a fade still running would
    // pull the pictures back towards 0.
    if (qg::Transform* t = transform()) qg::DOKill(t);
    KillTweens(ImgIcon.Get());
    KillTweens(ImgLoad.Get());
    KillTweens(ImgBg.Get());

    // Detached before the tracks are cleared, so the old animation can no longer report its end to
    // a tile that is being bound anew.
    DetachSpineHandler();
    _onAnimationComplete = nullptr;
    if (qg::SkeletonAnimation* anim = spine.Get()) {
        anim->ClearTracks();
        if (anim->gameObject()) anim->gameObject()->SetActive(false);
    }

    SetAlpha(ImgLoad.Get(), 1);
    SetAlpha(ImgIcon.Get(), 1);
    SetAlpha(ImgBg.Get(), 1);

    SetObjectActive(ImgLoad.Get(), false);
    SetObjectActive(ImgIcon.Get(), true);
}

void MapItem::PlayPopSpine(std::function<void()> onComplete) {
    qg::SkeletonAnimation* anim = spine.Get();
    if (!anim) {
        // Without the animation nothing would ever end the pop; the board waits for the
        // callback before it frees the triple, so it gets it at once.
        qg::Log::Warn("MapItem: no pop animation on " + name());
        _onAnimationComplete = nullptr;
        if (onComplete) onComplete();
        return;
    }

    // Removes the handler of an earlier pop. With two attached, a single completion would run
    // OnSpineComplete twice.
    DetachSpineHandler();
    Ref<MapItem> self(this);
    spineHandler_ = anim->Complete.AddListener([self](const qg::SkeletonAnimation::TrackEntry&) {
        if (MapItem* item = self.Get()) item->OnSpineComplete();
    });
    // Replaces the callback of a pop that has not ended yet, so that earlier callback never runs.
    _onAnimationComplete = std::move(onComplete);

    for (Image* image : {ImgIcon.Get(), ImgLoad.Get(), ImgBg.Get()})
        if (image) qg::DOFade(image, 0, kFadeTime);

    // Both ResetVisualState and OnSpineComplete leave the animation's object inactive, so it is
    // switched on again for every pop.
    if (anim->gameObject()) anim->gameObject()->SetActive(true);
    anim->SetAnimation(0, kPopAnimation, false);
}

void MapItem::SetRefreshInfo(const MapItemInfo& info) {
    mapItemInfo = info;
    ShowRefreshAni(info.type);
    if (qg::Text* label = TxtType.Get()) label->SetText(std::to_string(info.type));
}

const std::vector<std::string>& MapItem::GetDefaultIconSprites() const {
    return GameDataManager::Instance().IsPlatformGame() ? iconSprites2 : iconSprites1;
}

// Reloads _iconSprites on each call, so the list follows the game variant in force. The kind is
// clamped to the list: with 5 faces, kind 9 shows entry 4 and kind -1 shows entry 0.
std::string MapItem::GetNormalIconSprite(int kind) {
    _iconSprites = GetDefaultIconSprites();
    // Downloaded faces come with the icon loader.
    if (_iconSprites.empty()) return {};
    const int last = static_cast<int>(_iconSprites.size()) - 1;
    return _iconSprites[static_cast<std::size_t>(std::clamp(kind, 0, last))];
}

void MapItem::SetImgIcon(int kind) {
    Image* icon = ImgIcon.Get();
    if (!icon) return;
    const std::string face = IsSpecialKind(kind) ? specialIcon : GetNormalIconSprite(kind);
    // The built-in face is set first and stays as the fallback when no downloaded one is at hand.
    // With an empty name the image keeps its former size.
    icon->SetSprite(face);
    if (!face.empty()) icon->SetNativeSize();
    // On the levels that use them, a downloaded face takes the built-in one's place and size.
    if (!IsSpecialKind(kind) && MapItemIconLoader::ShouldUseDownloadedIcons(GameDataManager::Instance().GetGameLevel())) {
        // This lookup reads only memory or the cache file, so drawing a tile never waits for the
        // network. A null texture leaves the built-in face in place.
        if (qg::Texture downloaded = MapItemIconLoader::GetIconSprite(kind)) icon->SetTexture(downloaded);
    }
}

// The tile shrinks to nothing by 0.1 s, changes its face there, stays unseen until 0.2 s and is
// back at full size at 0.3 s. Swapping at scale 0 keeps the change of picture out of sight.
void MapItem::ShowRefreshAni(int endType) {
    qg::Transform* t = transform();
    if (!t) return;
    Ref<MapItem> self(this);
    qg::SequenceRef flip = qg::Tweens::Sequence();
    flip.Append(qg::DOScale(t, 0.0f, kFlipHalfTime))
        .AppendCallback([self, endType] {
            if (MapItem* item = self.Get()) item->SetImgIcon(endType);
        })
        .AppendInterval(kFlipPause)
        .Append(qg::DOScale(t, 1.0f, kFlipHalfTime))
        .SetLink(t->LifeToken(), t);
}

void MapItem::OnSpineComplete() {
    if (qg::SkeletonAnimation* anim = spine.Get(); anim && anim->gameObject()) anim->gameObject()->SetActive(false);
    // Taken out first: the callback may start another pop or reset the tile.
    std::function<void()> callback = std::move(_onAnimationComplete);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. This must
    // happen before the call, or it would wipe out a callback that a new pop has just stored.
    _onAnimationComplete = nullptr;
    if (callback) callback();
}

// May be called at any time, since an id of 0 means nothing is attached. The id is cleared even
// when the animation is gone, so a stale one is not used later.
void MapItem::DetachSpineHandler() {
    if (spineHandler_ == 0) return;
    if (qg::SkeletonAnimation* anim = spine.Get()) anim->Complete.RemoveListener(spineHandler_);
    spineHandler_ = 0;
}
