#pragma once
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

// A sprite (found by name among the resources) or a texture, tinted by its colour. Without
// either it is a plain rectangle of its colour, as if its sprite were white; with a sprite
// name that names nothing it draws nothing (and keeps the name).
//
// Filled images show a part of themselves: horizontally from the left or right edge,
// vertically from the bottom or top, or as a clockwise (or counter-clockwise) sweep around
// the centre starting at the bottom, right, top or left.
//
// In templates the image type is the field "imageType", since "type" names the component.
class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // fillOrigin values: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
    // Radial360 0 bottom, 1 right, 2 top, 3 left.

    const char* TypeName() const override { return "Image"; }

    // The sprite's name ("" when there is none or a texture was set directly).
    const std::string& sprite() const { return sprite_; }
    void SetSprite(std::string_view name);
    // Shows a texture of its own (a downloaded picture, say) in place of a sprite.
    void SetTexture(Texture texture);
    // What is drawn: the sprite's texture (loaded on first use) or the texture set; null for
    // none, or for a sprite that could not be loaded.
    const Texture& texture();

    Type type() const { return type_; }
    void SetType(Type type);
    FillMethod fillMethod() const { return fillMethod_; }
    void SetFillMethod(FillMethod method);
    int fillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(int origin);
    bool fillClockwise() const { return fillClockwise_; }
    void SetFillClockwise(bool clockwise);
    // 0..1 (clamped).
    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    // Keeps the picture's proportions, centred in the rect.
    bool preserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool preserve);

    // Gives the rect the texture's size in pixels (nothing without a texture).
    void SetNativeSize();

    void Draw(UiDrawContext& context) override;
    std::uint64_t contentVersion() const override { return texture_.PixelsVersion(); }
    void Describe(ComponentFacts& facts) const override {
        if (!sprite_.empty()) facts.sprite = sprite_;
    }
    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;

private:
    const Texture& Resolve();
    // An image on screen has its sprite decoded ahead of its first draw.
    void Preload();
    Rect AspectRect(Rect rect, const Texture& texture) const;
    void DrawRadial(UiDrawContext& context, const Texture& texture, Rect rect, Color tint);

    std::string sprite_;
    Texture texture_;
    bool direct_ = false;            // texture_ was set directly, not loaded for sprite_
    std::uint64_t resolvedFor_ = 0;  // the renderer sprite_ was loaded for
    Type type_ = Type::Simple;
    FillMethod fillMethod_ = FillMethod::Radial360;
    int fillOrigin_ = 0;
    bool fillClockwise_ = true;
    float fillAmount_ = 1;
    bool preserveAspect_ = false;
    std::vector<Vertex> vertices_;  // radial fill, reused from frame to frame
    std::vector<int> indices_;
};

} // namespace qg
