/*
 * Drives the report window's load, resize, file naming and failure texts with a scripted engine
 * and scripted message boxes. The fixture joins shared values, a settings store, the prompter, the
 * engine and the window state in one context. A load takes the request from the shared values and
 * the output mode from the settings, then makes calls on the engine; the tests compare those calls
 * in order, along with the returned load result. The engine result kept in the state links a load
 * to a later resize.
 */
#include "finishing/report_window.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/routines.h"
#include "finishing/report_fixtures.h"
#include "finishing/report_request.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/engine_errors.h"

namespace qm::finishing {
namespace {

// Pinned so that saved names can be written out in full: 7 June 2010 becomes 100607 in
// ZUZ_Summary100607-0.rtf. The hour does not show in the name.
const common::DateTime kToday = *common::DateTime::fromParts(2010, 6, 7, 9, 0);

// An engine that records what the window asks of it and answers from a script.
class RecordingEngine : public report::Engine {
public:
    void setReportFileName(const std::string& path) override { calls.push_back("template " + path); }
    void setDataFile(const std::string& path) override { calls.push_back("data " + path); }
    std::string subreportName(int n) override {
        calls.push_back("subreport name " + std::to_string(n));
        return "Footer";
    }
    void selectSubreport(const std::string& name) override { calls.push_back("select " + name); }
    std::string reportTitle() override { return "Report Title"; }
    void setDestination(report::Destination d) override {
        calls.push_back("destination " + std::to_string(static_cast<int>(d)));
    }
    void setPrintFileName(const std::string& path) override { calls.push_back("print file " + path); }
    // The call is logged before anything can go wrong, so a run that throws still shows up in
    // calls. With conflict set, result is not looked at.
    int run() override {
        calls.push_back("run");
        if (conflict)
            throw report::StructureConflict("columns missing");
        return result;
    }
    void showAgain() override { calls.push_back("show again"); }

    std::vector<std::string> calls;
    int result = 0;
    bool conflict = false;
};

class ReportWindowTest : public ::testing::Test {
protected:
    // Order of declaration matters: settings is built on folder, and context on the members above
    // it, so context has to come after them. It refers to shared rather than holding a copy, which
    // is why SetUp and the tests can change shared afterwards and the load still sees it.
    testsupport::TempFolder folder;
    testing::Settings settings{folder.path()};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingEngine engine;
    ReportWindowState state;
    ReportWindowContext context{shared, settings.store(), prompter, engine, state, [] { return kToday; }};
    std::string data;

    void SetUp() override {
        shared.DataFolder = folder.path().string();
        data = common::EndingSlash(shared.DataFolder);
        shared.ReportTemplate = data + "Summary1.rpt";
        shared.ReportDataFile = data + "HIST_TMP.dbf";
        shared.ReportSubDataFile = data + "ERAFOOTE.dbf";
        shared.ReportKind = kKindSummary;
    }
};

// Which setting a kind reads, and what each mode does.
TEST_F(ReportWindowTest, OutputSelectionBySetting) {
    struct Case {
        std::string kind;
        std::string valueName;
        std::optional<std::string> value;
        std::vector<std::string> tail;  // calls after the template and data file
        AfterLoad after;
    };
    // Modes match by exact letter case: "PREVIEW" runs the report, while "preview" and "Print"
    // match no mode, so the window stays open with nothing run. The ERA kind also selects its
    // footer subreport and gives it a data file, and those three calls appear even without a run.
    // "Anything" is a kind outside the list, which falls back to HxOutput.
    const std::vector<Case> cases = {
        {kKindSummary, "SumOutput", std::nullopt, {"destination 0", "run"}, AfterLoad::StayOpen},
        {kKindSummary, "SumOutput", "PREVIEW", {"destination 0", "run"}, AfterLoad::StayOpen},
        {kKindError, "ErrOutput", "PRINT", {"destination 1", "run"}, AfterLoad::CloseSoon},
        {kKindPaperwork, "PWKOutput", "SAVE",
         {"destination 2", "print file <data>Reports/ZUZ_PWK100607-0.rtf", "run"}, AfterLoad::CloseSoon},
        {kKind997, "997Output", "PRINT", {"destination 1", "run"}, AfterLoad::CloseSoon},
        {kKindHistory, "HxOutput", "preview", {}, AfterLoad::StayOpen},
        {"Anything", "HxOutput", "SAVE",
         {"destination 2", "print file <data>Reports/ZUZ_Anything100607-0.rtf", "run"}, AfterLoad::CloseSoon},
        {kKindERA, "ERAOutput", "Print", {"subreport name 0", "select Footer", "data <data>ERAFOOTE.dbf"},
         AfterLoad::StayOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.value.value_or("(absent)"));
        EXPECT_EQ(outputValueName(c.kind), c.valueName);
        // A new folder and store for each case keep saved reports and settings from reaching the
        // next one, so each SAVE case gets number 0.
        testsupport::TempFolder fresh;
        testing::Settings store(fresh.path());
        if (c.value)
            store.text(c.valueName, *c.value);
        shared.DataFolder = fresh.path().string();
        shared.ReportKind = c.kind;
        engine.calls.clear();
        ReportWindowContext local{shared, store.store(), prompter, engine, state, [] { return kToday; }};

        const ReportWindowLoad load = loadReportWindow(local);
        EXPECT_EQ(load.caption, "Report Title");
        EXPECT_EQ(load.after, c.after);
        std::vector<std::string> expected = {"template " + shared.ReportTemplate, "data " + shared.ReportDataFile};
        const std::string freshData = common::EndingSlash(fresh.path().string());
        for (std::string call : c.tail) {
            // Six is the length of "<data>". The print file goes under this case's folder, but the
            // template, data file and ERA footer table keep the paths SetUp gave them in the
            // fixture's folder, so the expected calls mix two folders.
            if (const auto at = call.find("<data>"); at != std::string::npos)
                call.replace(at, 6, call.find("print file") == 0 ? freshData : data);
            expected.push_back(call);
        }
        EXPECT_EQ(engine.calls, expected);
    }
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(ReportWindowTest, APercentTemplateIsResolvedAndWrittenBack) {
    // With or without a closing slash on the folder, and with either slash after the percent sign,
    // exactly one slash joins the two parts.
    for (const std::string& folderText : {std::string("/srv/quill"), std::string("/srv/quill/")}) {
        EXPECT_EQ(resolveReportTemplate("%\\Summary1.rpt", folderText), "/srv/quill/Summary1.rpt");
        EXPECT_EQ(resolveReportTemplate("%/Summary1.rpt", folderText), "/srv/quill/Summary1.rpt");
    }
    // Without a leading percent sign the text comes back as it is, even a bare name: no folder is
    // put before it here.
    EXPECT_EQ(resolveReportTemplate("/opt/Summary1.rpt", "/srv"), "/opt/Summary1.rpt");
    EXPECT_EQ(resolveReportTemplate("Summary1.rpt", "/srv"), "Summary1.rpt");

    shared.ReportTemplate = "%\\Error1.rpt";
    loadReportWindow(context);
    EXPECT_EQ(shared.ReportTemplate, data + "Error1.rpt");
    EXPECT_EQ(engine.calls.at(0), "template " + data + "Error1.rpt");
}

TEST_F(ReportWindowTest, SavedReportsTakeTheFirstFreeNumber) {
    settings.text("SumOutput", "SAVE");
    EXPECT_FALSE(fs::isFolder(folder.path() / "Reports"));
    // Returns a name and makes the folder, but leaves the file itself to the caller. A number
    // counts as taken once its file exists.
    const std::string first = nextSavedReportPath(shared.DataFolder, kKindSummary, kToday);
    EXPECT_EQ(first, data + "Reports/ZUZ_Summary100607-0.rtf");
    EXPECT_TRUE(fs::isFolder(folder.path() / "Reports")) << "the Reports folder is made";
    std::ofstream(first) << "saved";
    EXPECT_EQ(nextSavedReportPath(shared.DataFolder, kKindSummary, kToday), data + "Reports/ZUZ_Summary100607-1.rtf");
    std::ofstream(data + "Reports/ZUZ_Summary100607-1.rtf") << "saved";
    std::filesystem::remove(first);
    // With 0 removed and 1 still there, the answer is 0 again: the lowest free number is taken, so
    // gaps are filled.
    EXPECT_EQ(nextSavedReportPath(shared.DataFolder, kKindSummary, kToday), first);
    EXPECT_EQ(nextSavedReportPath(shared.DataFolder, kKindError, kToday), data + "Reports/ZUZ_Error100607-0.rtf");
    EXPECT_EQ(savedReportPath("/d", "ERA", kToday, 12), "/d/Reports/ZUZ_ERA100607-12.rtf");
    EXPECT_THROW(nextSavedReportPath(shared.DataFolder, "../x", kToday), NumberedError);
}

// The message for each kind of engine number.
TEST(EngineFailureBoxes, MessagesByNumber) {
    const std::string lead = "The report generator ran into an error number ";
    struct Case {
        int number;
        std::optional<std::string> text;  // nullopt: no box
        dlg::Icon icon;
    };
    // 20504 has a text of its own without the common lead, and no icon. Among these numbers only
    // 20507 adds the two paths. 20516 ends after the number with no explanation, and 20545 opens
    // no box.
    const std::vector<Case> cases = {
        {20504,
         "The report file (*.rpt) you specified in your report template options could not be located. If the "
         "report does exist, please place it in the application folder so that it can be located next time.",
         dlg::Icon::None},
        {20500, lead + "20500\r\nNot Enough Memory For Operation or Not Enough Memory To Get Selection Formula or "
                       "Cannot Get Selection Formula. There is not enough memory available to complete the call.",
         dlg::Icon::Critical},
        {20507, lead + "20507\r\nInvalid File Name.  There is an error in the file name you specified.\r\n"
                       "Report Name: /d/S.rpt\r\nData File: /d/HIST_TMP.dbf",
         dlg::Icon::Critical},
        {20540, lead + "20540\r\n        Missing or Outofdate Export DLL  The DLL required by your export call is "
                       "either missing or outofdate.",
         dlg::Icon::Critical},
        {20526, lead + "20526\r\nNo Default Printer.  You haven't specified a default printer. Specify a default "
                       "printer via the Windows Control Panel.",
         dlg::Icon::Critical},
        {20516, lead + "20516\r\n", dlg::Icon::Critical},
        {20999, lead + "20999\r\nOperation Not Yet Implemented.  Internal error.", dlg::Icon::Critical},
        {20545, std::nullopt, dlg::Icon::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const auto box = engineFailureBox(c.number, "/d/S.rpt", "/d/HIST_TMP.dbf");
        // Has to be an ASSERT: past this point both sides hold a value or neither does, so
        // skipping a missing box also keeps c.text from being read when it is empty.
        ASSERT_EQ(box.has_value(), c.text.has_value());
        if (!box)
            continue;
        EXPECT_EQ(box->text, *c.text);
        EXPECT_EQ(box->title, "Error Generating Report");
        EXPECT_EQ(box->icon, c.icon);
    }
}

TEST_F(ReportWindowTest, AFailedRunShowsItsMessageAndCloses) {
    engine.result = report::kTemplateNotFound;
    prompter.reply(dlg::UserReply::OK);
    const ReportWindowLoad load = loadReportWindow(context);
    EXPECT_EQ(load.after, AfterLoad::CloseSoon);
    EXPECT_EQ(state.engineResult, report::kTemplateNotFound);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error Generating Report");
    EXPECT_EQ(prompter.calls()[0].icon, dlg::Icon::None);

    engine.result = report::kRequestCancelled;  // closes without a word
    EXPECT_EQ(loadReportWindow(context).after, AfterLoad::CloseSoon);
    EXPECT_EQ(prompter.calls().size(), 1u);
}

TEST_F(ReportWindowTest, AStructureConflictShowsTheOutdatedFormatMessageAndUnloads) {
    // The template must exist here, since the message ends with its modification date. Its content
    // is of no account because the engine is scripted.
    std::ofstream(data + "Summary1.rpt") << "x";
    engine.conflict = true;
    prompter.reply(dlg::UserReply::OK);
    // A conflict arrives as an exception rather than a run result, and leads to UnloadNow where a
    // failed run gives CloseSoon.
    EXPECT_EQ(loadReportWindow(context).after, AfterLoad::UnloadNow);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const dlg::PromptCall& box = prompter.calls()[0];
    EXPECT_EQ(box.title, "Error: Incorrect or outdated Report Format");
    EXPECT_EQ(box.icon, dlg::Icon::None);
    EXPECT_EQ(box.text.rfind("There was a structure conflict, or automation error,", 0), 0u);
    const std::string tail = "\r\nThe Data File You are using:\r\n" + shared.ReportDataFile +
                             "\r\nThe Report File You attempted to use:\r\n" + shared.ReportTemplate +
                             "\r\nThe Modification Date of the Report File:\r\n";
    EXPECT_NE(box.text.find(tail), std::string::npos);
    EXPECT_GT(box.text.size(), box.text.find(tail) + tail.size()) << "the date follows";
}

TEST_F(ReportWindowTest, OtherFailuresGoToTheErrorBox) {
    // An unlisted kind reads HxOutput, and SAVE needs a file name made from the kind. The slash in
    // it makes that fail after the destination is set, so neither a print file nor a run follows.
    settings.text("HxOutput", "SAVE");
    shared.ReportKind = "a/b";  // an unlisted kind, and one that cannot name a file
    prompter.reply(dlg::UserReply::Abort);
    const ReportWindowLoad load = loadReportWindow(context);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("in Form_Load"), std::string::npos);
    EXPECT_EQ(load.after, AfterLoad::StayOpen);
    EXPECT_EQ(engine.calls.back(), "destination 2") << "Abort leaves the load step";
}

TEST_F(ReportWindowTest, TraceBoxesOnlyWithTheTraceLog) {
    settings.text("SumOutput", "PRINT");
    loadReportWindow(context);
    EXPECT_TRUE(prompter.calls().empty());

    shared.TroubleshooterLogOn = true;
    // One reply for each of the three boxes. The first load opened none, so the texts collected
    // below all come from the second.
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    loadReportWindow(context);
    std::vector<std::string> texts;
    for (const dlg::PromptCall& call : prompter.calls())
        texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"25 SumOutput", "30 PRINT", "32 0"}));
}

TEST_F(ReportWindowTest, ResizeShowsAgainOnlyAfterASuccessfulRunWithTheTimerOff) {
    // Result 0 counts as a successful run. The first resize, with the timer off, shows the report
    // again; the second, with it on, must add nothing, so the log holds one entry.
    state.engineResult = 0;
    resizeReportWindow(context, false);
    resizeReportWindow(context, true);
    EXPECT_EQ(engine.calls, std::vector<std::string>{"show again"});

    // A failure of an earlier showing is kept: a window that runs nothing
    // (unknown mode) shows nothing on resize.
    engine.calls.clear();
    state.engineResult = report::kTemplateNotFound;
    settings.text("SumOutput", "OTHER");
    loadReportWindow(context);
    EXPECT_EQ(state.engineResult, report::kTemplateNotFound);
    resizeReportWindow(context, false);
    // The last entry is still the data file set during the load: "OTHER" led to no run, and the
    // resize added nothing after it.
    EXPECT_EQ(engine.calls.back(), "data " + shared.ReportDataFile);
}

}  // namespace
}  // namespace qm::finishing
