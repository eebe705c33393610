/*
 * Checks a whole engine run: the template file is looked up, its definition is filled from the
 * data file, and the result goes to a window, a printer or a rich text file. The fixture installs
 * the template files and a table of two claims, and a recording output stands in for window and
 * printer. A test sets file names and destination first and then calls run, which returns 0 or an
 * error number, while a table of the wrong structure is thrown as an exception. The last tests
 * cover the installing of template files and the escaping of rich text.
 */
#include "platform/report/template_engine.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "finishing/report_fixtures.h"
#include "platform/report/engine_errors.h"
#include "platform/report/rtf_writer.h"
#include "platform/report/template_files.h"

namespace qm::report {
namespace {

// Notes each call with the report's title and shows nothing. The two result fields are what the
// engine gets back, so a test can play a printer that fails.
class RecordingOutput : public ReportOutput {
public:
    int preview(const FilledReport& report) override {
        calls.push_back("preview " + report.title);
        return previewResult;
    }
    int print(const FilledReport& report) override {
        calls.push_back("print " + report.title);
        return printResult;
    }
    std::vector<std::string> calls;
    int previewResult = 0;
    int printResult = 0;
};

class TemplateEngineTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    ReportRegistry registry = ReportRegistry::standard();
    RecordingOutput output;
    // Declared after registry and output because members are built in that order and the engine is
    // given both. It sees reports added to registry later, which the sub-report test relies on.
    TemplateEngine engine{registry, output};

    void SetUp() override {
        installTemplateFiles(folder.path(), registry);
        finishing::testing::addClaims(folder.path(), {
            {"MEDICARE", "1001", "DOE", "JOHN", "Q", "2010-06-01", "99213", 125.5},
            {"MEDICARE", "1002", "D\xC9JA", "VU", "", "2010-06-02", "99214", 80.0},
        });
    }
    std::string at(const std::string& name) const { return (folder.path() / name).string(); }
    // Only sets the three properties. The test still has to call run or showAgain, and a print
    // file name where it saves.
    void request(const std::string& templateName, const std::string& dataFile, Destination destination) {
        engine.setReportFileName(at(templateName));
        engine.setDataFile(at(dataFile));
        engine.setDestination(destination);
    }
};

TEST_F(TemplateEngineTest, WindowAndPrinterGoThroughTheOutput) {
    request("Summary1.rpt", "HIST_TMP.dbf", Destination::Window);
    EXPECT_EQ(engine.reportTitle(), "Zararudoru Ririvo Summary Report");
    EXPECT_EQ(engine.run(), 0);
    engine.setDestination(Destination::Printer);
    output.printResult = kNoDefaultPrinter;
    // The number the output returns comes out of run unchanged.
    EXPECT_EQ(engine.run(), kNoDefaultPrinter);
    EXPECT_EQ(output.calls, (std::vector<std::string>{"preview Zararudoru Ririvo Summary Report",
                                                      "print Zararudoru Ririvo Summary Report"}));
    ASSERT_NE(engine.lastReport(), nullptr);
    // The filled report is still available although printing failed.
    EXPECT_EQ(engine.lastReport()->body.rowCount, 2u);
}

TEST_F(TemplateEngineTest, TemplateNotFound) {
    std::ofstream(folder.path() / "Custom.rpt") << "a template of another program";
    std::filesystem::remove(folder.path() / "Error1.rpt");
    // A template needs both a file on disk and a definition in the registry. Custom.rpt has only
    // the file, Error1.rpt only the definition, and Hxdbf1.rpt has neither.
    for (const std::string name : {"Custom.rpt", "Error1.rpt", "Hxdbf1.rpt", ""}) {
        SCOPED_TRACE(name);
        request(name, "HIST_TMP.dbf", Destination::Window);
        EXPECT_EQ(engine.run(), kTemplateNotFound);
    }
    EXPECT_TRUE(output.calls.empty());
    engine.setReportFileName(at("Custom.rpt"));
    EXPECT_EQ(engine.reportTitle(), "");
}

TEST_F(TemplateEngineTest, TheTemplateFileIsFoundWithoutRegardToCase) {
    std::filesystem::rename(folder.path() / "Summary1.rpt", folder.path() / "SUMMARY1.RPT");
    request("Summary1.rpt", "hist_tmp.dbf", Destination::Window);
    EXPECT_EQ(engine.run(), 0);
}

TEST_F(TemplateEngineTest, MismatchedDataIsAStructureConflict) {
    finishing::testing::addErrors(folder.path(), finishing::testing::numberedErrors(1));
    request("Summary1.rpt", "Errors.dbf", Destination::Window);
    // A conflict in the data leaves run as an exception, unlike the missing template above, which
    // is a returned number.
    EXPECT_THROW(engine.run(), StructureConflict);
}

TEST_F(TemplateEngineTest, SaveWritesRichTextOwnerOnlyAndNeverReplaces) {
    request("Summary1.rpt", "HIST_TMP.dbf", Destination::File);
    const std::string file = at("saved.rtf");
    engine.setPrintFileName(file);
    ASSERT_EQ(engine.run(), 0);

    // A file that cannot be read becomes an empty text here, so the next check fails plainly.
    const std::string rtf = fs::readFile(file).value_or("");
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    // The byte 0xC9 in the name has to appear as the escape \'c9, and the total is 125.50 + 80.00
    // = 205.50.
    for (const char* text : {"Zararudoru Ririvo Summary Report", "Carrier: MEDICARE", "1001", "DOE, JOHN Q",
                             "6/1/2010", "99213", "$125.50", "1002", "D\\'c9JA, VU", "Claims: 2",
                             "Total Claims: 2", "$205.50"})
        EXPECT_NE(rtf.find(text), std::string::npos) << text;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The file from the first run is in the way now. The second run refuses, and the next line
    // checks that the text is untouched.
    EXPECT_EQ(engine.run(), kPrintFileExists);
    EXPECT_EQ(fs::readFile(file).value_or(""), rtf);

    // The missing folder is not created for the user, and the failure has a number of its own.
    engine.setPrintFileName(at("no-such-folder/saved.rtf"));
    EXPECT_EQ(engine.run(), kFileIoError);
}

TEST_F(TemplateEngineTest, ShowAgainRunsIntoTheWindowOnce) {
    request("Summary1.rpt", "HIST_TMP.dbf", Destination::Printer);
    // No run came before and the destination is the printer, yet the report goes to the preview.
    // The second call adds nothing.
    engine.showAgain();
    engine.showAgain();
    EXPECT_EQ(output.calls, std::vector<std::string>{"preview Zararudoru Ririvo Summary Report"});

    output.calls.clear();
    engine.setReportFileName(at("Custom.rpt"));  // not known: nothing to show
    engine.showAgain();
    EXPECT_TRUE(output.calls.empty());
}

TEST_F(TemplateEngineTest, SubReportsSelectTheirOwnDataFile) {
    ReportDefinition era;
    era.templateName = "ERA.rpt";
    era.title = "Explanation of Benefits";
    era.body.columns = {{"Chart", {"CHARTNO"}}};
    ReportSection codes;
    codes.name = "Codes";
    codes.columns = {{"Code", {"R_CODE"}}};
    era.subreport = codes;
    registry.add(era);
    // Installing again adds the file for ERA.rpt, without which the run would not find its
    // template.
    installTemplateFiles(folder.path(), registry);
    finishing::testing::addErrors(folder.path(), finishing::testing::numberedErrors(2));

    engine.setReportFileName(at("ERA.rpt"));
    engine.setDataFile(at("HIST_TMP.dbf"));
    EXPECT_EQ(engine.subreportName(0), "Codes");
    // An index past the last sub-report gives an empty name and no error.
    EXPECT_EQ(engine.subreportName(1), "");
    EXPECT_THROW(engine.selectSubreport("Other"), EngineError);
    // From here on setDataFile applies to the sub-report, so the order matters: the body keeps
    // HIST_TMP.dbf, set before, and Codes reads Errors.dbf.
    engine.selectSubreport("Codes");
    engine.setDataFile(at("Errors.dbf"));
    engine.setDestination(Destination::Window);
    ASSERT_EQ(engine.run(), 0);
    ASSERT_TRUE(engine.lastReport()->subreport);
    EXPECT_EQ(engine.lastReport()->body.rowCount, 2u);
    EXPECT_EQ(engine.lastReport()->subreport->groups[0].rows[1].cells, std::vector<std::string>{"E2"});
}

TEST(TemplateFiles, InstallWritesOnlyMissingFiles) {
    testsupport::TempFolder folder;
    // A file with the same name in other letter case counts as present, so Summary1.rpt is missing
    // from the list below and this content stays.
    std::ofstream(folder.path() / "summary1.RPT") << "kept";
    const auto written = installTemplateFiles(folder.path(), ReportRegistry::standard());
    EXPECT_EQ(written, (std::vector<std::string>{"997.rpt", "Error1.rpt", "PWK.rpt"}));
    EXPECT_EQ(fs::readFile(folder.path() / "summary1.RPT").value_or(""), "kept");
    EXPECT_FALSE(fs::readFile(folder.path() / "PWK.rpt").value_or("").empty());
}

TEST(RtfText, EscapesWhatRichTextReserves) {
    EXPECT_EQ(rtfText("a{b}c\\d"), "a\\{b\\}c\\\\d");
    // The tab becomes \tab with a space to end the control word, and the control byte 0x01 is
    // dropped. The \x78 in the expected text is the letter x.
    EXPECT_EQ(rtfText("caf\xE9\t\x01x"), "caf\\'e9\\tab \x78");
}

}  // namespace
}  // namespace qm::report
