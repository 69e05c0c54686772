#include "board/BoardComponents.h"

#include "board/AddTool.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterBoardComponents() {
    qg::ComponentRegistry::Register<NewMapView>("NewMapView");
    qg::ComponentRegistry::Register<MapItem>("MapItem");
    qg::ComponentRegistry::Register<AddTool>("AddTool");
}
