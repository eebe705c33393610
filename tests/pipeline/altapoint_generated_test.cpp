// Claims generated from an AltaPoint 5 practice, and from an AltaPoint 7
// practice on the PostgreSQL server, go through the batch run: the queue's
// "APDDL" entry skips intake, the carriers' generated work tables are checked
// and finished into 837 files the payers' validators accept, the out-box
// lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

#include "altapoint/ap7/claim_data.h"
#include "altapoint/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/template_table.h"
#include "batch/batch_driver.h"
#include "batch/practice_run.h"
#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/outbox_controller.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "batch/intake_steps.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/run_reports.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/process/process.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_files.h"
#include "support/fixture_tables.h"
#include "support/forked_child.h"
#include "support/sample_installation.h"
#include "support/pg_server.h"
#include "support/temp_folder.h"
#include "validation/validation_service.h"
#include "support/pipeline_run.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// A run's reports and the batch run over the queue's generated entry.
class GeneratedRun : public RunFixture {
protected:
    explicit GeneratedRun(const char* name) : RunFixture(name) {}

    void SetUp() override {
        saveSummaryAndErrorReports(store_);
        report::installTemplateFiles(data_, report::ReportRegistry::standard());
        shared_.DataFolder = data_.string();
        shared_.IsAltaPoint = true;
        shared_.PMSName = "AltaPoint";
        shared_.ClaimType = "PROF";
        reportWindow_.emplace(shared_, store_, prompter_);
        reports_.emplace(finishing::RunReportsContext{shared_, store_, prompter_, *reportWindow_, textViewer_});
    }

    batch::RunEnd batchRun() {
        shared_.ClaimFileQueue.clear();
        common::ClaimFileRow queued;
        queued.carrierAbbr = "ZZ";
        queued.fullPath = "APDDL";
        shared_.ClaimFileQueue.add(queued);
        return runQueued(runParts(*reports_));
    }

    // The carriers' finished files, each checked whole as an 837, envelope
    // included; only the submitter contact, the generator's placeholder that
    // the user fills in the error dialogs, is passed over.
    void expectFinished837s(const std::function<void(const std::string& abbr, const std::string& text)>& more) {
        for (const auto& row : outbox_.rows.rows()) {
            SCOPED_TRACE(row.field(2));
            EXPECT_EQ(row.field(3), "Ready to Send!") << diagnostics();
            const std::string text = fs::readFile(row.field(4)).value_or("");
            EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
            // The submitter and its contact come from the carrier's setup.
            EXPECT_NE(text.find("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01~"), std::string::npos) << text;
            EXPECT_NE(text.find("PER*IC*TERRY BILLER*TE*5555550100~"), std::string::npos) << text;
            more(row.field(2), text);
        }
    }

    std::optional<WidgetlessReportWindow> reportWindow_;
    NoTextViewer textViewer_;
    std::optional<finishing::RunReportsPort> reports_;
};

// How many times a generator asked before writing again a claim listed as
// gone out without its marks.
// The claims named in the boxes shown that hold claims back: a box of its
// own for one claim, one box naming them all for several (a line each, in
// which `several` stands).
std::size_t ClaimsAskedAbout(const std::vector<std::string>& shown, const std::vector<std::string>& one,
                             const std::vector<std::string>& several) {
    std::size_t n = 0;
    for (const std::string& box : shown) {
        if (box.find("These claims went out already") != std::string::npos) {
            std::size_t at = box.find("\r\n\r\n");
            std::istringstream lines(box.substr(0, at));
            for (std::string line; std::getline(lines, line);)
                for (const std::string& s : several)
                    if (line.find(s) != std::string::npos) {
                        ++n;
                        break;
                    }
            continue;
        }
        for (const std::string& s : one)
            if (box.find(s) != std::string::npos) {
                ++n;
                break;
            }
    }
    return n;
}

std::size_t AskedBeforeWritingUnmarked(const TitlePrompter& answers) {
    return ClaimsAskedAbout(answers.shown,
                            {"its invoice is not marked billed in AltaPoint",
                             "its invoice was not marked billed in AltaPoint"},
                            {"not marked billed in AltaPoint"});
}

class AltaPointGenerated : public GeneratedRun {
protected:
    AltaPointGenerated() : GeneratedRun("qm_ap_generated") {}

    void SetUp() override {
        GeneratedRun::SetUp();
        alta_ = install_.root() / "alta";
        stdfs::create_directories(alta_);
        const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint";
        for (const char* folder : {"ap5", "templates", "golden"})
            testsupport::makeTablesFromFolder(fixtures / folder, alta_);
        shared_.APDataFolder = alta_.string();
        shared_.APTableType = "ADS_CDX";
        shared_.APPracticePrefix = "ABC";
        const auto app = common::RegistryRoutines::at(store_, common::kApplicationSettings);
        app.SetRegistryValue("FormPath", alta_.string(), reg::ValueType::String);
        app.SetRegistryValue("ADSTableType", std::string("ADS_CDX"), reg::ValueType::String);
    }

    altapoint::GeneratorEnd generate() {
        apdb::DbfConnection connection(alta_);
        altapoint::PracticeClaimData data(connection, "ABC");
        testsupport::NoGeneratorView view;
        return altapoint::RunGenerator({shared_, store_, prompter_, outbox_, view}, data,
                                       altapoint::LoadTemplate(alta_, "PROF"), altapoint::AltaPoint5Policy(),
                                       common::DateTime::now());
    }

    stdfs::path alta_;
};

TEST_F(AltaPointGenerated, GeneratedClaimsAreCheckedAndFinished) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    ASSERT_TRUE(shared_.ClaimsReadyToCheck);
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
    EXPECT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();

    // The sent invoices are marked billed in the practice, each with its
    // billing-history row; the others stay pending.
    db::Database practice(alta_);
    const db::RowSet bills = practice.queryAll("SELECT INVOICE, INS1_STAT, PENDING FROM ABC11 ORDER BY INVOICE");
    std::vector<std::string> marks;
    for (std::size_t r = 0; r < bills.rows.size(); ++r)
        marks.push_back(std::to_string(std::get<std::int64_t>(bills.at(r, "INVOICE"))) + ":" +
                        std::get<std::string>(bills.at(r, "INS1_STAT")) + std::get<std::string>(bills.at(r, "PENDING")));
    EXPECT_EQ(marks, (std::vector<std::string>{"1001:SN", "1002:SN", "1003:SY", "1004:SN", "1005:SN", "1006:PY",
                                               "1007:PY", "1008:SN", "1009:XY"}));
    EXPECT_EQ(practice.queryAll("SELECT INVOICE FROM ABC24").rows.size(), 5u);

    ASSERT_EQ(outbox_.rows.size(), 2u) << diagnostics();
    // The only message is the claim without a billable line; the carriers
    // fill the envelope's submitter and contact, so the checks stop only at
    // one diagnosis that does not fit its procedure.
    ASSERT_EQ(prompter_.shown.size(), 1u) << diagnostics();
    EXPECT_NE(prompter_.shown[0].find("Invoice 1011 has no service line"), std::string::npos);
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"MC:X-16200-SV101-2"}));
    expectFinished837s([](const std::string& abbr, const std::string& text) {
        if (abbr == "MC")
            EXPECT_NE(text.find("CLM*1002*170.50*"), std::string::npos);  // the total of the billed lines
        else
            EXPECT_NE(text.find("HL*3*2*23*0~"), std::string::npos);  // the dependent's patient level
    });
}

// The claims of each finished file are claimed in the practice as the file
// is finished, before the marks after the last carrier: a run killed at the
// marks question leaves them claimed where every workstation looks. The
// marks then make no second history row; a run whose user chooses not to
// mark takes its claims back.
TEST_F(AltaPointGenerated, FinishedClaimsAreClaimedBeforeTheMarksAndTakenBackWhenNotMarked) {
    struct Case {
        const char* answer;
        std::size_t rowsAfter;
        const char* pendingAfter;
    };
    for (const Case& c : {Case{"1", 5u, "N"}, Case{"0", 0u, "Y"}}) {
        SCOPED_TRACE(c.answer);
        // The practice as it was before the first case.
        db::Database(alta_).exec("DELETE FROM ABC24");
        if (db::Database(alta_).tableExists("ABCQC"))
            db::Database(alta_).exec("DELETE FROM ABCQC");
        db::Database(alta_).exec("UPDATE ABC11 SET PENDING = 'Y' WHERE INVOICE IN (1001, 1002, 1004, 1005, 1008)");
        outbox_.rows.rows().clear();
        ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
        struct Look : batch::APMarkQuestion {
            stdfs::path alta;
            std::string answer;
            std::vector<std::int64_t> claimed;
            std::string ask() override {
                const db::RowSet rows = db::Database(alta).queryAll("SELECT INVOICE FROM ABC24 ORDER BY INVOICE");
                for (std::size_t r = 0; r < rows.rows.size(); ++r)
                    claimed.push_back(std::get<std::int64_t>(rows.at(r, "INVOICE")));
                return answer;
            }
        } look;
        look.alta = alta_;
        look.answer = c.answer;
        shared_.ClaimFileQueue.clear();
        common::ClaimFileRow queued;
        queued.carrierAbbr = "ZZ";
        queued.fullPath = "APDDL";
        shared_.ClaimFileQueue.add(queued);
        RunParts parts = runParts(*reports_);
        RunParts asking{parts.shared, parts.store, parts.prompter, parts.dialogs, parts.progress, parts.outbox,
                        parts.reports, look};
        EXPECT_EQ(runQueued(asking), batch::RunEnd::Completed) << diagnostics();
        EXPECT_EQ(look.claimed, (std::vector<std::int64_t>{1001, 1002, 1004, 1005, 1008}));
        db::Database practice(alta_);
        EXPECT_EQ(practice.queryAll("SELECT INVOICE FROM ABC24").rows.size(), c.rowsAfter);
        const db::RowSet bill = practice.queryAll("SELECT PENDING FROM ABC11 WHERE INVOICE = 1004");
        EXPECT_EQ(std::get<std::string>(bill.at(0, "PENDING")), c.pendingAfter);
        EXPECT_TRUE(batch::RunRecordedClaims(data_).empty());
        expectFinished837s([](const std::string&, const std::string&) {});
    }
    // After the No the claims went out unmarked: the next Get Claims asks
    // before it writes each into a second file, and No (the default) leaves
    // them out.
    prompter_.shown.clear();
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    EXPECT_EQ(AskedBeforeWritingUnmarked(prompter_), 5u) << diagnostics();
    EXPECT_EQ(db::Database(data_).queryAll("SELECT CHARTNO FROM HIST_TMP").rows.size(), 0u);
}

// The generator is killed once a carrier's claim file is whole: as the
// second carrier starts, or after its last carrier, before the batch run
// checks anything. The next start settles the run's claim table: the claim
// files whose claims never went out go with it (their claims stay pending
// and are selected again), and the next run writes them afresh.
TEST_F(AltaPointGenerated, AClaimFileOfAKilledGeneratorGoesWhenTheNextStartSettles) {
    const auto claimFiles = [&] {
        std::vector<std::string> names;
        for (const auto& entry : stdfs::recursive_directory_iterator(install_.root()))
            if (entry.path().extension().string().rfind(".U", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    };
    for (const bool atSecondCarrier : {true, false}) {
        SCOPED_TRACE(atSecondCarrier ? "killed as the second carrier starts" : "killed after the generator");
        ASSERT_EQ(claimFiles(), std::vector<std::string>{});
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
            struct View : testsupport::NoGeneratorView {
                const testsupport::ForkedChild::Line* line = nullptr;
                bool atSecond = false;
                int carriers = 0;
                void showCarrier(const std::string&) override {
                    if (atSecond && ++carriers == 2) {
                        line->tell('k');
                        line->hear();
                    }
                }
            } view;
            view.line = &line;
            view.atSecond = atSecondCarrier;
            apdb::DbfConnection connection(alta_);
            altapoint::PracticeClaimData data(connection, "ABC");
            altapoint::RunGenerator({shared_, store_, prompter_, outbox_, view}, data,
                                    altapoint::LoadTemplate(alta_, "PROF"), altapoint::AltaPoint5Policy(),
                                    common::DateTime::now());
            line.tell('k');
            line.hear();
        });
        ASSERT_EQ(child.hear(), 'k');
        child.kill();
        ASSERT_EQ(claimFiles().size(), atSecondCarrier ? 1u : 2u);

        batch::SettleLeftOverRunClaims(data_);
        EXPECT_EQ(claimFiles(), std::vector<std::string>{});
        EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));
        EXPECT_TRUE(batch::UnmarkedClaims(data_).empty());
        db::Database practice(alta_);
        EXPECT_EQ(practice.queryAll("SELECT INVOICE FROM ABC24").rows.size(), 0u);
    }
    // The claims are selected and written again.
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    EXPECT_EQ(claimFiles().size(), 2u);
}

// How many times a generator asked before sending again a claim another run
// had claimed (not marked yet, whatever the day) or marked billed today.
std::size_t AskedBeforeSendingAgain(const TitlePrompter& answers) {
    return ClaimsAskedAbout(answers.shown, {"it went out already, or it is in a claim file that waits to be sent"},
                            {" of another run (", "was marked billed today in batch"});
}

// The invoices of the CLM segments of an X12 file.
std::set<std::int64_t> ClaimInvoicesIn(const std::string& text) {
    std::set<std::int64_t> out;
    for (const auto& segment : readX12(text).segments)
        if (segment.size() > 1 && segment[0] == "CLM")
            out.insert(std::stoll(segment[1].substr(segment[1].rfind('-') + 1)));
    return out;
}

// The invoices of the partially edited files under `root`.
std::set<std::int64_t> SavedInvoicesUnder(const stdfs::path& root) {
    std::set<std::int64_t> out;
    for (const auto& entry : stdfs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".pef")
            for (std::int64_t invoice : ClaimInvoicesIn(fs::readFile(entry.path()).value_or("")))
                out.insert(invoice);
    return out;
}

// The claims of a file saved by Stop Checking stay pending in the practice
// until Last File finishes it. Workstation A (this test) stops checking MC
// and saves its edits; workstation B (another data folder on the practice,
// another program) then gets the claims, with its user's exclusions or
// without: B's generator never takes up a claim of A's saved or finished
// files without its user's word (No is the default). A's Last File then
// sends and marks the saved claims once, under its own batch, and names no
// claim as another run's.
TEST_F(AltaPointGenerated, AnotherWorkstationLeavesASavedFilesClaimsToLastFile) {
    // B's pull rewrites the batch table of the practice folder: Last File
    // finds no account there for the claims B's user left out of it.
    for (const std::vector<std::int64_t>& bLeavesOut : {std::vector<std::int64_t>{1001, 1008}, {}}) {
        SCOPED_TRACE(bLeavesOut.size());
        testsupport::TempFolder practiceCopy("qm-ap5-saved");
        // The practice as the fixtures give it, for each case.
        for (const auto& entry : stdfs::directory_iterator(alta_))
            if (!entry.is_directory())
                stdfs::copy_file(entry.path(), practiceCopy.path() / entry.path().filename());
        common::RegistryRoutines::at(store_, common::kApplicationSettings)
            .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
        outbox_.rows.rows().clear();
        ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
        dialogs_.stopAt = "X-16200-SV101-2";  // MC's question
        prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
        ASSERT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
        const std::set<std::int64_t> saved = SavedInvoicesUnder(install_.root());
        ASSERT_EQ(saved, (std::set<std::int64_t>{1001, 1002, 1008})) << diagnostics();

        // Workstation B, its user having left some claims out of the batch table.
        testsupport::SampleInstallation other{"ap5saved_b"};
        for (std::int64_t invoice : bLeavesOut)
            db::Database(alta_).exec("DELETE FROM ECLAIMS WHERE INVOICE = ?", {invoice});
        testsupport::ForkedChild b([&](const testsupport::ForkedChild::Line& line) {
            shared_.DataFolder = other.data().string();
            TitlePrompter answers;  // OK (neither Yes nor No) to every box
            testsupport::ListOutbox box;
            testsupport::NoGeneratorView view;
            apdb::DbfConnection connection(alta_);
            altapoint::PracticeClaimData data(connection, "ABC");
            if (altapoint::RunGenerator({shared_, other.store(), answers, box, view}, data,
                                        altapoint::LoadTemplate(alta_, "PROF"), altapoint::AltaPoint5Policy(),
                                        common::DateTime::now()) != altapoint::GeneratorEnd::Completed) {
                line.tell('x');
                return;
            }
            line.tell(static_cast<char>('0' + AskedBeforeSendingAgain(answers)));
        });
        const char asked = b.hear();
        b.wait();
        EXPECT_EQ(asked, static_cast<char>('0' + 5 - bLeavesOut.size()));
        const db::RowSet sent = db::Database(other.data()).queryAll("SELECT CHARTNO FROM HIST_TMP");
        for (std::size_t r = 0; r < sent.rows.size(); ++r)
            ADD_FAILURE() << "B sent " << std::get<std::string>(sent.at(r, "CHARTNO"));

        // A's Last File sends the saved claims once and marks them.
        prompter_.shown.clear();
        outbox_.rows.rows().clear();
        int found = 0;
        ASSERT_EQ(searchAndRun(runParts(*reports_), "LAST", &found), batch::RunEnd::Completed) << diagnostics();
        EXPECT_EQ(found, 1);
        ASSERT_EQ(outbox_.rows.size(), 1u) << diagnostics();
        const auto& row = outbox_.rows.rows().front();
        const std::string text = fs::readFile(row.field(4)).value_or("");
        EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
        EXPECT_EQ(ClaimInvoicesIn(text), saved);
        for (const std::string& shown : prompter_.shown)
            EXPECT_EQ(shown.find("in both runs' files"), std::string::npos) << shown;
        db::Database practice(alta_);
        for (std::int64_t invoice : saved) {
            SCOPED_TRACE(invoice);
            const db::RowSet rows = practice.queryAll("SELECT BATCH FROM ABC24 WHERE INVOICE = ?", {invoice});
            ASSERT_EQ(rows.rows.size(), 1u);
            EXPECT_EQ(std::to_string(std::get<std::int64_t>(rows.rows[0][0])), row.text());
            const db::RowSet bill = practice.queryAll("SELECT PENDING FROM ABC11 WHERE INVOICE = ?", {invoice});
            EXPECT_EQ(std::get<std::string>(bill.at(0, "PENDING")), "N");
        }
        EXPECT_TRUE(batch::SavedFileClaims(data_).empty());

        // The next case starts from the practice and folders as they were.
        for (const auto& entry : stdfs::directory_iterator(practiceCopy.path()))
            stdfs::copy_file(entry.path(), alta_ / entry.path().filename(), stdfs::copy_options::overwrite_existing);
        std::vector<stdfs::path> made;  // the claim keys the case made
        for (const auto& entry : stdfs::directory_iterator(alta_))
            if (!entry.is_directory() && !stdfs::exists(practiceCopy.path() / entry.path().filename()))
                made.push_back(entry.path());
        for (const stdfs::path& file : made)
            stdfs::remove(file);
        for (const auto& entry : stdfs::recursive_directory_iterator(install_.root())) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".pef" || ext.rfind(".F", 0) == 0 || ext.rfind(".U", 0) == 0)
                stdfs::remove(entry.path());
        }
    }
}

// The AltaPoint 5 demo: a settings file the program accepts (each value
// once) and a practice folder with what the pull, the generator and the
// marks read and write, the Tovrel practice T1 among them.
TEST(AltaPoint5Demo, TheDemoHoldsTheWholeRoadMarksIncluded) {
    testsupport::TempFolder root("qm-demo-ap5");
    const stdfs::path build = root.path() / "build";
    stdfs::create_directories(build / "tests");
    {
        std::ofstream program(build / "quillmark");
        program << "#!/bin/sh\nexit 0\n";
    }
    stdfs::permissions(build / "quillmark", stdfs::perms::owner_all);
    const stdfs::path tools = stdfs::read_symlink("/proc/self/exe").parent_path();
    for (const char* tool : {"make_fixture_tables", "make_support_archive"}) {
        ASSERT_TRUE(stdfs::exists(tools / tool)) << tools / tool;
        stdfs::create_symlink(tools / tool, build / "tests" / tool);
    }
    ::setenv("QM_BUILD_DIR", build.c_str(), 1);
    ::setenv("QM_DEMO_ALTAPOINT", "5", 1);
    const proc::StartResult ran =
        proc::start("/bin/bash", {std::string(QM_SOURCE_DIR) + "/scripts/demo"}, proc::Wait::Yes, root.path());
    ::unsetenv("QM_DEMO_ALTAPOINT");
    ::unsetenv("QM_BUILD_DIR");
    ASSERT_TRUE(ran.started) << ran.error;
    ASSERT_EQ(ran.exitCode, 0);

    const stdfs::path demo = build / "demo-altapoint5";
    const std::string settings = fs::readFile(demo / "registry").value_or("");
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = settings.find(text); at != std::string::npos; at = settings.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("value \"FormPath\""), 1u) << settings;
    EXPECT_EQ(count("value \"ADSTableType\""), 1u) << settings;
    EXPECT_NE(settings.find((demo / "alta").string()), std::string::npos) << settings;

    db::Database alta(demo / "alta");
    std::vector<std::string> columns;
    for (const auto& field : alta.fields("ABC11"))
        columns.push_back(field.name);
    for (const char* column : {"PENDING", "PRINT_FLAG", "FLAG1", "FLAG2", "FLAG3", "INS1_RESUB", "INS1_STAT"})
        EXPECT_NE(std::find(columns.begin(), columns.end(), column), columns.end()) << column;
    for (const char* table : {"ABC24", "RCVIDS", "ANSIFORM", "T111"})
        EXPECT_TRUE(alta.tableExists(table)) << table;
}

// The practice as it was before a case: no run's claim keys either.
void forgetClaimKeys(apdb::Connection& connection) {
    connection.execute({"DO $$ BEGIN IF to_regclass('quillmark_claims') IS NOT NULL THEN DELETE FROM "
                        "quillmark_claims; END IF; END $$",
                        {}});
}

class AltaPoint7Generated : public GeneratedRun {
protected:
    AltaPoint7Generated() : GeneratedRun("qm_ap7_generated") {}

    void SetUp() override {
        GeneratedRun::SetUp();
        const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
        for (const char* folder : {"templates", "generator"})
            testsupport::makeTablesFromFolder(fixtures / folder, data_);
        shared_.APTableType = "postgres";
        const apdb::ConnectionSettings server = practice_.settings();
        shared_.PGServer = server.server;
        shared_.PGPort = server.port;
        shared_.PGUser = server.user;
        shared_.PGPassword = server.password;
        shared_.PGLastDatabase = practice_.name();
        common::RegistryRoutines::at(store_, common::kApplicationSettings)
            .SetRegistryValue("ADSTableType", std::string("postgres"), reg::ValueType::String);
        // The practice's referrals, facilities and allowed amounts.
        auto connection = practice_.connect();
        runScript(*connection, fixtures / "generator.sql");
    }

    // Runs each statement of a script (statements end in ";" at a line end).
    static void runScript(apdb::Connection& connection, const stdfs::path& file) {
        std::string statement;
        std::istringstream lines(fs::readFile(file).value_or(""));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("--", 0) == 0)
                continue;
            statement += line + "\n";
            if (!line.empty() && line.back() == ';') {
                statement.resize(statement.size() - 2);
                connection.execute({statement, {}});
                statement.clear();
            }
        }
    }

    altapoint::GeneratorEnd generate() {
        auto connection = practice_.connect();
        altapoint::ap7::AP7ClaimData data(*connection, data_);
        testsupport::NoGeneratorView view;
        return altapoint::RunGenerator({shared_, store_, prompter_, outbox_, view}, data,
                                       altapoint::LoadTemplate(data_, "PROF"), altapoint::AltaPoint7Policy(),
                                       common::DateTime::now());
    }

    testsupport::PgDatabase practice_{"qm_ap7_pipeline"};
};

TEST_F(AltaPoint7Generated, GeneratedClaimsAreCheckedAndFinished) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    ASSERT_TRUE(shared_.ClaimsReadyToCheck);
    EXPECT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();

    ASSERT_EQ(outbox_.rows.size(), 2u) << diagnostics();
    EXPECT_TRUE(prompter_.shown.empty()) << diagnostics();
    // The carriers fill the envelope's submitter and contact; the checks
    // stop only at the referring provider's identifier an assigned claim
    // needs, two diagnoses and one procedure the rule tables question.
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"MC:C-5500-CLM07-", "MC:I-10000-HI01-2",
                                                        "MC:I-10000-HI01-2", "MC:X-16200-SV101-2"}));
    expectFinished837s([](const std::string& abbr, const std::string& text) {
        if (abbr != "MC")
            return;
        EXPECT_NE(text.find("HL*3*2*23*0~"), std::string::npos);  // the dependent's patient level
        EXPECT_NE(text.find("DTP*472*RD8*20261109-20261110~"), std::string::npos);
        // The referral and the facility (2310A, 2310D) and the allowed amounts
        // reach the file (the name and the amount as the rule tables fill them).
        EXPECT_NE(text.find("NM1*DN*2*REFERRER~REF*1G*R777~"), std::string::npos) << text;
        EXPECT_NE(text.find("NM1*FA*2*HARBOR SURGICAL CENTER*****24*F888~N3*9 DOCK RD~N4*PORTLAND*ME*04101~"),
                  std::string::npos);
        EXPECT_NE(text.find("SV1*HC:99213*100*UN*1***4~DTP*472*D8*20261102~AMT*AAE*80~"), std::string::npos);
    });
}

// A claim file run first in the same program decides the encoding of its
// own text; the claims generated from the practice next come from no claim
// file, and each of their values is read as its own text: a UTF-8 name on
// the server ("Müller, José") goes out as its letters, whatever the claim
// file before was decided, and is never refused as reading two ways.
class AltaPoint7AfterAClaimFile : public AltaPoint7Generated {
protected:
    void claimFileThenGeneratedRun(const std::string& patient, const char* decided) {
        std::string file =
            fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837").value_or("");
        file.resize(file.find("ISA*", 1));  // the Medicare interchange
        const std::size_t at = file.find("NM1*IL*1*DOE*");
        ASSERT_NE(at, std::string::npos);
        file.replace(at, 13, "NM1*IL*1*" + patient + "*");
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file));
        dialogs_.answers["V-2500-SBR01"] = "P";
        dialogs_.answers["M-2700-NM103"] = "{Exclude}";
        EXPECT_EQ(searchAndRun(runParts(*reports_), "NEW"), batch::RunEnd::Completed) << diagnostics();
        ASSERT_EQ(shared_.ClaimFileEncoding, decided);

        outbox_.rows.rows().clear();
        prompter_.shown.clear();
        dialogs_.answers.clear();
        ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
        ASSERT_TRUE(shared_.ClaimsReadyToCheck);
        EXPECT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
        ASSERT_EQ(outbox_.rows.size(), 2u) << diagnostics();
        for (const std::string& box : prompter_.shown) EXPECT_EQ(box.find("two ways"), std::string::npos) << box;
        expectFinished837s([](const std::string& abbr, const std::string& text) {
            if (abbr == "MC") {
                EXPECT_NE(text.find("CLM*1001*"), std::string::npos) << text;
                EXPECT_NE(text.find("NM1*IL*1*MULLER*JOSE*"), std::string::npos) << text;  // "Müller, José"
            }
        });
    }
};

TEST_F(AltaPoint7AfterAClaimFile, AfterAUtfEightClaimFile) { claimFileThenGeneratedRun("M\xC3\x9CLLER", "UTF-8"); }
TEST_F(AltaPoint7AfterAClaimFile, AfterAWindows1252ClaimFile) { claimFileThenGeneratedRun("M\xDCLLER", "1252"); }
TEST_F(AltaPoint7AfterAClaimFile, AfterAClaimFileThatReadsTwoWays) {
    claimFileThenGeneratedRun("ANDR\xC8\x96PIERRE", "EITHER");
}

// The practice stays held from the generator through the batch run that
// marks its claims, and is let go when that run ends: a run of another data
// folder that follows finds the claims marked.
TEST_F(AltaPoint7Generated, ThePracticeIsHeldUntilTheMarksAreDone) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    const batch::PracticeRunTake during = batch::TakeServerPracticeRun(practice_.settings());
    EXPECT_FALSE(during.hold);
    EXPECT_NE(during.holder.find("(program "), std::string::npos) << during.holder << during.unavailable;
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
    EXPECT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
    auto connection = practice_.connect();
    EXPECT_EQ(connection->query({"SELECT invoice FROM billing_history WHERE date = CURRENT_DATE", {}}).rows.size(), 5u);
    EXPECT_TRUE(batch::TakeServerPracticeRun(practice_.settings()).hold);
}

// The user answers No at the marks: the claims went out unmarked and are
// listed, so the next Get Claims asks before it writes each into a second
// file; No (the default) leaves them out, and nothing is sent twice.
TEST_F(AltaPoint7Generated, ANoAtTheMarksLeavesTheClaimsToTheNextGetClaimsQuestion) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    ASSERT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();  // the marks question answered No
    ASSERT_EQ(outbox_.rows.size(), 2u) << diagnostics();
    expectFinished837s([](const std::string&, const std::string&) {});
    EXPECT_EQ(batch::UnmarkedClaims(data_).size(), 5u);
    prompter_.shown.clear();
    outbox_.rows.rows().clear();
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    EXPECT_EQ(AskedBeforeWritingUnmarked(prompter_), 5u) << diagnostics();
    // Asked once, naming them all.
    EXPECT_EQ(std::count_if(prompter_.shown.begin(), prompter_.shown.end(),
                            [](const std::string& box) { return box.find("not marked billed") != std::string::npos; }),
              1)
        << diagnostics();
    EXPECT_EQ(db::Database(data_).queryAll("SELECT CHARTNO FROM HIST_TMP").rows.size(), 0u);
    EXPECT_EQ(outbox_.rows.size(), 0u);
}

// The error dialogs of a run in a child process: the first time a dialog of
// carrier `carrier` comes, the child tells the test `signal` and waits for
// its word.
struct WaitAtCarrierDialogs : KeyedDialogs {
    const testsupport::ForkedChild::Line* line = nullptr;
    std::string carrier;  // none: never waits
    char signal = 'k';
    bool waited = false;
    void wait(validation::ErrorDialogRequest& r) {
        if (!waited && !carrier.empty() && r.ctx.shared.CurrentCarrierAbbr == carrier) {
            waited = true;
            line->tell(signal);
            line->hear();
        }
    }
    validation::DialogClose showFoundError(validation::ErrorDialogRequest& r) override {
        wait(r);
        return KeyedDialogs::showFoundError(r);
    }
    validation::DialogClose showFoundConditionalError(validation::ErrorDialogRequest& r) override {
        wait(r);
        return KeyedDialogs::showFoundConditionalError(r);
    }
};

// This data folder's run (the generator and the batch run) in a child
// process, killed after a carrier file is finished: as the next carrier's
// checks start (BS's file is finished), at the marks question after both
// carriers, or once its user answered the question `answer` and the run
// waits for the row `heldRow` (a statement that locks it) that this process
// holds meanwhile: in the marks or in their take-back. The held row is let
// go, and the killed run's session gone, before this returns.
class KilledAP7Run : public AltaPoint7Generated {
protected:
    enum class KillAt { Checks, Question, Answered };
    void killRun(KillAt at, const std::string& answer = "1", const std::string& heldRow = {}) {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
            WaitAtCarrierDialogs dialogs;
            dialogs.line = &line;
            if (at == KillAt::Checks)
                dialogs.carrier = "MC";
            struct Marks : batch::APMarkQuestion {
                const testsupport::ForkedChild::Line* line = nullptr;
                std::string answer;
                std::string ask() override {
                    line->tell('k');
                    line->hear();
                    return answer;
                }
            } marks;
            marks.line = &line;
            marks.answer = answer;
            if (generate() != altapoint::GeneratorEnd::Completed) {
                line.tell('x');
                return;
            }
            shared_.ClaimFileQueue.clear();
            common::ClaimFileRow queued;
            queued.carrierAbbr = "ZZ";
            queued.fullPath = "APDDL";
            shared_.ClaimFileQueue.add(queued);
            runQueued(RunParts{shared_, store_, prompter_, dialogs, progress_, outbox_, *reports_, marks});
            line.tell(dialogs.shown.empty() ? 'n' : 'e');
        });
        ASSERT_EQ(child.hear(), 'k');
        if (at != KillAt::Answered) {
            child.kill();
            return;
        }
        auto holder = practice_.connect();
        holder->execute({"BEGIN", {}});
        ASSERT_EQ(holder->query({heldRow, {}}).rows.size(), 1u) << heldRow;
        child.tell();
        // The run's session waits for the held row.
        auto look = practice_.connect();
        const apdb::Command waiting{
            "SELECT pid FROM pg_stat_activity WHERE datname = ? AND wait_event_type = 'Lock'", {practice_.name()}};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        db::RowSet waits;
        while ((waits = look->query(waiting)).rows.empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run never waited for " << heldRow;
            look->query({"SELECT pg_sleep(0.05)", {}});
        }
        const db::Value pid = waits.rows.at(0).at(0);
        child.kill();
        holder->execute({"ROLLBACK", {}});
        // The killed run's session ends (what it still ran is done).
        while (!look->query({"SELECT 1 FROM pg_stat_activity WHERE pid = ?", {pid}}).rows.empty()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the killed run's session is still there";
            look->query({"SELECT pg_sleep(0.05)", {}});
        }
    }

    // The invoices of the killed run's finished files, and the files.
    std::pair<std::set<std::int64_t>, std::set<std::string>> killedRunsFinished() {
        std::set<std::int64_t> invoices;
        std::set<std::string> files;
        const db::RowSet rows = db::Database(install_.data())
                                    .queryAll("SELECT CHARTNO, Trim(ELEXFXD) AS FILE FROM HIST_TMP WHERE "
                                              "Trim(Coalesce(ELEXFXD, '')) <> ''");
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            invoices.insert(*batch::InvoiceOf(std::get<std::string>(rows.at(r, "CHARTNO"))));
            files.insert(std::get<std::string>(rows.at(r, "FILE")));
        }
        return {invoices, files};
    }

    // Each bill of the practice: pending, and its billing-history rows.
    std::map<std::int64_t, std::pair<bool, std::int64_t>> bills(apdb::Connection& connection) {
        std::map<std::int64_t, std::pair<bool, std::int64_t>> out;
        const db::RowSet rows = connection.query(
            {"SELECT b.invoice::text, CASE WHEN b.pending THEN 'Y' ELSE 'N' END, (SELECT count(*) FROM "
             "billing_history h WHERE h.invoice = b.invoice)::text FROM billing b",
             {}});
        for (const auto& row : rows.rows)
            out[std::stoll(std::get<std::string>(row.at(0)))] = {std::get<std::string>(row.at(1)) == "Y",
                                                                  std::stoll(std::get<std::string>(row.at(2)))};
        return out;
    }

    // The next run of the data folder: its generator settles what the killed
    // run left, the user answering `marks` to the marks question.
    TitlePrompter nextRun(apdb::Connection& connection, dlg::UserReply marks = dlg::UserReply::OK) {
        TitlePrompter answers;  // OK (neither Yes nor No) to every other box
        answers.answers[batch::kAPMarkCaption] = marks;
        testsupport::ListOutbox box;
        testsupport::NoGeneratorView view;
        altapoint::ap7::AP7ClaimData data(connection, install_.data());
        altapoint::RunGenerator({shared_, store_, answers, box, view}, data,
                                altapoint::LoadTemplate(install_.data(), "PROF"), altapoint::AltaPoint7Policy(),
                                common::DateTime::now());
        return answers;
    }

    static std::size_t marksQuestions(const TitlePrompter& answers) {
        return static_cast<std::size_t>(std::count_if(answers.shown.begin(), answers.shown.end(), [](const std::string& s) {
            return s.rfind(std::string(batch::kAPMarkCaption) + " | ", 0) == 0;
        }));
    }

    // Another workstation (a data folder of its own on the practice)
    // selected the same claims. Its generator never takes up a claim of a
    // finished file without its user's word (No is the default), while the
    // claims that were never finished go out there as usual.
    void killedRunThenAnotherWorkstation(KillAt at) {
        auto connection = practice_.connect();
        testsupport::SampleInstallation other{"ap7kill_b"};
        {
            const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
            for (const char* folder : {"templates", "generator"})
                testsupport::makeTablesFromFolder(fixtures / folder, other.data());
        }
        killRun(at);
        const std::set<std::int64_t> finished = killedRunsFinished().first;
        EXPECT_EQ(finished.size(), at == KillAt::Checks ? 2u : 5u);

        shared_.DataFolder = other.data().string();
        TitlePrompter answers;  // OK (neither Yes nor No) to every box
        testsupport::ListOutbox box;
        testsupport::NoGeneratorView view;
        altapoint::ap7::AP7ClaimData data(*connection, other.data());
        ASSERT_EQ(altapoint::RunGenerator({shared_, other.store(), answers, box, view}, data,
                                          altapoint::LoadTemplate(other.data(), "PROF"),
                                          altapoint::AltaPoint7Policy(), common::DateTime::now()),
                  altapoint::GeneratorEnd::Completed)
            << shownDialogsAndPrompts(dialogs_, answers);
        EXPECT_EQ(AskedBeforeSendingAgain(answers), finished.size()) << shownDialogsAndPrompts(dialogs_, answers);
        const db::RowSet sent = db::Database(other.data()).queryAll("SELECT CHARTNO FROM HIST_TMP");
        std::vector<std::int64_t> invoices;
        for (std::size_t r = 0; r < sent.rows.size(); ++r)
            invoices.push_back(*batch::InvoiceOf(std::get<std::string>(sent.at(r, "CHARTNO"))));
        for (const std::int64_t invoice : finished)
            EXPECT_EQ(std::count(invoices.begin(), invoices.end(), invoice), 0) << invoice;
        EXPECT_EQ(invoices.size(), 5u - finished.size());
    }
};

// A run killed after a carrier's file was finished: at the marks question
// after both carriers, or at the next carrier's checks. What the killed run
// lost is taken away as a kill at an earlier moment would leave it: nothing
// (killed there), the rows it recorded in the practice (killed before the
// recording's COMMIT), or the stamps of the first file's claims too (killed
// right after the file took its finished name). The same data folder's next
// run puts the question the killed run's user never answered, and on Yes
// completes what the killed one left: every invoice of a finished file
// is marked billed with one billing-history row and is in no file of the
// next run, the finished files wait in the out-box, and every other invoice
// is as it was.
class KilledAP7Marks : public KilledAP7Run {
protected:
    enum class Lost { Nothing, Recording, Stamps };
    void nextRunCompletesTheMarks(KillAt at, Lost lost) {
        auto connection = practice_.connect();
        const auto before = bills(*connection);
        killRun(at);
        const auto [finished, files] = killedRunsFinished();
        ASSERT_EQ(finished.size(), at == KillAt::Checks ? 2u : 5u);
        if (lost != Lost::Nothing)
        if (lost != Lost::Nothing)  // the recording's transaction took its keys with it
            forgetClaimKeys(*connection);
        if (lost == Lost::Stamps) {
            db::Database(install_.data()).exec("UPDATE HIST_TMP SET ELEXFXD = '', CAR_PATH = ''");
            if (const auto recorded = fs::findCaseBlind(install_.data(), ".HIST_TMP.recorded"))
                fs::removeFile(*recorded);
        }

        const TitlePrompter answers = nextRun(*connection, dlg::UserReply::Yes);
        EXPECT_EQ(marksQuestions(answers), 1u) << shownDialogsAndPrompts(dialogs_, answers);
        for (const auto& [invoice, bill] : bills(*connection)) {
            const auto& [pending, rows] = bill;
            if (finished.count(invoice)) {
                EXPECT_FALSE(pending) << invoice;
                EXPECT_EQ(rows, before.at(invoice).second + 1) << invoice;
            } else {
                EXPECT_EQ(pending, before.at(invoice).first) << invoice;
                EXPECT_EQ(rows, before.at(invoice).second) << invoice;
            }
        }
        // None of them is listed as gone out unmarked, or taken up again.
        for (const auto& listed : batch::UnmarkedClaims(install_.data()))
            EXPECT_EQ(finished.count(batch::UnmarkedInvoiceOf(listed.chartNo).value_or(0)), 0u) << listed.chartNo;
        const db::RowSet again = db::Database(install_.data()).queryAll("SELECT CHARTNO FROM HIST_TMP");
        for (std::size_t r = 0; r < again.rows.size(); ++r)
            EXPECT_EQ(finished.count(*batch::InvoiceOf(std::get<std::string>(again.at(r, "CHARTNO")))), 0u);
        // The finished files wait in the out-box.
        const db::RowSet status = db::Database(install_.data()).queryAll("SELECT FILE FROM STATUS");
        for (const std::string& file : files) {
            bool listed = false;
            for (std::size_t r = 0; r < status.rows.size(); ++r)
                listed = listed || std::get<std::string>(status.at(r, "FILE")).find(file) != std::string::npos;
            EXPECT_TRUE(listed) << file;
        }
    }
};

TEST_F(KilledAP7Marks, AtTheMarksTheNextRunCompletesTheRecordedMarks) {
    nextRunCompletesTheMarks(KillAt::Question, Lost::Nothing);
}
TEST_F(KilledAP7Marks, BeforeTheRecordingsCommitTheNextRunRecordsAndMarks) {
    nextRunCompletesTheMarks(KillAt::Question, Lost::Recording);
}
TEST_F(KilledAP7Marks, AsTheFirstFileTookItsNameTheNextRunStampsRecordsAndMarks) {
    nextRunCompletesTheMarks(KillAt::Checks, Lost::Stamps);
}

// A run killed at its marks question, then a claim-file run of the same
// data folder (New File, no claim generator first): the run settles the
// left-over run table with the question that says the earlier run was
// interrupted and names its finished files, and the user's Yes marks their
// claims billed, each with one billing-history row.
TEST_F(KilledAP7Marks, AClaimFileRunAfterTheKillAsksTheQuestionThatNamesTheInterruptedRun) {
    auto connection = practice_.connect();
    const auto before = bills(*connection);
    killRun(KillAt::Question);
    const auto [finished, files] = killedRunsFinished();
    ASSERT_FALSE(files.empty());

    TitlePrompter answers;  // OK (neither Yes nor No) to every other box
    answers.answers[batch::kAPMarkCaption] = dlg::UserReply::Yes;
    shared_.ClaimFileQueue.clear();
    common::ClaimFileRow queued;
    queued.carrierAbbr = "MC";
    queued.fullPath = (data_ / "taken-by-another-workstation.837").string();  // gone: nothing to load
    shared_.ClaimFileQueue.add(queued);
    testsupport::ListOutbox box;
    runQueued(RunParts{shared_, store_, answers, dialogs_, progress_, box, *reports_, mark_});

    EXPECT_EQ(marksQuestions(answers), 1u) << shownDialogsAndPrompts(dialogs_, answers);
    for (const std::string& shown : answers.shown)
        if (shown.rfind(std::string(batch::kAPMarkCaption) + " | ", 0) == 0) {
            EXPECT_NE(shown.find("was interrupted"), std::string::npos) << shown;
            for (const std::string& file : files) EXPECT_NE(shown.find(file), std::string::npos) << shown;
        }
    for (const auto& [invoice, bill] : bills(*connection)) {
        SCOPED_TRACE(invoice);
        if (finished.count(invoice)) {
            EXPECT_FALSE(bill.first);
            EXPECT_EQ(bill.second, before.at(invoice).second + 1);
        } else {
            EXPECT_EQ(bill, before.at(invoice));
        }
    }
    EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));
}

// A is killed while checking MC, after its BS file was finished and its
// claims recorded; the night passes; workstation B (a data folder of its
// own, numbering its batches as A does) runs whole: its generator asks
// before it takes up a claim of A's finished file (a claim stays claimed
// until marked or taken back, not for one day), its user answering
// `bSends`, and its run marks what it sent. Then A starts again, its user
// answering `aMarks` to the question that names the interrupted run's file.
// A's take-back never takes B's record; a claim B sent too flags A's file in
// the out-box.
class NightAP7Run : public KilledAP7Run {
protected:
    struct Case {
        bool bSends;
        dlg::UserReply aMarks;
    };
    void killedThenTheOtherNextDay(const Case& c) {
        auto connection = practice_.connect();
        const auto before = bills(*connection);
        testsupport::SampleInstallation other{"ap7night_b"};
        const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
        for (const char* folder : {"templates", "generator"})
            testsupport::makeTablesFromFolder(fixtures / folder, other.data());
        killRun(KillAt::Checks);
        const auto [finished, files] = killedRunsFinished();
        ASSERT_EQ(finished.size(), 2u);
        const db::RowSet aBatch = db::Database(data_).queryAll("SELECT DISTINCT Trim(BATCH) AS B FROM HIST_TMP WHERE "
                                                               "Trim(Coalesce(ELEXFXD, '')) <> ''");
        ASSERT_EQ(aBatch.rows.size(), 1u);
        const std::string bsBatch = std::get<std::string>(aBatch.at(0, "B"));
        // The night: what A wrote in the practice is yesterday's.
        connection->execute({"UPDATE billing_history SET date = date - 1", {}});
        connection->execute({"DO $$ BEGIN IF to_regclass('quillmark_claims') IS NOT NULL THEN "
                             "UPDATE quillmark_claims SET claimed = claimed - 1; END IF; END $$",
                             {}});

        testsupport::ForkedChild b([&](const testsupport::ForkedChild::Line& line) {
            shared_.DataFolder = other.data().string();
            const auto bSettings = common::RegistryRoutines::at(other.store(), common::kApplicationSettings);
            bSettings.SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
            bSettings.SetRegistryValue("ADSTableType", std::string("postgres"), reg::ValueType::String);
            TitlePrompter answers;
            if (c.bSends)
                answers.answers["Quillmark"] = dlg::UserReply::Yes;
            auto bConnection = practice_.connect();
            altapoint::ap7::AP7ClaimData data(*bConnection, other.data());
            testsupport::NoGeneratorView view;
            testsupport::ListOutbox box;
            if (altapoint::RunGenerator({shared_, other.store(), answers, box, view}, data,
                                        altapoint::LoadTemplate(other.data(), "PROF"), altapoint::AltaPoint7Policy(),
                                        common::DateTime::now()) != altapoint::GeneratorEnd::Completed) {
                line.tell('x');
                return;
            }
            shared_.ClaimFileQueue.clear();
            common::ClaimFileRow queued;
            queued.carrierAbbr = "ZZ";
            queued.fullPath = "APDDL";
            shared_.ClaimFileQueue.add(queued);
            const batch::RunEnd end =
                runQueued(RunParts{shared_, other.store(), answers, dialogs_, progress_, box, *reports_, mark_});
            if (end != batch::RunEnd::Completed) {
                for (const std::string& shown : answers.shown)
                    std::fprintf(stderr, "B: %s\n", shown.c_str());
                line.tell(static_cast<char>('A' + static_cast<int>(end)));
                return;
            }
            // B's files are whole 837s, and B's first batch is A's number.
            for (const auto& row : box.rows.rows()) {
                if (!x12Problems(fs::readFile(row.field(4)).value_or("")).empty()) {
                    line.tell('f');
                    return;
                }
                if (row.field(2) == "BS" && row.text() != bsBatch) {
                    line.tell('n');
                    return;
                }
            }
            line.tell(static_cast<char>('0' + AskedBeforeSendingAgain(answers)));
        });
        const char asked = b.hear();
        b.wait();
        ASSERT_EQ(asked, '2') << "B's answer: " << asked;
        std::set<std::int64_t> sentByB;
        const db::RowSet bSent = db::Database(other.data()).queryAll("SELECT CHARTNO FROM HISTORY");
        for (std::size_t r = 0; r < bSent.rows.size(); ++r)
            sentByB.insert(*batch::InvoiceOf(std::get<std::string>(bSent.at(r, "CHARTNO"))));
        EXPECT_EQ(sentByB.size(), c.bSends ? 5u : 3u);

        // A starts again: its question names the interrupted run's file.
        const TitlePrompter answers = nextRun(*connection, c.aMarks);
        std::size_t named = 0;
        for (const std::string& shown : answers.shown)
            if (shown.rfind(std::string(batch::kAPMarkCaption) + " | ", 0) == 0) {
                EXPECT_NE(shown.find("was interrupted"), std::string::npos) << shown;
                for (const std::string& file : files)
                    named += shown.find(file) != std::string::npos;
            }
        EXPECT_EQ(named, files.size()) << shownDialogsAndPrompts(dialogs_, answers);
        for (const auto& [invoice, bill] : bills(*connection)) {
            SCOPED_TRACE(invoice);
            const auto& [pending, rows] = bill;
            const bool aMarked = finished.count(invoice) && c.aMarks == dlg::UserReply::Yes;
            if (sentByB.count(invoice) || aMarked) {
                // Marked, with the billing-history row of every batch it
                // went out in (A's and B's share their number).
                EXPECT_FALSE(pending);
                EXPECT_EQ(rows, before.at(invoice).second + 1);
            } else {
                EXPECT_EQ(pending, before.at(invoice).first);
                EXPECT_EQ(rows, before.at(invoice).second);
            }
        }
        // A's finished file waits in the out-box, flagged when B sent its
        // claims too, whether A's start marked them or not (a No keeps A's
        // claim, which B's run came after).
        shared_.DataFolder = data_.string();
        const std::vector<std::string> flagged = batch::ClaimsMarkedElsewhere(shared_, bsBatch);
        EXPECT_EQ(flagged.size(), c.bSends ? 2u : 0u);
        // A claim A's user chose not to mark is listed: A's next Get Claims
        // asks before it writes one into a second file.
        std::size_t listed = 0;
        for (const auto& u : batch::UnmarkedClaims(data_))
            listed += finished.count(batch::UnmarkedInvoiceOf(u.chartNo).value_or(0));
        EXPECT_EQ(listed, c.aMarks == dlg::UserReply::Yes ? 0u : 2u);
    }
};

TEST_F(NightAP7Run, TheOtherWorkstationAsksNextDayAndAStartMarks) {
    killedThenTheOtherNextDay({false, dlg::UserReply::Yes});
}
TEST_F(NightAP7Run, TheOtherWorkstationSendsThemAgainAndAFileIsFlagged) {
    killedThenTheOtherNextDay({true, dlg::UserReply::Yes});
}
TEST_F(NightAP7Run, TheOtherWorkstationSendsThemAgainAndATakeBackLeavesItsRecord) {
    killedThenTheOtherNextDay({true, dlg::UserReply::No});
}

TEST_F(KilledAP7Run, KilledAtTheNextCarriersChecks) { killedRunThenAnotherWorkstation(KillAt::Checks); }
TEST_F(KilledAP7Run, KilledAtTheMarks) { killedRunThenAnotherWorkstation(KillAt::Question); }

// A claim is marked billed only when the user (or the setting) said so,
// whatever step of the marks a kill ends. The killed run's next start:
//  - killed while it took back its recorded rows after its user's No (before
//    the first row went, or with one row left): finishes the take-back, and
//    marks nothing;
//  - killed at the question, and the next start's user answers No: takes
//    the rows back;
//  - killed while it marked after its user's Yes: completes the marks
//    without asking again.
// A refusal leaves every bill and its history as before the run, and the
// claims listed as gone out unmarked.
class KilledAP7MarksAnswer : public KilledAP7Run {
protected:
    struct Case {
        KillAt at;
        const char* answer;   // the killed run's user's
        const char* heldRow;  // what the killed run waits for
        dlg::UserReply nextAnswer;
        std::size_t questionsNext;
        bool marked;
    };
    void answerHoldsAcrossAKill(const Case& c) {
        auto connection = practice_.connect();
        const auto before = bills(*connection);
        killRun(c.at, c.answer, c.heldRow);
        const std::set<std::int64_t> finished = killedRunsFinished().first;
        ASSERT_EQ(finished, (std::set<std::int64_t>{1001, 1002, 1004, 1005, 1008}));

        const TitlePrompter answers = nextRun(*connection, c.nextAnswer);
        EXPECT_EQ(marksQuestions(answers), c.questionsNext) << shownDialogsAndPrompts(dialogs_, answers);
        for (const auto& [invoice, bill] : bills(*connection)) {
            SCOPED_TRACE(invoice);
            const auto& [pending, rows] = bill;
            if (c.marked && finished.count(invoice)) {
                EXPECT_FALSE(pending);
                EXPECT_EQ(rows, before.at(invoice).second + 1);
            } else {
                EXPECT_EQ(pending, before.at(invoice).first);
                EXPECT_EQ(rows, before.at(invoice).second);
            }
        }
        // A claim that went out unmarked is listed, so that the next Get
        // Claims asks before it writes it into a second file.
        std::set<std::int64_t> listed;
        for (const auto& u : batch::UnmarkedClaims(install_.data()))
            listed.insert(batch::UnmarkedInvoiceOf(u.chartNo).value_or(0));
        EXPECT_EQ(listed, c.marked ? std::set<std::int64_t>{} : finished);
        EXPECT_TRUE(batch::RunRecordedClaims(install_.data()).empty());
        EXPECT_FALSE(fs::findCaseBlind(install_.data(), ".HIST_TMP.marks"));
    }
    static constexpr const char* kFirstHistoryRow = "SELECT invoice FROM billing_history WHERE invoice = 1001 FOR UPDATE";
    static constexpr const char* kLastHistoryRow = "SELECT invoice FROM billing_history WHERE invoice = 1008 FOR UPDATE";
    static constexpr const char* kLastBill = "SELECT invoice FROM billing WHERE invoice = 1008 FOR UPDATE";
};

TEST_F(KilledAP7MarksAnswer, NoThenKilledBeforeTheFirstRowWentBackMarksNothing) {
    answerHoldsAcrossAKill({KillAt::Answered, "0", kFirstHistoryRow, dlg::UserReply::Yes, 0u, false});
}
TEST_F(KilledAP7MarksAnswer, NoThenKilledWithOneRowLeftMarksNothing) {
    answerHoldsAcrossAKill({KillAt::Answered, "0", kLastHistoryRow, dlg::UserReply::Yes, 0u, false});
}
TEST_F(KilledAP7MarksAnswer, KilledAtTheQuestionTheNextStartAsksAndNoMarksNothing) {
    answerHoldsAcrossAKill({KillAt::Question, "1", "", dlg::UserReply::No, 1u, false});
}
TEST_F(KilledAP7MarksAnswer, YesThenKilledInTheMarksTheNextStartMarksWithoutAsking) {
    answerHoldsAcrossAKill({KillAt::Answered, "1", kLastBill, dlg::UserReply::No, 0u, true});
}

// Another run sent and marked a claim of a file that waits in the out-box:
// the file is flagged before it can be sent, and No (the default) sends
// nothing.
TEST_F(AltaPoint7Generated, AnOutboxFileWhoseClaimAnotherRunMarkedIsFlaggedBeforeItIsSent) {
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
    ASSERT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(outbox_.rows.size(), 2u);
    std::string bsBatch;
    for (const auto& row : outbox_.rows.rows())
        if (row.field(2) == "BS")
            bsBatch = row.text();
    ASSERT_FALSE(bsBatch.empty());
    // Nothing flagged while no other run sent them.
    EXPECT_TRUE(batch::ClaimsMarkedElsewhere(shared_, bsBatch).empty());
    auto connection = practice_.connect();
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1004, 977, "
                         "'Quillmark', CURRENT_DATE)",
                         {}});
    // Nor a claim this run did not send: 1001 went out in MC's batch.
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1001, 978, "
                         "'Quillmark', CURRENT_DATE - 30)",
                         {}});
    EXPECT_EQ(batch::ClaimsMarkedElsewhere(shared_, bsBatch),
              (std::vector<std::string>{"MUL001-1004 (batch " + bsBatch + ")"}));

    struct Port : batch::OutBoxPort {
        int sessions = 0;
        void showTerminal() override { ++sessions; }
        void showWebUpload() override { ++sessions; }
        void showReportList() override {}
        void openInNotepad(const std::string&) override {}
    } port;
    struct Asked : dlg::Prompter {
        std::vector<std::pair<std::string, int>> boxes;
        dlg::UserReply messageBox(const std::string& text, const std::string&, dlg::Buttons, dlg::Icon,
                                  int defaultButton) override {
            boxes.emplace_back(text, defaultButton);
            return dlg::UserReply::No;
        }
        std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                            bool) override {
            return std::nullopt;
        }
    } asked;
    batch::OutBoxMemory memory;
    batch::OutBoxController controller(shared_, store_, asked, port, memory);
    controller.list() = outbox_.rows;
    EXPECT_FALSE(controller.transmitAll());
    EXPECT_EQ(port.sessions, 0);
    ASSERT_EQ(asked.boxes.size(), 1u);
    EXPECT_EQ(asked.boxes[0].first, batch::MarkedElsewhereOutboxText(bsBatch, {"MUL001-1004 (batch " + bsBatch + ")"}));
    EXPECT_EQ(asked.boxes[0].second, 2);  // No is the default
}

// The practice database ends every session of the practice while this run
// holds it (what a server restart does: "terminating connection due to
// administrator command"). Before it finishes a carrier file and before it
// marks, the run finds its hold gone: it takes it again when no one else has,
// and no other workstation can take the practice while the run marks; when
// another workstation took it meanwhile, the run finishes and marks nothing
// and says why.
TEST_F(AltaPoint7Generated, APracticeHoldLostToAServerRestartIsTakenAgainOrTheRunStops) {
    for (const bool takenMeanwhile : {false, true}) {
        SCOPED_TRACE(takenMeanwhile ? "taken by another workstation meanwhile" : "free meanwhile");
        auto look = practice_.connect();
        look->execute({"DELETE FROM billing_history", {}});
        forgetClaimKeys(*look);
        look->execute({"UPDATE billing SET pending = True WHERE invoice IN (1001, 1002, 1004, 1005, 1008)", {}});
        outbox_.rows.rows().clear();
        prompter_.shown.clear();
        ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
        testsupport::PgDatabase::admin().query(
            {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {practice_.name()}});
        look = practice_.connect();
        batch::PracticeRunTake other;
        if (takenMeanwhile) {
            other = batch::TakeServerPracticeRun(practice_.settings());
            ASSERT_TRUE(other.hold) << other.unavailable;
        }
        struct Look : batch::APMarkQuestion {
            apdb::ConnectionSettings settings;
            bool heldElsewhere = false;
            std::string ask() override {
                heldElsewhere = !batch::TakeServerPracticeRun(settings).hold;
                return "1";
            }
        } marks;
        marks.settings = practice_.settings();
        shared_.ClaimFileQueue.clear();
        common::ClaimFileRow queued;
        queued.carrierAbbr = "ZZ";
        queued.fullPath = "APDDL";
        shared_.ClaimFileQueue.add(queued);
        RunParts parts = runParts(*reports_);
        runQueued(RunParts{parts.shared, parts.store, parts.prompter, parts.dialogs, parts.progress, parts.outbox,
                           parts.reports, marks});
        const std::size_t rows =
            look->query({"SELECT invoice FROM billing_history WHERE date = CURRENT_DATE", {}}).rows.size();
        std::size_t ready = 0;
        for (const auto& row : outbox_.rows.rows())
            ready += row.field(3) == "Ready to Send!";
        bool told = false;
        for (const std::string& shown : prompter_.shown)
            told = told || shown.find("hold on the practice's claims was lost") != std::string::npos;
        if (takenMeanwhile) {
            EXPECT_TRUE(told) << diagnostics();
            EXPECT_EQ(ready, 0u) << diagnostics();
            EXPECT_EQ(rows, 0u);
        } else {
            EXPECT_FALSE(told) << diagnostics();
            EXPECT_TRUE(marks.heldElsewhere);
            EXPECT_EQ(ready, 2u) << diagnostics();
            EXPECT_EQ(rows, 5u);
            expectFinished837s([](const std::string&, const std::string&) {});
        }
    }
}

// The claims of a file saved by Stop Checking stay pending in the practice
// until Last File finishes it. Workstation A (this test) stops checking MC
// and saves its edits; workstation B (another data folder on the practice,
// another program) then gets the claims, with its user's exclusions or
// without: B's generator never takes up a claim of A's saved or finished
// files without its user's word (No is the default). A's Last File then
// sends and marks the saved claims once, under its own batch, and names no
// claim as another run's.
class SavedFileAP7 : public AltaPoint7Generated {
protected:
    // `bSendsAgain`: B's batch table holds only these saved claims, and B's
    // user sends them all the same (Yes), then B's marks mark them.
    void savedThenAnotherWorkstation(std::vector<std::int64_t> bLeavesOut,
                                     const std::set<std::int64_t>& bSendsAgain = {}) {
        // The data folder routes the practice's payers, as Last File needs.
        if (const auto routes = fs::findCaseBlind(data_, "RCVIDS.dbf"))
            stdfs::remove(*routes);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "altapoint7" / "data", data_);
        common::RegistryRoutines::at(store_, common::kApplicationSettings)
            .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
        ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
        dialogs_.stopAt = "C-5500-CLM07-";  // MC's first question
        prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
        ASSERT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
        const std::set<std::int64_t> saved = SavedInvoicesUnder(install_.root());
        std::set<std::int64_t> finished;
        for (const auto& row : outbox_.rows.rows())
            for (std::int64_t invoice : ClaimInvoicesIn(fs::readFile(row.field(4)).value_or("")))
                finished.insert(invoice);
        ASSERT_EQ(saved, (std::set<std::int64_t>{1001, 1005, 1008})) << diagnostics();
        ASSERT_EQ(finished, (std::set<std::int64_t>{1002, 1004})) << diagnostics();

        // Workstation B, its user having left some claims out of its batch table.
        testsupport::SampleInstallation other{"ap7saved_b"};
        const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
        for (const char* folder : {"templates", "generator"})
            testsupport::makeTablesFromFolder(fixtures / folder, other.data());
        if (!bSendsAgain.empty())
            bLeavesOut = {1001, 1002, 1004, 1005, 1008};
        for (std::int64_t invoice : bLeavesOut)
            if (!bSendsAgain.count(invoice))
                db::Database(other.data()).exec("DELETE FROM ECLAIMS WHERE INVOICE = ?", {invoice});
        testsupport::ForkedChild b([&](const testsupport::ForkedChild::Line& line) {
            shared_.DataFolder = other.data().string();
            TitlePrompter answers;  // OK (neither Yes nor No) to every box
            if (!bSendsAgain.empty())
                answers.answers["Quillmark"] = dlg::UserReply::Yes;
            testsupport::ListOutbox box;
            testsupport::NoGeneratorView view;
            auto connection = practice_.connect();
            altapoint::ap7::AP7ClaimData data(*connection, other.data());
            if (altapoint::RunGenerator({shared_, other.store(), answers, box, view}, data,
                                        altapoint::LoadTemplate(other.data(), "PROF"), altapoint::AltaPoint7Policy(),
                                        common::DateTime::now()) != altapoint::GeneratorEnd::Completed) {
                line.tell('x');
                return;
            }
            line.tell(static_cast<char>('0' + AskedBeforeSendingAgain(answers)));
        });
        const char asked = b.hear();
        b.wait();
        EXPECT_EQ(asked, static_cast<char>('0' + 5 - bLeavesOut.size() + bSendsAgain.size()));
        const db::RowSet sent = db::Database(other.data()).queryAll("SELECT CHARTNO FROM HIST_TMP");
        std::vector<std::string> sentAgain;
        for (std::size_t r = 0; r < sent.rows.size(); ++r) {
            const std::string chart = std::get<std::string>(sent.at(r, "CHARTNO"));
            if (bSendsAgain.count(std::stoll(chart.substr(chart.rfind('-') + 1))))
                sentAgain.push_back(chart);
            else
                ADD_FAILURE() << "B sent " << chart;
        }
        ASSERT_EQ(sentAgain.size(), bSendsAgain.size());
        std::set<std::int64_t> lastFile = saved;
        auto marks = practice_.connect();
        for (std::int64_t invoice : bSendsAgain) {
            // B's marks.
            marks->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (?, 977, 'Quillmark', "
                            "CURRENT_DATE)",
                            {invoice}});
            marks->execute({"UPDATE billing SET pending = False WHERE invoice = ?", {invoice}});
            lastFile.erase(invoice);
        }

        // A's Last File sends the saved claims once and marks them; no claim
        // is named as another run's.
        prompter_.shown.clear();
        outbox_.rows.rows().clear();
        int found = 0;
        ASSERT_EQ(searchAndRun(runParts(*reports_), "LAST", &found), batch::RunEnd::Completed) << diagnostics();
        EXPECT_EQ(found, 1);
        // A's saved claims the generator's order names in its file's order.
        std::vector<std::string> named;
        for (const char* chart : {"GUA001-1001", "O'NE01-1005", "MUL001-1008"})
            if (std::count(sentAgain.begin(), sentAgain.end(), chart))
                named.push_back(chart);
        bool told = false;
        for (const std::string& shown : prompter_.shown) {
            EXPECT_EQ(shown.find("in both runs' files"), std::string::npos) << shown;
            told = told || shown == "Quillmark | " + batch::SavedClaimsSentElsewhereText(named);
        }
        EXPECT_EQ(told, !bSendsAgain.empty()) << diagnostics();
        auto look = practice_.connect();
        for (std::int64_t invoice : bSendsAgain) {
            // Only B's row: the saved file's row went with the claim.
            const db::RowSet rows = look->query({"SELECT batch FROM billing_history WHERE invoice = ?", {invoice}});
            ASSERT_EQ(rows.rows.size(), 1u);
            EXPECT_EQ(std::get<std::int64_t>(rows.rows[0][0]), 977);
        }
        if (lastFile.empty()) {
            EXPECT_EQ(outbox_.rows.size(), 0u) << diagnostics();
            return;
        }
        ASSERT_EQ(outbox_.rows.size(), 1u) << diagnostics();
        const auto& row = outbox_.rows.rows().front();
        const std::string text = fs::readFile(row.field(4)).value_or("");
        EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
        EXPECT_EQ(ClaimInvoicesIn(text), lastFile);
        for (std::int64_t invoice : lastFile) {
            SCOPED_TRACE(invoice);
            const db::RowSet rows = look->query(
                {"SELECT batch FROM billing_history WHERE invoice = ? AND method = 'Quillmark'", {invoice}});
            ASSERT_EQ(rows.rows.size(), 1u);
            EXPECT_EQ(std::to_string(std::get<std::int64_t>(rows.rows[0][0])), row.text());
            const db::RowSet bill = look->query({"SELECT pending FROM billing WHERE invoice = ?", {invoice}});
            EXPECT_EQ(std::get<bool>(bill.rows.at(0).at(0)), false);
        }
    }
};

// A resubmission (a bill not pending, its resubmit flag set) is selected,
// then saved by Stop Checking: A's own Last File, no other workstation
// running, sends it with the other saved claims. Its bill was not pending
// when the file was saved, so its state now says nothing of another run.
TEST_F(SavedFileAP7, AResubmittedClaimSavedByStopCheckingGoesOutWithLastFile) {
    if (const auto routes = fs::findCaseBlind(data_, "RCVIDS.dbf"))
        stdfs::remove(*routes);
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "altapoint7" / "data", data_);
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
    practice_.connect()->execute(
        {"UPDATE billing SET pending = False, ins1_resub = True, ins1_stat = 'S' WHERE invoice = 1005", {}});
    ASSERT_EQ(generate(), altapoint::GeneratorEnd::Completed) << diagnostics();
    dialogs_.stopAt = "C-5500-CLM07-";  // MC's first question
    prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
    ASSERT_EQ(batchRun(), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(SavedInvoicesUnder(install_.root()), (std::set<std::int64_t>{1001, 1005, 1008})) << diagnostics();

    prompter_.shown.clear();
    outbox_.rows.rows().clear();
    int found = 0;
    ASSERT_EQ(searchAndRun(runParts(*reports_), "LAST", &found), batch::RunEnd::Completed) << diagnostics();
    EXPECT_EQ(found, 1);
    for (const std::string& shown : prompter_.shown)
        EXPECT_EQ(shown.find("Another run"), std::string::npos) << shown;
    ASSERT_EQ(outbox_.rows.size(), 1u) << diagnostics();
    const std::string text = fs::readFile(outbox_.rows.rows().front().field(4)).value_or("");
    EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
    EXPECT_EQ(ClaimInvoicesIn(text), (std::set<std::int64_t>{1001, 1005, 1008}));
}

TEST_F(SavedFileAP7, AnotherWorkstationLeavesTheSavedClaimsToLastFile) { savedThenAnotherWorkstation({}); }
TEST_F(SavedFileAP7, AnotherWorkstationWhoseUserLeftSomeOutSendsNoneOfThem) {
    savedThenAnotherWorkstation({1001, 1005});
}
// B's user sends saved claims all the same: A's Last File leaves them out
// before it writes, and names them; with none left it writes no file.
TEST_F(SavedFileAP7, ASavedClaimAnotherWorkstationSentIsLeftOutOfLastFile) {
    savedThenAnotherWorkstation({}, {1005});
}
TEST_F(SavedFileAP7, WhenAnotherWorkstationSentEverySavedClaimLastFileWritesNoFile) {
    savedThenAnotherWorkstation({}, {1001, 1005, 1008});
}

// A PostgreSQL server of the test's own (never the shared one), which the
// test restarts.
class OwnPgServer {
public:
    OwnPgServer() : folder_("qm-own-pg") {
        run("start");
        info_ = testsupport::pgdetail::readInfo(file());
    }
    ~OwnPgServer() {
        try {
            run("stop");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;

    // Every session ends ("terminating connection due to administrator
    // command"); returns when the server accepts connections again.
    void restart() { run("restart"); }

    apdb::ConnectionSettings settings(const std::string& database) const {
        apdb::ConnectionSettings s;
        s.tableType = "postgres";
        s.server = info_.host;
        s.port = info_.port;
        s.database = database;
        s.user = info_.user;
        s.password = info_.password;
        return s;
    }

private:
    stdfs::path file() const { return folder_.path() / "server.info"; }
    void run(const char* command) {
        const proc::StartResult ran =
            proc::start("/bin/bash", {testsupport::pgdetail::script().string(), command, file().string()},
                        proc::Wait::Yes, folder_.path());
        if (!ran.started || ran.exitCode != 0)
            throw std::runtime_error(std::string("pg_server ") + command + " failed: " + ran.error);
    }

    testsupport::TempFolder folder_;
    testsupport::PgServerInfo info_;
};

// The practice's server restarts while workstation A (a program of its own)
// holds the practice and checks MC, after BS's file is finished. Workstation
// B (this test, another data folder) gets and sends the claims while A waits,
// or nothing happens meanwhile. A takes the hold again before it finishes MC:
// when B sent MC's claims meanwhile, A stops there and says why; otherwise it
// finishes and marks as usual. No claim is in two files.
class RestartedServerAP7 : public AltaPoint7Generated {
protected:
    void SetUp() override {
        AltaPoint7Generated::SetUp();
        server_.emplace();
        apdb::PgConnection(server_->settings("postgres")).execute({"CREATE DATABASE practice TEMPLATE qm_ap7", {}});
        const apdb::ConnectionSettings own = server_->settings("practice");
        shared_.PGServer = own.server;
        shared_.PGPort = own.port;
        shared_.PGUser = own.user;
        shared_.PGPassword = own.password;
        shared_.PGLastDatabase = own.database;
        apdb::PgConnection connection(own);
        runScript(connection, stdfs::path(QM_FIXTURES_DIR) / "altapoint7" / "generator.sql");
    }

    // Generates and runs the batch run of `folder` on the own server's practice.
    static altapoint::GeneratorEnd generateOn(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                                              testsupport::ListOutbox& outbox, const apdb::ConnectionSettings& own,
                                              const stdfs::path& folder) {
        apdb::PgConnection connection(own);
        altapoint::ap7::AP7ClaimData data(connection, folder);
        testsupport::NoGeneratorView view;
        return altapoint::RunGenerator({shared, store, prompter, outbox, view}, data,
                                       altapoint::LoadTemplate(folder, "PROF"), altapoint::AltaPoint7Policy(),
                                       common::DateTime::now());
    }

    std::optional<OwnPgServer> server_;
};

TEST_F(RestartedServerAP7, AHoldLostToARestartIsTakenAgainAndNoClaimGoesOutTwice) {
    for (const bool anotherRunMeanwhile : {true, false}) {
        SCOPED_TRACE(anotherRunMeanwhile ? "B sends meanwhile" : "nothing happens meanwhile");
        const apdb::ConnectionSettings own = server_->settings("practice");
        {
            apdb::PgConnection reset(own);
            reset.execute({"DELETE FROM billing_history", {}});
            forgetClaimKeys(reset);
            reset.execute({"UPDATE billing SET pending = True WHERE invoice IN (1001, 1002, 1004, 1005, 1008)", {}});
        }
        testsupport::SampleInstallation a{"ap7restart_a"}, b{"ap7restart_b"};
        for (testsupport::SampleInstallation* install : {&a, &b}) {
            const stdfs::path fixtures = stdfs::path(QM_FIXTURES_DIR) / "altapoint7";
            for (const char* folder : {"templates", "generator"})
                testsupport::makeTablesFromFolder(fixtures / folder, install->data());
            saveSummaryAndErrorReports(install->store());
            report::installTemplateFiles(install->data(), report::ReportRegistry::standard());
            const auto app = common::RegistryRoutines::at(install->store(), common::kApplicationSettings);
            app.SetRegistryValue("ApMarkClaims", std::int32_t{1}, reg::ValueType::DWord);
            app.SetRegistryValue("ADSTableType", std::string("postgres"), reg::ValueType::String);
        }
        const stdfs::path aReport = a.root() / "report.txt";

        // A: a program of its own, which waits at MC's first question while
        // the server restarts.
        testsupport::ForkedChild runA([&](const testsupport::ForkedChild::Line& line) {
            shared_.DataFolder = a.data().string();
            TitlePrompter prompts;
            testsupport::ListOutbox box;
            if (generateOn(shared_, a.store(), prompts, box, own, a.data()) != altapoint::GeneratorEnd::Completed) {
                line.tell('x');
                return;
            }
            WaitAtCarrierDialogs dialogs;
            dialogs.line = &line;
            dialogs.carrier = "MC";
            dialogs.signal = 'r';
            WidgetlessReportWindow window(shared_, a.store(), prompts);
            finishing::RunReportsPort reports(finishing::RunReportsContext{shared_, a.store(), prompts, window,
                                                                           textViewer_});
            testsupport::NoMark marks;
            shared_.ClaimFileQueue.clear();
            common::ClaimFileRow queued;
            queued.carrierAbbr = "ZZ";
            queued.fullPath = "APDDL";
            shared_.ClaimFileQueue.add(queued);
            runQueued(RunParts{shared_, a.store(), prompts, dialogs, progress_, box, reports, marks});
            std::string text;
            for (const auto& row : box.rows.rows())
                if (row.field(3) == "Ready to Send!")
                    text += "file\t" + row.field(4) + "\n";
            for (std::string shown : prompts.shown) {
                std::replace(shown.begin(), shown.end(), '\n', ' ');
                text += "prompt\t" + shown + "\n";
            }
            fs::writeFile(aReport, text);
            line.tell('d');
        });
        ASSERT_EQ(runA.hear(), 'r') << fs::readFile(aReport).value_or("");
        server_->restart();
        std::set<std::int64_t> sentByB;
        if (anotherRunMeanwhile) {
            common::SharedValues shared;
            shared.DataFolder = b.data().string();
            shared.IsAltaPoint = true;
            shared.PMSName = "AltaPoint";
            shared.ClaimType = "PROF";
            shared.APTableType = "postgres";
            shared.PGServer = own.server;
            shared.PGPort = own.port;
            shared.PGUser = own.user;
            shared.PGPassword = own.password;
            shared.PGLastDatabase = own.database;
            TitlePrompter prompts;  // OK (neither Yes nor No) to every box
            testsupport::ListOutbox box;
            ASSERT_EQ(generateOn(shared, b.store(), prompts, box, own, b.data()), altapoint::GeneratorEnd::Completed)
                << shownDialogsAndPrompts(dialogs_, prompts);
            WidgetlessReportWindow window(shared, b.store(), prompts);
            finishing::RunReportsPort reports(finishing::RunReportsContext{shared, b.store(), prompts, window,
                                                                           textViewer_});
            KeyedDialogs dialogs;
            testsupport::NoMark marks;
            shared.ClaimFileQueue.clear();
            common::ClaimFileRow queued;
            queued.carrierAbbr = "ZZ";
            queued.fullPath = "APDDL";
            shared.ClaimFileQueue.add(queued);
            EXPECT_EQ(runQueued(RunParts{shared, b.store(), prompts, dialogs, progress_, box, reports, marks}),
                      batch::RunEnd::Completed)
                << shownDialogsAndPrompts(dialogs, prompts);
            for (const auto& row : box.rows.rows()) {
                const std::string text = fs::readFile(row.field(4)).value_or("");
                EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
                for (std::int64_t invoice : ClaimInvoicesIn(text))
                    sentByB.insert(invoice);
            }
            // BS's claims were in A's finished file.
            EXPECT_EQ(sentByB, (std::set<std::int64_t>{1001, 1005, 1008})) << shownDialogsAndPrompts(dialogs, prompts);
        }
        runA.tell('g');
        ASSERT_EQ(runA.hear(), 'd');
        runA.wait();

        std::set<std::int64_t> sentByA;
        bool told = false;
        std::istringstream report(fs::readFile(aReport).value_or(""));
        for (std::string line; std::getline(report, line);) {
            if (line.rfind("file\t", 0) == 0) {
                const std::string text = fs::readFile(line.substr(5)).value_or("");
                EXPECT_EQ(x12Problems(text), std::vector<std::string>{}) << text;
                for (std::int64_t invoice : ClaimInvoicesIn(text)) {
                    EXPECT_EQ(sentByB.count(invoice), 0u) << "in both workstations' files: " << invoice;
                    sentByA.insert(invoice);
                }
            }
            told = told || line.find("hold on the practice's claims was lost") != std::string::npos;
        }
        EXPECT_EQ(told, anotherRunMeanwhile) << fs::readFile(aReport).value_or("");
        EXPECT_EQ(sentByA, (anotherRunMeanwhile ? std::set<std::int64_t>{1002, 1004}
                                                : std::set<std::int64_t>{1001, 1002, 1004, 1005, 1008}))
            << fs::readFile(aReport).value_or("");
        // Each sent claim has one history row of this program.
        apdb::PgConnection look(own);
        for (std::int64_t invoice : {1001, 1002, 1004, 1005, 1008}) {
            SCOPED_TRACE(invoice);
            EXPECT_EQ(look.query({"SELECT batch FROM billing_history WHERE invoice = ?", {invoice}}).rows.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace qm::pipeline_testing
