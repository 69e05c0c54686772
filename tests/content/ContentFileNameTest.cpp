/*
 * Checks that a name made of ASCII letters, digits, underscores and hyphens, 1 to 128 long, is
 * kept as it is, while other names become the 32 lower-case hex digits of their MD5.
 */
#include "content/ContentFileName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

TEST(ContentFileNameTest, SafeHandlesStayAndEverythingElseBecomesItsDigest) {
    // Both strings repeat one allowed letter, so length alone decides: 128 is kept, 129 is
    // digested.
    const std::string longest(128, 'a');
    const std::string tooLong(129, 'a');
    struct Case {
        std::string name;
        std::string expected;
    } cases[] = {
        {"girl_01_42_s", "girl_01_42_s"},
        {"AbC-09_z", "AbC-09_z"},
        {"-", "-"},
        {longest, longest},
        // md5sum of the exact bytes
        {"../../x", "d950bd274a67faafe5fe38b77a22b060"},
        {"a/b", "a7e86136543b019d72468ceebf71fb8e"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"héllo", "be50e8478cf24ff3595bc7307fb91b50"},
    };
    for (const auto& c : cases) EXPECT_EQ(ContentFileName::Safe(c.name), c.expected) << c.name;

    std::set<std::string> results;
    // The explicit length 3 keeps the NUL and the b after it; without it the name would be just
    // "a", which is kept unchanged.
    for (std::string name : {tooLong, std::string("."), std::string(".."), std::string("a.png"), std::string("a b"),
                             std::string("a\\b"), std::string("/etc/passwd"), std::string("%2e%2e"),
                             std::string("a\0b", 3), std::string("名前"), std::string("a\nb"), std::string("~x")}) {
        std::string safe = ContentFileName::Safe(name);
        EXPECT_NE(safe, name);
        EXPECT_EQ(safe.size(), 32u) << name;
        EXPECT_TRUE(ContentFileName::IsSafe(safe)) << name;
        // Equality here means the result holds no directory part, so joining it to a folder cannot
        // leave that folder.
        EXPECT_EQ(std::filesystem::path(safe).filename().string(), safe);
        results.insert(safe);
    }
    EXPECT_EQ(results.size(), 12u); // distinct names, distinct files
    EXPECT_FALSE(ContentFileName::IsSafe(tooLong));
    EXPECT_FALSE(ContentFileName::IsSafe(""));
}
