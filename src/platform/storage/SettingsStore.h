#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qg {

// The player's key/value settings: 32-bit ints, 32-bit floats and strings under string keys.
//
// A key holds one type at a time: reading it as another type gives the default, and setting it
// with another type replaces it. Changes live in memory until Save, which writes the whole store
// to its file atomically (Files::WriteAllText). Changes made after the last Save are lost if the
// process dies before the next one; that is by design, the game saves at its checkpoints and at
// a clean quit.
//
// File format (UTF-8 JSON):
//   {"version":1,"values":{"GameLevel":{"i":3},"Volume":{"f":0.5},"PlayerName":{"s":"Player"}}}
// Floats are written with enough digits to read back bit-exact; NaN and the infinities are written
// as the strings "NaN", "Infinity" and "-Infinity".
//
// Loading: a missing file gives an empty store. An unreadable or corrupt file gives an empty store
// and an error line, and the file is moved aside to "<file>.corrupt" (replacing an older one) so
// that the next Save does not destroy it. A value that cannot be read as its type (an "i" that is
// no integer or lies outside the int range, an "f" outside the float range that is not one of the
// texts above, an "s" that is no string, null, an unknown or extra tag) drops only its key: the
// other keys load, the whole file is copied to "<file>.corrupt" (replacing an older one) with an
// error line, and the next Save writes the store without the dropped keys.
//
// Not thread-safe: use it from the main loop only (that includes Main()).
class SettingsStore {
public:
    // Loads from `path`; a relative path is taken under the data folder.
    explicit SettingsStore(std::filesystem::path path);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    SettingsStore(SettingsStore&&) = default;
    SettingsStore& operator=(SettingsStore&&) = default;

    // Drops everything in memory (saved or not) and loads `path`, which becomes the store's file.
    // False when the file existed but could not be used in full (it is then moved or copied aside
    // as described).
    bool Load(const std::filesystem::path& path);
    const std::filesystem::path& Path() const { return path_; }

    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    std::string GetString(std::string_view key, std::string defaultValue = "") const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string value);

    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the whole store to its file. Skips the write when nothing changed since the last
    // successful Save or Load. False (and logged) when the write failed; the changes stay pending.
    // Inside a SaveBatch the write waits for the batch's end (and Save gives true).
    bool Save();

    // For a step that saves several times in a row (the start-up sets a handful of first-launch
    // keys, each saved where it is set): while a batch is alive, Save only notes that a write is
    // wanted, and the end of the outermost batch makes that one write. A failed write is logged
    // there and its changes stay pending for the next Save, as with any Save. The store must
    // outlive its batches.
    class SaveBatch {
    public:
        explicit SaveBatch(SettingsStore& store);
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;

    private:
        SettingsStore& store_;
    };

    // The process-wide store, loaded from Files::DataPath("settings.json") on first use.
    static SettingsStore& Main();
    // Replaces the process-wide store without saving it: with a path, by a store loaded from it;
    // with none, the next Main() loads from the data folder again.
    static void ResetMainForTests(const std::filesystem::path& path = {});

private:
    using Value = std::variant<int, float, std::string>;
    using Values = std::map<std::string, Value, std::less<>>;

    void Set(std::string_view key, Value value);
    std::string Serialize() const;
    // Fills `out` from the file's text; false with the reason in `why` when it is not a valid store.
    // The keys whose values cannot be read are left out of `out` and listed in `dropped`.
    static bool Parse(const std::string& text, Values& out, std::vector<std::string>& dropped, std::string& why);
    void MoveAside(std::string_view why);
    void KeepCopyAside(std::string_view text, const std::vector<std::string>& dropped);

    std::filesystem::path path_;
    Values values_;
    bool dirty_ = false;
    int batches_ = 0;           // SaveBatch objects alive
    bool saveWanted_ = false;   // a Save was asked for inside them
};

} // namespace qg
