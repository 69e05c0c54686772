/*
 * Answers how the device reaches the internet: a value switched at run time wins, otherwise the
 * app setting is read afresh on each call. Unknown setting texts count as the local network.
 */
#include "platform/device/Reachability.h"

#include "platform/device/AppSettings.h"

#include <optional>

namespace qg {
namespace {
// Empty means nothing is switched.
std::optional<NetworkReachability>& Switched() {
    static std::optional<NetworkReachability> value;
    return value;
}
} // namespace

NetworkReachability Reachability::Current() {
    if (Switched()) return *Switched();
    std::string setting = AppSettings::Get("reachability", "local");
    if (setting == "none") return NetworkReachability::NotReachable;
    if (setting == "carrier") return NetworkReachability::ReachableViaCarrierDataNetwork;
    return NetworkReachability::ReachableViaLocalAreaNetwork;
}

void Reachability::Set(NetworkReachability value) { Switched() = value; }
void Reachability::Reset() { Switched().reset(); }

} // namespace qg
