#include "app/GameConfig.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The text table that ships with the game: what a player sees before (or without) a remote
// configuration, in every language the game offers.

namespace {

namespace fs = std::filesystem;

std::shared_ptr<GameConfig> BuiltInConfig() {
    return GameConfig::Parse(qg::Files::ReadAllText(qg::AppSettings::ResourcesDir() / "Config" / "gameConfig.json"));
}

// The stored language columns (the "zh" field is never read) with their names.
std::vector<std::pair<const char*, std::string Language::*>> Columns() {
    return {{"en", &Language::en},   {"es", &Language::es},   {"pt", &Language::pt},
            {"fr", &Language::fr},   {"ru", &Language::ru},   {"de", &Language::de},
            {"it", &Language::it},   {"ar", &Language::ar},   {"ja", &Language::ja},
            {"ko", &Language::ko},   {"hi", &Language::hi},   {"zh_hant", &Language::zh_hant},
            {"po", &Language::po},   {"tu", &Language::tu},   {"du", &Language::du},
            {"ro", &Language::ro},   {"gr", &Language::gr}};
}

std::multiset<std::string> Placeholders(const std::string& text) {
    static const std::regex pattern(R"(\{\d+[^}]*\})");
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// Every key the UI templates look up through their TextLocalization components.
std::set<std::string> TemplateKeys() {
    std::set<std::string> keys;
    std::function<void(const qg::Json&)> walk = [&](const qg::Json& node) {
        if (node.is_object()) {
            auto type = node.find("type");
            auto code = node.find("code");
            if (type != node.end() && *type == "TextLocalization" && code != node.end() && code->is_string())
                keys.insert(code->get<std::string>());
        }
        if (node.is_structured())
            for (const auto& child : node) walk(child);
    };
    for (const auto& entry : fs::directory_iterator(qg::AppSettings::ResourcesDir() / "Prefab"))
        if (entry.path().extension() == ".json")
            walk(qg::ParseJsonText<qg::Json>(qg::Files::ReadAllText(entry.path())));
    return keys;
}

} // namespace

TEST(BuiltInTextTableTest, EveryShownKeyHasATextInEveryLanguageWithItsPlaceholders) {
    const std::shared_ptr<GameConfig> config = BuiltInConfig();
    ASSERT_TRUE(config);
    std::map<std::string, const Language*> rows;
    for (const Language& row : config->Language) rows[row.key] = &row;
    ASSERT_FALSE(rows.empty());

    std::set<std::string> shown = TemplateKeys();
    ASSERT_FALSE(shown.empty());
    // Keys built into code with a value put in their place-holder.
    shown.insert({"Level {0}", "Day {0}", "Lv.{0}", "Try Again", "Please check your internet", "{0}d {1}h", "0d0h",
                  "0d0h0m"});
    for (const std::string& key : shown) EXPECT_TRUE(rows.count(key)) << "no row for " << key;

    for (const auto& [key, row] : rows)
        for (const auto& [column, field] : Columns()) {
            const std::string& text = row->*field;
            EXPECT_FALSE(text.empty()) << column << " of " << key;
            EXPECT_EQ(Placeholders(text), Placeholders(row->en)) << column << " of " << key << ": " << text;
        }
}

TEST(BuiltInTextTableTest, FrenchAndJapaneseAreTranslated) {
    // Texts that are the same word in these languages, or a bare number format.
    const std::set<std::string> sameAsEnglish = {"DYY", "OK", "Album", "Premium"};
    const std::shared_ptr<GameConfig> config = BuiltInConfig();
    ASSERT_TRUE(config);
    for (const Language& row : config->Language) {
        if (sameAsEnglish.count(row.key)) continue;
        EXPECT_NE(row.fr, row.en) << "French of " << row.key;
        EXPECT_NE(row.ja, row.en) << "Japanese of " << row.key;
    }
}
