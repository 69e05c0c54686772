/*
 * Registers the component types of the wallpaper, gallery and pass screens with the component
 * registry, each under its class name. The strings for UIWallPack and UISvip match what their
 * TypeName() returns, so renaming one of these classes touches both places.
 */
#include "screens/WallsComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/GalleryBannerWidget.h"
#include "screens/GalleryGridCell.h"
#include "screens/SuperItem.h"
#include "screens/SupremePass.h"
#include "screens/SupremePassItem.h"
#include "screens/SuperList.h"
#include "screens/UIGalleryPop.h"
#include "screens/UISvip.h"
#include "screens/UIWallPack.h"

void RegisterWallsComponents() {
    qg::ComponentRegistry::Register<UIWallPack>("UIWallPack");
    qg::ComponentRegistry::Register<UISvip>("UISvip");
    qg::ComponentRegistry::Register<SuperItem>("SuperItem");
    qg::ComponentRegistry::Register<SuperList>("SuperList");
    qg::ComponentRegistry::Register<UIGalleryPop>("UIGalleryPop");
    qg::ComponentRegistry::Register<GalleryGridCell>("GalleryGridCell");
    qg::ComponentRegistry::Register<GalleryBannerWidget>("GalleryBannerWidget");
    // The type has no include of its own here; its declaration arrives through another of the
    // headers above.
    qg::ComponentRegistry::Register<BannerToggleView>("BannerToggleView");
    qg::ComponentRegistry::Register<SupremePass>("SupremePass");
    qg::ComponentRegistry::Register<SupremePassItem>("SupremePassItem");
}
