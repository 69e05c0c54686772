/*
 * Calls the registration step of both networks' app-open managers.
 */
#include "ads/OpenAdManagers.h"

#include "ads/MaxAdsOpenManager.h"
#include "ads/TopOnOpenManager.h"

void OpenAdManagers::Register() {
    MaxAdsOpenManager::RegisterWithNetwork();
    TopOnOpenManager::RegisterWithNetwork();
}
