/*
 * Works out the player's language and converts between SystemLanguage enumerators, their names and
 * locale strings. Two constant tables drive it: one pairs enumerators with names, the other pairs
 * language codes with enumerators. Language() tries the app setting as a name and then as a
 * locale, and turns to the environment variables only when the setting is empty. Text is compared
 * in lowered ASCII copies, so case does not matter. No result is kept between calls, so each call
 * reads the setting and the environment anew.
 */
#include "platform/device/DeviceInfo.h"

#include "platform/device/AppSettings.h"

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qg {
namespace {

// Scanned in order for lookups in both directions. The length is written by hand and has to match
// the rows: a missing row would be filled with the enumerator of value 0 and an empty name, so an
// empty name would then be read as Afrikaans.
constexpr std::array<std::pair<SystemLanguage, std::string_view>, 44> kNames{{
    {SystemLanguage::Afrikaans, "Afrikaans"},
    {SystemLanguage::Arabic, "Arabic"},
    {SystemLanguage::Basque, "Basque"},
    {SystemLanguage::Belarusian, "Belarusian"},
    {SystemLanguage::Bulgarian, "Bulgarian"},
    {SystemLanguage::Catalan, "Catalan"},
    {SystemLanguage::Chinese, "Chinese"},
    {SystemLanguage::Czech, "Czech"},
    {SystemLanguage::Danish, "Danish"},
    {SystemLanguage::Dutch, "Dutch"},
    {SystemLanguage::English, "English"},
    {SystemLanguage::Estonian, "Estonian"},
    {SystemLanguage::Faroese, "Faroese"},
    {SystemLanguage::Finnish, "Finnish"},
    {SystemLanguage::French, "French"},
    {SystemLanguage::German, "German"},
    {SystemLanguage::Greek, "Greek"},
    {SystemLanguage::Hebrew, "Hebrew"},
    {SystemLanguage::Hungarian, "Hungarian"},
    {SystemLanguage::Icelandic, "Icelandic"},
    {SystemLanguage::Indonesian, "Indonesian"},
    {SystemLanguage::Italian, "Italian"},
    {SystemLanguage::Japanese, "Japanese"},
    {SystemLanguage::Korean, "Korean"},
    {SystemLanguage::Latvian, "Latvian"},
    {SystemLanguage::Lithuanian, "Lithuanian"},
    {SystemLanguage::Norwegian, "Norwegian"},
    {SystemLanguage::Polish, "Polish"},
    {SystemLanguage::Portuguese, "Portuguese"},
    {SystemLanguage::Romanian, "Romanian"},
    {SystemLanguage::Russian, "Russian"},
    {SystemLanguage::SerboCroatian, "SerboCroatian"},
    {SystemLanguage::Slovak, "Slovak"},
    {SystemLanguage::Slovenian, "Slovenian"},
    {SystemLanguage::Spanish, "Spanish"},
    {SystemLanguage::Swedish, "Swedish"},
    {SystemLanguage::Thai, "Thai"},
    {SystemLanguage::Turkish, "Turkish"},
    {SystemLanguage::Ukrainian, "Ukrainian"},
    {SystemLanguage::Vietnamese, "Vietnamese"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified"},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional"},
    {SystemLanguage::Hindi, "Hindi"},
    {SystemLanguage::Unknown, "Unknown"},
}};

// ISO 639 codes (two letters, plus the old and the alternative ones still met in locales).
constexpr std::array<std::pair<std::string_view, SystemLanguage>, 48> kCodes{{
    {"af", SystemLanguage::Afrikaans},  {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian},  {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},   {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},     {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},  {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},     {"lv", SystemLanguage::Latvian},    {"lt", SystemLanguage::Lithuanian},
    {"no", SystemLanguage::Norwegian},  {"nb", SystemLanguage::Norwegian},  {"nn", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},    {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},  {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},    {"uk", SystemLanguage::Ukrainian},
    {"vi", SystemLanguage::Vietnamese}, {"hi", SystemLanguage::Hindi},      {"zh", SystemLanguage::ChineseSimplified},
}};

// ASCII letters only and independent of the C locale; the bytes of multi-byte characters pass
// through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// getenv gives null for an unset variable, and a std::string must not be built from null. Unset
// and empty variables therefore look the same to the callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool IsCLocale(std::string_view locale) {
    // The codeset or modifier is cut off first, so "C.UTF-8" becomes "c" and matches. Without "."
    // or "@" the search gives npos and substr keeps the whole text.
    std::string lower = LowerCopy(locale.substr(0, locale.find_first_of(".@")));
    return lower == "c" || lower == "posix";
}

} // namespace

std::string_view DeviceInfo::LanguageName(SystemLanguage language) {
    for (const auto& [value, name] : kNames)
        if (value == language) return name;
    // Reached only by a value cast from outside the enumerators, since each of those has a row in
    // kNames.
    return "Unknown";
}

std::optional<SystemLanguage> DeviceInfo::LanguageFromName(std::string_view name) {
    // A blank name matches no row and gives nullopt. The text "unknown" does match one and gives
    // SystemLanguage::Unknown, which callers must not confuse with nullopt.
    std::string lower = LowerCopy(Trimmed(name));
    for (const auto& [value, known] : kNames)
        if (LowerCopy(known) == lower) return value;
    return std::nullopt;
}

SystemLanguage DeviceInfo::LanguageFromLocale(std::string_view locale) {
    locale = Trimmed(locale);
    if (locale.empty()) return SystemLanguage::Unknown;
    // Has to come before the table search: "c" and "posix" are not in kCodes and would end as
    // Unknown.
    if (IsCLocale(locale)) return SystemLanguage::English;
    // language[_territory][.codeset][@modifier], or a tag such as "zh-Hant-TW".
    std::string head = LowerCopy(locale.substr(0, locale.find_first_of(".@")));
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits "zh-hant-tw" into "zh", "hant" and "tw". The test is <= so that an empty head (from
    // ".UTF-8") still yields one empty part, which keeps parts.front() valid below; after the last
    // part, start is size + 1 and the loop ends.
    while (start <= head.size()) {
        std::size_t end = head.find_first_of("_-", start);
        if (end == std::string::npos) end = head.size();
        parts.push_back(head.substr(start, end - start));
        start = end + 1;
    }
    const std::string& code = parts.front();
    for (const auto& [known, language] : kCodes) {
        // The whole first part must match, so "fil" is not taken for "fi".
        if (known != code) continue;
        if (language != SystemLanguage::ChineseSimplified) return language;
        // The first part that decides wins: "zh-Hans-HK" is simplified because "hans" stands
        // before "hk". Parts that say nothing about the script are passed over.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::string& p = parts[i];
            if (p == "hant" || p == "tw" || p == "hk" || p == "mo") return SystemLanguage::ChineseTraditional;
            if (p == "hans" || p == "cn" || p == "sg") return SystemLanguage::ChineseSimplified;
        }
        return SystemLanguage::ChineseSimplified;
    }
    return SystemLanguage::Unknown;
}

SystemLanguage DeviceInfo::Language() {
    // Copied into a string within the same expression, because the trimmed view may point into a
    // temporary returned by Get.
    std::string setting(Trimmed(AppSettings::Get("language")));
    if (!setting.empty()) {
        if (auto named = LanguageFromName(setting)) return *named;
        // A setting that is neither a name nor a known locale gives Unknown here; the environment
        // is not consulted for it.
        return LanguageFromLocale(setting);
    }
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(name);
        if (!locale.empty()) break;
    }
    // Tested before LANGUAGE is read, so LANG=C with LANGUAGE=de gives English, not German.
    if (locale.empty() || IsCLocale(locale)) return SystemLanguage::English;
    const std::string languages = Env("LANGUAGE");
    // A view into languages, which therefore has to stay alive and unchanged during the loop.
    std::string_view rest = languages;
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        // For the last entry colon is npos and substr takes all that is left. With "xx:de:fr",
        // "xx" is Unknown and skipped, and "de" returns German. Empty entries are Unknown too and
        // skipped the same way.
        std::string_view entry = rest.substr(0, colon);
        SystemLanguage language = LanguageFromLocale(entry);
        if (language != SystemLanguage::Unknown) return language;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return LanguageFromLocale(locale);
}

} // namespace qg
