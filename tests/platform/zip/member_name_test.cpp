/*
 * Runs fixed tables of archive member names through safeMemberParts, which yields either the
 * cleaned path parts or no value with a reason in the optional second argument.
 */
#include <gtest/gtest.h>

#include "platform/zip/member_name.h"

namespace qm::zip {
namespace {

using Parts = std::vector<std::string>;

TEST(MemberName, SafeNamesSplitIntoParts) {
    // Both slashes separate, while empty and "." parts drop out: "./a//b/./c" gives a, b, c. Dots
    // inside a longer name stay, so "..." is an ordinary part.
    const std::pair<std::string, Parts> cases[] = {
        {"a.txt", {"a.txt"}},
        {"sub/Data.DBF", {"sub", "Data.DBF"}},
        {"win\\style\\x.dbf", {"win", "style", "x.dbf"}},
        {"./a//b/./c", {"a", "b", "c"}},
        {"folder/", {"folder"}},
        {"file..name.txt", {"file..name.txt"}},
        {"...", {"..."}},
        {"ab:c", {"ab:c"}},
    };
    for (const auto& [name, parts] : cases) {
        auto got = safeMemberParts(name);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(*got, parts) << name;
    }
}

TEST(MemberName, UnsafeNamesAreRefusedWithAReason) {
    // The explicit length 5 keeps the null byte and the x after it.
    const std::string cases[] = {
        "", "/", "/abs.txt", "\\abs.txt", "../evil.txt", "a/../../x", "a/..", "..\\win.txt",
        "C:/drive.txt", "c:evil.txt", "./.", std::string("nul\0x", 5),
    };
    for (const std::string& name : cases) {
        std::string why;
        EXPECT_FALSE(safeMemberParts(name, &why)) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
}

}  // namespace
}  // namespace qm::zip
