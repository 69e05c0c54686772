/*
 * Drives the language manager and the text lookups end to end on a headless host. A test sets the
 * device language, adds the manager to a game object, puts table rows into the game configuration
 * and calls OnInitDataEnd, then asks ToolUtil::GetConfigLanStr or the manager itself for texts.
 * The order counts: the language is taken from the device setting as it stood when the manager was
 * made, and rows reach the lookups only through OnInitDataEnd. The configuration and the manager
 * instance are reached through static accessors, so helpers and tests work on the same ones.
 */
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/LanguageManager.h"
#include "app/TextLocalization.h"
#include "app/ToolUtil.h"
#include "platform/core/LogCapture.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/host/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Every row carries a zh text that no test expects, so a lookup that read this column would fail
// its comparison. Columns that are not passed stay empty, except fr, which one test fills in
// itself.
Language Row(std::string key, std::string en, std::string zhHant = {}, std::string ru = {}) {
    Language row;
    row.key = std::move(key);
    row.en = std::move(en);
    row.zh = "zh text is never used";
    row.zh_hant = std::move(zhHant);
    row.ru = std::move(ru);
    return row;
}

std::shared_ptr<GameConfig> ConfigWith(std::vector<Language> rows) {
    auto config = std::make_shared<GameConfig>();
    config->Language = std::move(rows);
    return config;
}

class LocalisationTest : public ::testing::Test {
protected:
    // The host_ member is already constructed when gtest calls this, so the components are
    // registered with a host in place.
    void SetUp() override { RegisterAppFrameComponents(); }

    // The start scene's language manager, made for a device set to `deviceLanguage`.
    LanguageManager* MakeManager(const std::string& deviceLanguage) {
        // The setting has to be written before the component is added: a manager that exists
        // already does not follow a later change of it.
        qg::AppSettings::Set("language", deviceLanguage);
        return qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
    }
    // Needs a manager, since the instance is dereferenced. The configuration goes in first because
    // OnInitDataEnd takes no argument and finds the rows there.
    void TakeConfig(std::vector<Language> rows) {
        GameConst::gameConfig() = ConfigWith(std::move(rows));
        LanguageManager::Instance()->OnInitDataEnd();
    }
    // The key has to be down while the frame runs. BeginFrame afterwards ends the press, so later
    // frames do not count it again.
    void PressZ() {
        qg::Input::KeyPressed('z');
        host_.loop().RunFrames(1);
        qg::Input::BeginFrame();
    }

    qg::HeadlessHost host_;
};

} // namespace

// The codes are the table's own, not the ISO ones: Dutch is "du" and Greek "gr". Simplified and
// plain Chinese get "en" although rows have a zh column, and Belarusian does not borrow Russian.
TEST_F(LocalisationTest, DeviceLanguagesMapToTableCodes) {
    using L = qg::SystemLanguage;
    struct Case {
        L language;
        const char* code;
    };
    const Case cases[] = {
        {L::ChineseTraditional, "zh-hant"}, {L::ChineseSimplified, "en"}, {L::Chinese, "en"},
        {L::Swedish, "en"},                 {L::Unknown, "en"},           {L::English, "en"},
        {L::Russian, "ru"},                 {L::Belarusian, "en"},        {L::Hindi, "hi"},
        {L::Dutch, "du"},                   {L::Polish, "po"},            {L::Turkish, "tu"},
        {L::Greek, "gr"},                   {L::Portuguese, "pt"},        {L::Arabic, "ar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageManager::CodeOf(c.language), c.code) << qg::DeviceInfo::LanguageName(c.language);
}

// Does without the fixture because each case needs a host and a manager of its own: within one
// host the first manager stays the instance, so a second language would never take effect.
TEST(LocalisationDeviceTest, TheDeviceLanguagePicksTheColumn) {
    struct Case {
        const char* device;
        const char* shown;
    };
    const Case cases[] = {
        {"ChineseTraditional", "再試一次"}, {"ChineseSimplified", "Try again!"}, {"Swedish", "Try again!"},
        {"Russian", "Ещё раз"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        qg::HeadlessHost host;
        RegisterAppFrameComponents();
        qg::AppSettings::Set("language", c.device);
        qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
        GameConst::gameConfig() = ConfigWith({Row("Try Again", "Try again!", "再試一次", "Ещё раз")});
        LanguageManager::Instance()->OnInitDataEnd();
        EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), c.shown);
        // Drops the rows so that the next case starts without a configuration.
        GameConst::gameConfig() = nullptr;
    }
}

TEST_F(LocalisationTest, LookupsTrimKeysLetTheLaterRowWinAndFallBackToTheKey) {
    MakeManager("English");
    TakeConfig({
        Row("  Try Again\t", "Try again!"),
        Row("Ad Show Succeed", "first"),
        Row("Ad Show Succeed", "second"),
        Row("", "a row without a key"),
        Row("Silent", ""),
    });
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "Try again!");
    // Only the keys of the rows are trimmed, not the key asked for, so this one misses and comes
    // back with its blanks.
    EXPECT_EQ(ToolUtil::GetConfigLanStr("  Try Again\t"), "  Try Again\t");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Ad Show Succeed"), "second");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Silent"), "");  // left out by the row: shown empty
    EXPECT_EQ(ToolUtil::GetConfigLanStr("No Such Key"), "No Such Key");
    // The row with the empty key cannot be reached: its text does not appear here.
    EXPECT_EQ(ToolUtil::GetConfigLanStr(""), "");

    // A later configuration replaces the rows it carries and keeps the others.
    TakeConfig({Row("Ad Show Succeed", "third")});
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Ad Show Succeed"), "third");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "Try again!");
}

// Loads the shipped table three times: parsed ahead, parsed ahead and then overridden by a
// configuration, and read on the spot. The first result is copied before the map is cleared, to be
// compared with the last.
TEST_F(LocalisationTest, TheShippedTableParsedAheadGivesTheSameTextsAsOneReadOnTheSpot) {
    LanguageManager* manager = MakeManager("French");
    manager->PrefetchBuiltInTable();
    // No frame has run since the prefetch, so the load must not depend on the loop to hand over
    // the parsed table.
    ASSERT_TRUE(manager->LoadBuiltInTable());
    EXPECT_EQ(manager->GetText("Loading..."), "Chargement...");
    const auto ahead = manager->localizedTexts;

    // A configuration taken before the parsed table arrived still wins over the shipped rows.
    manager->localizedTexts.clear();
    manager->PrefetchBuiltInTable();
    ASSERT_TRUE(manager->LoadBuiltInTable());
    // Row leaves fr empty here, so the language is switched to the column that holds "Wait".
    manager->CurrentLanguage = "en";
    TakeConfig({Row("Loading...", "Wait")});
    host_.loop().RunFrames(2);  // the worker's own hand-over comes to nothing now
    EXPECT_EQ(manager->GetText("Loading..."), "Wait");
    EXPECT_EQ(manager->GetText("Settings"), manager->localizedTexts.at("Settings").at("en"));
    manager->CurrentLanguage = "fr";

    // Read again on the spot (the prefetch is used once): the same table.
    manager->localizedTexts.clear();
    ASSERT_TRUE(manager->LoadBuiltInTable());
    // The clear above also removed the "Wait" override, so the whole map can be compared, every
    // key with all its languages.
    EXPECT_EQ(manager->localizedTexts, ahead);
    // Two empty tables would be equal too; the size rules that out.
    EXPECT_GT(ahead.size(), 100u);
}

TEST_F(LocalisationTest, WithoutAConfigurationOrAManagerEveryTextIsItsKey) {
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "Try Again");  // no manager yet
    LanguageManager* manager = MakeManager("English");
    GameConst::gameConfig() = nullptr;
    // A null configuration is allowed here: no rows are taken, and the language is still "en"
    // afterwards.
    manager->OnInitDataEnd();
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "Try Again");
    EXPECT_EQ(manager->CurrentLanguage, "en");

    // A text element that starts before the first configuration keeps its key.
    qg::GameObject* label = qg::GameObject::Create("Label");
    label->AddComponent<qg::Text>();
    label->AddComponent<TextLocalization>()->code = "Try Again";
    host_.loop().RunFrames(1);
    TakeConfig({Row("Try Again", "Try again!")});
    // Gives the label a frame in which it could change. It does not: new rows leave a text that
    // has already started as it is.
    host_.loop().RunFrames(1);
    EXPECT_EQ(label->GetComponent<qg::Text>()->text(), "Try Again");
}

TEST_F(LocalisationTest, TheFirstManagerStaysTheInstance) {
    LanguageManager* first = MakeManager("English");
    // The second manager goes away during the next frame. A qg::Ref then tests false, where a
    // plain pointer would be left dangling.
    qg::Ref<LanguageManager> second(MakeManager("Russian"));
    EXPECT_EQ(LanguageManager::Instance().Get(), first);
    host_.loop().RunFrames(1);
    EXPECT_FALSE(second);  // it destroyed its own object
    EXPECT_EQ(first->CurrentLanguage, "en");
}

TEST_F(LocalisationTest, TheDebugKeyIsIgnoredUnlessDebugKeysAreOn) {
    LanguageManager* manager = MakeManager("ChineseTraditional");
    TakeConfig({Row("Try Again", "Try again!", "再試一次")});
    int changes = 0;
    manager->OnLanguageChanged.AddListener([&changes] { ++changes; });

    qg::AppSettings::Set("debugKeys", "0");
    PressZ();
    EXPECT_EQ(manager->CurrentLanguage, "zh-hant");
    EXPECT_EQ(changes, 0);

    qg::AppSettings::Set("debugKeys", "1");
    PressZ();  // the first press selects "zh", which has no texts
    EXPECT_EQ(manager->CurrentLanguage, "zh");
    // The row does have a zh text, yet the lookup falls back to the key, so that column is not
    // taken into the table.
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "Try Again");
    PressZ();
    EXPECT_EQ(manager->CurrentLanguage, "zh-hant");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Try Again"), "再試一次");
    // One notification for each press that counted: zh-hant to zh, then back to zh-hant. The press
    // with debug keys off added none.
    EXPECT_EQ(changes, 2);
    host_.loop().RunFrames(3);  // no key down: nothing changes
    EXPECT_EQ(changes, 2);
}

TEST_F(LocalisationTest, ValuesGoIntoTheTextsPlaceholder) {
    MakeManager("French");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Level {0}", "12"), "Level 12");  // no table yet: the key's format
    auto row = [](std::string key, std::string fr) {
        Language r = Row(key, key);
        r.fr = std::move(fr);
        return r;
    };
    TakeConfig({row("Level {0}", "Niveau {0}"), row("Day {0}", "{0}e jour"), row("Lv.{0}", "Niv. {1}"),
                row("Stage {0}", "Étape")});
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Level {0}", "12"), "Niveau 12");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Day {0}", "3"), "3e jour");
    // A text whose place-holder is unusable or missing shows the key's format, never loses the value.
    LogCapture log;
    // The French text "Niv. {1}" asks for a second value while only one is passed, so the key
    // "Lv.{0}" is formatted instead. "Étape" below has no place for the 2 at all and falls back in
    // the same way.
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Lv.{0}", "4"), "Lv.4");
    EXPECT_EQ(ToolUtil::GetConfigLanStr("Stage {0}", "2"), "Stage 2");
}
