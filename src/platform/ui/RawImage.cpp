/*
 * Draws a texture, or the part of it chosen by a UV rect, as one tinted quad over the graphic's
 * rect.
 */
#include "platform/ui/RawImage.h"

#include "platform/scene/Scene.h"

#include <cmath>

namespace qg {

void RawImage::SetTexture(Texture texture) {
    if (texture == texture_) return;
    texture_ = std::move(texture);
    Changed();
}

void RawImage::SetUvRect(Rect uv) {
    if (uv == uvRect_) return;
    uvRect_ = uv;
    Changed();
}

void RawImage::SetNativeSize() {
    RectTransform* rt = rectTransform();
    if (!texture_.Valid() || !rt) return;
    // The UV extent scales the size, with its sign dropped: a 256 pixel wide texture with a UV
    // width of -0.5 gives 128.
    rt->SetSizeWithCurrentAnchors(true, std::round(static_cast<float>(texture_.Width()) * std::fabs(uvRect_.width)));
    rt->SetSizeWithCurrentAnchors(false, std::round(static_cast<float>(texture_.Height()) * std::fabs(uvRect_.height)));
}

void RawImage::Draw(UiDrawContext& context) {
    if (!texture_.Valid()) return;
    bool whole = uvRect_ == Rect{0, 0, 1, 1};
    DrawQuad(context, texture_, RectIn(context), TintIn(context), whole ? std::optional<Rect>{} : std::optional<Rect>{uvRect_});
}

} // namespace qg
