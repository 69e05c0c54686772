#include "board/MoreBoardComponents.h"

#include "board/CatGuild.h"
#include "board/GameResult.h"
#include "board/GameRevival.h"
#include "board/GuildPop.h"
#include "board/UIRevivalCd.h"
#include "board/UISelectPhotos.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterMoreBoardComponents() {
    qg::ComponentRegistry::Register<CatGuild>("CatGuild");
    qg::ComponentRegistry::Register<GuildPop>("GuildPop");
    qg::ComponentRegistry::Register<GameRevival>("GameRevival");
    qg::ComponentRegistry::Register<UIRevivalCd>("UIRevivalCd");
    qg::ComponentRegistry::Register<GameResult>("GameResult");
    qg::ComponentRegistry::Register<UISelectPhotos>("UISelectPhotos");
}
