#pragma once
#include "platform/core/GameContext.h"
#include "platform/core/Event.h"
#include "platform/device/DeviceInfo.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"
#include "platform/storage/OrderedMap.h"

#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Language;

// The localisation table (taken from the configuration's Language rows) and the current
// language, chosen from the device's language when the component is created. A component of
// the start scene with an accessor of its own: the first one created is the instance, later
// ones destroy themselves.
class LanguageManager : public qg::Behaviour {
public:
    // The one live LanguageManager (null before one is created).
    static qg::Ref<LanguageManager>& Instance() {
        struct Slot {
            qg::Ref<LanguageManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }

    const char* TypeName() const override { return "LanguageManager"; }
    void Awake() override;
    void Update() override;

    // The table code of the device's language (see the table in the .cpp).
    static std::string GetSystemLanguageCode();
    static std::string CodeOf(qg::SystemLanguage language);

    // Takes the table from the configuration in force, then SetLanguage(CurrentLanguage).
    void OnInitDataEnd();
    // Adds the rows of the configuration in force, keys trimmed; a later row of a key replaces
    // the earlier one. The table is never cleared.
    void LoadLanguageFile();
    // Adds the rows of the configuration that ships with the game (resource "Config/gameConfig"),
    // so that what shows before the first configuration arrives (the loading overlay) is in the
    // device's language; every configuration taken later replaces the rows it carries. Returns
    // false, with a warning, when the resource is missing or unreadable (after a prefetch it
    // gives true at once, and such a warning comes when the rows are taken: see below).
    bool LoadBuiltInTable();
    // Reads the shipped table now and parses it on a worker. The next LoadBuiltInTable then does
    // not wait for it: the rows are added when the worker is done (posted to the main loop), or
    // as soon as anything here needs them (a text looked up, a configuration's rows, a language
    // set), whichever comes first, so no text is ever looked up without them. Problems are
    // warned about then. Without a loop it does nothing.
    void PrefetchBuiltInTable();
    // The key's text in the current language, else the key itself.
    std::string GetText(const std::string& key);
    // Sets the current language, raises OnLanguageChanged, then runs every action of
    // activeTextRefEvent.
    void SetLanguage(const std::string& code);
    // Runs the action stored under the key, when there is one.
    void RunEvent(const std::string& key);

    std::string CurrentLanguage = "zh";
    std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> localizedTexts;
    qg::OrderedMap<std::string, std::function<void()>> activeTextRefEvent;
    qg::Event<> OnLanguageChanged;
    // The codes the debug key (Z, only with the app setting "debugKeys" on) cycles through.
    const std::vector<std::string> languageCodes = {"zh", "zh-hant", "en", "es", "pt", "fr", "ru", "de", "it",
                                                    "ar", "ja", "ko", "hi", "po", "tu", "du", "ro", "gr"};
    int currentIndex = -1;

    // Whether the debug keys are on (app setting "debugKeys": "1", "true", "on" or "yes").
    static bool DebugKeysEnabled();

private:
    // The shipped table being parsed ahead (see PrefetchBuiltInTable): its rows, or why not.
    struct BuiltInRows {
        std::vector<::Language> rows;
        bool missing = false;  // no such resource
        std::string error;     // why the text could not be read as a table
    };
    static BuiltInRows ParseBuiltInTable(const std::optional<std::string>& text);
    std::future<BuiltInRows> builtInPrefetch_;
    bool builtInPending_ = false;  // LoadBuiltInTable left the prefetched rows to come
    // Adds the prefetched rows now if LoadBuiltInTable left them to come (waiting for the
    // worker if need be).
    void JoinBuiltInTable();
    bool TakeBuiltInRows(BuiltInRows table);

    void AddRows(const std::vector<::Language>& rows);
};
