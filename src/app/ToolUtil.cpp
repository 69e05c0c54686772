#include "app/ToolUtil.h"

#include "app/LanguageManager.h"
#include "platform/core/Time.h"
#include "platform/storage/DateTimeText.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

namespace {

// Lower case of the letters of the Latin, Latin-1, Greek and Cyrillic blocks.
std::uint32_t ToLower(std::uint32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F) return cp + 0x50;
    return cp;
}

// The code points of UTF-8 text, lower-cased; a stray byte counts as itself.
std::map<std::uint32_t, int> LowerCaseCounts(std::string_view text) {
    std::map<std::uint32_t, int> counts;
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
        if (i + length > text.size()) length = 1;
        std::uint32_t cp = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                length = 1;
                cp = lead;
                break;
            }
            cp = (cp << 6) | (next & 0x3Fu);
        }
        ++counts[ToLower(cp)];
        i += length;
    }
    return counts;
}

std::optional<qg::DateTimeText::TimePoint> ParseLocalTime(std::string_view text) {
    if (auto t = qg::DateTimeText::ParseLocalDateTime(text)) return t;
    if (auto t = qg::DateTimeText::ParseRoundTrip(text)) return t;
    return qg::DateTimeText::ParseLocalDate(text);
}

} // namespace

std::string ToolUtil::GetConfigLanStr(const std::string& key) {
    if (key.empty()) return key;
    LanguageManager* language = LanguageManager::Instance.Get();
    return language ? language->GetText(key) : key;
}

bool ToolUtil::IsOverTime(const std::string& saveTime) {
    if (saveTime.empty()) return false;
    std::optional<qg::DateTimeText::TimePoint> saved = ParseLocalTime(saveTime);
    if (!saved) return true;
    // Local clock against local clock, as the time was written.
    auto now = qg::Time::UtcNow();
    auto nowLocal = now + std::chrono::seconds(qg::Time::UtcOffsetSecondsAt(now));
    auto savedLocal = *saved + std::chrono::seconds(qg::Time::UtcOffsetSecondsAt(*saved));
    double hours = std::chrono::duration<double, std::ratio<3600>>(nowLocal - savedLocal).count();
    return hours >= 23;
}

bool ToolUtil::ContainsAllCharacters(std::string_view source, std::string_view target) {
    if (target.empty()) return true;
    std::map<std::uint32_t, int> have = LowerCaseCounts(source);
    for (auto& [cp, needed] : LowerCaseCounts(target)) {
        auto it = have.find(cp);
        if (it == have.end() || it->second < needed) return false;
    }
    return true;
}
