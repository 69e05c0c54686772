/*
 * Enters the components of the lobby, loading, settings and store screens in the component
 * registry, each under a string equal to its class name. It is one flat list with no state of its
 * own, and list items have their own entries beside the lists that show them.
 */
#include "screens/ScreensComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/HomePage.h"
#include "screens/BtnAddCoin.h"
#include "screens/BtnAddDiamond.h"
#include "screens/BtnSvip.h"
#include "screens/FlowerDropper.h"
#include "screens/HomePageBg.h"
#include "screens/InGameLoading.h"
#include "screens/InfiniteScroll.h"
#include "screens/Loading.h"
#include "screens/UIPlayerInfo.h"
#include "screens/UISettings.h"
#include "screens/SimpleItem.h"
#include "screens/SimpleList.h"
#include "screens/StoreCoin.h"
#include "screens/StoreCoinItem.h"

// The string is the lookup key, so renaming a class means keeping its key in step with the
// templates that use it. For Loading and InfiniteScroll it is also what TypeName() returns.
void RegisterScreensComponents() {
    qg::ComponentRegistry::Register<Loading>("Loading");
    qg::ComponentRegistry::Register<InGameLoading>("InGameLoading");
    qg::ComponentRegistry::Register<HomePageBg>("HomePageBg");
    qg::ComponentRegistry::Register<BtnAddCoin>("BtnAddCoin");
    qg::ComponentRegistry::Register<BtnAddDiamond>("BtnAddDiamond");
    qg::ComponentRegistry::Register<BtnSvip>("BtnSvip");
    qg::ComponentRegistry::Register<FlowerDropper>("FlowerDropper");
    qg::ComponentRegistry::Register<UISettings>("UISettings");
    qg::ComponentRegistry::Register<UIPlayerInfo>("UIPlayerInfo");
    qg::ComponentRegistry::Register<SimpleItem>("SimpleItem");
    qg::ComponentRegistry::Register<SimpleList>("SimpleList");
    qg::ComponentRegistry::Register<InfiniteScroll>("InfiniteScroll");
    qg::ComponentRegistry::Register<HomePage>("HomePage");
    qg::ComponentRegistry::Register<StoreCoin>("StoreCoin");
    qg::ComponentRegistry::Register<StoreCoinItem>("StoreCoinItem");
}
