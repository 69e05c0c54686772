/*
 * Covers a store of typed settings that lives in memory and reaches its JSON file only through
 * Save. The tests mostly save through one SettingsStore and then open another on the same path,
 * which stands in for a restarted program because the file is all the two share. Log counts are
 * checked beside the values, since a damaged file is reported through the log while the
 * constructor still yields a usable store. The damage tests separate a document that is unusable
 * as a whole from single values that are not. The last test kills real child processes while they
 * save, to show that the file changes from one whole state to the next.
 */
#include "platform/core/Log.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using qg::Files;
using qg::Log;
using qg::SettingsStore;

namespace {

using qgtest::LogCapture;
using qgtest::TempDir;

// Compares floats by representation, because == calls 0.0f and -0.0f equal and would hide a lost
// sign.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Tells whether a save replaced the file: a newly swapped-in file has another inode number, while
// a skipped save leaves the number as it was. A failed stat gives 0, so two calls on a missing
// path compare equal; take the first number after a save that succeeded.
ino_t Inode(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Gives each test its own data folder and log capture. The store under test is created by the test
// itself, so it can be closed and reopened at will.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Files::SetPersistentDataPath(dir.Path()); }
    // Drops the main store before clearing the data path, so the next test cannot be handed an
    // instance still bound to this test's folder. Both steps run before the members, and with them
    // the temporary folder, are destroyed.
    void TearDown() override {
        SettingsStore::ResetMainForTests();
        Files::SetPersistentDataPath({});
    }

    TempDir dir;
    // Counts add up over the whole test, so a test that checks several loads calls Clear before
    // each one.
    LogCapture log;
    // Built from `dir`. Members are initialised in declaration order, so this one has to stay
    // below it.
    const fs::path file = dir.Path() / "settings.json";
};

// A key holds one value of one type. Reading it as another type acts as if the key were absent,
// and setting it replaces value and type together. Nothing is saved here, so every answer comes
// from memory.
TEST_F(SettingsStoreTest, TypedValuesWithDefaultsAndOneTypePerKey) {
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("GameLevel"), 0);
    EXPECT_EQ(store.GetInt("GameLevel", 7), 7);
    EXPECT_EQ(store.GetFloat("Volume"), 0.0f);
    EXPECT_EQ(store.GetFloat("Volume", 0.5f), 0.5f);
    EXPECT_EQ(store.GetString("PlayerName"), "");
    EXPECT_EQ(store.GetString("PlayerName", "Player"), "Player");
    // Asking with a default must not create the key.
    EXPECT_FALSE(store.HasKey("GameLevel"));

    store.SetInt("GameLevel", 3);
    store.SetFloat("Volume", 0.25f);
    store.SetString("PlayerName", "Quinn");
    EXPECT_EQ(store.GetInt("GameLevel", 7), 3);
    EXPECT_EQ(store.GetFloat("Volume", 1.0f), 0.25f);
    EXPECT_EQ(store.GetString("PlayerName", "Player"), "Quinn");

    // Read as another type: the default.
    EXPECT_EQ(store.GetFloat("GameLevel", 9.5f), 9.5f);
    EXPECT_EQ(store.GetString("GameLevel", "d"), "d");
    // The stored 0.25 is not truncated to 0; the caller's 4 comes back.
    EXPECT_EQ(store.GetInt("Volume", 4), 4);
    EXPECT_EQ(store.GetInt("PlayerName", 5), 5);

    // Set as another type: replaced.
    store.SetString("GameLevel", "three");
    // The int 3 is gone, not hidden behind the string, so the default is returned.
    EXPECT_EQ(store.GetInt("GameLevel", -1), -1);
    EXPECT_EQ(store.GetString("GameLevel"), "three");
    store.SetInt("Volume", 2);
    // An int is not widened either: the stored 2 does not read as 2.0f.
    EXPECT_EQ(store.GetFloat("Volume", -1.0f), -1.0f);
    EXPECT_EQ(store.GetInt("Volume"), 2);
}

TEST_F(SettingsStoreTest, SavedValuesSurviveARestartUnsavedOnesAreLost) {
    // The NUL is appended as a one-character std::string, since inside the literal it would end
    // the text there. It checks that strings are saved by length and not up to the first NUL.
    const std::string awkward = "quote \" backslash \\ newline \n tab \t NUL " + std::string(1, '\0') + " end";
    {
        SettingsStore store(file);
        store.SetInt("GameLevel", 12);
        store.SetFloat("PlayerHasCoins", 12.5f);
        store.SetString("PlayerName", "J\xC3\xBCrgen \xE5\x86\x99\xE7\x9C\x9F");
        store.SetString("Empty", "");
        store.SetString("Awkward key \xF0\x9F\x8E\xAE", awkward);
        ASSERT_TRUE(store.Save());

        // The process "dies" before these are saved.
        store.SetInt("GameLevel", 13);
        store.SetInt("UnsavedKey", 1);
        store.DeleteKey("PlayerName");
    }
    // Leaving the scope destroyed the first store with three changes pending: the 13, the new key
    // and the deletion. The file must still show the state of the one Save, so destruction alone
    // may not write.
    SettingsStore restarted(file);
    EXPECT_EQ(restarted.GetInt("GameLevel"), 12);
    EXPECT_EQ(restarted.GetFloat("PlayerHasCoins"), 12.5f);
    EXPECT_EQ(restarted.GetString("PlayerName"), "J\xC3\xBCrgen \xE5\x86\x99\xE7\x9C\x9F");
    EXPECT_TRUE(restarted.HasKey("Empty"));
    EXPECT_EQ(restarted.GetString("Awkward key \xF0\x9F\x8E\xAE"), awkward);
    EXPECT_FALSE(restarted.HasKey("UnsavedKey"));
    EXPECT_EQ(log.Count(Log::Level::Error), 0);
}

TEST_F(SettingsStoreTest, DeletionsArePersistedBySave) {
    SettingsStore store(file);
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetString("c", "3");
    ASSERT_TRUE(store.Save());

    store.DeleteKey("a");
    // Deleting an unknown key has no effect on the others and does not make the next Save fail.
    store.DeleteKey("no such key");
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_TRUE(store.HasKey("b"));
    ASSERT_TRUE(store.Save());
    {
        SettingsStore restarted(file);
        EXPECT_FALSE(restarted.HasKey("a"));
        EXPECT_EQ(restarted.GetInt("b"), 2);
        EXPECT_EQ(restarted.GetString("c"), "3");
    }
    // DeleteAll has to count as a change. Otherwise Save would skip the write and "b" and "c"
    // would return at the next load.
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("b"));
    ASSERT_TRUE(store.Save());
    SettingsStore restarted(file);
    EXPECT_FALSE(restarted.HasKey("b"));
    EXPECT_FALSE(restarted.HasKey("c"));
}

TEST_F(SettingsStoreTest, NumbersReadBackBitExact) {
    using F = std::numeric_limits<float>;
    using I = std::numeric_limits<int>;
    // Takes the edges of the float range: both zeros, the smallest normal and denormal values,
    // 2^24, where floats stop holding every integer, and the infinities and NaN, which JSON
    // numbers cannot express.
    const std::vector<float> floats = {0.0f,      -0.0f,     0.1f,       1.0f / 3.0f,     3.14159265f, -2.5e-38f,
                                       F::min(),  F::denorm_min(), -F::denorm_min(), F::max(), F::lowest(),
                                       16777216.0f, 1e-30f, 123456.789f, F::epsilon(), F::infinity(), -F::infinity(),
                                       F::quiet_NaN()};
    // 2147483000 catches an int that passes through a float on its way: floats of that size are
    // 128 apart, so it would come back as 2147483008.
    const std::vector<int> ints = {0, 1, -1, I::max(), I::min(), 2147483000};
    {
        SettingsStore store(file);
        for (std::size_t i = 0; i < floats.size(); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
        for (std::size_t i = 0; i < ints.size(); ++i) store.SetInt("i" + std::to_string(i), ints[i]);
        ASSERT_TRUE(store.Save());
    }
    SettingsStore restarted(file);
    for (std::size_t i = 0; i < floats.size(); ++i) {
        // The default 42 is in neither list, so a key that was lost cannot pass for one that was
        // read.
        float back = restarted.GetFloat("f" + std::to_string(i), 42.0f);
        // NaN is unequal even to itself, so only its being NaN is checked and not its bits.
        if (std::isnan(floats[i])) {
            EXPECT_TRUE(std::isnan(back)) << "key f" << i;
        } else {
            EXPECT_EQ(Bits(back), Bits(floats[i])) << "key f" << i << ": " << floats[i] << " came back as " << back;
        }
    }
    for (std::size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(restarted.GetInt("i" + std::to_string(i), 42), ints[i]);
}

// Pins the format on disk: a version, and for each key an object with one member whose tag, i, f
// or s, gives the type. The tag is what keeps an int 3 apart from a float 3 after a restart.
TEST_F(SettingsStoreTest, ReadsAndWritesTheFileFormat) {
    ASSERT_TRUE(Files::WriteAllText(
        file, R"({"version":1,"values":{"GameLevel":{"i":3},"PlayerHasCoins":{"f":12.5},"PlayerName":{"s":"Player"}}})"));
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("GameLevel"), 3);
    EXPECT_EQ(store.GetFloat("PlayerHasCoins"), 12.5f);
    EXPECT_EQ(store.GetString("PlayerName"), "Player");

    // 0.1f is not exactly 0.1. Widened to double it is 0.10000000149011612, which is the number
    // expected in the file below.
    store.SetFloat("Volume", 0.1f);
    ASSERT_TRUE(store.Save());
    // Comparing parsed documents leaves whitespace and member order in the file free to change.
    const auto doc = nlohmann::json::parse(Files::ReadAllText(file));
    EXPECT_EQ(doc, nlohmann::json::parse(R"({"version":1,"values":{"GameLevel":{"i":3},"PlayerHasCoins":{"f":12.5},
        "PlayerName":{"s":"Player"},"Volume":{"f":0.10000000149011612}}})"));
}

// A missing file is treated as a first start and not as damage, so nothing is logged and nothing
// is set aside.
TEST_F(SettingsStoreTest, MissingFileGivesAnEmptyStoreQuietly) {
    SettingsStore store(file);
    EXPECT_FALSE(store.HasKey("GameLevel"));
    EXPECT_EQ(log.Count(Log::Level::Error) + log.Count(Log::Level::Warn), 0);
    EXPECT_TRUE(store.Save()) << "nothing to write";
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
}

// Here the document as a whole is unusable: not JSON, no object at the root, a version that is
// absent or not 1, or "values" that is not an object. Nothing is salvaged from it, even where a
// readable "a" is present.
TEST_F(SettingsStoreTest, CorruptFileGivesAnEmptyStoreAndIsKeptAside) {
    const fs::path aside = file.string() + ".corrupt";
    // The garbage text is given its length, 3 raw bytes plus 8 characters, because its leading NUL
    // would otherwise make it an empty string.
    const std::string cases[] = {
        "",
        "not json at all",
        std::string("\x00\xFF\xFE garbage", 11),
        R"({"version":1,"values":{"a":{"i":3})",
        R"([1,2,3])",
        R"({"values":{"a":{"i":3}}})",
        R"({"version":2,"values":{"a":{"i":3}}})",
        R"({"version":1,"values":[]})",
        R"({"version":1,"values":null})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        log.Clear();
        ASSERT_TRUE(Files::WriteAllText(file, text));
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("good"));
        EXPECT_EQ(log.Count(Log::Level::Error), 1);
        // The bad file is kept, replacing an older one, and the next save starts afresh.
        EXPECT_EQ(Files::ReadAllText(aside), text);
        // Save writes only when something changed, so a key is set first.
        store.SetInt("fresh", 1);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(SettingsStore(file).GetInt("fresh"), 1);
        // Neither the save nor the clean load after it may touch the copy that was set aside.
        EXPECT_EQ(Files::ReadAllText(aside), text);
    }

    // A file that cannot be read at all is moved aside the same way.
    fs::remove(aside);
    fs::remove(file);
    // A folder in the file's place makes reading fail even for root, which permission bits would
    // not do. The regular file had to go first, or the folder could not be created.
    fs::create_directories(file / "inside");
    log.Clear();
    SettingsStore store(file);
    EXPECT_EQ(log.Count(Log::Level::Error), 1);
    // The inner folder shows that the original was moved with its content and not replaced by a
    // new one.
    EXPECT_TRUE(fs::is_directory(aside / "inside"));
    store.SetInt("fresh", 2);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(SettingsStore(file).GetInt("fresh"), 2);
}

TEST_F(SettingsStoreTest, AFileNestedTooDeeplyIsKeptAsideAndTheNextStartWorks) {
    const fs::path aside = file.string() + ".corrupt";
    // Builds a valid document that is `depth` levels deep: a depth of 4 puts three arrays inside
    // the object. `depth` must be at least 1, since depth - 1 would wrap around at 0.
    auto withExtra = [](std::size_t depth) {
        // The document's object is the first level; the store reads nothing of the extra member.
        return R"({"version":1,"values":{"a":{"i":3}},"extra":)" + std::string(depth - 1, '[') +
               std::string(depth - 1, ']') + "}";
    };
    ASSERT_TRUE(Files::WriteAllText(file, withExtra(qg::kMaxJsonDepth)));
    EXPECT_EQ(SettingsStore(file).GetInt("a"), 3);
    EXPECT_FALSE(fs::exists(aside));

    // The text is well-formed, so only the depth limit can refuse it. The refusal has to leave the
    // program running, as with any other bad file.
    const std::string deep = withExtra(200000);
    ASSERT_TRUE(Files::WriteAllText(file, deep));
    log.Clear();
    {
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(log.Count(Log::Level::Error), 1);
        EXPECT_TRUE(Files::ReadAllText(aside) == deep);  // not printed: 0.4 MB
        store.SetInt("fresh", 1);
        ASSERT_TRUE(store.Save());
    }
    // Forgets the error from the deep file, so the zero below speaks for this restart alone.
    log.Clear();
    EXPECT_EQ(SettingsStore(file).GetInt("fresh"), 1);
    EXPECT_EQ(log.Count(Log::Level::Error), 0);
}

// Here the document is sound and single values are not. Each unreadable value costs its own key,
// with no conversion or clamping: 1.5 does not become 1, and 4294967296 does not become the
// largest int.
TEST_F(SettingsStoreTest, AValueThatCannotBeReadDropsOnlyItsKey) {
    const fs::path aside = file.string() + ".corrupt";
    // Each bad value sits between good ones, in the file's own format.
    const std::string bad[] = {
        R"({"i":1e39})",                 // a float where an int is expected
        R"({"f":1e39})",                 // outside the float range
        R"({"i":1.5})",
        R"({"i":4294967296})",           // outside the int range
        R"({"i":123456789012345678901234567890})",
        R"({"i":"3"})",                  // a string where a number is expected
        R"({"f":"12.5"})",
        R"({"s":7})",
        R"({"i":null})",
        R"(null)",
        R"(3)",
        R"({})",
        R"({"i":{"i":3}})",              // nested
        R"({"x":1})",                    // unknown tag
        R"({"i":1,"s":"1"})",            // two tags
    };
    for (const std::string& value : bad) {
        SCOPED_TRACE(value);
        log.Clear();
        // Good members stand on both sides of the bad one, which shows that loading goes on past
        // it.
        const std::string text = R"({"version":1,"values":{"GameLevel":{"i":12},"PlayerHasCoins":)" + value +
                                 R"(,"PlayerName":{"s":"Quinn"},"UID":{"s":"u-42"},"Volume":{"f":0.5}}})";
        ASSERT_TRUE(Files::WriteAllText(file, text));
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("PlayerHasCoins"));
        EXPECT_EQ(store.GetFloat("PlayerHasCoins", 7.0f), 7.0f);
        EXPECT_EQ(store.GetInt("GameLevel"), 12);
        EXPECT_EQ(store.GetString("PlayerName"), "Quinn");
        EXPECT_EQ(store.GetString("UID"), "u-42");
        EXPECT_EQ(store.GetFloat("Volume"), 0.5f);
        EXPECT_EQ(log.Count(Log::Level::Error), 1);
        // The whole file is kept, and it stays in use until the next save writes the rest.
        EXPECT_EQ(Files::ReadAllText(aside), text);
        EXPECT_EQ(Files::ReadAllText(file), text);
        // No setter ran, yet this Save must write: dropping a key during the load leaves the store
        // changed. If it did not, the bad value would stay in the file and be reported at every
        // start.
        ASSERT_TRUE(store.Save());
        const auto saved = nlohmann::json::parse(Files::ReadAllText(file));
        EXPECT_EQ(saved, nlohmann::json::parse(R"({"version":1,"values":{"GameLevel":{"i":12},
            "PlayerName":{"s":"Quinn"},"UID":{"s":"u-42"},"Volume":{"f":0.5}}})"));
        EXPECT_EQ(Files::ReadAllText(aside), text);
    }

    // Several bad keys: each goes, the rest loads.
    log.Clear();
    ASSERT_TRUE(Files::WriteAllText(file, R"({"version":1,"values":{"a":3,"b":{"i":2},"c":{"f":null}}})"));
    SettingsStore store(file);
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("b"), 2);
    EXPECT_FALSE(store.HasKey("c"));
    // Two keys are bad, "a" without a tag and "c" with null, but one error is logged: the report
    // is per load and not per key.
    EXPECT_EQ(log.Count(Log::Level::Error), 1);
    // Load returns false for a partial load too. No Save has run since, so the file still holds
    // both bad values.
    EXPECT_FALSE(store.Load(file));
}

TEST_F(SettingsStoreTest, SaveWritesOnlyChangesAndReportsFailure) {
    SettingsStore store(file);
    store.SetFloat("Volume", 0.0f);
    ASSERT_TRUE(store.Save());
    const ino_t first = Inode(file);
    // Setting an equal value again must not mark the store as changed.
    store.SetFloat("Volume", 0.0f);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(Inode(file), first) << "an unchanged store is not rewritten";
    // 0.0f == -0.0f is true, so a change test built on == would miss this and keep the old sign on
    // disk.
    store.SetFloat("Volume", -0.0f);
    ASSERT_TRUE(store.Save());
    EXPECT_NE(Inode(file), first) << "0 and -0 are different values";
    EXPECT_EQ(Bits(SettingsStore(file).GetFloat("Volume", 1.0f)), Bits(-0.0f));

    // Not valid UTF-8: saved with replacement characters rather than failing or throwing.
    store.SetString("Raw", "ok\xFF\xFE");
    EXPECT_TRUE(store.Save());
    // The log was not cleared before, so this also shows that the earlier saves gave no warning.
    EXPECT_EQ(log.Count(Log::Level::Warn), 1);
    // Only the key is checked, because the replacement characters make the text differ from what
    // was set.
    EXPECT_TRUE(SettingsStore(file).HasKey("Raw"));

    // The store's folder would have to be a file: Save fails and says so.
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "plain", "x"));
    SettingsStore blocked(dir.Path() / "plain" / "settings.json");
    blocked.SetInt("a", 1);
    EXPECT_FALSE(blocked.Save());
    EXPECT_GE(log.Count(Log::Level::Error), 1);
    // A failed save keeps the value in memory, so the program can go on and try again.
    EXPECT_EQ(blocked.GetInt("a"), 1);
}

// While a SaveBatch lives, Save only notes the request, and the end of the outermost batch does
// the write. Batches may nest; an inner one ending writes nothing.
TEST_F(SettingsStoreTest, SavesInsideABatchAreOneWriteAtItsEnd) {
    SettingsStore store(file);
    {
        SettingsStore::SaveBatch outer(store);
        store.SetInt("StartDate", 20261228);
        // True here means that the request was accepted, not that the data is on disk.
        EXPECT_TRUE(store.Save());
        {
            SettingsStore::SaveBatch inner(store);
            store.SetString("UUID", "u-1");
            EXPECT_TRUE(store.Save());
        }
        EXPECT_FALSE(fs::exists(file)) << "only the outermost batch writes";
        store.SetInt("FirstLogin", 1);
        EXPECT_TRUE(store.Save());
        EXPECT_FALSE(fs::exists(file));
    }
    SettingsStore reread(file);
    EXPECT_EQ(reread.GetInt("StartDate"), 20261228);
    EXPECT_EQ(reread.GetString("UUID"), "u-1");
    EXPECT_EQ(reread.GetInt("FirstLogin"), 1);

    // A batch in which nothing asked for a save writes nothing.
    const ino_t written = Inode(file);
    {
        // The value is set without a Save, so the batch must act on a request and not on pending
        // changes.
        SettingsStore::SaveBatch idle(store);
        store.SetInt("Unsaved", 1);
    }
    EXPECT_EQ(Inode(file), written);
    EXPECT_FALSE(SettingsStore(file).HasKey("Unsaved"));

    // A failed write at the batch's end is logged and its changes stay pending for the next Save.
    ASSERT_TRUE(Files::WriteAllText(dir.Path() / "plain", "x"));
    SettingsStore blocked(dir.Path() / "plain" / "settings.json");
    {
        SettingsStore::SaveBatch batch(blocked);
        blocked.SetInt("a", 1);
        // Succeeds although the path is impossible, since nothing is tried until the batch closes.
        // A destructor cannot return the failure, so the log is where it shows.
        EXPECT_TRUE(blocked.Save());
    }
    EXPECT_GE(log.Count(Log::Level::Error), 1);
    // An unchanged store would return true here, so the false proves that the change is still
    // pending.
    EXPECT_FALSE(blocked.Save()) << "the change is still waiting to be written";
}

TEST_F(SettingsStoreTest, MainStoreLivesInTheDataFolder) {
    ASSERT_TRUE(Files::WriteAllText(file, R"({"version":1,"values":{"GameLevel":{"i":8}}})"));
    // Comes after the file is written, so that the next Main() creates its store from that file.
    SettingsStore::ResetMainForTests();
    EXPECT_EQ(SettingsStore::Main().Path(), file);
    EXPECT_EQ(SettingsStore::Main().GetInt("GameLevel"), 8);
    SettingsStore::Main().SetInt("GameLevel", 9);
    EXPECT_EQ(SettingsStore::Main().GetInt("GameLevel"), 9) << "the same instance every time";

    const fs::path other = dir.Path() / "other.json";
    // A path given here takes the place of the one in the data folder. No such file exists, so the
    // new store is empty and the 9 set above does not carry over.
    SettingsStore::ResetMainForTests(other);
    EXPECT_EQ(SettingsStore::Main().Path(), other);
    EXPECT_FALSE(SettingsStore::Main().HasKey("GameLevel"));
}

// A game saving in a loop is killed at random moments; whatever is on disk must be one whole save.
TEST_F(SettingsStoreTest, CrashDuringSaveLeavesOneWholeSave) {
    // Derives every value from the counter, so a reader can work them out again and notice a mix
    // of two saves. Counter 7 gives Twice 14, Half 3.5, Name "player-7" and a Journal of 4000 + 2
    // * 1500 = 7000 letters 'h'.
    auto saveRound = [](SettingsStore& store, int counter) {
        store.SetInt("Counter", counter);
        store.SetInt("Twice", counter * 2);
        store.SetFloat("Half", static_cast<float>(counter) * 0.5f);
        store.SetString("Name", "player-" + std::to_string(counter));
        // Bulk, so that each save takes a while and varies in size.
        store.SetString("Journal", std::string(4000 + (counter % 5) * 1500, static_cast<char>('a' + counter % 26)));
        return store.Save();
    };
    {
        // Makes sure that a whole save exists even if the first child is killed before finishing
        // one.
        SettingsStore store(file);
        ASSERT_TRUE(saveRound(store, 0));
    }
    // The kill window scales with how long one save takes here (see the Files crash test).
    auto start = std::chrono::steady_clock::now();
    {
        SettingsStore store(file);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(saveRound(store, i % 2));
        // Puts the counter back to 0. Ending on 1 would let the final check that `last` is above 0
        // pass without any child having saved.
        ASSERT_TRUE(saveRound(store, 0));
    }
    auto perSave = (std::chrono::steady_clock::now() - start) / 5;
    // Four average saves, held between 3 and 10 ms: 0.5 ms per save gives 2 ms, raised to 3, and 2
    // ms gives 8. The upper bound keeps the waits of 300 rounds within about 3 seconds.
    auto window = std::clamp<std::chrono::nanoseconds>(perSave * 4, std::chrono::milliseconds(3),
                                                       std::chrono::milliseconds(10));

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> delay(0, window.count());
    int last = 0;
    for (int iteration = 0; iteration < 300; ++iteration) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child stays in this block until it is killed or reaches _exit, so it never runs the
        // parent's checks or cleanup. The prctl call has the kernel kill it if the parent dies
        // first, so no writer is left behind.
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            SettingsStore store(file);
            // Goes on from what the previous child left. If the file were lost, counting would
            // restart far below zero and the parent's comparison with `last` would fail.
            int counter = store.GetInt("Counter", -1000000);
            for (int n = 0; n < 100000; ++n) saveRound(store, ++counter);
            ::_exit(0);
        }
        // The delay is in nanoseconds and at most 10 million, well under the one second that this
        // field must stay below.
        timespec pause{0, delay(random)};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        // The kill takes effect on its own time, so the file may be read only after the child is
        // known to be gone.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        SettingsStore loaded(file);
        const int counter = loaded.GetInt("Counter", -1);
        // Equal is allowed, since the kill may come before the child's first save is done. Lower
        // would mean that a finished save was lost; the default -1 of an empty store fails here as
        // well.
        ASSERT_GE(counter, last) << "after kill " << iteration;
        ASSERT_EQ(loaded.GetInt("Twice", -1), counter * 2) << "after kill " << iteration;
        ASSERT_EQ(loaded.GetFloat("Half", -1.0f), static_cast<float>(counter) * 0.5f) << "after kill " << iteration;
        ASSERT_EQ(loaded.GetString("Name"), "player-" + std::to_string(counter)) << "after kill " << iteration;
        ASSERT_EQ(loaded.GetString("Journal"),
                  std::string(4000 + (counter % 5) * 1500, static_cast<char>('a' + counter % 26)));
        last = counter;
    }
    EXPECT_GT(last, 0) << "the game never finished a save, so the loop proved nothing";
    EXPECT_EQ(log.Count(Log::Level::Error), 0);
    // Children also load the file when they start, and a torn one would have been moved aside on
    // disk, so this check covers their loads too.
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
}

} // namespace
