/*
 * Checks the list of data folders kept in the INI file and the small aids around the range boxes:
 * the split of a browsed file name, date stepping and lookup queries. LoadDataDirList returns the
 * list and also stores it again as Dir1, Dir2 and so on, so the second call in a test starts from
 * what the first one wrote.
 */
#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "fixedfile/data_dir_list.h"
#include "fixedfile/range_aids.h"
#include "temp_folder.h"

namespace qm::fixedfile {
namespace {

namespace fsys = std::filesystem;

// Dir2 is the folder in use despite its capitals and closing slash, so it moves to the front
// instead of appearing twice. Other repeats stay, as /srv/b shows. Reading ends at the unset Dir5,
// which leaves Dir6 out.
TEST(DataDirList, FolderInUseFirstThenStoredOnesOnce) {
    testsupport::TempFolder tmp;
    const common::cIniFile ini(tmp / "Quillmark.INI");
    ini.setValue("Alta", "Dir1", "/srv/a");
    ini.setValue("Alta", "Dir2", "/SRV/Alta/");
    ini.setValue("Alta", "Dir3", "/srv/b");
    ini.setValue("Alta", "Dir4", "/srv/b");
    ini.setValue("Alta", "Dir6", "/srv/after-gap");
    EXPECT_EQ(LoadDataDirList(ini, "/srv/alta"),
              (std::vector<std::string>{"/srv/alta", "/srv/a", "/srv/b", "/srv/b"}));
    EXPECT_EQ(ini.getValue("Alta", "Dir1"), "/srv/alta");
    EXPECT_EQ(ini.getValue("Alta", "Dir2"), "/srv/a");
    EXPECT_EQ(ini.getValue("Alta", "Dir4"), "/srv/b");

    // Emptying Dir3 makes a gap, so the /srv/b still stored in Dir4 is no longer reached.
    ini.setValue("Alta", "Dir3", "");
    EXPECT_EQ(LoadDataDirList(ini, "/srv/a"), (std::vector<std::string>{"/srv/a", "/srv/alta"}));
    // An empty folder in use stays out of the list.
    EXPECT_EQ(LoadDataDirList(ini, ""), (std::vector<std::string>{"/srv/a", "/srv/alta"}));
}

// One new folder before 100 stored ones makes 101, so the last, /d100, drops out and no Dir101 is
// written.
TEST(DataDirList, KeepsAtMostOneHundredEntries) {
    testsupport::TempFolder tmp;
    const common::cIniFile ini(tmp / "Quillmark.INI");
    for (int n = 1; n <= 100; ++n) ini.setValue("Alta", "Dir" + std::to_string(n), "/d" + std::to_string(n));
    const auto list = LoadDataDirList(ini, "/new");
    EXPECT_EQ(list.size(), 100u);
    EXPECT_EQ(list.back(), "/d99");
    EXPECT_EQ(ini.getValue("Alta", "Dir100"), "/d99");
    EXPECT_EQ(ini.getValue("Alta", "Dir101"), "");
}

TEST(DataDirList, BrowsedFileGivesFolderAndPrefix) {
    const BrowsedFile f = BrowsedDataFile("/data/Alta/xyz01.dbf");
    EXPECT_EQ(f.folder, "/data/Alta/");
    EXPECT_EQ(f.prefix, "xyz");
    EXPECT_FALSE(BrowsedDataFile("/data/a.dbf").prefix.has_value());
}

// Shift steps 365 days, not a calendar year: 2/28/2012 goes to 2/27/2013 because 2/29/2012 lies
// between. An empty box takes today's date in either direction.
TEST(RangeAids, KeypadStepsDates) {
    const auto today = *common::DateTime::fromParts(2026, 3, 4);
    struct Case {
        std::string text;
        bool up, shift;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", true, false, "03/04/2026"},
        {"", false, true, "03/04/2026"},
        {"2/28/2012", true, true, "2/27/2013"},
        {"2/28/2012", true, false, "2/29/2012"},
        {"3/1/2012", false, false, "2/29/2012"},
        {"2/27/2013", false, true, "2/28/2012"},
        {"soon", true, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(StepDateBox(c.text, c.up, c.shift, today), c.expected) << c.text;
}

TEST(RangeAids, LookupListsByButton) {
    EXPECT_EQ(RangeLookupFor(0, "T1").kind, "INS");
    EXPECT_EQ(RangeLookupFor(7, "T1").query, RangeLookupFor(0, "T1").query);
    EXPECT_EQ(RangeLookupFor(9, "T1").query,
              "SELECT CODE, FULLNAME, BIRTHDATE, PHONE, ADDRESS1, CITY, STATE, ZIP, SS FROM T104 Where "
              "T104.CLIENTTYPE = 'S'");
    EXPECT_EQ(RangeLookupFor(13, "T1").kind, "INSTYPE");
    EXPECT_EQ(RangeLookupFor(11, "T1").query, "SELECT CODE, DESC1 From T130 WHERE TYPE='1'");
}

}  // namespace
}  // namespace qm::fixedfile
