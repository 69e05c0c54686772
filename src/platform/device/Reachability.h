#pragma once

namespace qg {

// How the device reaches the internet. A desktop counts as on the local network unless the
// app setting "reachability" says otherwise ("none", "carrier", "local") or a test or the
// automation driver switches it.
enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Reachability {
public:
    static NetworkReachability Current();
    static void Set(NetworkReachability value);
    static void SetOnline(bool online) {
        Set(online ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable);
    }
    static bool IsOnline() { return Current() != NetworkReachability::NotReachable; }
    // Forgets a switched value: the app setting holds again.
    static void Reset();
};

} // namespace qg
