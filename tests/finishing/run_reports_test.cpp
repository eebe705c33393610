/*
 * Checks which reports a run shows, in what order and by which route. Each test lays out tables,
 * templates and settings in a temporary folder, calls ShowReports and compares one log of events.
 * The recording window and viewer write to that same log, so the order between window reports and
 * text reports is visible. The window gets no arguments: it reads its request from the shared
 * values at the moment it is shown.
 */
#include "finishing/run_reports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "common/routines.h"
#include "finishing/report_fixtures.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::finishing {
namespace {

const common::DateTime kToday = *common::DateTime::fromParts(2010, 6, 7);

// One log of what the run showed, in order: report windows with their
// request, text reports viewed or printed.
struct ShowLog {
    std::vector<std::string> events;
};

class RecordingWindow : public ReportWindow {
public:
    // Keeps a reference to the shared values, so an entry gives the request as it stood when show
    // was called.
    RecordingWindow(common::SharedValues& shared, ShowLog& log) : shared_(shared), log_(log) {}
    void show() override {
        log_.events.push_back("window " + shared_.ReportKind + " " + shared_.ReportTemplate + " " +
                              shared_.ReportDataFile);
        // Thrown after the entry is logged, so a window that fails still counts as attempted.
        if (fail)
            throw std::runtime_error("the window failed");
    }
    bool fail = false;

private:
    common::SharedValues& shared_;
    ShowLog& log_;
};

class RecordingViewer : public TextReportViewer {
public:
    explicit RecordingViewer(ShowLog& log) : log_(log) {}
    void preview(const std::string& file) override { log_.events.push_back("preview " + file); }
    void print(const std::string& file) override { log_.events.push_back("print " + file); }

private:
    ShowLog& log_;
};

class RunReports : public ::testing::Test {
protected:
    // The log comes before the window and viewer that hold references to it, and those before the
    // context built from them.
    testsupport::TempFolder folder;
    testing::Settings settings{folder.path()};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    ShowLog log;
    RecordingWindow window{shared, log};
    RecordingViewer viewer{log};
    RunReportsContext context{shared, settings.store(), prompter, window, viewer, [] { return kToday; }};
    std::string data;

    void SetUp() override {
        shared.DataFolder = folder.path().string();
        data = common::EndingSlash(shared.DataFolder);
    }
    void claims() { testing::addClaims(folder.path(), {{"MC", "1", "DOE", "J", "", "2010-06-01", "99213", 10.0}}); }
    void errors() { testing::addErrors(folder.path(), testing::numberedErrors(1)); }
    void paperwork(bool withTemplate) {
        testing::addPaperwork(folder.path(), {{"1", "S", "ID", "C", "P", "MC", "A1", "CL1"}});
        if (withTemplate)
            std::ofstream(folder.path() / "PWK.rpt") << "layout";
    }
    std::string summaryWindow(const std::string& templatePath) const {
        return "window Summary " + templatePath + " " + data + "HIST_TMP.dbf";
    }
    std::string errorWindow(const std::string& templatePath) const {
        return "window Error " + templatePath + " " + data + "Errors.dbf";
    }
};

TEST_F(RunReports, DefaultsShowBothReportsThroughTheWindow) {
    claims();
    errors();
    ShowReports(context);
    EXPECT_EQ(log.events, (std::vector<std::string>{summaryWindow(data + "Summary1.rpt"),
                                                    errorWindow(data + "Error1.rpt")}));
    EXPECT_TRUE(fs::exists(folder.path() / "HIST_TMP.dbf"));
    EXPECT_TRUE(fs::exists(folder.path() / "Errors.dbf"));
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(RunReports, StepsAndChoices) {
    struct Case {
        const char* name;
        // With neither flag of a pair set, the table is not made at all, which differs from a
        // table without rows.
        bool claims, emptyHist, errors, emptyErrors;
        std::optional<int> paperwork;  // 0 without PWK.rpt, 1 with it
        std::vector<std::pair<std::string, std::uint32_t>> numbers;
        std::vector<std::pair<std::string, std::string>> texts;
        std::vector<std::string> events;  // <data> stands for the data folder
    };
    // A missing table and an empty one both skip the report without a box. Paperwork needs PWK.rpt
    // on disk, while Summary and Error go to the window though no template file of theirs exists
    // here. ErrUseText 2 selects the text report just as 1 does for Summary, and with ErrOutput at
    // SAVE nothing is shown, so that case logs the Summary print alone. A bare template name is
    // joined to the data folder, but a path is kept, in Windows form as well.
    const std::vector<Case> cases = {
        {"empty HIST_TMP: no Summary, the Error step runs", false, true, true, false, std::nullopt, {}, {},
         {"window Error <data>Error1.rpt <data>Errors.dbf"}},
        {"no Errors.dbf: no Error report, paperwork still runs", true, false, false, false, 1, {}, {},
         {"window Summary <data>Summary1.rpt <data>HIST_TMP.dbf", "window PWK <data>PWK.rpt <data>PWK.dbf"}},
        {"empty Errors.dbf: no Error report, paperwork still runs", false, false, false, true, 1, {}, {},
         {"window PWK <data>PWK.rpt <data>PWK.dbf"}},
        {"PWK.dbf without PWK.rpt: no paperwork report", false, false, false, false, 0, {}, {}, {}},
        {"Summary as text, Error in the window", true, false, true, false, std::nullopt, {{"SumUseText", 1}}, {},
         {"preview <data>SR100607_0.txt", "window Error <data>Error1.rpt <data>Errors.dbf"}},
        {"both as text, each by its own output", true, false, true, false, std::nullopt,
         {{"SumUseText", 1}, {"ErrUseText", 2}}, {{"SumOutput", "PRINT"}, {"ErrOutput", "SAVE"}},
         {"print <data>SR100607_0.txt"}},
        {"template settings: a bare name in the data folder, a path unchanged", true, false, true, false,
         std::nullopt, {}, {{"SumTemplate", "Mine.rpt"}, {"ErrTemplate", "C:\\Reports\\Err.rpt"}},
         {"window Summary <data>Mine.rpt <data>HIST_TMP.dbf", "window Error C:\\Reports\\Err.rpt <data>Errors.dbf"}},
        {"a full path template", true, false, false, false, std::nullopt, {}, {{"SumTemplate", "/opt/q/S.rpt"}},
         {"window Summary /opt/q/S.rpt <data>HIST_TMP.dbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder fresh;
        testing::Settings store(fresh.path());
        // The same shared values serve all the cases, so the kind, template and data file left by
        // one case are still there when the next begins; the run has to set them itself.
        shared.DataFolder = fresh.path().string();
        const std::string freshData = common::EndingSlash(shared.DataFolder);
        if (c.claims)
            testing::addClaims(fresh.path(), {{"MC", "1", "DOE", "J", "", "2010-06-01", "99213", 10.0}});
        if (c.emptyHist)
            testing::addClaims(fresh.path(), {});
        if (c.errors)
            testing::addErrors(fresh.path(), testing::numberedErrors(2));
        if (c.emptyErrors)
            testing::addErrors(fresh.path(), {});
        if (c.paperwork) {
            testing::addPaperwork(fresh.path(), {{"1", "S", "ID", "C", "P", "MC", "A1", "CL1"}});
            if (*c.paperwork == 1)
                std::ofstream(fresh.path() / "PWK.rpt") << "layout";
        }
        for (const auto& [name, value] : c.numbers)
            store.number(name, value);
        for (const auto& [name, value] : c.texts)
            store.text(name, value);
        log.events.clear();
        RunReportsContext local{shared, store.store(), prompter, window, viewer, [] { return kToday; }};

        ShowReports(local);

        std::vector<std::string> expected;
        for (std::string event : c.events) {
            // Loops because a window event can hold the placeholder twice, once for the template
            // and once for the data file.
            for (std::size_t at = event.find("<data>"); at != std::string::npos; at = event.find("<data>"))
                event.replace(at, 6, freshData);
            expected.push_back(event);
        }
        EXPECT_EQ(log.events, expected);
        // Holds for both paperwork variants, so the table goes even when the lack of PWK.rpt kept
        // the report from being shown.
        if (c.paperwork) {
            EXPECT_FALSE(fs::exists(fresh.path() / "PWK.dbf")) << "PWK.dbf is deleted after its step";
        }
        EXPECT_TRUE(prompter.calls().empty());
    }
}

TEST_F(RunReports, AbortInTheErrorBoxLeavesAtOnce) {
    claims();
    errors();
    paperwork(true);
    // The Summary window is the first to open, and it throws. Error and paperwork tables are ready
    // too, so a log with only the Summary entry shows that Abort ends the run instead of moving
    // on.
    window.fail = true;
    prompter.reply(dlg::UserReply::Abort);
    ShowReports(context);
    EXPECT_EQ(log.events, std::vector<std::string>{summaryWindow(data + "Summary1.rpt")});
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("in ShowReports"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder.path() / "PWK.dbf")) << "Abort keeps PWK.dbf";
}

TEST_F(RunReports, IgnoreGoesOnWithTheNextReport) {
    claims();
    // There is no Errors.dbf and no PWK.rpt, so the failing window opens only once and a single
    // reply is enough. The deleted PWK.dbf is the sign that the run reached the paperwork step
    // after Ignore.
    paperwork(false);
    window.fail = true;
    prompter.reply(dlg::UserReply::Ignore);
    ShowReports(context);
    EXPECT_EQ(log.events, std::vector<std::string>{summaryWindow(data + "Summary1.rpt")});
    EXPECT_FALSE(fs::exists(folder.path() / "PWK.dbf"));
}

TEST_F(RunReports, TheBatchDriverCallsThroughItsPort) {
    claims();
    RunReportsPort port(context);
    // Calls through the batch driver's interface. The batch qualifier is needed because the
    // fixture in this namespace is called RunReports too.
    batch::RunReports& reports = port;
    reports.ShowReports();
    EXPECT_EQ(log.events, std::vector<std::string>{summaryWindow(data + "Summary1.rpt")});
}

}  // namespace
}  // namespace qm::finishing
