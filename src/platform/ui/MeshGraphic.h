#pragma once
#include "platform/render/Renderer.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

#include <vector>

namespace qg {

// Custom geometry: a derived class fills the mesh in PopulateMesh, in the graphic's own space,
// and the mesh is turned, scaled and moved with the object when drawn. The mesh is rebuilt on
// the next draw after SetVerticesDirty, and whenever the rect or the colour changed. A derived
// class decides where the pointer hits it by overriding IsRaycastLocationValid (an overlay with
// a hole that lets taps through the hole, say).
class MeshGraphic : public Graphic {
public:
    const char* TypeName() const override { return "MeshGraphic"; }

    // Texture of the mesh (texture coordinates in the vertices); null for plain colours.
    const Texture& texture() const { return texture_; }
    void SetTexture(Texture texture);

    void SetVerticesDirty() override;
    void Draw(UiDrawContext& context) override;
    std::uint64_t contentVersion() const override { return texture_.PixelsVersion(); }

protected:
    // Fills the mesh: vertices (position in the space of meshRect(), colour, texture
    // coordinate) and three indices per triangle (none: the vertices are taken three by
    // three). Both lists arrive empty. Vertex colours are drawn as given, times the canvas
    // groups' alpha. The default is one quad over the rect in the graphic's colour.
    virtual void PopulateMesh(std::vector<Vertex>& vertices, std::vector<int>& indices);
    // The rect (own space, pivot at the origin) the mesh is built for.
    Rect meshRect() const { return meshRect_; }

private:
    Texture texture_;
    std::vector<Vertex> mesh_;
    std::vector<int> indices_;
    std::vector<Vertex> placed_;  // the mesh in canvas space, reused from frame to frame
    Rect meshRect_;
    Color builtColor_;
    bool dirty_ = true;
};

} // namespace qg
