/*
 * Ties the type names used in templates to the story component classes. Each string has to match
 * the name a template uses, and registration has to come before such a template is built.
 */
#include "screens/StoryComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/UIOurShowItem.h"
#include "screens/UIOurStory.h"
#include "screens/UIOurStoryItem.h"
#include "screens/UIOurStoryItemOut.h"
#include "screens/UIShowMovie.h"

void RegisterStoryComponents() {
    qg::ComponentRegistry::Register<UIOurStory>("UIOurStory");
    qg::ComponentRegistry::Register<UIOurStoryItemOut>("UIOurStoryItemOut");
    qg::ComponentRegistry::Register<UIOurStoryItem>("UIOurStoryItem");
    qg::ComponentRegistry::Register<UIOurShowItem>("UIOurShowItem");
    qg::ComponentRegistry::Register<UIShowMovie>("UIShowMovie");
}
