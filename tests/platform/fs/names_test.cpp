/*
 * Table tests for two functions that work on text alone and need no files: EndingSlash and
 * wildcardMatch.
 */
#include <gtest/gtest.h>

#include "platform/fs/fs.h"

namespace qm::fs {
namespace {

// A slash is added just when the text is not empty and doesn't end in one, so applying the
// function twice changes nothing more.
TEST(EndingSlash, Table) {
    const struct { const char* in; const char* out; } cases[] = {
        {"", ""},                // empty stays empty, never the root folder
        {"/", "/"},
        {"data", "data/"},
        {"/var/qm/data", "/var/qm/data/"},
        {"/var/qm/data/", "/var/qm/data/"},
        {"Claim Files", "Claim Files/"},
    };
    for (const auto& c : cases) EXPECT_EQ(EndingSlash(c.in), c.out) << '"' << c.in << '"';
}

TEST(WildcardMatch, Table) {
    const struct { const char* pattern; const char* name; bool match; } cases[] = {
        {"*", "anything.txt", true},
        {"*", "", true},
        {"*.*", "CARRIER.DBF", true},
        {"*.*", "README", true},          // "*.*" also matches names without a dot
        {"*.*", "a.b.c", true},
        {"AB*.*", "ABC", true},           // trailing ".*" may match nothing
        {"AB*.*", "XBC", false},
        {"*.dbf", "carrier.DBF", true},   // case-blind
        {"*.DBF", "carrier.dbt", false},
        {"*.dbf", "carrier.dbf.bak", false},
        {"AB*.pef", "ab123.PEF", true},
        {"AB*.pef", "AB.pef", true},      // '*' matches an empty run
        {"AB*.pef", "XAB1.pef", false},
        {"*.F??", "A.F01", true},
        {"*.F??", "A.f99", true},
        {"*.F??", "A.F1", false},         // unlike Windows: ? needs a character
        {"*.F??", "A.F123", false},
        {"?", "", false},
        {"???.txt", "abc.txt", true},
        {"???.txt", "ab.txt", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"**x", "x", true},
        {"name", "NAME", true},
        {"", "", true},
        {"", "a", false},
        {"caf\xe9*", "caf\xe9.txt", true},  // bytes beyond ASCII compare exactly
        {"CAF\xc9*", "caf\xe9.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace qm::fs
