/*
 * Checks that the claim template is read from its support tables into ordered rows and that a walk
 * over those rows writes the right segments. The stub records supply the field values, a
 * FieldResolver looks them up for the TemplateWalk, and finished segments land in a list that the
 * test compares. Other tests cover the names of missing support files and the exact bytes of the
 * template error file.
 */
#include "altapoint/template_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::altapoint {
namespace {

TEST(TemplateTable, MissingSupportFilesAreNamedByClaimType) {
    testsupport::TempFolder tmp;
    // In an empty folder the file named first depends on the claim type: ANSIFORM.dbf for PROF,
    // UB92FORM.dbf for UB92.
    EXPECT_EQ(MissingTemplateFile(tmp.path(), "PROF"), "ANSIFORM.dbf");
    EXPECT_EQ(MissingTemplateFile(tmp.path(), "UB92"), "UB92FORM.dbf");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "loader", tmp.path());
    EXPECT_EQ(MissingTemplateFile(tmp.path(), "PROF"), std::nullopt);
    EXPECT_EQ(MissingTemplateFile(tmp.path(), "ub92"), std::nullopt);  // only "UB92" is institutional
    EXPECT_EQ(MissingTemplateMessage("UB92ICMD.dbf", "/alta").substr(0, 109),
              "A necessary support file: 'UB92ICMD.dbf' was not found in your specified AltaPoint Data Directory of: "
              "'/alta'");
}

// A fixed set of records for the walk: one employee and one practice. Other aliases give a null
// pointer, and the provider ID and fee lookups find nothing. The pointers lead to members, so the
// object must outlive whatever resolves fields through it.
class Rows : public ClaimRecords {
public:
    Rows() {
        auto employee = std::make_shared<RecordLayout>();
        employee->columns = {"LASTNAME", "FIRSTNAME", "TITLE"};
        // Columns, date flags and values go together by position, so the three lists must keep the
        // same length and order.
        employee->isDate = {false, false, false};
        emp.layout = employee;
        emp.values = {std::string("Baker"), std::string("Anna"), std::string("MD")};
        auto practice = std::make_shared<RecordLayout>();
        practice->columns = {"ADDRESS1"};
        practice->isDate = {false};
        prac.layout = practice;
        // The null address is deliberate input: it leaves the N3 segment without data.
        prac.values = {db::Value{}};
    }
    const RecordRow* record(std::string_view alias) const override {
        if (alias == "EMPLOYEE")
            return &emp;
        if (alias == "PRACTICE")
            return &prac;
        return nullptr;
    }
    std::optional<RecordRow> providerIdRow(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<RecordRow> feeRow(const std::string&, const std::string&) override { return std::nullopt; }
    int lineNumber() const override { return 0; }
    std::string feeCode() const override { return {}; }
    RecordRow emp, prac;
};

// Serves as both segment sink and log for the walk, keeping the segment texts and dropping the log
// lines.
struct Out : SegmentSink, WalkLog {
    void write(const BuiltSegment& s) override { texts.push_back(s.text); }
    void line(const std::string&) override {}
    std::vector<std::string> texts;
};

TEST(TemplateTable, TheJoinedRowsComeInTemplateOrderAndDriveTheWalk) {
    testsupport::TempFolder tmp;
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint" / "loader", tmp.path());
    TemplateCursor cursor = LoadTemplate(tmp.path(), "PROF");
    // The IC row stands once per command row, in IC_ORDER; the blank command word is the empty word.
    ASSERT_EQ(cursor.rows().size(), 10u);
    EXPECT_EQ(cursor.rows()[0].elementId, "NM100");
    EXPECT_EQ(cursor.rows()[2].icCmd, "IF");
    EXPECT_EQ(cursor.rows()[3].icCmd, "ELSE");
    EXPECT_EQ(cursor.rows()[4].icCmd, std::string());
    // A row without a command has no value here, which differs from the empty string that a blank
    // command word gives in row 4.
    EXPECT_EQ(cursor.rows()[0].icCmd, std::nullopt);

    Rows records;
    Out out;
    TemplateErrorFile errors(tmp.path());
    dlg::ScriptedPrompter prompter;
    FieldResolver fields(records, prompter, errors);
    TemplateWalk walk(cursor, fields, out, out, prompter, errors);
    EXPECT_EQ(walk.fillLoops(24000, 0), TemplateWalk::End::Stopped);
    // One-character strings, so that + joins text below.
    const std::string E(1, kElementSeparator), T(1, kSegmentTerminator);
    // The address is null: the N3 segment holds only its identifier and is not written.
    EXPECT_EQ(out.texts, (std::vector<std::string>{"NM1" + E + E + E + "BAKER" + E + "DOCTOR" + T}));
    EXPECT_FALSE(std::filesystem::exists(errors.path()));  // the blank word came after the row that applied
}

TEST(TemplateTable, TemplateErrorLinesAreQuotedOwnerOnlyLines) {
    testsupport::TempFolder tmp;
    TemplateErrorFile errors(tmp.path());
    // The text goes in as given between an added pair of quotes, so quotes inside it are not
    // doubled. Each call adds one line ending in CR LF after the earlier ones.
    errors.append("\"Missing IC\", \"1200-NM104\",\"Loop: 2010AA\", \"Value For Type: 'IC'\"");
    errors.append("x");
    EXPECT_EQ(testsupport::readBytes(errors.path()),
              "\"\"Missing IC\", \"1200-NM104\",\"Loop: 2010AA\", \"Value For Type: 'IC'\"\"\r\n\"x\"\r\n");
    // Mode 0600 lets only the file's owner read and write it.
    EXPECT_EQ(testsupport::fileMode(errors.path()), 0600u);
}

}  // namespace
}  // namespace qm::altapoint
