#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/FieldVisitor.h"

#include <optional>

namespace qg {

class Renderer;
class Texture;

// What a graphic draws with: the renderer and the alpha of the canvas groups above it. The UI
// renderer also hands over the graphic's world matrix and its rect (in its own space, pivot at
// the origin), worked out top-down during its walk; when `placed` is false a graphic asks its
// own transform instead.
struct UiDrawContext {
    Renderer& renderer;
    float groupAlpha = 1;
    Affine2D world{};
    Rect rect{};
    bool placed = false;
};

// Where a rect of a graphic's own space lands on the canvas: `rect` unturned, in canvas units,
// turned counter-clockwise by `rotation` degrees around its point `pivot01` (the object's
// pivot). `upright` when the object is neither mirrored nor sheared (a texture can then be
// drawn as a turned rectangle), `axisAligned` when it is upright and not turned either.
struct UiPlacement {
    Rect rect;
    float rotation = 0;
    Vec2 pivot01{0.5f, 0.5f};
    bool upright = true;
    bool axisAligned = true;
};

// Base of everything the UI draws (images, raw images, texts, custom geometry). Owns a colour
// and the raycast-target flag; its rect is its object's RectTransform.
class Graphic : public Behaviour {
public:
    const char* TypeName() const override { return "Graphic"; }

    Color color() const { return color_; }
    void SetColor(Color c);
    float alpha() const { return color_.a; }
    void SetAlpha(float a);
    bool raycastTarget = true;

    // Draws the graphic in canvas space.
    virtual void Draw(UiDrawContext& context) { (void)context; }
    // Whether a pointer at this world point hits the graphic; the default is its rect.
    virtual bool IsRaycastLocationValid(Vec2 worldPoint) const;
    // Asks for a redraw after a change the graphic's own setters cannot see (custom geometry
    // also rebuilds its mesh).
    virtual void SetVerticesDirty();
    // Counts the changes to what it draws that its place on the canvas does not show (colour,
    // picture, text...): the UI renderer redraws a graphic whose count moved.
    std::uint64_t drawVersion() const { return drawVersion_; }
    // The version of the pixels of the texture it shows (0 for none): a streaming texture's
    // new pixels are drawn too.
    virtual std::uint64_t contentVersion() const { return 0; }

    void Reflect(FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    // The world matrix and the rect (own space) to draw with: the context's, else the transform's.
    Affine2D WorldMatrixIn(const UiDrawContext& context) const;
    Rect RectIn(const UiDrawContext& context) const;
    // The colour with the canvas groups' alpha applied.
    Color TintIn(const UiDrawContext& context) const;
    static UiPlacement Place(const Affine2D& world, Rect local);
    // Draws the part `local` of the graphic's own space with `texture` (a plain fill of `tint`
    // when the texture is null), `uv` picking part of the texture; turned, scaled and mirrored
    // like the object.
    void DrawQuad(UiDrawContext& context, const Texture& texture, Rect local, Color tint,
                  std::optional<Rect> uv = {}) const;

    // Something it draws changed: counted and a frame asked for.
    void Changed();

    Color color_ = Color::White();

private:
    std::uint64_t drawVersion_ = 0;
};

} // namespace qg
