/*
 * Checks what the program learns from the machine it runs on and how it reaches out of itself:
 * language, opening of URLs, and the calls and device fields that a phone's host would supply.
 * Most answers come from a setting if there is one, then from the environment or machine files,
 * then from a fixed fallback, and the tests go through these sources in turn. Settings, the URL
 * opener, the machine folder and the recorded calls are static, so each test sets what it needs
 * and resets it at the end.
 */
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Application.h"
#include "platform/device/DeviceInfo.h"
#include "platform/device/HostActivity.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

using namespace qg;
namespace fs = std::filesystem;

namespace {

using qgtest::EnvGuard;
using qgtest::TempDir;



// A file that cannot be opened reads as an empty text.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(DeviceInfoTest, LocalesMapToLanguages) {
    // Case, encoding and modifier do not matter, and '-' works like '_'. For Chinese the script or
    // region decides: zh-Hans-HK is simplified because the script goes before the region, while
    // zh_HK alone is traditional. "iw" is the old code for Hebrew. An empty locale is Unknown, but
    // C and POSIX count as English.
    const std::pair<const char*, SystemLanguage> cases[] = {
        {"en_US.UTF-8", SystemLanguage::English},
        {"EN_gb", SystemLanguage::English},
        {"C", SystemLanguage::English},
        {"C.UTF-8", SystemLanguage::English},
        {"POSIX", SystemLanguage::English},
        {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
        {"zh_SG", SystemLanguage::ChineseSimplified},
        {"zh", SystemLanguage::ChineseSimplified},
        {"zh-Hans-HK", SystemLanguage::ChineseSimplified},
        {"zh_TW.Big5", SystemLanguage::ChineseTraditional},
        {"zh_HK.UTF-8", SystemLanguage::ChineseTraditional},
        {"zh_MO", SystemLanguage::ChineseTraditional},
        {"zh-Hant", SystemLanguage::ChineseTraditional},
        {"ja_JP.eucJP", SystemLanguage::Japanese},
        {"ko_KR", SystemLanguage::Korean},
        {"pt_BR", SystemLanguage::Portuguese},
        {"sr_RS@latin", SystemLanguage::SerboCroatian},
        {"nb_NO", SystemLanguage::Norwegian},
        {"iw_IL", SystemLanguage::Hebrew},
        {"be_BY", SystemLanguage::Belarusian},
        {"ru_RU", SystemLanguage::Russian},
        {"hi_IN", SystemLanguage::Hindi},
        {"fil_PH", SystemLanguage::Unknown},
        {"xx_YY", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
    };
    for (const auto& [locale, expected] : cases)
        EXPECT_EQ(DeviceInfo::LanguageFromLocale(locale), expected) << locale;

    // Relies on the enum having no gaps and on Unknown being its last value; a language added
    // before Unknown is then covered without a change here, and needs a name that maps back to it.
    for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
        auto language = static_cast<SystemLanguage>(i);
        EXPECT_EQ(DeviceInfo::LanguageFromName(DeviceInfo::LanguageName(language)), language) << i;
    }
    EXPECT_EQ(DeviceInfo::LanguageFromName("chinesetraditional"), SystemLanguage::ChineseTraditional);
    EXPECT_FALSE(DeviceInfo::LanguageFromName("Klingon"));
}

TEST(DeviceInfoTest, SystemLanguageFollowsTheLocaleVariablesThenTheSetting) {
    struct Case {
        const char *lcAll, *lcMessages, *lang, *language;
        SystemLanguage expected;
    };
    // The first non-empty one of LC_ALL, LC_MESSAGES and LANG gives the locale, and English is
    // used if there is none. LANGUAGE is a list that goes ahead of it: "xx:ko:en" skips the
    // unknown xx and takes Korean, and "xx" alone leaves French from LANG. Under C or POSIX the
    // list is ignored, so "ko" still gives English.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, SystemLanguage::English},
        {nullptr, nullptr, "fr_FR.UTF-8", nullptr, SystemLanguage::French},
        {"de_DE.UTF-8", "ja_JP", "fr_FR.UTF-8", nullptr, SystemLanguage::German},
        {"", "ja_JP", "fr_FR.UTF-8", nullptr, SystemLanguage::Japanese},
        {nullptr, nullptr, "fr_FR.UTF-8", "xx:ko:en", SystemLanguage::Korean},
        {nullptr, nullptr, "fr_FR.UTF-8", "xx", SystemLanguage::French},
        {nullptr, nullptr, "C", "ko", SystemLanguage::English},
        {"POSIX", nullptr, "fr_FR", "ko", SystemLanguage::English},
        {nullptr, nullptr, "zh_TW.UTF-8", nullptr, SystemLanguage::ChineseTraditional},
        {nullptr, nullptr, "tlh_XX", nullptr, SystemLanguage::Unknown},
    };
    AppSettings::SetForTests({});
    // Keeps a missing variable apart from an empty one; the table has both.
    auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    for (const auto& c : cases) {
        // The guards live for one pass of the loop, so no case sees the variables of the one
        // before.
        EnvGuard a("LC_ALL", opt(c.lcAll)), m("LC_MESSAGES", opt(c.lcMessages)), l("LANG", opt(c.lang)),
            g("LANGUAGE", opt(c.language));
        EXPECT_EQ(DeviceInfo::Language(), c.expected) << (c.lang ? c.lang : "-") << " / " << (c.language ? c.language : "-");
    }
    EnvGuard l("LANG", "fr_FR.UTF-8");
    // The setting beats LANG, which still says French, and may hold either a language name or a
    // locale.
    AppSettings::SetForTests({{"language", "ChineseTraditional"}});
    EXPECT_EQ(DeviceInfo::Language(), SystemLanguage::ChineseTraditional);
    AppSettings::SetForTests({{"language", "zh_CN"}});
    EXPECT_EQ(DeviceInfo::Language(), SystemLanguage::ChineseSimplified);
    AppSettings::SetForTests({});
}

TEST(OpenUrlTest, OnlyHttpAndHttpsUrlsReachTheOpener) {
    std::vector<std::string> opened;
    // Stands in for the real launcher, so the test can see exactly which URLs get past the checks
    // and no browser starts.
    Application::SetUrlOpenerForTests([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    // Apart from other schemes, the list has URLs without a host, texts that a launcher could take
    // for an option, and characters that do not belong in a URL unescaped: spaces, line ends,
    // quotes, backticks and non-ASCII bytes. Each refusal must log exactly one warning.
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "-x", "--help", "--manual", "", "http", "http:", "http:/x",
        "http:///x", "http://", "ftp://example.com/", "mailto:a@example.com", "data:text/html,hi",
        " http://example.com", "http://exa mple.com", "https://example.com/\n", "https://example.com/\"q\"",
        "https://example.com/`id`", "https://example.com/\xc3\xa4", "xdg-open", "//example.com",
    };
    for (const char* url : refused) {
        LogCapture log;
        EXPECT_FALSE(Application::OpenUrl(url)) << url;
        EXPECT_EQ(log.Count(Log::Level::Warn), 1) << url;
    }
    // The zero byte needs a std::string: as a C string the text would end before it and pass for a
    // good URL.
    EXPECT_FALSE(Application::OpenUrl(std::string("https://example.com/") + '\0' + "x"));
    EXPECT_TRUE(opened.empty());

    const char* accepted[] = {"http://example.com", "HTTPS://Example.com/a/b?q=1&x=%20#top", "hTtP://127.0.0.1:8640/api"};
    for (const char* url : accepted) EXPECT_TRUE(Application::OpenUrl(url)) << url;
    // The scheme is matched without regard to case, but the opener gets the URL exactly as it was
    // given.
    EXPECT_EQ(opened, (std::vector<std::string>(std::begin(accepted), std::end(accepted))));

    // The opener's own failure is passed on as the result, even for a URL that is accepted.
    Application::SetUrlOpenerForTests([](const std::string&) { return false; });
    EXPECT_FALSE(Application::OpenUrl("https://example.com"));
    Application::SetUrlOpenerForTests({});
}

TEST(OpenUrlTest, LaunchesTheOpenerWithTheUrlAsItsOnlyArgument) {
    TempDir tmp;
    fs::path bin = tmp.path / "bin", out = tmp.path / "args";
    fs::create_directories(bin);
    // A fake xdg-open that writes its argument count and then the arguments. It writes to a
    // temporary name and renames it, so when the output file exists it is complete.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$QG_OPEN_OUT.tmp\" && mv \"$QG_OPEN_OUT.tmp\" \"$QG_OPEN_OUT\"\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // An empty function brings back the real launcher, which looks for xdg-open on PATH.
    Application::SetUrlOpenerForTests({});
    Loop loop;

    {
        // The fake's folder comes first so that it is found before an installed xdg-open; the
        // system folders are still needed for `mv`.
        EnvGuard path("PATH", bin.string() + ":/usr/bin:/bin");
        EnvGuard target("QG_OPEN_OUT", out.string());
        // If a shell ever read this URL, it would split it at ';' and '&' and run the touch, which
        // would leave a file named "pwned".
        const std::string url = "https://example.com/?q=$(touch%20pwned);x='1'&y=*";
        ASSERT_TRUE(Application::OpenUrl(url));
        // OpenUrl may return before the script has written its file, so the loop is pumped until
        // the file shows up.
        ASSERT_TRUE(loop.PumpUntil([&] { return fs::exists(out); }, 10));
        EXPECT_EQ(ReadText(out), "1\n" + url + "\n");
        EXPECT_FALSE(fs::exists("pwned"));
    }
    {
        EnvGuard path("PATH", (tmp.path / "nothing-here").string());
        LogCapture log;
        // With no xdg-open on PATH the call itself has to report failure, and the log has to name
        // the missing program.
        EXPECT_FALSE(Application::OpenUrl("https://example.com"));
        EXPECT_TRUE(log.Contains("xdg-open"));
    }
}

TEST(HostActivityTest, CallsAreRecordedAndReportThatThereIsNoHost) {
    HostActivity::ClearRecordedCalls();
    EXPECT_FALSE(HostActivity::Call("startH5SDK", 1, std::string(), std::string("uuid-1")));
    EXPECT_FALSE(HostActivity::CallHostMethod("getSystemService", {std::string("phone")}));
    // The int argument 1 is recorded as a std::int64_t, so the expected value has to be of that
    // type to compare equal.
    EXPECT_EQ(HostActivity::RecordedCalls(),
              (std::vector<HostCall>{{"startH5SDK", {std::int64_t{1}, std::string(), std::string("uuid-1")}},
                                     {"getSystemService", {std::string("phone")}}}));
    HostActivity::ClearRecordedCalls();
    EXPECT_TRUE(HostActivity::RecordedCalls().empty());

    AppSettings::SetForTests({});
    EXPECT_EQ(HostActivity::GetSimState(), SimState::Absent);
    AppSettings::SetForTests({{"sim_state", "ready"}});
    EXPECT_EQ(HostActivity::GetSimState(), SimState::Ready);
    // The setting takes a number as well as a name; 6 is Android's code for a SIM that is not
    // ready.
    AppSettings::SetForTests({{"sim_state", "6"}});
    EXPECT_EQ(HostActivity::GetSimState(), SimState::NotReady);
    AppSettings::SetForTests({{"sim_state", "bogus"}});
    // Created only here, so that the count covers just the lookup of the bogus value.
    LogCapture log;
    EXPECT_EQ(HostActivity::GetSimState(), SimState::Absent);
    EXPECT_EQ(log.Count(Log::Level::Warn), 1);
    AppSettings::SetForTests({});
}

TEST(HostActivityTest, BuildFieldsFromTheMachineOrTheSettings) {
    TempDir tmp;
    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    const std::string arch = info.machine;
    struct Case {
        const char *vendor, *product;  // nullptr: the file is missing
        std::string brand, manufacturer, model;
    };
    // Surrounding blanks are trimmed. Known filler texts, an empty file and a missing one all
    // count as no answer; brand then becomes "Linux", manufacturer "PC" and model the architecture
    // from uname. A real vendor name serves as both brand and manufacturer.
    const Case cases[] = {
        {"  LENOVO \n", "20XW004GUS\n", "LENOVO", "LENOVO", "20XW004GUS"},
        {"To Be Filled By O.E.M.\n", "System Product Name\n", "Linux", "PC", arch},
        {"Default string", "", "Linux", "PC", arch},
        {nullptr, nullptr, "Linux", "PC", arch},
    };
    AppSettings::SetForTests({});
    HostActivity::SetMachineInfoFolderForTests(tmp.path);
    for (const auto& c : cases) {
        // Without this, a nullptr case would read the files left by the case before it.
        fs::remove(tmp.path / "sys_vendor");
        fs::remove(tmp.path / "product_name");
        if (c.vendor) std::ofstream(tmp.path / "sys_vendor") << c.vendor;
        if (c.product) std::ofstream(tmp.path / "product_name") << c.product;
        EXPECT_EQ(HostActivity::Brand(), c.brand);
        EXPECT_EQ(HostActivity::Manufacturer(), c.manufacturer);
        EXPECT_EQ(HostActivity::Model(), c.model);
    }
    AppSettings::SetForTests({{"device_brand", "Qbrand"}, {"device_manufacturer", "Qmaker"}, {"device_model", "Q-1"}});
    EXPECT_EQ(HostActivity::Brand(), "Qbrand");
    EXPECT_EQ(HostActivity::Manufacturer(), "Qmaker");
    EXPECT_EQ(HostActivity::Model(), "Q-1");
    AppSettings::SetForTests({});
    HostActivity::SetMachineInfoFolderForTests({});
    // The default folder is in use again, and its content depends on the machine, so only a
    // non-empty answer can be expected.
    EXPECT_FALSE(HostActivity::Model().empty());
}

TEST(HostActivityTest, InstallReferrerArrivesOnceAfterTheDelay) {
    AppSettings::SetForTests({{"install_referrer", "utm_source=google-play&utm_medium=organic"}});
    Loop loop;
    std::vector<std::string> first, second, late;
    HostActivity::OnInstallReferrer([&](std::string r) { first.push_back(std::move(r)); });
    HostActivity::OnInstallReferrer([&](std::string r) { second.push_back(std::move(r)); });  // replaces the first
    EXPECT_TRUE(second.empty());
    // 0.45 s is too early and 0.55 s is enough, which puts the default delay between the two.
    loop.Advance(0.45);
    EXPECT_TRUE(second.empty());
    loop.Advance(0.1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::string>{"utm_source=google-play&utm_medium=organic"}));

    // The referrer has been handed out already, so a callback set now gets nothing, however long
    // the loop runs.
    HostActivity::OnInstallReferrer([&](std::string r) { late.push_back(std::move(r)); });
    loop.Advance(5);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_TRUE(late.empty());
    AppSettings::SetForTests({});
}

TEST(HostActivityTest, InstallReferrerWithoutDelayStillWaitsForTheNextFrameAndEmptyIsNotDelivered) {
    {
        AppSettings::SetForTests({{"install_referrer", "utm_source=ads"}, {"install_referrer_delay", "0"}});
        Loop loop;
        std::vector<std::string> got;
        HostActivity::OnInstallReferrer([&](std::string r) { got.push_back(std::move(r)); });
        // Even with a delay of 0 the callback does not run inside OnInstallReferrer, so a caller
        // can finish its own setup first.
        EXPECT_TRUE(got.empty());
        loop.RunFrames(1);
        EXPECT_EQ(got, (std::vector<std::string>{"utm_source=ads"}));
    }
    {
        // This set replaces the one above, so the zero delay is gone and the default applies; the
        // 2 s below are well past it.
        AppSettings::SetForTests({{"install_referrer", ""}});
        Loop loop;
        int calls = 0;
        HostActivity::OnInstallReferrer([&](std::string) { ++calls; });
        loop.Advance(2);
        EXPECT_EQ(calls, 0);
    }
    AppSettings::SetForTests({});
}
