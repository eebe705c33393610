/*
 * Checks the reading side of the profile functions: getString, sectionNames and keyNames. One text
 * with many odd lines is written to the file and looked up through a table, and a second test
 * covers a file that isn't there.
 */
#include <gtest/gtest.h>

#include "ini_fixture.h"
#include "platform/ini/ini.h"

namespace qm::ini {
namespace {

using Read = test::IniTest;

// Blanks and tabs around names and values are trimmed, and one matching pair of quotes is then
// removed, so PG_User keeps the blanks inside its quotes. A line splits at its first equals sign,
// which leaves se=cret whole.
const std::string kFile =
    "; Quillmark settings\r\n"
    "top=before any section\r\n"
    "[Alta]\r\n"
    "PG_Server = db.local  \r\n"
    "\tPG_Port=5432\r\n"
    "PG_User=\"  var  \"\r\n"
    "PG_PW='se=cret'\r\n"
    "Odd=\"only one\r\n"
    "Mixed=\"a'\r\n"
    "Empty=\r\n"
    "; PG_Comment=hidden\r\n"
    "  ;Indented=hidden\r\n"
    "no equals sign here\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Bytes=caf\xe9 \x80\xff\r\n"
    "[ Downloads ]\r\n"
    "DropFolder=/srv/drop ; not a comment\r\n"
    "[ALTA]\r\n"
    "LAST_PGDB=practice1\r\n"
    "Dup=third\r\n"
    "[ERAs]\n"  // an LF line in a CR LF file
    "Last=7";   // no line ending at the end

TEST_F(Read, TableOfLookups) {
    put(kFile);
    // The fallback stands in for a missing key, not for an empty value: Empty gives "" although
    // "dflt" is offered. Of several Dup lines the first wins, even over the one in the second
    // [ALTA].
    const struct {
        std::string section, key, fallback, expected;
    } cases[] = {
        {"Alta", "PG_Server", "", "db.local"},
        {"alta", "pg_server", "", "db.local"},
        {"ALTA", "PG_PORT", "", "5432"},
        {"Alta", "PG_User", "", "  var  "},
        {"Alta", "PG_PW", "", "se=cret"},
        {"Alta", "Odd", "", "\"only one"},
        {"Alta", "Mixed", "", "\"a'"},
        {"Alta", "Empty", "dflt", ""},
        {"Alta", "PG_Comment", "dflt", "dflt"},
        {"Alta", ";PG_Comment", "dflt", "dflt"},
        {"Alta", "Indented", "dflt", "dflt"},
        {"Alta", "no equals sign here", "dflt", "dflt"},
        {"Alta", "Dup", "", "first"},
        {"Alta", "Bytes", "", "caf\xe9 \x80\xff"},
        {"Alta", "LAST_PGDB", "", "practice1"},  // from the second [ALTA]
        {" Alta ", " PG_Port ", "", "5432"},
        {"Downloads", "DropFolder", "", "/srv/drop ; not a comment"},
        {"ERAs", "Last", "", "7"},
        {"", "top", "dflt", "dflt"},
        {"Alta", "Missing", "dflt", "dflt"},
        {"Nowhere", "PG_Port", "dflt", "dflt"},
        {"Alta", "", "dflt", "dflt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getString(file_, c.section, c.key, c.fallback), c.expected) << c.section << "/" << c.key;
    }
    // Sections come in file order, and [ALTA] is folded into the earlier [Alta], whose spelling is
    // kept.
    EXPECT_EQ(sectionNames(file_), (std::vector<std::string>{"Alta", "Downloads", "ERAs"}));
    // The second [ALTA] adds just LAST_PGDB, as its Dup is already known. Comment lines and the
    // line without an equals sign are no keys.
    EXPECT_EQ(keyNames(file_, "alta"), (std::vector<std::string>{"PG_Server", "PG_Port", "PG_User", "PG_PW", "Odd",
                                                                "Mixed", "Empty", "Dup", "Bytes", "LAST_PGDB"}));
}

TEST_F(Read, AMissingFileGivesDefaultsAndNoNames) {
    EXPECT_EQ(getString(file_, "Alta", "PG_Port", "5432"), "5432");
    EXPECT_EQ(getString(dir_ / "no" / "such.ini", "Alta", "PG_Port"), "");
    EXPECT_TRUE(sectionNames(file_).empty());
    EXPECT_TRUE(keyNames(file_, "Alta").empty());
    // Reading must not create the file.
    EXPECT_FALSE(std::filesystem::exists(file_));
    // A folder in place of the file reads as missing.
    std::filesystem::create_directory(file_);
    EXPECT_EQ(getString(file_, "Alta", "PG_Port", "d"), "d");
}

}  // namespace
}  // namespace qm::ini
