/*
 * Binds the names "CatGuild" and "GuildPop" to their classes for creation from templates.
 */
#include "board/GuideComponents.h"

#include "board/CatGuild.h"
#include "board/GuildPop.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterGuideComponents() {
    qg::ComponentRegistry::Register<CatGuild>("CatGuild");
    qg::ComponentRegistry::Register<GuildPop>("GuildPop");
}
