// The 997 detail report: the reload of the sent claim file into RAW997D and
// the 997RPT rows, on the sample data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/shared_values.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/ack_report_definitions.h"
#include "platform/report/report_fill.h"
#include "responses/ack_detail_report.h"
#include "sample_installation.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

const fs::path kFixtures = fs::path(QM_FIXTURES_DIR);
const fs::path kResponses = kFixtures / "responses";

class RecordingProgress : public AckReportProgress {
public:
    void setCurrentAction(std::string_view text) override { actions.emplace_back(text); }
    void setBarMax(std::int64_t max) override { this->max = max; }
    void setBarValue(std::int64_t value) override {
        EXPECT_LE(value, max);
        last = value;
    }
    std::vector<std::string> actions;
    std::int64_t max = 0;
    std::int64_t last = 0;
};

class DetailReport : public ::testing::Test {
protected:
    DetailReport() : install("qm997") {
        shared.DataFolder = install.data().string();
        fs::copy_file(kResponses / "data" / "997CODES", install.data() / "997CODES");
        writeBytes(install.data() / "ClaimFiles" / "1.txt", readBytes(kFixtures / "claims" / "prof_small.837"));
        fs::create_directories(install.data() / "Reports");
    }
    fs::path ack(const std::string& fixture, const std::string& contents = {}) {
        const fs::path file = install.data() / "Reports" / fixture;
        writeBytes(file, contents.empty() ? readBytes(kResponses / fixture) : contents);
        return file;
    }
    AckReport run(const fs::path& file) {
        last = Build997Report(shared, prompter, progress, file, *common::DateTime::fromParts(2026, 12, 13));
        return last;
    }
    // A work table of the last run (in its own folder).
    db::RowSet table(const char* name) {
        EXPECT_TRUE(last.tables);
        if (!last.tables) return {};
        return db::Database(last.tables->path()).queryAll(std::string("SELECT * FROM \"") + name + "\"");
    }
    AckReport last;
    testsupport::SampleInstallation install;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingProgress progress;
};

TEST_F(DetailReport, EachErrorIsTiedToTheSentSegmentClaimPatientAndField) {
    const fs::path file = ack("ack_errors.997");
    const AckReport report = run(file);
    ASSERT_EQ(report.outcome, AckReportOutcome::Ready);
    EXPECT_EQ(prompter.calls().size(), 0u);

    const db::RowSet rows = table("997RPT");
    ASSERT_EQ(rows.rows.size(), 3u);
    auto cell = [&](std::size_t r, const char* c) {
        const auto& v = rows.at(r, c);
        return dbf::isNull(v) ? std::string() : std::holds_alternative<std::string>(v)
                                                    ? std::get<std::string>(v)
                                                    : std::to_string(std::get<std::int64_t>(v));
    };
    // AK3*NM1*15 with AK4*9: the subscriber name segment of the first claim.
    EXPECT_EQ(cell(0, "BATCH"), "1");
    EXPECT_EQ(cell(0, "SEGPOS"), "15");
    EXPECT_EQ(cell(0, "ELEMENT_ID"), "NM109");
    EXPECT_EQ(cell(0, "ELEMENTNUM"), "09");
    EXPECT_EQ(cell(0, "SUBELNUM"), "0");
    EXPECT_EQ(cell(0, "ERRDESC"), "Mandatory data element missing");
    EXPECT_EQ(cell(0, "SEGVALUE"), "NM1*IL*1*DOE*JANE*Q***MI*111223333A~");
    EXPECT_EQ(cell(0, "SEGINDEX"), "2700");
    EXPECT_EQ(cell(0, "SEGNAME"), "Subscriber Name");
    EXPECT_EQ(cell(0, "FLDVALUE"), "111223333A");
    EXPECT_EQ(cell(0, "FLDNAME"), "Subscriber Primary Identifier");
    EXPECT_EQ(cell(0, "PT_NAME"), "JANE, DOE");
    EXPECT_EQ(cell(0, "BILLNO"), "SM1");
    EXPECT_EQ(cell(0, "CARRIER"), "MEDICARE PART B");
    EXPECT_EQ(cell(0, "TESTPROD"), "TEST");
    EXPECT_EQ(cell(0, "SENDERID"), "12345");
    EXPECT_EQ(cell(0, "FILEDATE"), "2026-12-13");
    // AK3 without AK4: the identifier alone, no element, no value.
    EXPECT_EQ(cell(1, "ELEMENT_ID"), "CLM");
    EXPECT_EQ(cell(1, "ELEMENTNUM"), "");
    EXPECT_EQ(cell(1, "FLDVALUE"), "");
    EXPECT_EQ(cell(1, "FLDNAME"), "Claim Information");
    EXPECT_EQ(cell(1, "ERRDESC"), "Segment Has Data Element Errors");
    // A composite AK401 3:2 names element 03; only the first AK4 counts.
    EXPECT_EQ(cell(2, "ELEMENT_ID"), "DTP03");
    EXPECT_EQ(cell(2, "FLDVALUE"), "20261201");
    EXPECT_EQ(cell(2, "FLDNAME"), "Service Date");
    EXPECT_EQ(cell(2, "ERRDESC"), "Invalid code value");

    // The sent file: one RAW997D row per segment, the ST third, every row of
    // the receiver's carrier; the kept copy of the claim file now one
    // segment per line, the payer's acknowledgment as it arrived.
    const db::RowSet raw = table("RAW997D");
    EXPECT_EQ(raw.rows.size(), 45u);
    EXPECT_EQ(std::get<std::string>(raw.at(2, "RAWDATA")), "ST*837*0001~");
    EXPECT_EQ(std::get<std::string>(raw.at(0, "CAR_ABBR")), "MC");
    EXPECT_EQ(std::get<std::string>(raw.at(44, "CAR_ABBR")), "MC");
    EXPECT_EQ(readBytes(install.data() / "ClaimFiles" / "1.txt"), readBytes(kFixtures / "claims" / "prof_small.837") + "\r\n");
    EXPECT_EQ(readBytes(file), readBytes(kResponses / "ack_errors.997"));
    EXPECT_EQ(shared.ElementSeparator, "*");
    EXPECT_EQ(progress.actions, (std::vector<std::string>{"Loading Report Information", "Loading Data from Claim File",
                                                          "Generating Report Information"}));

    // A second run gives the same rows.
    ASSERT_EQ(run(file).outcome, AckReportOutcome::Ready);
    EXPECT_EQ(table("997RPT").rows, rows.rows);
}

// The same acknowledgment with its segments ended "~ LF", LF or CR: every
// AK4 still names its element.
TEST_F(DetailReport, EveryLineEndFormTiesEachAk4ToItsAk3) {
    const std::string unbroken = readBytes(kResponses / "ack_errors_unbroken.997");
    for (const std::string ending : {"~\n", "\n", "\r"}) {
        SCOPED_TRACE(::testing::PrintToString(ending));
        std::string text;
        for (char c : unbroken) text += c == '~' ? ending : std::string(1, c);
        ASSERT_EQ(run(ack("form.997", text)).outcome, AckReportOutcome::Ready);
        const db::RowSet rows = table("997RPT");
        ASSERT_EQ(rows.rows.size(), 3u);
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_EQ(std::get<std::string>(rows.at(r, "ELEMENT_ID")),
                      (std::vector<std::string>{"NM109", "CLM", "DTP03"})[r]);
        EXPECT_EQ(std::get<std::string>(rows.at(2, "FLDVALUE")), "20261201");
    }
}

// Two AK1: each row keeps the batch of the AK1 before it and is looked up in
// its own batch's claim file: batch 1's error finds its claim; batch 2's
// file is missing, which is said naming the batch, and its row names no
// claim (never one of batch 1's).
TEST_F(DetailReport, EachBatchIsLookedUpInItsOwnClaimFile) {
    prompter.reply(dlg::UserReply::OK);
    const AckReport report = run(ack("ack_two_groups.997"));
    EXPECT_EQ(report.outcome, AckReportOutcome::Ready);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Quillmark");
    EXPECT_NE(prompter.calls()[0].text.find("was not found on this computer"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("Batch: 2"), std::string::npos);
    const db::RowSet rows = table("997RPT");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "BATCH")), "1");
    EXPECT_EQ(std::get<std::string>(rows.at(1, "BATCH")), "2");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "BILLNO")), "SM1");
    EXPECT_TRUE(dbf::isNull(rows.at(1, "SEGVALUE")));
    EXPECT_TRUE(dbf::isNull(rows.at(1, "BILLNO")));

    // Both claim files missing: no report, one box naming both batches.
    fs::remove(install.data() / "ClaimFiles" / "1.txt");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(ack("ack_two_groups.997")).outcome, AckReportOutcome::ClaimFileMissing);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_NE(prompter.calls()[1].text.find("Batches: 1, 2"), std::string::npos) << prompter.calls()[1].text;
}

// A 997 of twelve batches whose claim files are not on this computer: one
// box names them all.
TEST_F(DetailReport, MissingClaimFilesOfManyBatchesAreNamedInOneBox) {
    std::string text = "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*"
                       "000000790*0*P*:~GS*FA*12345*QMSUBMIT01*20261213*1015*90*X*004010~";
    std::string named;
    for (int b = 0; b < 12; ++b) {
        const std::string st = std::to_string(2001 + b), batch = std::to_string(501 + b);
        text += "ST*997*" + st + "~AK1*HC*" + batch + "~AK2*837*0001~AK3*CLM*20**8~AK5*R*5~AK9*R*1*1*0~SE*7*" + st + "~";
        named += (b ? ", " : "") + batch;
    }
    text += "GE*12*90~IEA*1*000000790~";
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(ack("twelve.997", text)).outcome, AckReportOutcome::ClaimFileMissing);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("Batches: " + named), std::string::npos) << prompter.calls()[0].text;
}

// A 997 addressed to another submitter (its receiver SUBMIT02) answering a
// batch of the number this folder's claim file (sent by QMSUBMIT01) has: the
// claim file is not related to it, and the user is told why.
TEST_F(DetailReport, AnAcknowledgmentOfAnotherSubmitterIsNotRelatedToThisFoldersBatch) {
    std::string text = readBytes(kResponses / "ack_errors.997");
    const std::string ours = "QMSUBMIT01     ";
    ASSERT_NE(text.find(ours), std::string::npos);
    text.replace(text.find(ours), ours.size(), "SUBMIT02       ");
    prompter.reply(dlg::UserReply::OK);
    const AckReport report = run(ack("other.997", text));
    EXPECT_EQ(report.outcome, AckReportOutcome::Mismatch);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("SUBMIT02"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_NE(prompter.calls()[0].text.find("QMSUBMIT01"), std::string::npos);
    for (const AckErrorRow& row : report.rows) EXPECT_EQ(row.billNo, "");
}

// One 997 file of two interchanges, one to this submitter and one to another
// (SUBMIT02), each rejecting something of batch 101, in either order: only
// the error answered to this submitter is related to this folder's claim
// file 101; the other's stands without a claim, and the user is told why.
TEST_F(DetailReport, EachErrorIsRelatedToTheClaimFileByItsOwnInterchange) {
    writeBytes(install.data() / "ClaimFiles" / "101.txt", readBytes(kFixtures / "claims" / "prof_small.837"));
    auto interchange = [](const std::string& receiver, const std::string& control, const std::string& set) {
        return "ISA*00*          *00*          *ZZ*12345          *ZZ*" + receiver + "*261213*1015*U*00401*" + control +
               "*0*P*:~GS*FA*12345*" + receiver.substr(0, receiver.find(' ')) + "*20261213*1015*90*X*004010~" + set +
               "GE*1*90~IEA*1*" + control + "~";
    };
    const std::string ours = interchange(
        "QMSUBMIT01     ", "000000790",
        "ST*997*0001~AK1*HC*101~AK2*837*0001~AK3*NM1*15*2010BA*8~AK4*3*66*1~AK5*R*5~AK9*R*1*1*0~SE*8*0001~");
    const std::string theirs = interchange("SUBMIT02       ", "000000791",
                                           "ST*997*0001~AK1*HC*101~AK2*837*0001~AK3*CLM*20**8~AK5*R*5~AK9*R*1*1*0~SE*7*0001~");
    for (const bool oursFirst : {true, false}) {
        SCOPED_TRACE(oursFirst);
        prompter.reply(dlg::UserReply::OK);
        const std::size_t before = prompter.calls().size();
        const AckReport report = run(ack("two_submitters.997", oursFirst ? ours + theirs : theirs + ours));
        EXPECT_EQ(report.outcome, AckReportOutcome::Ready);
        ASSERT_EQ(prompter.calls().size(), before + 1);
        EXPECT_EQ(prompter.calls().back().title, "Claim File - 997 Report mismatch");
        EXPECT_EQ(prompter.calls().back().text,
                  "The 997 answering batch 101 was sent by 12345 to SUBMIT02, but the claim file 101.txt on this "
                  "computer was sent by QMSUBMIT01 to 12345. The 997 answers another submitter's batch of the same "
                  "number, so a detailed report of this batch is not available.");
        const db::RowSet rows = table("997RPT");
        ASSERT_EQ(rows.rows.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const bool nameRow = std::get<std::string>(rows.at(i, "ELEMENT_ID")) == "NM103";
            if (nameRow) EXPECT_EQ(std::get<std::string>(rows.at(i, "BILLNO")), "SM1");
            else EXPECT_TRUE(dbf::isNull(rows.at(i, "BILLNO")));
        }
    }
}

// A 997 answering batch 101 (its claim's NM103 rejected) and then batch 102
// (accepted, with an error of its own in the second case): each error is
// related to its own batch's claim, never to the other batch's.
TEST_F(DetailReport, TwoBatchesNeverShareTheirClaims) {
    const std::string sent = readBytes(kFixtures / "claims" / "prof_small.837");
    // Batch 101 sent PAUL's claim, batch 102 MARY's: the same layout.
    std::string paul = sent, mary = sent;
    for (auto* text : {&paul, &mary}) {
        const bool isPaul = text == &paul;
        for (std::size_t at = 0; (at = text->find("CLM*SM", at)) != std::string::npos; at += 6)
            text->insert(at + 6, isPaul ? "P" : "M");
    }
    writeBytes(install.data() / "ClaimFiles" / "101.txt", paul);
    writeBytes(install.data() / "ClaimFiles" / "102.txt", mary);
    const std::string isa =
        "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*000000790*0*P*:~";
    const std::string gs = "GS*FA*12345*QMSUBMIT01*20261213*1015*90*X*004010~";
    const std::string rejected101 = "ST*997*0001~AK1*HC*101~AK2*837*0001~AK3*NM1*15*2010BA*8~AK4*3*66*1~AK5*R*5~"
                                    "AK9*R*1*1*0~SE*8*0001~";
    for (const bool secondHasError : {false, true}) {
        SCOPED_TRACE(secondHasError);
        const std::string second = secondHasError
                                       ? "ST*997*0002~AK1*HC*102~AK2*837*0001~AK3*CLM*20**8~AK5*R*5~AK9*R*1*1*0~SE*7*0002~"
                                       : "ST*997*0002~AK1*HC*102~AK2*837*0001~AK5*A~AK9*A*1*1*1~SE*6*0002~";
        const std::string text = isa + gs + rejected101 + second + "GE*2*90~IEA*1*000000790~";
        const AckReport report = run(ack("two.997", text));
        ASSERT_EQ(report.outcome, AckReportOutcome::Ready);
        EXPECT_TRUE(prompter.calls().empty());
        const db::RowSet rows = table("997RPT");
        ASSERT_EQ(rows.rows.size(), secondHasError ? 2u : 1u);
        EXPECT_EQ(std::get<std::string>(rows.at(0, "BATCH")), "101");
        EXPECT_EQ(std::get<std::string>(rows.at(0, "BILLNO")), "SMP1");
        EXPECT_EQ(std::get<std::string>(rows.at(0, "ELEMENT_ID")), "NM103");
        if (secondHasError) {
            EXPECT_EQ(std::get<std::string>(rows.at(1, "BATCH")), "102");
            EXPECT_EQ(std::get<std::string>(rows.at(1, "BILLNO")).substr(0, 3), "SMM");
        }
    }
}

TEST_F(DetailReport, ABatchThatIsNotAllDigitsNamesNoFile) {
    writeBytes(install.data() / "secret.txt", "ISA");
    std::string text = readBytes(kResponses / "ack_errors.997");
    text.replace(text.find("AK1*HC*1~"), 9, "AK1*HC*../secret~");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(ack("odd.997", text)).outcome, AckReportOutcome::ClaimFileMissing);
    EXPECT_EQ(readBytes(install.data() / "secret.txt"), "ISA");
    EXPECT_FALSE(claimFileOfBatch(install.data(), "1a"));
    EXPECT_EQ(claimFileOfBatch(install.data(), "0042")->filename(), "0042.txt");
}

TEST_F(DetailReport, APositionPastTheEndIsAMismatch) {
    std::string text = readBytes(kResponses / "ack_errors.997");
    text.replace(text.find("AK3*CLM*20"), 10, "AK3*CLM*44");
    prompter.reply(dlg::UserReply::OK);
    const AckReport report = run(ack("past.997", text));
    EXPECT_EQ(report.outcome, AckReportOutcome::Mismatch);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Claim File - 997 Report mismatch");
    EXPECT_TRUE(prompter.calls()[0].text.ends_with("access to the correct1.txt claim file"));
    // The row before the failing one was completed.
    const db::RowSet rows = table("997RPT");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SEGINDEX")), "2700");
    EXPECT_TRUE(dbf::isNull(rows.at(1, "SEGINDEX")));
}

// A claim file of three transaction sets, each its own claims, and a 997
// that rejects all three: each error is tied to the claim of the set its AK2
// names, its position counted from that set's ST, with no catalogue message.
TEST_F(DetailReport, EachAk2TiesItsErrorsToItsOwnTransactionSet) {
    const std::string one = readBytes(kFixtures / "claims" / "prof_small.837");
    const std::size_t st = one.find("ST*837*0001~");
    const std::size_t ge = one.find("GE*1*");
    ASSERT_NE(ge, std::string::npos);
    std::string claim = one.substr(0, st);
    for (const char* n : {"1", "2", "3"}) {
        std::string set = one.substr(st, ge - st);
        for (const char* control : {"ST*837*0001~", "*0001~"}) {
            const std::size_t at = set.find(control);
            set.replace(at, std::string(control).size(), std::string(control).replace(std::string(control).find("0001"), 4, std::string("000") + n));
        }
        for (std::size_t at = 0; (at = set.find("CLM*SM", at)) != std::string::npos; at += 6) set.insert(at + 6, std::string("S") + n);
        claim += set;
    }
    claim += "GE*3*1~" + one.substr(one.find("IEA*"));
    writeBytes(install.data() / "ClaimFiles" / "1.txt", claim);

    std::string ack = "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*000000790*0*P*:~"
                      "GS*FA*12345*QMSUBMIT01*20261213*1015*90*X*004010~ST*997*0001~AK1*HC*1~";
    for (const char* n : {"3", "1", "2"}) ack += std::string("AK2*837*000") + n + "~AK3*NM1*15*2010BA*8~AK4*9*67*1~AK3*CLM*20**8~AK5*R*5~";
    ack += "AK9*R*3*3*0~SE*19*0001~GE*1*90~IEA*1*000000790~";
    const AckReport report = run(this->ack("three.997", ack));
    ASSERT_EQ(report.outcome, AckReportOutcome::Ready);
    EXPECT_TRUE(prompter.calls().empty());
    const db::RowSet rows = table("997RPT");
    ASSERT_EQ(rows.rows.size(), 6u);
    const char* claims[] = {"SMS31", "SMS31", "SMS11", "SMS11", "SMS21", "SMS21"};
    for (std::size_t r = 0; r < 6; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(std::get<std::string>(rows.at(r, "BILLNO")), claims[r]);
        EXPECT_EQ(std::get<std::string>(rows.at(r, "SEGNAME")), r % 2 == 0 ? "Subscriber Name" : "Claim Information");
    }
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SEGVALUE")), "NM1*IL*1*DOE*JANE*Q***MI*111223333A~");

    // An AK2 naming a set the claim file does not hold is a mismatch.
    std::string other = ack;
    other.replace(other.find("AK2*837*0003"), 12, "AK2*837*0009");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(this->ack("other.997", other)).outcome, AckReportOutcome::Mismatch);
}

// A 997 cut short says so on every row of its report; the segment it ends
// inside gives no row and no error box; cut before any error was read whole,
// the warning is shown instead of a report.
TEST_F(DetailReport, ACutAcknowledgmentSaysSoOnItsReport) {
    const std::string whole = readBytes(kResponses / "ack_errors.997");
    auto upTo = [&](const std::string& mark) { return whole.substr(0, whole.find(mark) + mark.size()); };
    const struct {
        const char* what;
        std::string text;
        AckReportOutcome outcome;
        std::size_t rows;
    } cases[] = {
        {"whole", whole, AckReportOutcome::Ready, 3},
        {"after the first error", upTo("AK4*9*67*1*111223333A~"), AckReportOutcome::Ready, 1},
        {"inside the second error", upTo("AK3*CLM*2"), AckReportOutcome::Ready, 1},
        {"inside the first error", upTo("AK3*NM1*1"), AckReportOutcome::Incomplete, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t boxes = prompter.calls().size();
        if (c.outcome == AckReportOutcome::Incomplete) prompter.reply(dlg::UserReply::OK);
        EXPECT_EQ(run(ack("cut.997", c.text)).outcome, c.outcome);
        const db::RowSet rows = table("997RPT");
        ASSERT_EQ(rows.rows.size(), c.rows);
        for (std::size_t r = 0; r < c.rows; ++r) {
            const auto& note = rows.at(r, "ACK_NOTE");
            const std::string text = std::holds_alternative<std::string>(note) ? std::get<std::string>(note) : "";
            if (c.text == whole) EXPECT_EQ(text, "");
            else EXPECT_EQ(text.rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u) << text;
        }
        if (c.outcome != AckReportOutcome::Incomplete) {
            EXPECT_EQ(prompter.calls().size(), boxes);
            continue;
        }
        ASSERT_EQ(prompter.calls().size(), boxes + 1);
        EXPECT_EQ(prompter.calls().back().title, "Incomplete 997 file");
        EXPECT_EQ(prompter.calls().back().text.rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u);
    }
    // The report itself names it under its batch heading.
    run(ack("cut.997", upTo("AK4*9*67*1*111223333A~")));
    const report::FilledReport filled =
        report::fillReport(report::ackDetailReport(), last.table().string(), "", "12/13/2026");
    ASSERT_EQ(filled.body.groups.size(), 1u);
    ASSERT_FALSE(filled.body.groups[0].headingLines.empty());
    EXPECT_EQ(filled.body.groups[0].headingLines[0].rfind("WARNING: THIS FILE IS INCOMPLETE.", 0), 0u);
}

TEST_F(DetailReport, ANonNumericPositionIsAnErrorBoxNotACrash) {
    std::string text = readBytes(kResponses / "ack_errors.997");
    text.replace(text.find("AK3*CLM*20"), 10, "AK3*CLM*XX");
    prompter.reply(dlg::UserReply::Abort);
    const AckReport report = run(ack("nan.997", text));
    EXPECT_EQ(report.outcome, AckReportOutcome::Aborted);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("Error 13: Type mismatch"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("in tmrGo_Timer"), std::string::npos);
}

TEST_F(DetailReport, AMissingRuleTableOrCarrierGivesUnknown) {
    fs::remove(install.data() / "carriers" / "MC" / "MCMATRIX.dbf");
    ASSERT_EQ(run(ack("ack_errors.997")).outcome, AckReportOutcome::Ready);
    EXPECT_EQ(std::get<std::string>(table("997RPT").at(0, "FLDNAME")), "Unknown");
    db::Database(install.data()).exec("DELETE FROM CARRIER WHERE CAR_ABBR = 'MC'");
    ASSERT_EQ(run(ack("ack_errors.997")).outcome, AckReportOutcome::Ready);
    EXPECT_EQ(std::get<std::string>(table("997RPT").at(0, "FLDNAME")), "Unknown");
    EXPECT_EQ(prompter.calls().size(), 0u);
}

TEST_F(DetailReport, AMissingCatalogueIsAnErrorNamingIt) {
    fs::remove(install.data() / "ANSI_SEG.dbf");
    prompter.reply(dlg::UserReply::Abort);
    EXPECT_EQ(run(ack("ack_errors.997")).outcome, AckReportOutcome::Aborted);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("ANSI_SEG"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("in DBFMergeFor997"), std::string::npos);
}

TEST_F(DetailReport, ASegmentTheCatalogueLacksIsReportedAndKeepsItsRow) {
    std::string claim = readBytes(kFixtures / "claims" / "prof_small.837");
    claim.replace(claim.find("PER*IC"), 6, "ZZZ*IC");
    writeBytes(install.data() / "ClaimFiles" / "1.txt", claim);
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(ack("ack_errors.997")).outcome, AckReportOutcome::Ready);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_TRUE(prompter.calls()[0].title.ends_with("-No Match was found for this record!"));
    const db::RowSet raw = table("RAW997D");
    EXPECT_EQ(raw.rows.size(), 45u);
    EXPECT_EQ(std::get<std::int64_t>(raw.at(6, "SEGINDEX")), 400);
    EXPECT_EQ(std::get<std::string>(raw.at(6, "RAWDATA")).substr(0, 6), "ZZZ*IC");
}

}  // namespace
}  // namespace qm::responses
