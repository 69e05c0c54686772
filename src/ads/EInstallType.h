#pragma once
#include <cstdint>

// How the game was installed, as attribution or the store's referrer tells.
enum class EInstallType : std::int32_t { None = 0, NonOrganic = 1, Organic = 2 };
