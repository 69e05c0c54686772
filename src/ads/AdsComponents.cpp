/*
 * Binds each ad component class to a text name, which must stay equal to the one that templates
 * use.
 */
#include "ads/AdsComponents.h"

#include "ads/AdCountDownForce.h"
#include "ads/AdCountdown.h"
#include "ads/AdMask.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterAdsComponents() {
    using qg::ComponentRegistry;
    ComponentRegistry::Register<AdCountdown>("AdCountdown");
    ComponentRegistry::Register<AdCountDownForce>("AdCountDownForce");
    ComponentRegistry::Register<AdMask>("AdMask");
}
