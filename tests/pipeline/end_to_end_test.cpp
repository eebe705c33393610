// The claim pipeline end to end without windows: a three-payer claim file
// waiting in MC's input folder is found, taken in, split by carrier, checked
// with scripted answers to the error dialogs, finished into the carriers'
// files and listed in the out-box, with the Summary and Error reports saved;
// a run stopped mid-file keeps its edits in the carrier's partially edited
// file and is finished through the Last File search.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "finishing/report_window.h"
#include "finishing/run_reports.h"
#include "intake/outbox_row.h"
#include "intake/pending_search.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/report/report_registry.h"
#include "platform/report/template_engine.h"
#include "platform/report/template_files.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/engine_context.h"
#include "validation/validation_service.h"
#include "support/pipeline_run.h"
#include "reporting_run.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

// Envelope counts of a read file: SE01 = segments from ST to SE, GE01 = ST
// count, IEA01 = GS count, control numbers matched.
void expectWellFormed(const X12Read& x, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(x.ok);
    ASSERT_FALSE(x.segments.empty());
    int isa = 0, gs = 0, st = 0, inSt = 0, stInGs = 0, gsInIsa = 0;
    std::string stCtl, gsCtl, isaCtl;
    for (const auto& s : x.segments) {
        const std::string& id = s[0];
        if (inSt) ++inSt;
        if (id == "ISA") { ++isa; gsInIsa = 0; isaCtl = s.size() > 13 ? s[13] : ""; }
        else if (id == "GS") { ++gs; ++gsInIsa; stInGs = 0; gsCtl = s.size() > 6 ? s[6] : ""; }
        else if (id == "ST") { ++st; ++stInGs; inSt = 1; stCtl = s.size() > 2 ? s[2] : ""; }
        else if (id == "SE") {
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(std::stoi(s[1]), inSt) << "SE01";
            EXPECT_EQ(s[2], stCtl) << "SE02";
            inSt = 0;
        } else if (id == "GE") {
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(std::stoi(s[1]), stInGs) << "GE01";
            EXPECT_EQ(s[2], gsCtl) << "GE02";
        } else if (id == "IEA") {
            ASSERT_GE(s.size(), 3u);
            EXPECT_EQ(std::stoi(s[1]), gsInIsa) << "IEA01";
            EXPECT_EQ(s[2], isaCtl) << "IEA02";
        }
    }
    EXPECT_GE(isa, 1);
    EXPECT_GE(gs, 1);
    EXPECT_GE(st, 1);
    EXPECT_EQ(x.segments.front()[0], "ISA");
    EXPECT_EQ(x.segments.back()[0], "IEA");
}

class EndToEnd : public ReportingRunFixture {
protected:
    EndToEnd() : ReportingRunFixture("qm_e2e") {}

    void SetUp() override {
        // The Summary and Error reports are saved as files, from the templates of a new installation.
        saveSummaryAndErrorReports(store_);
        report::installTemplateFiles(data_, report::ReportRegistry::standard());
        shared_.DataFolder = data_.string();
        openReports();
        prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
        dialogs_.answers["V-2500-SBR01"] = "P";          // the correction
        dialogs_.answers["M-2700-NM103"] = "{Exclude}";  // the excluded subscriber's claims
    }
    void placeClaimFile() {
        ASSERT_TRUE(fs::copyFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837",
                                 data_ / "input/mc/MCELEX.UNC", true));
    }

    // Searches in `mode` ("NEW" or "LAST"), queues what was found and runs the driver.
    batch::RunEnd searchAndRun(const char* mode) {
        return pipeline_testing::searchAndRun(runParts(*reports_), mode, &found_);
    }

    std::vector<std::string> historyClaims() {
        std::vector<std::string> out;
        db::Database d(data_);
        if (!d.tableExists("HISTORY")) return out;
        auto rows = d.query("SELECT * FROM HISTORY");
        while (rows.next()) {
            std::string line;
            for (int i = 0; i < 6; ++i) line += rows.text(i) + "|";
            out.push_back(line);
        }
        return out;
    }

    // The history rows naming `claim`.
    int historyRowsOf(const std::string& claim) {
        int n = 0;
        for (const auto& h : historyClaims()) n += h.find(claim) != std::string::npos;
        return n;
    }

    // The names of a folder's files matching `pattern`.
    static std::vector<std::string> folderFiles(const stdfs::path& folder, const char* pattern) {
        std::vector<std::string> out;
        for (const auto& entry : fs::list(folder, pattern)) out.push_back(entry.name);
        return out;
    }

    // The text of the one saved report of `kind` (<data>/Reports/ZUZ_<kind><yymmdd>-<n>.rtf).
    std::string savedReport(const std::string& kind) {
        const auto files = folderFiles(data_ / "Reports", ("ZUZ_" + kind + "*.rtf").c_str());
        EXPECT_EQ(files.size(), 1u) << kind << "\n" << diagnostics();
        if (files.size() != 1) return {};
        const std::string text = fs::readFile(data_ / "Reports" / files[0]).value_or("");
        EXPECT_FALSE(text.empty()) << files[0];
        return text;
    }

    // Checks the out-box rows and the carriers' finished files.
    void expectFinishedRun() {
        std::set<std::string> carriers;
        std::string all;
        for (const auto& row : outbox_.rows.rows()) {
            SCOPED_TRACE(row.field(4));
            carriers.insert(row.field(2));
            EXPECT_EQ(row.field(3), "Ready to Send!");
            const std::string path = row.field(4);
            ASSERT_TRUE(fs::exists(path));
            // The finished file lies in the carrier's own folder.
            EXPECT_NE(path.find("carriers/" + row.field(2)), std::string::npos);
            const std::string text = fs::readFile(path).value();
            const X12Read x = readX12(text);
            expectWellFormed(x, path);
            // The carriers' separators in CARRIER: segment 126 '~', element 42 '*', sub-element 58 ':'.
            ASSERT_GE(text.size(), 106u);
            EXPECT_EQ(text[3], '*');
            EXPECT_EQ(text[104], ':');
            EXPECT_EQ(text[105], '~');
            all += text;
        }
        EXPECT_TRUE(carriers.count("MC")) << diagnostics();
        EXPECT_TRUE(carriers.count("BS")) << diagnostics();
        // The corrected SBR01 went out; the excluded subscriber's claims did not.
        EXPECT_NE(all.find("SBR*P*18*GRP100~"), std::string::npos);
        EXPECT_EQ(all.find("SBR*X*"), std::string::npos);
        EXPECT_EQ(all.find("CH1002"), std::string::npos);
        EXPECT_EQ(all.find("CH1003"), std::string::npos);
        EXPECT_EQ(all.find("222334444A"), std::string::npos);
        EXPECT_NE(all.find("CH1001"), std::string::npos);
        EXPECT_NE(all.find("CH2001"), std::string::npos);

        // The run's claims went from HIST_TMP into HISTORY, the excluded ones left out.
        const auto history = historyClaims();
        std::string hist;
        for (auto& h : history) hist += h + "\n";
        EXPECT_NE(hist.find("CH1001"), std::string::npos) << hist;
        EXPECT_EQ(hist.find("CH1002"), std::string::npos) << hist;
        EXPECT_EQ(hist.find("CH1003"), std::string::npos) << hist;
        EXPECT_FALSE(db::Database(data_).tableExists("HIST_TMP"));
    }
};

// With BATCHID 0 and Medicare's unsent batch 1 in the out-box (its file
// named by the output name MC####.837, its copy kept in ClaimFiles), the run
// numbers its files from 2: the earlier file and its kept copy stay as they
// were, and no two out-box rows name one file.
TEST_F(EndToEnd, AnUnsentBatchKeepsItsNumberItsFileAndItsCopy) {
    placeClaimFile();
    ASSERT_TRUE(common::RegistryRoutines::at(store_, common::kApplicationSettings)
                    .SetRegistryValue("BATCHID", 0, reg::ValueType::DWord));
    db::Database(data_).exec("UPDATE CARRIER SET OUTPUT_NM = 'MC####.837' WHERE CAR_ABBR = 'MC'");
    const stdfs::path earlier = data_ / "carriers/MC/MC1.837";
    const stdfs::path keptCopy = data_ / "ClaimFiles/1.txt";
    stdfs::create_directories(keptCopy.parent_path());
    ASSERT_TRUE(fs::writeFile(earlier, "the unsent file of batch 1"));
    ASSERT_TRUE(fs::writeFile(keptCopy, "the kept copy of batch 1"));
    intake::OutboxRow saved;  // as listed from STATUS: no key, the number as its text
    saved.text() = "1";
    saved.field(1) = "Medicare";
    saved.field(2) = "MC";
    saved.field(3) = "Ready to Send!";
    saved.field(4) = earlier.string();
    outbox_.rows.add(saved);

    ASSERT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();

    EXPECT_EQ(fs::readFile(earlier).value_or(""), "the unsent file of batch 1");
    EXPECT_EQ(fs::readFile(keptCopy).value_or(""), "the kept copy of batch 1");
    std::set<std::string> files;
    for (const auto& row : outbox_.rows.rows()) {
        SCOPED_TRACE(row.field(4));
        EXPECT_TRUE(files.insert(row.field(4)).second);
        if (row.key.empty()) continue;
        EXPECT_NE(row.key, "BATCH 1");
        const std::string text = fs::readFile(row.field(4)).value_or("");
        EXPECT_EQ(x12Problems(text), std::vector<std::string>{});
    }
    EXPECT_EQ(outbox_.rows.size(), 3u) << diagnostics();
    EXPECT_TRUE(stdfs::exists(data_ / "carriers/MC/MC2.837") || stdfs::exists(data_ / "carriers/MC/MC3.837"));
    for (const std::string& batchText : {std::string("2"), std::string("3")})
        EXPECT_TRUE(stdfs::exists(keptCopy.parent_path() / (batchText + ".txt"))) << batchText;
    EXPECT_TRUE(db::Database(data_).queryAll("SELECT BATCH FROM HISTORY WHERE trim(BATCH) = '1'").rows.empty());
}

TEST_F(EndToEnd, FoundFileIsCorrectedIgnoredExcludedAndFinishedPerCarrier) {
    placeClaimFile();
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    // One correction, one exclusion and at least one Ignore (SBR09 left blank on CH1001).
    std::set<std::string> keys;
    for (auto& d : dialogs_.shown) keys.insert(d.substr(d.find(':') + 1));
    EXPECT_TRUE(keys.count("V-2500-SBR01")) << diagnostics();
    EXPECT_TRUE(keys.count("M-2700-NM103")) << diagnostics();
    EXPECT_TRUE(keys.count("V-2500-SBR09")) << diagnostics();
    expectFinishedRun();

    // The Summary and Error reports were saved in the data folder's Reports folder.
    EXPECT_EQ(reportWindow_->shownKinds, (std::vector<std::string>{"Summary", "Error"})) << diagnostics();
    const std::string summary = savedReport("Summary");
    const std::string errors = savedReport("Error");
    EXPECT_NE(summary.find("CH1001"), std::string::npos);
    EXPECT_NE(summary.find("CH2001"), std::string::npos);
    EXPECT_NE(errors.find("V-2500-SBR09"), std::string::npos);
}

TEST_F(EndToEnd, StoppedFileKeepsItsEditsAndIsFinishedThroughLastFile) {
    placeClaimFile();
    // SBR01 of CH1001 is corrected, then the user stops at the next error of MC's file.
    dialogs_.stopAt = "V-2500-SBR09";
    searchAndRun("NEW");
    ASSERT_EQ(found_, 1) << diagnostics();
    ASSERT_EQ(dialogs_.shown.size(), 2u) << diagnostics();
    EXPECT_EQ(dialogs_.shown[0], "MC:V-2500-SBR01");
    EXPECT_EQ(dialogs_.shown[1], "MC:V-2500-SBR09");
    bool asked = false;
    for (auto& p : prompter_.shown) asked = asked || p.rfind("Save Edits Thus Far?", 0) == 0;
    EXPECT_TRUE(asked) << diagnostics();
    // The stop ends MC's check only: BS is checked and finished, MC waits.
    std::set<std::string> carriers;
    for (const auto& row : outbox_.rows.rows()) carriers.insert(row.field(2));
    EXPECT_FALSE(carriers.count("MC")) << diagnostics();
    EXPECT_TRUE(carriers.count("BS")) << diagnostics();

    // MC's partially edited file is still in its folder after the run, with
    // the correction made before the stop; nothing else of the run is left there.
    const auto left = folderFiles(data_ / "carriers/MC", "*.pef");
    ASSERT_EQ(left.size(), 1u) << diagnostics();
    const stdfs::path pef = data_ / "carriers/MC" / left[0];
    const std::string saved = fs::readFile(pef).value_or("");
    EXPECT_NE(saved.find("SBR*P*18*GRP100~\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("SBR*X*"), std::string::npos) << saved;
    EXPECT_TRUE(folderFiles(data_ / "carriers/MC", "*.wrk").empty());
    EXPECT_TRUE(folderFiles(data_ / "carriers/BS", "*.pef").empty());

    const int bsRows = historyRowsOf("CH2001");
    EXPECT_GT(bsRows, 0);
    EXPECT_EQ(historyRowsOf("CH1001"), 0);

    // Last File finds it; the resumed check starts where the edits stand (a
    // second SBR01 dialog would now be ignored and leave the X in the file).
    dialogs_.shown.clear();
    dialogs_.answers.erase("V-2500-SBR01");
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    // Only MC's claims come back: the error the user stopped at, then the
    // excluded subscriber.
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"MC:V-2500-SBR09", "MC:M-2700-NM103"})) << diagnostics();
    // The finished file took the partially edited file's place.
    EXPECT_FALSE(fs::exists(pef));
    expectFinishedRun();
    // BS's claims went out with the first run only.
    EXPECT_EQ(historyRowsOf("CH2001"), bsRows);
}

// A No to "Save Edits Thus Far?" keeps none of the corrections, and loses
// no claim: the stopped carrier's claims wait in the working copy as the
// intake made it, also when another carrier of the file was finished, and
// Last File takes up the stopped carrier alone.
TEST_F(EndToEnd, AStopWithoutSavingLeavesTheStoppedCarriersClaimsForLastFile) {
    placeClaimFile();
    prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::No;
    dialogs_.stopAt = "V-2500-SBR09";
    searchAndRun("NEW");
    ASSERT_EQ(found_, 1) << diagnostics();
    std::set<std::string> carriers;
    for (const auto& row : outbox_.rows.rows()) carriers.insert(row.field(2));
    EXPECT_FALSE(carriers.count("MC")) << diagnostics();
    EXPECT_TRUE(carriers.count("BS")) << diagnostics();
    const int bsRows = historyRowsOf("CH2001");
    EXPECT_GT(bsRows, 0);
    EXPECT_EQ(historyRowsOf("CH1001"), 0);

    const auto left = folderFiles(data_ / "carriers/MC", "*.pef");
    ASSERT_EQ(left.size(), 1u) << diagnostics();
    const std::string kept = fs::readFile(data_ / "carriers/MC" / left[0]).value_or("");
    EXPECT_NE(kept.find("CH1001"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("SBR*P*18*GRP100~"), std::string::npos) << "the correction was not to be saved";

    dialogs_.shown.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"MC:V-2500-SBR01", "MC:V-2500-SBR09", "MC:M-2700-NM103"}))
        << diagnostics();
    expectFinishedRun();
    EXPECT_EQ(historyRowsOf("CH2001"), bsRows);
    EXPECT_GT(historyRowsOf("CH1001"), 0);
    EXPECT_TRUE(folderFiles(data_ / "carriers/MC", "*.pef").empty()) << diagnostics();
}

}  // namespace
}  // namespace qm::pipeline_testing
