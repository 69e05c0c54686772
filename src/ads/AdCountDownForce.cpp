/*
 * Gives the shared countdown its own popup and event names, and ends it in ShowAdContent.
 */
#include "ads/AdCountDownForce.h"

#include "ads/ShowAdManager.h"
#include "app/UIConst.h"

std::string AdCountDownForce::PopupName() const { return UIConst::AdCountDownForce; }
std::string AdCountDownForce::FraName() const { return "rewardForceCD"; }
void AdCountDownForce::StartAd() { ShowAdManager::Instance().ShowAdContent(); }
