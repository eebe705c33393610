/*
 * Pins down how the lookup lists build their SQL and how the practice list is remembered, gathered
 * and preselected. A kind such as INS and a prefix such as ABC give a base SELECT; the list and
 * search builders extend it, and a DbfConnection runs the command over sample tables made in a
 * temporary folder. The practice tests work on an INI file, on the table files of a folder and on
 * plain strings.
 */
#include "altapoint/lookup.h"

#include <gtest/gtest.h>

#include "altapoint/practice_list.h"
#include "common/ini_file.h"
#include "platform/apdb/dbf_connection.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

TEST(Lookup, SortCaptionsNameTheirColumns) {
    // Captions match by exact case, and one that is not known gives an empty column name:
    // "Description" gives DESC1, while "description" and "" give nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"Address Code", "CODE"}, {"Code", "CODE"},           {"Patient Name", "FULLNAME"},
        {"Company", "COMPANY"},   {"Address", "ADDRESS1"},     {"Guarantor Zip Code", "ZIP"},
        {"Birth Date", "BIRTHDATE"}, {"Social Security", "SS"}, {"Employee Last Name", "LASTNAME"},
        {"Description", "DESC1"}, {"description", ""},         {"", ""}};
    for (const auto& [caption, column] : cases)
        EXPECT_EQ(DetermineOrderField(caption), column) << caption;
}

TEST(Lookup, KindsAreNamedExactly) {
    // An ASSERT, because the next lines dereference the result and must not run without one.
    ASSERT_TRUE(FindLookupKind("PAT"));
    EXPECT_EQ(FindLookupKind("PAT")->caption, "Patient List");
    EXPECT_EQ(FindLookupKind("PAT")->sortChoices.size(), 9u);
    EXPECT_FALSE(FindLookupKind("pat"));
    EXPECT_FALSE(LookupStatement("ins", "ABC"));
}

TEST(Lookup, TheSearchBindsItsTextAndStartsAConditionWhereThereIsNone) {
    // The INS statement already has a WHERE, so the search condition joins with AND; PRV has none,
    // so the search must start one. The typed text is bound in capitals, "o'ne" as "O'NE", and its
    // apostrophe needs no doubling because it never enters the SQL text.
    const auto withWhere = LookupSearchCommand(*LookupStatement("INS", "ABC"), "FULLNAME", "o'ne");
    EXPECT_EQ(withWhere.text,
              "SELECT CODE, FULLNAME, COMPANY, PHONE, ADDRESS1, CITY, STATE, ZIP From ABC16 WHERE TYPE='I' AND "
              "FULLNAME>=? ORDER BY FULLNAME");
    EXPECT_EQ(std::get<std::string>(withWhere.params.at(0)), "O'NE");
    const auto without = LookupSearchCommand(*LookupStatement("PRV", "ABC"), "LASTNAME", "d");
    EXPECT_EQ(without.text, "SELECT EMPLOYEE, TITLE, FIRSTNAME, LASTNAME From ABC02 WHERE LASTNAME>=? ORDER BY LASTNAME");
}

TEST(Lookup, TheServerFormLowerCasesNamesButNotQuotedTexts) {
    // The third case holds a doubled quote: it belongs to the quoted text, so the capitals of
    // O''Neil stay on both sides of it.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT CODE FROM PATIENT WHERE PATIENT.CLIENTTYPE = 'S' ORDER BY CODE",
         "select code from patient where patient.clienttype = 'S' order by code"},
        {"SELECT CODE From P116 WHERE TYPE='I' AND CODE>=?", "select code from p116 where type='I' and code>=?"},
        {"SELECT CODE FROM X WHERE NAME = 'O''Neil' AND TYPE = 'Ab'",
         "select code from x where name = 'O''Neil' and type = 'Ab'"},
        {"", ""}};
    for (const auto& [text, expected] : cases) {
        const apdb::Command command = LowerCaseNames({text, {std::string("Mixed")}});
        EXPECT_EQ(command.text, expected);
        EXPECT_EQ(std::get<std::string>(command.params.at(0)), "Mixed");  // bound values untouched
    }
}

TEST(Lookup, ListAndSearchRunOnThePracticeTables) {
    testsupport::TempFolder tmp;
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    apdb::DbfConnection c(tmp.path());
    const std::string pat = *LookupStatement("PAT", "ABC");
    const auto all = c.query(LookupListCommand(pat, "FULLNAME"));
    ASSERT_EQ(all.rows.size(), 5u);  // the patients, not the guarantor
    EXPECT_EQ(std::get<std::string>(all.at(0, "CODE")), "DOE01");
    // The condition is >=, not a prefix match: the rows start at the first name at or after "O'B"
    // and run on to the end of the list.
    const auto found = c.query(LookupSearchCommand(pat, "FULLNAME", "o'b"));
    ASSERT_EQ(found.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(found.at(0, "CODE")), "O'BRIEN01");
}

TEST(PracticeList, RemembersFoldersWithTheCurrentOneFirst) {
    testsupport::TempFolder tmp;
    const common::cIniFile ini(tmp.path() / "Quillmark.INI");
    ini.setValue("Alta", "Dir1", "/alta/old");
    ini.setValue("Alta", "Dir2", "/ALTA/NOW/");
    ini.setValue("Alta", "Dir3", "/alta/old");
    ini.setValue("Alta", "Dir5", "/alta/after-a-gap");
    // Dir2 counts as the current folder despite its capitals and closing slash, so it is not
    // listed a second time. The repeated /alta/old stays twice, and the missing Dir4 ends the
    // reading before Dir5.
    const auto list = LoadDataDirList(ini, "/alta/now");
    EXPECT_EQ(list, (std::vector<std::string>{"/alta/now", "/alta/old", "/alta/old"}));
    EXPECT_EQ(ini.getValue("Alta", "Dir1"), "/alta/now");
    EXPECT_EQ(ini.getValue("Alta", "Dir5"), "/alta/after-a-gap");  // beyond the list: left alone
}

TEST(PracticeList, ListsPracticesWithBothTables) {
    testsupport::TempFolder tmp;
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "ap5", tmp.path());
    std::filesystem::copy_file(tmp.path() / "ABC11.dbf", tmp.path() / "NOP11.dbf");  // no NOP01
    apdb::DbfConnection c(tmp.path());
    EXPECT_EQ(ListPractices(tmp.path(), "ADS_CDX", c),
              (std::vector<std::string>{"ABC  -  Smith Clinic", "XYZ  -  Jones Family Practice"}));
    // The table type is part of the search, so the same folder lists nothing under ADS_ADT.
    EXPECT_TRUE(ListPractices(tmp.path(), "ADS_ADT", c).empty());
}

TEST(PracticeList, ChoosesThePendingThenTheRememberedPractice) {
    const std::vector<std::string> e{"ABC  -  Smith Clinic", "XYZ  -  Jones Family Practice"};
    // A pending prefix goes first: "xy" finds XYZ without regard to case, while "QQ" gives entry 0
    // without falling back to the folder's practice. The last practice counts only when the folder
    // has none, so GONE gives 0 although the last one is listed. Only a pending hit sets matched.
    struct Case {
        const char* pending;
        const char* folder;
        const char* last;
        int chosen;
        bool matched;
    } cases[] = {
        {"xy", "ABC  -  Smith Clinic", "", 1, true},
        {"QQ", "XYZ  -  Jones Family Practice", "", 0, false},
        {"", " xyz  -  jones family practice ", "", 1, false},
        {"", "", "XYZ  -  Jones Family Practice", 1, false},
        {"", "GONE  -  Closed", "XYZ  -  Jones Family Practice", 0, false},
        {"", "", "", 0, false},
    };
    for (const auto& c : cases) {
        // Starts as true so that the cases expecting false prove that the function writes it.
        bool matched = true;
        EXPECT_EQ(ChoosePractice(e, c.pending, c.folder, c.last, &matched), c.chosen) << c.pending << c.folder;
        EXPECT_EQ(matched, c.matched);
    }
    // An empty list has no entry 0 to fall back on, hence -1.
    EXPECT_EQ(ChoosePractice({}, "", "", ""), -1);
}

}  // namespace
}  // namespace qm::altapoint
