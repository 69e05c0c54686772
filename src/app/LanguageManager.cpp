/*
 * Maps text keys to their translations and tells listeners when the language changes. Rows come
 * first from the shipped configuration, optionally parsed ahead on a worker, and then from the
 * loaded configuration, whose rows replace shipped ones with the same key. A prefetched table
 * enters the map only after LoadBuiltInTable has marked it pending; GetText, SetLanguage and
 * LoadLanguageFile join it first, so they never work without it. The map itself is changed only on
 * the main loop.
 */
#include "app/LanguageManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/Utf8.h"
#include "platform/device/AppSettings.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/host/Input.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/JsonRecord.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <utility>

namespace {

// White space as the configuration's authoring tools know it: ASCII, no-break and the
// typographic and ideographic spaces.
bool IsWhiteSpace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Trims whole UTF-8 code points, so a multi-byte space such as U+3000 goes entirely. A text of
// nothing but white space gives an empty string.
std::string Trim(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        auto [cp, length] = Utf8::Decode(s, begin);
        if (!IsWhiteSpace(cp)) break;
        begin += length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        // For a text ending in E3 80 80, the step back passes two continuation bytes and decodes 3
        // bytes from E3, landing exactly on end. If the length does not match, the tail is
        // malformed and is kept.
        auto [cp, length] = Utf8::Decode(s, start);
        if (start + length != end || !IsWhiteSpace(cp)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

} // namespace

// The first manager to wake becomes the instance and survives scene changes; a later one destroys
// its own object and must not touch the language.
void LanguageManager::Awake() {
    if (Instance()) {
        if (Instance().Get() != this) qg::GameObject::Destroy(gameObject());
        return;
    }
    Instance().Reset(this);
    gameObject()->DontDestroyOnLoad();
    CurrentLanguage = GetSystemLanguageCode();
}

void LanguageManager::Update() {
    // The key is tested first, so the setting is read only on a key press.
    if (!qg::Input::GetKeyDown('z') || !DebugKeysEnabled()) return;
    currentIndex = (currentIndex + 1) % static_cast<int>(languageCodes.size());
    SetLanguage(languageCodes[static_cast<std::size_t>(currentIndex)]);
}

bool LanguageManager::DebugKeysEnabled() {
    std::string value = qg::AppSettings::Get("debugKeys", "0");
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "1" || value == "true" || value == "on" || value == "yes";
}

// These codes must equal the column keys in AddRows, or GetText falls back to showing keys. Some
// differ from ISO 639-1, such as "du", "gr", "po" and "tu", so standard codes cannot be swapped in
// on one side only.
std::string LanguageManager::CodeOf(qg::SystemLanguage language) {
    using L = qg::SystemLanguage;
    switch (language) {
    case L::Arabic: return "ar";
    case L::Dutch: return "du";
    case L::French: return "fr";
    case L::German: return "de";
    case L::Greek: return "gr";
    case L::Hindi: return "hi";
    case L::Italian: return "it";
    case L::Japanese: return "ja";
    case L::Korean: return "ko";
    case L::Polish: return "po";
    case L::Portuguese: return "pt";
    case L::Romanian: return "ro";
    case L::Russian: return "ru";
    case L::Spanish: return "es";
    case L::Turkish: return "tu";
    case L::ChineseTraditional: return "zh-hant";
    default: return "en";  // Chinese (generic and Simplified), Unknown and every other language
    }
}

std::string LanguageManager::GetSystemLanguageCode() { return CodeOf(qg::DeviceInfo::Language()); }

// The rows must be in place before SetLanguage runs the listeners, which may fetch their texts
// again at that moment.
void LanguageManager::OnInitDataEnd() {
    LoadLanguageFile();
    SetLanguage(CurrentLanguage);
}

void LanguageManager::LoadLanguageFile() {
    JoinBuiltInTable();  // the configuration's rows go over the shipped ones, never under
    const std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (config) AddRows(config->Language);
}

namespace {
// Only the text table of the shipped configuration; the rest of it is taken by the start-up
// when no configuration comes from the server.
struct BuiltInTextTable {
    std::vector<::Language> Language;
};
QG_JSON_RECORD(BuiltInTextTable, Language)
} // namespace

// Runs on a worker as well as on the main loop, so it touches no member and logs nothing; failures
// travel back in the result for TakeBuiltInRows to report.
LanguageManager::BuiltInRows LanguageManager::ParseBuiltInTable(const std::optional<std::string>& text) {
    BuiltInRows out;
    if (!text) {
        out.missing = true;
        return out;
    }
    try {
        out.rows = qg::ParseJsonMembersOrThrow<BuiltInTextTable>(*text, {"Language"}).Language;
    } catch (const std::exception& e) {
        out.error = e.what();
        // An empty error means success to TakeBuiltInRows, so an exception without a message still
        // needs a text.
        if (out.error.empty()) out.error = "unknown error";
    }
    return out;
}

void LanguageManager::PrefetchBuiltInTable() {
    qg::Loop* loop = qg::Loop::Current();
    // The future stays valid until JoinBuiltInTable takes it, which keeps a second prefetch from
    // replacing the first.
    if (!loop || builtInPrefetch_.valid() || builtInPending_) return;
    // The file is read here (resource paths belong to the main loop); only the parse moves.
    auto text = std::make_shared<const std::optional<std::string>>(qg::Resources::LoadText("Config/gameConfig"));
    // A promise cannot be copied; the shared pointer keeps the task copyable. If the task is
    // dropped unrun, the promise breaks and JoinBuiltInTable catches that as a future_error.
    auto parsed = std::make_shared<std::promise<BuiltInRows>>();
    builtInPrefetch_ = parsed->get_future();
    loop->Workers().Push([text, parsed] {
        // Set before the post, so the join on the main loop finds the result ready and does not
        // wait.
        parsed->set_value(ParseBuiltInTable(*text));
        qg::Loop::Post([] {
            if (LanguageManager::Instance()) LanguageManager::Instance()->JoinBuiltInTable();
        });
    });
}

// With a prefetch under way, true means only that the rows will be joined later; a parse failure
// then shows up in the log alone. Without one, the result tells whether the rows were added.
bool LanguageManager::LoadBuiltInTable() {
    JoinBuiltInTable();  // an earlier call's rows first
    if (builtInPrefetch_.valid()) {
        builtInPending_ = true;
        return true;
    }
    return TakeBuiltInRows(ParseBuiltInTable(qg::Resources::LoadText("Config/gameConfig")));
}

void LanguageManager::JoinBuiltInTable() {
    if (!builtInPending_) return;
    builtInPending_ = false;
    // Moving the future out leaves the member invalid, so a later prefetch can start. The get()
    // below blocks the main loop if the worker is still parsing.
    std::future<BuiltInRows> prefetch = std::move(builtInPrefetch_);
    BuiltInRows table;
    try {
        table = prefetch.get();
    } catch (const std::future_error&) {
        // The worker went with its loop before parsing: read it here after all.
        table = ParseBuiltInTable(qg::Resources::LoadText("Config/gameConfig"));
    }
    TakeBuiltInRows(std::move(table));
}

bool LanguageManager::TakeBuiltInRows(BuiltInRows table) {
    if (table.missing) {
        qg::Log::Warn("LanguageManager: no built-in configuration; texts show their keys until one arrives");
        return false;
    }
    if (!table.error.empty()) {
        qg::Log::Warn("LanguageManager: the built-in text table cannot be read: " + table.error);
        return false;
    }
    AddRows(table.rows);
    return true;
}

void LanguageManager::AddRows(const std::vector<::Language>& rows) {
    for (const ::Language& row : rows) {
        std::string key = Trim(row.key);
        if (key.empty()) continue;  // a row without a key
        // A repeated key replaces the whole entry, not single languages: if the later row has an
        // empty "es", the earlier Spanish text is gone and GetText returns the empty text.
        localizedTexts.insert_or_assign(std::move(key), std::map<std::string, std::string, std::less<>>{
                                                            {"en", row.en},
                                                            {"es", row.es},
                                                            {"pt", row.pt},
                                                            {"fr", row.fr},
                                                            {"ru", row.ru},
                                                            {"de", row.de},
                                                            {"it", row.it},
                                                            {"ar", row.ar},
                                                            {"ja", row.ja},
                                                            {"ko", row.ko},
                                                            {"hi", row.hi},
                                                            {"zh-hant", row.zh_hant},
                                                            {"po", row.po},
                                                            {"tu", row.tu},
                                                            {"du", row.du},
                                                            {"ro", row.ro},
                                                            {"gr", row.gr},
                                                        });
    }
}

// The key is looked up exactly as given, while stored keys are trimmed, so " play" does not find
// "play" and comes back unchanged.
std::string LanguageManager::GetText(const std::string& key) {
    JoinBuiltInTable();
    auto entry = localizedTexts.find(key);
    if (entry == localizedTexts.end()) return key;
    auto text = entry->second.find(CurrentLanguage);
    return text == entry->second.end() ? key : text->second;
}

void LanguageManager::SetLanguage(const std::string& code) {
    JoinBuiltInTable();
    CurrentLanguage = code;
    OnLanguageChanged.Invoke();
    // The actions are copied because one may add or remove entries while running, which could
    // invalidate the map's iterators. A copied action still runs if an earlier one removed its
    // entry.
    std::vector<std::function<void()>> actions;
    for (auto& [key, action] : activeTextRefEvent) actions.push_back(action);
    for (auto& action : actions)
        if (action) action();
}

void LanguageManager::RunEvent(const std::string& key) {
    auto it = activeTextRefEvent.find(key);
    if (it != activeTextRefEvent.end() && it->second) {
        // Copied so that the action may remove its own entry without destroying the function being
        // run.
        auto action = it->second;
        action();
    }
}
