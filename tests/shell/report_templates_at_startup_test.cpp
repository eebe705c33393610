// The start-up writes the report template files that the report settings
// and the template lists point at when they are missing, keeps every file
// that is there in any letter case, and says which files it could not write.
#include "startup_fixture.h"

#include <fstream>

#include "platform/report/template_files.h"
#include "installation/report_templates.h"
#include "support/fixture_tables.h"

namespace qm::shell::testing {
namespace {

class TemplatesAtStartup : public StartupTest {
protected:
    common::RegistryRoutines reports() {
        common::EnsureSettingsKeys(store());
        return common::RegistryRoutines::at(store(), common::kReports);
    }
    // A template list table (SUM_RPTS, ERR_RPTS, HX_RPTS) with these REPORT_NM rows.
    void makeList(const std::string& table, const std::vector<std::string>& rows) {
        const stdfs::path csv = root_ / (table + ".csv");
        std::ofstream out(csv);
        out << "REPORT_NM:C:120,DESCRIP:C:60\n";
        for (const std::string& row : rows)
            out << row << ",A report\n";
        out.close();
        testsupport::makeTableFromCsv(csv, data_, table);
    }
    static std::string templateText(const char* name) {
        return report::templateFileText(*report::ReportRegistry::standard().find(name));
    }
};

TEST_F(TemplatesAtStartup, ANewInstallationGetsItsTemplatesInTheDataFolderWithoutAMessage) {
    install();
    EXPECT_EQ(run(), StartupEnd::Finished);
    for (const char* name : {"Summary1.rpt", "Error1.rpt", "PWK.rpt"})
        EXPECT_EQ(readFile(data_ / name), templateText(name)) << name;
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(TemplatesAtStartup, FilesThereInAnyLetterCaseAreKept) {
    install();
    writeFile(data_ / "SUMMARY1.RPT", "the practice's own");
    writeFile(data_ / "error1.rpt", "another");
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(readFile(data_ / "SUMMARY1.RPT"), "the practice's own");
    EXPECT_EQ(readFile(data_ / "error1.rpt"), "another");
    EXPECT_FALSE(stdfs::exists(data_ / "Summary1.rpt"));
    EXPECT_FALSE(stdfs::exists(data_ / "Error1.rpt"));
    EXPECT_EQ(readFile(data_ / "PWK.rpt"), templateText("PWK.rpt"));
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(TemplatesAtStartup, TemplatesAreWrittenWhereTheSettingsAndListsPoint) {
    install();
    const stdfs::path mine = root_ / "mine";
    const stdfs::path shared = root_ / "shared";
    stdfs::create_directories(mine);
    stdfs::create_directories(shared);
    reports().SetRegistryValue("SumTemplate", (mine / "summary1.rpt").string(), reg::ValueType::String);
    makeList("SUM_RPTS", {"%\\Summary1.rpt", (shared / "Summary1.rpt").string(), (shared / "Custom.rpt").string()});
    makeList("ERR_RPTS", {(shared / "ERROR1.RPT").string()});

    EXPECT_EQ(run(), StartupEnd::Finished);
    // A setting's path is used as given, the file name with it.
    EXPECT_EQ(readFile(mine / "summary1.rpt"), templateText("Summary1.rpt"));
    EXPECT_EQ(readFile(shared / "Summary1.rpt"), templateText("Summary1.rpt"));
    EXPECT_EQ(readFile(shared / "ERROR1.RPT"), templateText("Error1.rpt"));
    EXPECT_TRUE(stdfs::exists(data_ / "Summary1.rpt"));
    // A name the program has no layout for is not written.
    EXPECT_FALSE(stdfs::exists(shared / "Custom.rpt"));
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(TemplatesAtStartup, TemplatesThatCannotBeWrittenAreNamedInOneMessageAndTheStartUpGoesOn) {
    install();
    const stdfs::path missing = root_ / "no such folder" / "Error1.rpt";
    reports().SetRegistryValue("ErrTemplate", missing.string(), reg::ValueType::String);
    reports().SetRegistryValue("SumTemplate", std::string("Reports\\Summary1.rpt"), reg::ValueType::String);
    prompter_.reply(dlg::UserReply::OK);

    EXPECT_EQ(run(), StartupEnd::Finished);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const dlg::PromptCall& box = prompter_.calls()[0];
    EXPECT_EQ(box.title, installation::kTemplateInstallTitle);
    EXPECT_EQ(box.icon, dlg::Icon::Exclamation);
    EXPECT_NE(box.text.find(missing.string()), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Reports\\Summary1.rpt"), std::string::npos) << box.text;
    EXPECT_FALSE(stdfs::exists(missing.parent_path()));
    // The data folder's own templates are written all the same.
    EXPECT_TRUE(stdfs::exists(data_ / "Summary1.rpt"));
    EXPECT_TRUE(stdfs::exists(data_ / "Error1.rpt"));
    EXPECT_TRUE(window_.saw("caption:Quillmark"));
}

}  // namespace
}  // namespace qm::shell::testing
