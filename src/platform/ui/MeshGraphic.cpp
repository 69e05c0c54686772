/*
 * Caches a mesh in the graphic's own space and, on each visible draw, makes a copy of it with the
 * world matrix and group alpha applied. Moving or fading an object therefore needs no new
 * PopulateMesh call.
 */
#include "platform/ui/MeshGraphic.h"

#include "platform/scene/Scene.h"

namespace qg {

void MeshGraphic::SetTexture(Texture texture) {
    if (texture == texture_) return;
    texture_ = std::move(texture);
    Changed();
}

void MeshGraphic::SetVerticesDirty() {
    dirty_ = true;
    Graphic::SetVerticesDirty();
}

void MeshGraphic::PopulateMesh(std::vector<Vertex>& vertices, std::vector<int>& indices) {
    Rect r = meshRect_;
    vertices.push_back({{r.xMin(), r.yMin()}, color_, {0, 0}});
    vertices.push_back({{r.xMin(), r.yMax()}, color_, {0, 1}});
    vertices.push_back({{r.xMax(), r.yMax()}, color_, {1, 1}});
    vertices.push_back({{r.xMax(), r.yMin()}, color_, {1, 0}});
    indices.insert(indices.end(), {0, 1, 2, 0, 2, 3});
}

void MeshGraphic::Draw(UiDrawContext& context) {
    // Returns before the rebuild, so a dirty mesh stays dirty until it can be seen.
    if (context.groupAlpha <= 0) return;
    Rect rect = RectIn(context);
    if (dirty_ || !(rect == meshRect_) || !(color_ == builtColor_)) {
        // Set before PopulateMesh, which reads the rect to place its vertices.
        meshRect_ = rect;
        builtColor_ = color_;
        mesh_.clear();
        indices_.clear();
        PopulateMesh(mesh_, indices_);
        dirty_ = false;
    }
    if (mesh_.empty()) return;
    Affine2D m = WorldMatrixIn(context);
    placed_.resize(mesh_.size());
    for (std::size_t i = 0; i < mesh_.size(); ++i) {
        const Vertex& v = mesh_[i];
        placed_[i] = {m.Apply(v.position), {v.color.r, v.color.g, v.color.b, v.color.a * context.groupAlpha}, v.uv};
    }
    context.renderer.DrawGeometry(texture_, placed_, indices_);
}

} // namespace qg
