/*
 * Ties the names that templates use for the drawing components to the C++ types behind them.
 */
#include "platform/ui/UiComponents.h"

#include "platform/media/VideoPlayer.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/SkeletonAnimation.h"
#include "platform/ui/Text.h"

namespace qg {

void RegisterUiGraphics() {
    // The string is the contract with the templates: the class may be renamed, but a changed
    // string leaves templates naming a component that is not registered here.
    ComponentRegistry::Register<Canvas>("Canvas");
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup");
    ComponentRegistry::Register<RectMask2D>("RectMask2D");
    ComponentRegistry::Register<Mask>("Mask");
    ComponentRegistry::Register<Image>("Image");
    ComponentRegistry::Register<RawImage>("RawImage");
    ComponentRegistry::Register<Text>("Text");
    ComponentRegistry::Register<SkeletonAnimation>("SkeletonAnimation");
    // Screens that show videos carry the player in their templates.
    ComponentRegistry::Register<VideoPlayer>("VideoPlayer");
}

} // namespace qg
