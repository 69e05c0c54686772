/*
 * Ties each board component class to the type name by which the registry creates it.
 */
#include "board/BoardComponents.h"

#include "board/AddTool.h"
#include "board/GamePage.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "board/UIPassLevel.h"
#include "board/UIRevival.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterBoardComponents() {
    qg::ComponentRegistry::Register<NewMapView>("NewMapView");
    qg::ComponentRegistry::Register<MapItem>("MapItem");
    // The string equals what AddTool::TypeName() returns; keep the two alike when renaming.
    qg::ComponentRegistry::Register<AddTool>("AddTool");
    qg::ComponentRegistry::Register<UIRevival>("UIRevival");
    qg::ComponentRegistry::Register<UIPassLevel>("UIPassLevel");
    qg::ComponentRegistry::Register<NewGameResult>("NewGameResult");
    qg::ComponentRegistry::Register<GamePage>("GamePage");
}
