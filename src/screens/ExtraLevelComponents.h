#pragma once
#include "platform/core/Task.h"
#include "platform/storage/Json.h"

#include <optional>
#include <string>
#include <vector>

// The extra- and special-level screens: their components, and the photo pools as the
// extra-level cards ask for them (set at start-up into ExtraLevelManager's hooks).
void RegisterExtraLevelComponents();

namespace ExtraLevelPhotoPools {
// Up to `count` uncollected photos of the tag's pool, as photo records.
qg::Task<std::vector<qg::Json>> GetPhotoItems(std::string tag, int count);
// A photo of the tag's pool that is none of `excluded` (by photo id).
qg::Task<std::optional<qg::Json>> GetPhotoExcept(std::string tag, std::vector<qg::Json> excluded);
} // namespace ExtraLevelPhotoPools
