#include "screens/WallsComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/UISvip.h"
#include "screens/UIWallPack.h"

void RegisterWallsComponents() {
    qg::ComponentRegistry::Register<UIWallPack>("UIWallPack");
    qg::ComponentRegistry::Register<UISvip>("UISvip");
}
