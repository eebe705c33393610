// Carriers that end a run unfinished, down the whole road on the sample
// installation: a stopped institutional file taken up again through Last
// File bills what it billed at the stop, and a carrier whose check cannot be
// set up is never finished unchecked: it waits for Last File.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_driver.h"
#include "batch/intake_steps.h"
#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "finishing/post_formats.h"
#include "fixture_tables.h"
#include "intake/pending_search.h"
#include "support/pipeline_run.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"
#include "validation/validation_service.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

class UnfinishedCarriers : public RunFixture {
protected:
    UnfinishedCarriers() : RunFixture("qm_unfinished") {}

    void SetUp() override { shared_.DataFolder = data_.string(); }

    void placeClaimFile(const std::string& text) {
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", text));
    }
    static std::string fixture(const char* name) {
        return fs::readFile(stdfs::path(QM_FIXTURES_DIR) / name).value();
    }

    // Searches in `mode` ("NEW" or "LAST"), queues what was found and runs the driver.
    batch::RunEnd searchAndRun(const char* mode) {
        return pipeline_testing::searchAndRun(runParts(reports_), mode, &found_);
    }

    std::vector<std::string> outboxCarriers() {
        std::vector<std::string> out;
        for (const auto& row : outbox_.rows.rows()) out.push_back(row.field(2) + " " + row.field(3));
        return out;
    }
    // The text of the finished file of a carrier's out-box row.
    std::string finishedText(const std::string& abbr) {
        for (const auto& row : outbox_.rows.rows())
            if (row.field(2) == abbr) return fs::readFile(row.field(4)).value_or("");
        return {};
    }
    std::vector<std::string> pefFiles(const char* abbr) {
        std::vector<std::string> out;
        for (const auto& entry : fs::list(data_ / "carriers" / abbr, "*.pef")) out.push_back(entry.name);
        return out;
    }
    std::string history() {
        std::string out;
        db::Database d(data_);
        if (!d.tableExists("HISTORY")) return out;
        auto rows = d.query("SELECT * FROM HISTORY");
        while (rows.next())
            for (int i = 0; i < 6; ++i) out += rows.text(i) + "|";
        return out;
    }
    batch::NoRunReports reports_;
};

// An institutional claim with the revenue codes 0250, 0300, 0250 (10, 20, 5):
// the first line takes the third's charge (15) and the third is left out.
// Stopped after the merge and saved, the file taken up again through Last
// File still bills 15 + 20 = 35, and a claim the user excluded stays out.
TEST_F(UnfinishedCarriers, AResumedInstitutionalFileBillsWhatItBilledAtTheStop) {
    std::string text = fixture("validation/claims/institutional.837");
    const auto swap = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    swap("CLM*IN5001*300*", "CLM*IN5001*35*");
    swap("SV2*0300*HC:80053*125*", "SV2*0250*HC:80053*10*");
    swap("SV2*450*HC:99283*175*UN*1~", "SV2*0300*HC:99283*20*UN*1~");
    swap("DTP*472*D8*20261202~", "DTP*472*D8*20261202~LX*3~SV2*0250*HC:99283*5*UN*1~DTP*472*D8*20261202~");
    // A third claim; the second and third carry one error each, after the merge.
    swap("CLM*IN5002*80***13:A:1", "CLM*IN5002*80***99:A:1");
    swap("SE*41*", "CLM*IN5003*60***13:A:1**A*Y*Y~DTP*434*RD8*20261205-20261205~CL1*1*1*XX~HI*BK:7865~"
                   "NM1*71*1*HOUSE*GREGORY****24*990000003~LX*1~SV2*0320*HC:71020*60*UN*1~DTP*472*D8*20261205~"
                   "SE*53*");
    placeClaimFile(text);

    // The second claim is excluded; the check stops at the third, saving the edits.
    dialogs_.answers["V-5500-CLM05-1"] = "{Exclude}";
    dialogs_.stopAt = "F-6000-CL103";
    prompter_.answers["Save Edits Thus Far?"] = dlg::UserReply::Yes;
    searchAndRun("NEW");
    ASSERT_EQ(found_, 1) << diagnostics();
    ASSERT_EQ(dialogs_.shown, (std::vector<std::string>{"MC:V-6000-CL101", "MC:V-5500-CLM05-1", "MC:F-6000-CL103"}))
        << diagnostics();
    const auto pef = pefFiles("MC");
    ASSERT_EQ(pef.size(), 1u) << diagnostics();
    const std::string saved = fs::readFile(data_ / "carriers/MC" / pef[0]).value_or("");
    EXPECT_NE(saved.find("SV2*0250*HC:80053*15*UN*1~\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("SV2*0250*HC:99283*5*"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("IN5002"), std::string::npos) << saved;
    EXPECT_NE(saved.find("IN5003"), std::string::npos) << saved;

    // Last File: the first claim still bills 15 + 20, the second stays out.
    dialogs_.shown.clear();
    dialogs_.answers.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    const std::string finished = finishedText("MC");
    EXPECT_NE(finished.find("CLM*IN5001*35*"), std::string::npos) << finished;
    EXPECT_NE(finished.find("LX*1~SV2*0250*HC:80053*15*UN*1~"), std::string::npos) << finished;
    EXPECT_NE(finished.find("LX*2~SV2*0300*HC:99283*20*UN*1~"), std::string::npos) << finished;
    EXPECT_EQ(finished.find("SV2*0250*HC:99283"), std::string::npos) << finished;
    EXPECT_EQ(finished.find("IN5002"), std::string::npos) << finished;
    EXPECT_NE(finished.find("CLM*IN5003*60*"), std::string::npos) << finished;
    EXPECT_EQ(history().find("IN5002"), std::string::npos);
}

// MC's rule matrix is missing and the user answers Ignore in the error box:
// MC is not finished unchecked. It ends as stopped, with a message naming
// it; its work table waits as the partially edited file, and its claims stay
// out of the history. BS is checked and finished as usual. With the matrix
// back, Last File checks MC's claims and finishes them.
TEST_F(UnfinishedCarriers, ACarrierWhoseCheckCannotStartWaitsForLastFile) {
    placeClaimFile(fixture("pipeline/three_payers_defects.837"));
    const stdfs::path mc = data_ / "carriers/MC";
    ASSERT_TRUE(stdfs::remove(mc / "MCMATRIX.dbf"));
    prompter_.answers["Error"] = dlg::UserReply::Ignore;
    dialogs_.answers["V-2500-SBR01"] = "P";

    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    for (const auto& d : dialogs_.shown) EXPECT_NE(d.rfind("MC:", 0), 0u) << d;
    std::vector<std::string> messages;
    for (const auto& p : prompter_.shown)
        if (p.find("could not be checked") != std::string::npos) messages.push_back(p);
    ASSERT_EQ(messages.size(), 1u) << diagnostics();
    EXPECT_EQ(messages[0].rfind("Quillmark | The claims for Medicare could not be checked for errors", 0), 0u)
        << messages[0];
    EXPECT_NE(messages[0].find("Last File"), std::string::npos) << messages[0];
    EXPECT_EQ(outboxCarriers(), (std::vector<std::string>{"BS Ready to Send!"})) << diagnostics();
    ASSERT_EQ(pefFiles("MC").size(), 1u) << diagnostics();
    EXPECT_NE(history().find("CH2001"), std::string::npos);
    EXPECT_EQ(history().find("CH1001"), std::string::npos);

    // The matrix back: Last File checks MC's claims and finishes them.
    testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "validation/carrier/MCMATRIX.csv", mc, "MCMATRIX");
    dialogs_.shown.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1) << diagnostics();
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown[0], "MC:V-2500-SBR01") << diagnostics();
    EXPECT_EQ(outboxCarriers(), (std::vector<std::string>{"BS Ready to Send!", "MC Ready to Send!"}))
        << diagnostics();
    const std::string finished = finishedText("MC");
    EXPECT_NE(finished.find("SBR*P*18*GRP100~"), std::string::npos) << finished;
    EXPECT_NE(finished.find("CH1001"), std::string::npos) << finished;
    EXPECT_NE(history().find("CH1001"), std::string::npos);
    EXPECT_TRUE(pefFiles("MC").empty());
}

}  // namespace
}  // namespace qm::pipeline_testing
