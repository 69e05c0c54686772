#pragma once
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace qg {

// A texture shown as it is (a downloaded picture, a video's frames), tinted by its colour;
// `uvRect` picks the part of it that fills the rect (texture coordinates, (0, 0) lower-left).
// Draws nothing without a texture.
class RawImage : public Graphic {
public:
    const char* TypeName() const override { return "RawImage"; }

    const Texture& texture() const { return texture_; }
    void SetTexture(Texture texture);
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect uv);

    // Gives the rect the size in pixels of the part of the texture shown.
    void SetNativeSize();

    void Draw(UiDrawContext& context) override;
    std::uint64_t contentVersion() const override { return texture_.PixelsVersion(); }

private:
    Texture texture_;
    Rect uvRect_{0, 0, 1, 1};
};

} // namespace qg
