#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using qg::kMaxJsonDepth;

// `depth` arrays one inside the other.
std::string Arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `depth` levels of objects and arrays taking turns: {"a":[{"a":[...]}]}.
std::string Mixed(std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += i % 2 == 0 ? "{\"a\":" : "[";
        close.insert(0, i % 2 == 0 ? "}" : "]");
    }
    return open + "1" + close;
}

// A reply as an attacker would shape it: copying the deep member, as a growing object does when
// the second member arrives, goes down every level of it.
std::string Hostile() { return "{\"a\":" + Arrays(200000) + ",\"b\":1}"; }

} // namespace

TEST(JsonTest, DepthIsCountedOutsideStringsOnly) {
    const std::string deepInString = "[\"" + std::string(1000, '[') + "\"]";
    const struct {
        const char* name;
        std::string text;
        bool within;
    } cases[] = {
        {"empty", "", true},
        {"a number", "42", true},
        {"at the limit", Arrays(kMaxJsonDepth), true},
        {"one past the limit", Arrays(kMaxJsonDepth + 1), false},
        {"mixed at the limit", Mixed(kMaxJsonDepth), true},
        {"mixed past the limit", Mixed(kMaxJsonDepth + 1), false},
        {"brackets in a string", deepInString, true},
        {"an escaped quote keeps the string open", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"an escaped backslash ends it", "[\"\\\\\"," + Arrays(kMaxJsonDepth) + "]", false},
        {"siblings do not add up", "[" + Arrays(kMaxJsonDepth - 1) + "," + Arrays(kMaxJsonDepth - 1) + "]", true},
        {"stray closers do not make room", std::string(10, ']') + Arrays(kMaxJsonDepth + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qg::JsonDepthWithin(c.text), c.within);
    }
}

TEST(JsonTest, TextsNestedPastTheLimitAreRefusedBeforeATreeIsBuilt) {
    for (const std::string& text : {Hostile(), Arrays(kMaxJsonDepth + 1), Mixed(kMaxJsonDepth + 1)}) {
        std::string why;
        EXPECT_TRUE(qg::ParseJsonText(text, &why).is_discarded());
        EXPECT_NE(why.find("nested more than 256 levels"), std::string::npos) << why;
        why.clear();
        EXPECT_TRUE(qg::ParseJsonText<nlohmann::json>(text, &why).is_discarded());
        EXPECT_NE(why.find("nested more than"), std::string::npos) << why;
    }

    // Right at the limit the whole tree is there, and copying it is harmless.
    const qg::Json tree = qg::ParseJsonText(Mixed(kMaxJsonDepth));
    ASSERT_TRUE(tree.is_object());
    const qg::Json copy = tree;
    EXPECT_EQ(copy.dump(), Mixed(kMaxJsonDepth));
    EXPECT_TRUE(qg::ParseJsonText<nlohmann::json>(Arrays(kMaxJsonDepth)).is_array());

    std::string why;
    EXPECT_TRUE(qg::ParseJsonText("{\"a\":", &why).is_discarded());
    EXPECT_EQ(why, "not valid JSON");
}
