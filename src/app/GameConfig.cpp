#include "app/GameConfig.h"

#include "app/Rounding.h"
#include "platform/core/Log.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <exception>
#include <optional>
#include <system_error>

using qg::Json;
using qg::Log;

namespace {

std::optional<double> ParseNumberText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

bool IsBlank(std::string_view text) {
    for (char ch : text) {
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            return false;
        }
    }
    return true;
}

bool IsEmpty(const Ads_config& ads) {
    return ads.add == 0 && ads.med == 0 && ads.open_hot == 0 && ads.open_cold == 0 && ads.merge.empty() &&
           ads.type_config.reward.empty() && ads.type_config.int_.empty() && ads.type_config.open.empty() &&
           ads.type_config.intThenReward.empty();
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether the top-level member `name` of a valid JSON object text is there and not null. The
// member is chosen as the binding chooses it: the exact name first, otherwise the first one
// that matches ignoring letter case.
bool HasMember(std::string_view text, std::string_view name) {
    Json tree;
    try {
        tree = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        return false;
    }
    if (!tree.is_object()) {
        return false;
    }
    const Json* chosen = nullptr;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (it.key() == name) {
            chosen = &*it;
            break;
        }
        if (chosen == nullptr && SameIgnoringCase(it.key(), name)) {
            chosen = &*it;
        }
    }
    return chosen != nullptr && !chosen->is_null();
}

} // namespace

int BuyInfo::NumsAsInt() const {
    switch (nums.type()) {
    case Json::value_t::number_integer: {
        const auto v = nums.get<Json::number_integer_t>();
        if (v < std::numeric_limits<int>::min()) {
            return std::numeric_limits<int>::min();
        }
        if (v > std::numeric_limits<int>::max()) {
            return std::numeric_limits<int>::max();
        }
        return static_cast<int>(v);
    }
    case Json::value_t::number_unsigned: {
        const auto v = nums.get<Json::number_unsigned_t>();
        return v > static_cast<Json::number_unsigned_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(v);
    }
    case Json::value_t::number_float:
        return Rounding::ToInt(nums.get<double>());
    case Json::value_t::string:
        if (auto value = ParseNumberText(nums.get_ref<const std::string&>())) {
            return Rounding::ToInt(*value);
        }
        return 0;
    default:
        return 0;
    }
}

bool GameConfig::IsComplete() const {
    return !game_config.manul_level.empty() && !game_config.basic_level.a0.empty();
}

std::shared_ptr<GameConfig> GameConfig::Parse(std::string_view text) {
    if (IsBlank(text)) {
        Log::Warn("Configuration text is empty; not taken.");
        return nullptr;
    }
    // "null" binds to an empty configuration, which the completeness check turns away; any
    // other JSON that is not an object fails the binding.
    auto config = std::make_shared<GameConfig>();
    try {
        *config = qg::ParseJsonOrThrow<GameConfig>(text);
    } catch (const std::exception& e) {
        Log::Warn(std::string("Configuration not taken: ") + e.what());
        return nullptr;
    }
    if (!config->IsComplete()) {
        Log::Warn("Configuration has no level records or no maps in pool a0; not taken.");
        return nullptr;
    }
    // A value that is not empty came from the record; only an all-empty one sends us back to
    // the text to see whether the record is there.
    config->hasAdsConfig = !IsEmpty(config->ads_config) || HasMember(text, "ads_config");
    return config;
}
