#include "screens/ScreensComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/InGameLoading.h"
#include "screens/Loading.h"

void RegisterScreensComponents() {
    qg::ComponentRegistry::Register<Loading>("Loading");
    qg::ComponentRegistry::Register<InGameLoading>("InGameLoading");
}
