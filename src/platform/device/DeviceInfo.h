#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qg {

// The languages a device can report, by name. Anything the locale names that is not in this
// list reports Unknown.
enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Hindi,
    Unknown,
};

// Facts about the machine the game runs on.
class DeviceInfo {
public:
    DeviceInfo() = delete;

    // The language the player reads. The app setting "language" wins when it is not empty: a
    // language name ("Japanese", any case) or a locale ("ja_JP.UTF-8"). Otherwise the locale of
    // messages as gettext picks it: the first non-empty of LC_ALL, LC_MESSAGES and LANG; when
    // that is "C" or "POSIX" (or nothing is set at all) the answer is English; otherwise the
    // first entry of the colon-separated LANGUAGE list that names a known language, else that
    // locale itself. Chinese: "zh_CN", "zh_SG" and "zh-Hans" are simplified, "zh_TW", "zh_HK",
    // "zh_MO" and "zh-Hant" traditional, a bare "zh" simplified.
    static SystemLanguage Language();

    // A locale ("pt_BR.UTF-8", "sr@latin", "zh-Hant-TW") to its language; Unknown for anything
    // unrecognised. "C" and "POSIX" are English.
    static SystemLanguage LanguageFromLocale(std::string_view locale);
    // The enumerator's name ("ChineseSimplified"), and back (any case); nullopt when no name
    // matches.
    static std::string_view LanguageName(SystemLanguage language);
    static std::optional<SystemLanguage> LanguageFromName(std::string_view name);
};

} // namespace qg
