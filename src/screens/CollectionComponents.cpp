/*
 * Binds six component classes to the names under which the template registry knows them.
 */
#include "screens/CollectionComponents.h"

#include "platform/scene/ComponentRegistry.h"
#include "screens/GalleryThumbnailItem.h"
#include "screens/UIAlbumPop.h"
#include "screens/UISecretLover.h"
#include "screens/UISecretLoverItem.h"
#include "screens/UISecretLoverItemOut.h"
#include "screens/UISecretLoverShowItem.h"

void RegisterCollectionComponents() {
    // The strings are lookup keys, separate from the C++ names: a renamed class keeps its string,
    // or templates using the old one no longer find it.
    qg::ComponentRegistry::Register<UISecretLover>("UISecretLover");
    qg::ComponentRegistry::Register<UISecretLoverItemOut>("UISecretLoverItemOut");
    qg::ComponentRegistry::Register<UISecretLoverItem>("UISecretLoverItem");
    qg::ComponentRegistry::Register<UISecretLoverShowItem>("UISecretLoverShowItem");
    qg::ComponentRegistry::Register<UIAlbumPop>("UIAlbumPop");
    qg::ComponentRegistry::Register<GalleryThumbnailItem>("GalleryThumbnailItem");
}
