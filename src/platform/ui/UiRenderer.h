#pragma once
#include "platform/core/Math.h"
#include "platform/scene/Transform.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qg {

class GameObject;
class Graphic;
class Renderer;

// Draws the UI: every canvas root in drawing order (Canvas::RootsInDrawOrder), each subtree
// depth-first with children in sibling order (last on top), skipping inactive objects.
// Canvas groups multiply their alpha down the tree (a group that ignores its parents starts
// afresh); a subtree whose alpha comes to 0 is skipped whole, including any group inside it
// that would ignore its parents. A RectMask2D or a Mask clips its children to its rect (the
// axis-aligned bounds of its world corners); a Mask's own graphic is drawn only when
// showMaskGraphic. Each enabled graphic draws itself with its world matrix, which the walk
// works out top-down from the transforms' local values (no per-object climb to the root).
//
// One per loop (the engine host owns it, or use it as a Loop service). Main loop only.
class UiRenderer {
public:
    static constexpr Color kDefaultClearColor{0.12f, 0.12f, 0.13f, 1};

    Color clearColor() const { return clearColor_; }
    // The colour behind everything (letterbox bars included); a change is drawn next time.
    void SetClearColor(Color color);

    // Clears the output and draws every canvas; does not present.
    void Draw(Renderer& renderer);
    // Draws and presents only when the scene changed since the last time (Scene::MarkDirty)
    // or the renderer asked for a redraw; otherwise does nothing. True when it drew.
    bool DrawIfNeeded(Renderer& renderer);

    // Graphics drawn by the last Draw, and how many frames were drawn so far.
    std::size_t graphicsDrawn() const { return graphicsDrawn_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }

private:
    struct Node {
        Affine2D world;
        Vec2 size;
        Vec2 pivot;
        float alpha = 1;
    };
    void Walk(GameObject& object, const Node* parent, Renderer& renderer);
    void DrawGraphic(Graphic& graphic, Renderer& renderer, const Node& node, Rect rect);

    Color clearColor_ = kDefaultClearColor;
    bool clearColorChanged_ = false;
    std::vector<GameObject*> roots_;
    std::size_t graphicsDrawn_ = 0;
    std::uint64_t framesDrawn_ = 0;
};

} // namespace qg
