#pragma once
#include "app/Singleton.h"

#include <string>
#include <string_view>

// Small operations every subsystem uses.
class ToolUtil : public Singleton<ToolUtil> {
public:
    // The key's text in the current language; the key itself when there is none (an empty
    // key is returned as it is).
    static std::string GetConfigLanStr(const std::string& key);

    // Diagnostics of the game's own code: they write nothing.
    template <class... Args>
    static void Log(const Args&...) {}
    template <class... Args>
    static void LogWarning(const Args&...) {}
    template <class... Args>
    static void LogError(const Args&...) {}

    // Whether 23 hours or more have passed since a local time "yyyy-MM-dd HH:mm:ss": false for
    // an empty text, true for a text that is no time.
    static bool IsOverTime(const std::string& saveTime);

    // Whether the source holds every character of the target at least as often as the
    // target does, both lower-cased; an empty target gives true.
    static bool ContainsAllCharacters(std::string_view source, std::string_view target);

private:
    friend class Singleton<ToolUtil>;
    ToolUtil() = default;
};
