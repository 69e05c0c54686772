/*
 * Checks how structs declared with QG_JSON_RECORD are bound to JSON and written back. ParseJson
 * returns an empty optional and logs a warning when a text does not fit, while ParseJsonOrThrow
 * reports the same failure as a JsonBindError carrying the path of the offending member. FromJson
 * and ToJson do the same work on a parsed tree, and ParseJsonMembersOrThrow binds only the named
 * members. The records below are shared by the tests, each chosen for a kind of field: nested,
 * optional, map, raw tree, time or very many. Time fields also depend on the global wall clock,
 * which one test replaces for its duration.
 */
#include "platform/core/LogCapture.h"
#include "platform/core/Time.h"
#include "platform/storage/JsonRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A record in the global namespace: the declaration must work here too.
struct JsonRecordTestGlobalRecord {
    int a = 0;
    std::string b;
};
// The names given here serve as the JSON keys. This use stands outside any namespace, while the
// others are inside an unnamed one.
QG_JSON_RECORD(JsonRecordTestGlobalRecord, a, b)

namespace {

using qg::Json;
using qg::OrderedMap;

struct ImageInfo {
    int id = 0;
    std::string l, s, v, hid;
};
QG_JSON_RECORD(ImageInfo, id, l, s, v, hid)

enum class Kind { None = 0, Photo = 1, Video = 2 };

struct Reward {
    int coins = 0;
    bool doubled = false;
};
QG_JSON_RECORD(Reward, coins, doubled)

struct Level {
    int id = 0;
    std::string name;
    std::vector<int> tiles;
    Reward reward;
    // Missing and null both leave an optional empty, and an empty one is written as null.
    std::optional<Reward> bonus;
    std::optional<int> limit;
    float speed = 0;
    // Sixty-four bits, so the tests can use integers that a double cannot hold exactly.
    std::int64_t big = 0;
    // Enums travel as their number: 2 reads as Video, while the text "Photo" is refused.
    Kind kind = Kind::None;
    int lives = 3;  // a C++ default that missing and null members keep
};
QG_JSON_RECORD(Level, id, name, tiles, reward, bonus, limit, speed, big, kind, lives)

struct Dictionaries {
    // Four maps for two questions: whether insertion order or key order is kept, and how integer
    // keys pass through JSON, where a key has to be a string.
    OrderedMap<std::string, int> ordered;
    std::map<std::string, int> sorted;
    std::map<int, std::string> byId;
    OrderedMap<std::int64_t, int> byBigId;
};
QG_JSON_RECORD(Dictionaries, ordered, sorted, byId, byBigId)

struct Envelope {
    std::string type;
    // Takes any JSON value as a tree, without binding it to a type.
    Json payload;
    // Elements of vector<bool> are proxies rather than bool objects, so a reader cannot bind into
    // them by reference as it can with other vectors.
    std::vector<bool> flags;
    std::vector<Reward> rewards;
};
QG_JSON_RECORD(Envelope, type, payload, flags, rewards)

struct Stamped {
    std::chrono::system_clock::time_point at;
};
QG_JSON_RECORD(Stamped, at)

struct Wide {
    // No initialisers here, so the 0 expected for members missing from the text depends on the
    // record being zeroed before binding.
    int f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21,
        f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38, f39, f40, f41,
        f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
        f62, f63;
};
QG_JSON_RECORD(Wide, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19,
               f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32, f33, f34, f35, f36, f37, f38,
               f39, f40, f41, f42, f43, f44, f45, f46, f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57,
               f58, f59, f60, f61, f62, f63)

// Installs a manual wall clock for the test's lifetime.
struct WallClockAt {
    // Replaces the process-wide clock, so two of these must not overlap. The offset is in seconds
    // east of UTC.
    WallClockAt(std::chrono::system_clock::time_point start, int offsetSeconds) {
        qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(start, offsetSeconds));
    }
    // Uninstalls the manual clock even when an assertion leaves the test early, so later tests do
    // not run on it.
    ~WallClockAt() { qg::Time::SetWallClock(nullptr); }
};

// An exact key beats one that differs in case wherever it stands: {"ID":7,"id":4} gives 4. Only
// without an exact key does the first case variant count.
TEST(JsonRecordTest, MatchesMembersExactlyThenIgnoringCase) {
    struct Case {
        const char* text;
        int id;
        std::string hid;
    };
    const Case cases[] = {
        {R"({"id":1,"hid":"h"})", 1, "h"},
        {R"({"ID":2,"Hid":"h"})", 2, "h"},
        {R"({"iD":3,"HID":"h"})", 3, "h"},
        // the exact name wins whichever comes first
        {R"({"ID":7,"id":4})", 4, ""},
        {R"({"id":5,"ID":7})", 5, ""},
        // among case-insensitive ones the first wins
        {R"({"Id":6,"ID":7})", 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto info = qg::ParseJson<ImageInfo>(c.text);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->id, c.id);
        EXPECT_EQ(info->hid, c.hid);
    }
}

TEST(JsonRecordTest, IgnoresUnknownMembersAndKeepsDefaults) {
    // Null leaves a member as if it were absent, whatever its type: lives stays 3, the list stays
    // empty and the optionals stay unset. The unknown member is skipped with all it contains.
    auto level = qg::ParseJson<Level>(
        R"({"extra":{"deep":[1,2]},"name":"forest","lives":null,"limit":null,"bonus":null,"tiles":null})");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->name, "forest");
    EXPECT_EQ(level->id, 0);
    EXPECT_TRUE(level->tiles.empty());
    EXPECT_EQ(level->reward.coins, 0);
    EXPECT_FALSE(level->bonus);
    EXPECT_FALSE(level->limit);
    EXPECT_EQ(level->lives, 3);

    auto empty = qg::ParseJson<Level>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->lives, 3);
    // A document that is only null gives the defaults as well.
    auto null = qg::ParseJson<Level>("null");
    ASSERT_TRUE(null);
    EXPECT_EQ(null->lives, 3);
}

TEST(JsonRecordTest, BindingOnlySomeMembersLeavesTheOthersAtTheirDefaults) {
    // The kept members bind as in a whole parse, matched ignoring case like any field.
    auto level = qg::ParseJsonMembersOrThrow<Level>(
        R"({"id":7,"NAME":"forest","tiles":[1,2],"lives":9,"extra":{"deep":[1,{"x":2}]}})", {"name", "tiles"});
    EXPECT_EQ(level.name, "forest");
    EXPECT_EQ(level.tiles, (std::vector<int>{1, 2}));
    // The text holds 7 and 9 for these two, so the defaults prove that the unlisted members were
    // dropped and not bound.
    EXPECT_EQ(level.id, 0);
    EXPECT_EQ(level.lives, 3);

    // Members that are dropped must still be valid JSON, and the depth limit holds for them.
    EXPECT_THROW(qg::ParseJsonMembersOrThrow<Level>(R"({"name":"a","id":[1,})", {"name"}), qg::JsonBindError);
    // 300 brackets inside the object pass the limit of 256 levels, although the member holding
    // them is not wanted.
    std::string deep = R"({"name":"a","id":)" + std::string(300, '[') + std::string(300, ']') + "}";
    EXPECT_THROW(qg::ParseJsonMembersOrThrow<Level>(deep, {"name"}), qg::JsonBindError);
    // A kept member that does not fit fails the text, as in a whole parse.
    EXPECT_THROW(qg::ParseJsonMembersOrThrow<Level>(R"({"name":5})", {"name"}), qg::JsonBindError);
}

TEST(JsonRecordTest, ReadsNestedRecordsListsAndOptionals) {
    // Mixes in the lenient cases: "Coins" matches inside a nested record too, 3.0 fills an int,
    // and members come in an order unlike the declaration.
    auto level = qg::ParseJson<Level>(R"({"kind":2,"tiles":[3,1,2],"reward":{"coins":50,"doubled":true},
        "bonus":{"Coins":5},"limit":0,"speed":1,"big":-9007199254740993,"id":3.0})");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->id, 3);
    EXPECT_EQ(level->tiles, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(level->reward.coins, 50);
    EXPECT_TRUE(level->reward.doubled);
    ASSERT_TRUE(level->bonus);
    EXPECT_EQ(level->bonus->coins, 5);
    // A zero that is present must not be confused with an absent value.
    ASSERT_TRUE(level->limit);
    EXPECT_EQ(*level->limit, 0);
    EXPECT_EQ(level->speed, 1.0f);
    // This is -(2^53 + 1), which no double can represent; passing through one would end in 992.
    EXPECT_EQ(level->big, -9007199254740993);
    EXPECT_EQ(level->kind, Kind::Video);

    auto env = qg::ParseJson<Envelope>(R"({"flags":[true,null,false,true],"rewards":[{"coins":1},null,{}]})");
    ASSERT_TRUE(env);
    // A null element becomes the default, false, instead of being skipped, so later elements keep
    // their positions. The list of rewards below follows the same rule.
    EXPECT_EQ(env->flags, (std::vector<bool>{true, false, false, true}));
    ASSERT_EQ(env->rewards.size(), 3u);
    EXPECT_EQ(env->rewards[0].coins, 1);
    EXPECT_EQ(env->rewards[1].coins, 0);
}

TEST(JsonRecordTest, IntegralFloatsFillIntegerFields) {
    // What counts is the value, not the spelling: -2.0 and 1e15 are written as floats but are
    // whole numbers within range.
    auto level = qg::ParseJson<Level>(R"({"id":-2.0,"big":1e15,"lives":0.0})");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->id, -2);
    EXPECT_EQ(level->big, 1000000000000000);
    EXPECT_EQ(level->lives, 0);
    // A document may be a bare value. 255 and 18446744073709551615 are the largest that their
    // types hold, and the second exceeds what a signed 64-bit integer can take.
    EXPECT_EQ(qg::ParseJson<std::uint8_t>("255"), std::optional<std::uint8_t>(255));
    EXPECT_EQ(qg::ParseJson<std::uint64_t>("18446744073709551615"),
              std::optional<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()));
}

TEST(JsonRecordTest, ValuesThatDoNotFitFailTheWholeText) {
    struct Case {
        const char* text;
        const char* path;  // member named by the error
    };
    // The range rows sit just past a limit: 2147483648 is one above the largest int, -2147483649.0
    // one below the smallest, and 1e39 exceeds the largest float, about 3.4e38. Paths use the
    // declared names, so "Reward" in the text is reported as "$.reward". Syntax errors have no
    // member and give "$".
    const Case cases[] = {
        {R"({"name":"ok","id":"5"})", "$.id"},
        {R"({"name":5})", "$.name"},
        {R"({"tiles":{}})", "$.tiles"},
        {R"({"tiles":[1,"2"]})", "$.tiles[1]"},
        {R"({"tiles":[1,2.5]})", "$.tiles[1]"},
        {R"({"reward":[1]})", "$.reward"},
        {R"({"reward":{"coins":1,"doubled":1}})", "$.reward.doubled"},
        {R"({"Reward":{"Coins":"x"}})", "$.reward.coins"},
        {R"({"bonus":true})", "$.bonus"},
        {R"({"limit":"x"})", "$.limit"},
        {R"({"id":3.5})", "$.id"},
        {R"({"id":2147483648})", "$.id"},
        {R"({"id":-2147483649.0})", "$.id"},
        {R"({"big":9223372036854775808})", "$.big"},
        {R"({"big":1e19})", "$.big"},
        {R"({"speed":1e39})", "$.speed"},
        {R"({"speed":"1"})", "$.speed"},
        {R"({"kind":"Photo"})", "$.kind"},
        {R"({"lives":false})", "$.lives"},
        {R"([{"id":1}])", "$"},
        {R"("level")", "$"},
        // not JSON at all
        {R"({"id":1)", "$"},
        {R"({"id":1}})", "$"},
        {R"({'id':1})", "$"},
        {"", "$"},
        {"{\"name\":\"\xff\"}", "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Created anew for each row, so exactly one warning per refused text can be required.
        // ParseJsonOrThrow runs after the count is taken.
        LogCapture log;
        EXPECT_FALSE(qg::ParseJson<Level>(c.text));
        EXPECT_EQ(log.Count(qg::Log::Level::Warn), 1);
        try {
            qg::ParseJsonOrThrow<Level>(c.text);
            ADD_FAILURE() << "no error";
        } catch (const qg::JsonBindError& e) {
            EXPECT_EQ(e.Path(), c.path) << e.what();
        }
    }
}

TEST(JsonRecordTest, TextsNestedPastTheLimitAreRefusedWithoutExhaustingTheStack) {
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The record's object is the first level.
    const std::string under = nested(qg::kMaxJsonDepth - 1);
    // Brackets one short of the limit plus the record's own object reach it exactly, which is
    // still accepted. The nesting counts even under a member that the record does not have.
    auto ignored = qg::ParseJson<Level>(R"({"id":1,"unknown":)" + under + "}");
    ASSERT_TRUE(ignored);
    EXPECT_EQ(ignored->id, 1);
    auto kept = qg::ParseJson<Envelope>(R"({"payload":)" + under + "}");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->payload.dump(), under);

    // A member after a deep one makes the object grow, which copies the deep one.
    for (std::size_t depth : {qg::kMaxJsonDepth, std::size_t{200000}}) {
        // The first depth is one level too many once the object is added; the second would
        // overflow the stack of a parser that recursed without a limit.
        SCOPED_TRACE(depth);
        const std::string text = R"({"payload":)" + nested(depth) + R"(,"id":1})";
        LogCapture log;
        EXPECT_FALSE(qg::ParseJson<Envelope>(text));
        EXPECT_EQ(log.Count(qg::Log::Level::Warn), 1);
        EXPECT_TRUE(log.Contains("nested more than 256 levels deep"));
        try {
            // Envelope keeps the payload and Level has no such member, so the refusal is tested
            // both for a kept value and for a skipped one.
            qg::ParseJsonOrThrow<Level>(text);
            ADD_FAILURE() << "no error";
        } catch (const qg::JsonBindError& e) {
            EXPECT_EQ(e.Path(), "$");
        }
    }
}

TEST(JsonRecordTest, WritesMembersInDeclarationOrder) {
    // Members are set in a different order from the declaration, to show that assignment order has
    // no effect on the text.
    Level level;
    level.kind = Kind::Photo;
    level.name = "a\"b";
    level.id = 9;
    level.tiles = {4, 5};
    level.bonus = Reward{2, true};
    // Written as 0.3, the shortest text that reads back to the same float; widened to double it
    // would print as 0.30000001192092896.
    level.speed = 0.3f;
    EXPECT_EQ(qg::WriteJson(level),
              R"({"id":9,"name":"a\"b","tiles":[4,5],"reward":{"coins":0,"doubled":false},)"
              R"("bonus":{"coins":2,"doubled":true},"limit":null,"speed":0.3,"big":0,"kind":1,"lives":3})");
    // The second argument asks for indented output, two spaces a level.
    EXPECT_EQ(qg::WriteJson(Reward{5, true}, true), "{\n  \"coins\": 5,\n  \"doubled\": true\n}");

    // Reading it back gives the same record, member order in the text being free.
    auto back = qg::ParseJson<Level>(qg::WriteJson(level, true));
    ASSERT_TRUE(back);
    // Level has no equality operator, so the two records are compared through their compact text.
    EXPECT_EQ(qg::WriteJson(*back), qg::WriteJson(level));
    auto shuffled = qg::ParseJson<Level>(R"({"lives":1,"speed":0.3,"id":9})");
    ASSERT_TRUE(shuffled);
    EXPECT_EQ(shuffled->id, 9);
    EXPECT_EQ(shuffled->speed, 0.3f);
}

TEST(JsonRecordTest, MapsKeepTheirOrderAndIntegerKeys) {
    Dictionaries d;
    d.ordered["zeta"] = 1;
    d.ordered["alpha"] = 2;
    d.ordered["mid"] = 3;
    d.ordered["zeta"] = 4;  // keeps its place
    d.sorted = {{"b", 1}, {"a", 2}};
    // Ordered as numbers, giving -3, 2, 10; sorted as text, "10" would come before "2".
    d.byId = {{10, "ten"}, {-3, "minus"}, {2, "two"}};
    // Needs more than 32 bits, and comes before 7 in the output because this map keeps insertion
    // order.
    d.byBigId.insert_or_assign(5000000000, 1);
    d.byBigId.insert_or_assign(7, 2);
    const std::string text = qg::WriteJson(d);
    EXPECT_EQ(text, R"({"ordered":{"zeta":4,"alpha":2,"mid":3},"sorted":{"a":2,"b":1},)"
                    R"("byId":{"-3":"minus","2":"two","10":"ten"},"byBigId":{"5000000000":1,"7":2}})");

    auto back = qg::ParseJson<Dictionaries>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ordered, d.ordered);
    EXPECT_EQ(back->byId, d.byId);
    EXPECT_EQ(back->byBigId, d.byBigId);
    EXPECT_EQ(qg::WriteJson(*back), text);

    auto read = qg::ParseJson<Dictionaries>(R"({"ordered":{"q":1,"b":2,"x":null}})");
    ASSERT_TRUE(read);
    std::vector<std::string> keys;
    for (const auto& [key, value] : read->ordered) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"q", "b", "x"}));
    // A null value still creates its entry, with the default 0, so the key is not lost.
    EXPECT_EQ(read->ordered.at("x"), 0);

    // Integer keys must be whole numbers that fit the key type: a word, a fraction, an empty key
    // and 3000000000, which is beyond int, are refused. The last two rows have a wrong value type
    // and a list in place of an object.
    for (const char* bad : {R"({"byId":{"x":"a"}})", R"({"byId":{"1.5":"a"}})", R"({"byId":{"":"a"}})",
                            R"({"byId":{"3000000000":"a"}})", R"({"ordered":{"a":"1"}})", R"({"sorted":[]})"}) {
        SCOPED_TRACE(bad);
        LogCapture log;
        EXPECT_FALSE(qg::ParseJson<Dictionaries>(bad));
    }
}

TEST(JsonRecordTest, OrderedMapKeepsInsertionOrderThroughChanges) {
    OrderedMap<std::string, int> map{{"c", 1}, {"a", 2}, {"b", 3}};
    // insert leaves an existing entry alone, so "a" keeps 2, whereas insert_or_assign changes the
    // value without moving the key. Erasing "a" then closes the gap and "d" goes to the end, which
    // gives c, b, d.
    EXPECT_FALSE(map.insert({"a", 9}).second);
    map.insert_or_assign("c", 7);
    EXPECT_EQ(map.erase("a"), 1u);
    EXPECT_EQ(map.erase("a"), 0u);
    map["d"] = 4;
    EXPECT_EQ(qg::WriteJson(map), R"({"c":7,"b":3,"d":4})");
    // The lookup takes a string_view, so the caller need not build a std::string.
    EXPECT_TRUE(map.contains(std::string_view("b")));
    EXPECT_EQ(map.find("zz"), map.end());
    EXPECT_THROW(map.at("zz"), std::out_of_range);
}

TEST(JsonRecordTest, JsonFieldKeepsTheTree) {
    const std::string text = R"({"type":"gift","payload":{"z":[1,2.5,{"b":null}],"a":"x"}})";
    auto env = qg::ParseJson<Envelope>(text);
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->payload.is_object());
    EXPECT_EQ(env->payload["z"][1], 2.5);
    // "z" stays ahead of "a": the tree keeps the order of the text and does not sort its keys.
    EXPECT_EQ(env->payload.dump(), R"({"z":[1,2.5,{"b":null}],"a":"x"})");
    // The text had no flags or rewards; they are written all the same, as empty lists.
    EXPECT_EQ(qg::WriteJson(*env), R"({"type":"gift","payload":{"z":[1,2.5,{"b":null}],"a":"x"},"flags":[],"rewards":[]})");

    // The same binding works on a tree already parsed, which stays untouched.
    const Json tree = Json::parse(text);
    auto fromTree = qg::FromJson<Envelope>(tree);
    EXPECT_EQ(fromTree.payload, env->payload);
    // Had binding moved values out of the tree, its dump would no longer match the text.
    EXPECT_EQ(tree.dump(), text);
    EXPECT_THROW(qg::FromJson<Envelope>(Json::parse(R"({"type":1})")), qg::JsonBindError);
    EXPECT_EQ(qg::ToJson(Reward{1, false}), Json::parse(R"({"coins":1,"doubled":false})"));
}

TEST(JsonRecordTest, FloatsAndDoublesRoundTrip) {
    // Covers the extremes: the largest finite floats of both signs, the smallest normal one, the
    // smallest subnormal (1e-45) and 2^24, where floats stop holding every integer.
    const std::vector<float> floats = {0.3f, 0.1f, -1.5f, 1e-7f, 3.4028235e38f, -3.4028235e38f, 1.17549435e-38f,
                                       1e-45f, 16777216.0f, 123456.79f, 0.0f};
    const std::string text = qg::WriteJson(floats);
    EXPECT_EQ(text.substr(0, 10), "[0.3,0.1,-");
    auto back = qg::ParseJson<std::vector<float>>(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i) {
        // Bits are compared because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[i]), std::bit_cast<std::uint32_t>(floats[i])) << i;
    }

    const std::vector<double> doubles = {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-300, 0.3};
    auto doublesBack = qg::ParseJson<std::vector<double>>(qg::WriteJson(doubles));
    ASSERT_TRUE(doublesBack);
    EXPECT_EQ(*doublesBack, doubles);
    EXPECT_EQ(qg::WriteJson(doubles[5]), "0.3");
}

TEST(JsonRecordTest, TimePointFieldIsTheRoundTripText) {
    using namespace std::chrono;
    // The 123456700 ns are a multiple of 100, so the seven decimals written lose nothing and the
    // parsed time can equal the start exactly.
    const auto start = sys_days{2026y / 12 / 27} + 6h + 28min + 42s + nanoseconds(123456700);
    // 5 * 3600 + 1800 is 19800 seconds, or +05:30, so 06:28:42 UTC is written as 11:58:42.
    WallClockAt clock(start, 5 * 3600 + 1800);
    const std::string text = qg::WriteJson(Stamped{start});
    EXPECT_EQ(text, R"({"at":"2026-12-27T11:58:42.1234567+05:30"})");
    auto back = qg::ParseJson<Stamped>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at, start);
    {
        LogCapture log;
        // Month 13 has the right shape but is no date, and the next text gives a number where a
        // string is needed. Both fail the record.
        EXPECT_FALSE(qg::ParseJson<Stamped>(R"({"at":"2026-13-27T11:58:42Z"})"));
        EXPECT_FALSE(qg::ParseJson<Stamped>(R"({"at":20261227})"));
    }
}

TEST(JsonRecordTest, DeclarationWorksInTheGlobalNamespaceAndForManyFields) {
    auto global = qg::ParseJson<JsonRecordTestGlobalRecord>(R"({"B":"x","a":1})");
    ASSERT_TRUE(global);
    EXPECT_EQ(global->a, 1);
    EXPECT_EQ(qg::WriteJson(*global), R"({"a":1,"b":"x"})");

    // Sets the first, a middle and the last of the 64 members, so a declaration that lost some of
    // its list would show; f62 checks that an untouched neighbour reads as 0.
    auto wide = qg::ParseJson<Wide>(R"({"f63":63,"F0":1,"f31":31})");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->f0, 1);
    EXPECT_EQ(wide->f31, 31);
    EXPECT_EQ(wide->f63, 63);
    EXPECT_EQ(wide->f62, 0);
    const std::string text = qg::WriteJson(*wide);
    EXPECT_EQ(text.substr(0, 15), R"({"f0":1,"f1":0,)");
    EXPECT_TRUE(text.ends_with(R"(,"f62":0,"f63":63})")) << text;
}

TEST(JsonRecordTest, KeepsTextsAsUtf8) {
    ImageInfo info;
    // Spelled as bytes, so the test does not depend on the encoding of the source file.
    info.l = "caf\xc3\xa9 \xe6\x97\xa5";
    const std::string text = qg::WriteJson(info);
    EXPECT_NE(text.find("caf\xc3\xa9 \xe6\x97\xa5"), std::string::npos);
    auto back = qg::ParseJson<ImageInfo>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->l, info.l);
    // Escapes read as the characters they stand for.
    EXPECT_EQ(qg::ParseJson<ImageInfo>(R"({"l":"\u00e9\n"})")->l, "\xc3\xa9\n");
    // A text that is not UTF-8 is written with replacement characters instead of failing.
    info.l = "bad\xff";
    // The bytes ef bf bd are U+FFFD, the replacement character, standing here for the single
    // invalid byte.
    EXPECT_NE(qg::WriteJson(info).find("bad\xef\xbf\xbd"), std::string::npos);
}

} // namespace
