// The ERA window's summary, the .era saves and the remittance search.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/tables/report_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "responses/era_save.h"
#include "responses/era_search.h"
#include "responses/era_summary.h"
#include "responses/era_text.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"
#include "x12_835_checks.h"

#include <unistd.h>

namespace qm::responses {
namespace {

namespace sfs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// Checks three uses of X12 835 remittance text: the summary captions, the .era files saved from
// it, and the chart and date search over registered reports. Text comes from fixture files or is
// built on the spot, goes through DisplayERAStatistics, SaveERAFile, SplitNSaveERAFIle or
// searchRemittances, and the result is compared with exact captions or with the bytes read back
// from disk. The dialogs are scripted, so a test queues its replies and chosen paths before the
// call that uses them, and reads the recorded calls and requests afterwards. SaveFixture and
// SearchFixture give a test its own temporary data folder, so settings and files left by one test
// do not reach another.
const sfs::path kFixtures = sfs::path(QM_FIXTURES_DIR) / "responses";
std::string fixture(const std::string& name) { return readBytes(kFixtures / name); }

// The ISA is fixed width: 105 characters and then the terminator as the 106th. Tests below cut the
// text at 105 and 106, so a change to any padded element here would break them.
const std::string kIsa =
    "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*000000101*0*P*:~";

// Takes just the pieces that end in a tilde; text after the last tilde is dropped. Line breaks are
// not stripped and would stay at the head of the next segment, so it suits saved files, which are
// written without them.
std::vector<std::string> segmentsOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('~', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    return out;
}

// Every SE, GE and IEA of a saved file agrees with what it holds.
void expectCountsMatch(const std::string& saved) {
    const auto segs = segmentsOf(saved);
    std::size_t st = 0, sets = 0, groups = 0;
    std::string gs06, isa13;
    // Returns element n of a segment, where 0 is the segment id. A missing element gives an empty
    // string, so a short trailer fails the comparison and does not read past the end.
    const auto el = [](const std::string& s, std::size_t n) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t at; (at = s.find('*', start)) != std::string::npos; start = at + 1)
            parts.push_back(s.substr(start, at - start));
        parts.push_back(s.substr(start));
        return n < parts.size() ? parts[n] : std::string();
    };
    for (std::size_t i = 0; i < segs.size(); ++i) {
        const std::string id = el(segs[i], 0);
        // The counters restart with the envelope they belong to: groups at each ISA, sets at each
        // GS. A file with several envelopes is therefore checked one envelope at a time.
        if (id == "ISA") isa13 = el(segs[i], 13), groups = 0;
        if (id == "GS") gs06 = el(segs[i], 6), sets = 0, ++groups;
        if (id == "ST") st = i, ++sets;
        // SE01 counts the ST and the SE themselves, hence the + 1: an ST at index 2 with its SE at
        // index 4 must say 3.
        if (id == "SE") { EXPECT_EQ(el(segs[i], 1), std::to_string(i - st + 1)) << segs[i]; }
        if (id == "GE") {
            EXPECT_EQ(el(segs[i], 1), std::to_string(sets));
            EXPECT_EQ(el(segs[i], 2), gs06);
        }
        if (id == "IEA") {
            EXPECT_EQ(el(segs[i], 1), std::to_string(groups));
            EXPECT_EQ(el(segs[i], 2), isa13);
        }
    }
}

// ---- the summary ----

TEST(EraSummary, TwoChecksLabels) {
    dlg::ScriptedPrompter prompter;
    const EraSummary s = DisplayERAStatistics(fixture("era_two_checks.835"), prompter);
    // Entry 0 is an empty placeholder and the checks start at 1. The split calls below pass lists
    // of the same shape.
    EXPECT_EQ(s.ERACheckNumbers, (std::vector<std::string>{"", "CHK1001", "CHK2002"}));
    EXPECT_EQ(s.lblCheckNumbers, "EOB for Check Numbers: CHK1001; CHK2002");
    EXPECT_EQ(s.lblPayerName, "For Payer: ACME HEALTH PLAN");
    EXPECT_EQ(s.lblEOBCount, "This ERA file contains 2 EOBs and 3 patients");
    EXPECT_EQ(s.lblTotalPmts, "Total Payments: $285.50");
    EXPECT_EQ(s.lblTotalWO, "Total Adjustments: $60.00");
    // Two checks allow a choice of more than one; the file with a single check further down gives
    // false.
    EXPECT_TRUE(s.multipleAllowed);
    EXPECT_TRUE(prompter.calls().empty());
}

TEST(EraSummary, OneCheckNarrowsAndEmptyKeepsCaptions) {
    dlg::ScriptedPrompter prompter;
    const EraSummary one = DisplayERAStatistics(fixture("era_crlf_at_106.835"), prompter);
    EXPECT_EQ(one.lblEOBCount, "This ERA file contains only 1 EOB and only 1 patient");
    EXPECT_EQ(one.lblCheckNumbers, "EOB for Check Number: CHK3003");
    EXPECT_EQ(one.lblTotalPmts, "Total Payments: $170.00");
    EXPECT_FALSE(one.multipleAllowed);
    // With no text the captions keep their initial wording, including the literal x, and no zero
    // counts or amounts are filled in.
    const EraSummary empty = DisplayERAStatistics("", prompter);
    EXPECT_EQ(empty.lblEOBCount, "There are x EOBs in this file");
    EXPECT_EQ(empty.lblTotalWO, "Total Adjustments:");
    EXPECT_EQ(empty.ERAText, "");
}

// A payer's misformed amount is not counted and is named; no error box.
TEST(EraSummary, ABadAmountIsNamedNotCounted) {
    dlg::ScriptedPrompter prompter;
    // Two BPR amounts but one TRN: X1 cannot be read as money, so the total is 5.00 from the
    // second BPR alone, and the unread entry quotes the element and its raw value.
    const EraSummary s = DisplayERAStatistics(kIsa + "BPR*I*X1~BPR*I*5~TRN*1*A~", prompter);
    EXPECT_TRUE(prompter.calls().empty());
    ASSERT_EQ(s.unread.size(), 1u);
    EXPECT_NE(s.unread[0].find("BPR02 \"X1\""), std::string::npos) << s.unread[0];
    EXPECT_EQ(s.lblTotalPmts, "Total Payments: $5.00");
}

TEST(EraSummary, FileNames) {
    // The extension is looked for in the file name only, so the dot in the folder era.v2 is left
    // alone, with or without an extension on the report.
    EXPECT_EQ(singleEraFileName("/r/era.v2/report.835", "C1"), "/r/era.v2/report_C1.era");
    EXPECT_EQ(singleEraFileName("/r/era.v2/report", "C1"), "/r/era.v2/report_C1.era");
    // Only the last extension goes, so a.b.835 gives a.b. One underscore joins the check number,
    // and its "../" becomes two more, which makes the three before x.
    EXPECT_EQ(singleEraFileName("/r/a.b.835", "../x/y"), "/r/a.b___x_y.era");
}

// ---- saving ----

struct SaveFixture {
    testsupport::TempFolder data;
    std::string eraText;
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    // Members are initialised in declaration order, so the data folder, text, prompter and chooser
    // must stay above the context built from them. Tests fill eraText after this point and the
    // save still sees it, so the context has to refer to the member and not to a copy.
    EraSaveContext context{data.path(), eraText, prompter, chooser};
    // Opened on the same data folder as the context, so a switch set here reaches the save, and a
    // folder stored by the save can be read back here.
    common::cIniFile ini = common::cIniFile::forDataFolder(data.path());
};

TEST(EraSave, EnvelopeOfTwoInterchanges) {
    SaveFixture f;
    f.eraText = fixture("era_two_checks.835");
    const std::string out = (f.data / "out.era").string();
    f.chooser.choose(out);
    // With an empty third argument the context's eraText is saved; the line break cases further
    // down pass their text in that argument instead.
    ASSERT_EQ(SaveERAFile("", "", "", f.context), EraSaveOutcome::Saved);
    const std::string saved = readBytes(out);
    const auto segs = segmentsOf(saved);
    int isa = 0, gs = 0, ge = 0, iea = 0, st = 0;
    for (const auto& s : segs) {
        // rfind with position 0 can match only at the start of the segment, so this is a prefix
        // test that adds 1 or 0.
        isa += s.rfind("ISA", 0) == 0;
        gs += s.rfind("GS", 0) == 0;
        ge += s.rfind("GE", 0) == 0;
        iea += s.rfind("IEA", 0) == 0;
        st += s.rfind("ST", 0) == 0;
    }
    EXPECT_EQ(isa, 1);
    EXPECT_EQ(gs, 1);
    EXPECT_EQ(ge, 1);
    EXPECT_EQ(iea, 1);
    EXPECT_EQ(st, 2);
    // Both sets end up in one group of one interchange, so the trailers must read two sets and one
    // group, under the control numbers 101 and 000000101 of the envelope that was kept.
    EXPECT_EQ(segs.back(), "IEA*1*000000101");
    EXPECT_EQ(segs[segs.size() - 2], "GE*2*101");
    EXPECT_EQ(saved.find('\r'), std::string::npos);
    EXPECT_NE(saved.find("BPR*I*170*C*ACH*CCP*01*011000015*DA*123456*1512345678**01*011000028*DA*20261212~"),
              std::string::npos);
    // No switch is set in the ini file here, so the REF*TJ segment and the claim number's -1
    // suffix must come through unchanged. The switches test checks the opposite.
    EXPECT_NE(saved.find("REF*TJ*371234567~"), std::string::npos);
    EXPECT_NE(saved.find("CLP*123-1*"), std::string::npos);
    expectCountsMatch(saved);
    // A remittance holds patient data, so the file must be readable and writable by its owner
    // alone.
    EXPECT_EQ(testsupport::fileMode(out), 0600u);
    EXPECT_EQ(f.ini.getValue("ERAs", "DefaultSaveDir"), fs::EndingSlash(f.data.path().string()));
    EXPECT_EQ(f.chooser.requests()[0].filter, "ERA Files (*.era)|*.era|All Files(*.*)|*.*");
    EXPECT_EQ(f.chooser.requests()[0].fileName, "");  // no DefaultSaveDir: left as the dialog has it
}

TEST(EraSave, LineBreakCasesGiveTheSameSegments) {
    // The trailer counts 9, 4 and 3 are wrong on purpose. The expected text has 3 for ST, BPR and
    // SE, then 1 set and 1 group, which shows that the counts are worked out again and not copied.
    const std::string plain = kIsa + "GS*HP*A*B*1*2*7*X*004010X091A1~ST*835*1~BPR*I*5*C*CHK~SE*9*1~GE*4*7~IEA*3*000000101~";
    const std::string expected =
        kIsa + "GS*HP*A*B*1*2*7*X*004010X091A1~ST*835*1~BPR*I*5*C*CHK~SE*3*1~GE*1*7~IEA*1*000000101~";
    const std::string isa105 = kIsa.substr(0, 105);
    const std::string body = plain.substr(106);
    // Uses the line break itself as the terminator: it stands in the 106th position, where the ISA
    // defines the terminator, and replaces every later tilde.
    const auto withBreak = [&](const std::string& br) { return isa105 + br + replaceAll(body, "~", br); };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"tilde", plain},
        {"tilde crlf", replaceAll(plain, "~", "~\r\n")},
        {"crlf at 106", withBreak("\r\n")},
        {"cr at 106", withBreak("\r")},
        {"lf at 106", withBreak("\n")},
        {"wrapped at 80", plain.substr(0, 80) + "\r\n" + plain.substr(80, 80) + "\r\n" + plain.substr(160)},
    };
    for (const auto& [name, text] : cases) {
        // A new fixture for each case: a second save to the same x.era would meet an existing file
        // and ask whether to replace it.
        SaveFixture f;
        const std::string out = (f.data / "x.era").string();
        f.chooser.choose(out);
        ASSERT_EQ(SaveERAFile("", "", text, f.context), EraSaveOutcome::Saved) << name;
        EXPECT_EQ(readBytes(out), expected) << name;
    }
}

TEST(EraSave, SwitchesFromTheIniFile) {
    SaveFixture f;
    // RemoveNPI drops the REF*TJ segment, CheckCLP cuts the claim number 123-1 down to 123, and
    // CheckPR45 drops the CAS*PR*45 adjustment.
    f.ini.setValue("ERAs", "RemoveNPI", "Y");
    f.ini.setValue("ERAs", "CheckCLP", "Y");
    f.ini.setValue("ERAs", "CheckPR45", "Y");
    f.eraText = fixture("era_two_checks.835");
    const std::string out = (f.data / "s.era").string();
    f.chooser.choose(out);
    ASSERT_EQ(SaveERAFile("", "", "", f.context), EraSaveOutcome::Saved);
    const std::string saved = readBytes(out);
    EXPECT_EQ(saved.find("REF*TJ"), std::string::npos);
    EXPECT_NE(saved.find("CLP*123*1*150"), std::string::npos);
    EXPECT_EQ(saved.find("CAS*PR*45"), std::string::npos);
    expectCountsMatch(saved);  // the dropped CAS is taken out of SE01

    SaveFixture g;
    // The switch is case-sensitive: a lower-case y leaves it off, and the REF*TJ segment stays.
    g.ini.setValue("ERAs", "RemoveNPI", "y");
    g.eraText = fixture("era_two_checks.835");
    g.chooser.choose((g.data / "t.era").string());
    ASSERT_EQ(SaveERAFile("", "", "", g.context), EraSaveOutcome::Saved);
    EXPECT_NE(readBytes(g.data / "t.era").find("REF*TJ"), std::string::npos);
}

TEST(EraSave, CancelAndNoTouchNothing) {
    SaveFixture f;
    f.eraText = fixture("era_two_checks.835");
    // This folder does not exist, so the proposed name must reach the dialog unchanged. The value
    // also serves as a marker: it must still be there after the cancelled and the declined save.
    f.ini.setValue("ERAs", "DefaultSaveDir", "/nowhere/");
    f.chooser.cancel();
    EXPECT_EQ(SaveERAFile("/r/report_C1.era", "", "", f.context), EraSaveOutcome::Cancelled);
    EXPECT_EQ(f.chooser.requests()[0].fileName, "/r/report_C1.era");  // the folder is gone
    const sfs::path existing = f.data / "old.era";
    writeBytes(existing, "old");
    f.chooser.choose(existing.string());
    // The answer is used up by the replace question alone. The cancelled save before it asked
    // nothing, which is why exactly one call is recorded below.
    f.prompter.reply(dlg::UserReply::No);
    EXPECT_EQ(SaveERAFile("", "", "", f.context), EraSaveOutcome::Declined);
    EXPECT_EQ(readBytes(existing), "old");
    EXPECT_EQ(f.ini.getValue("ERAs", "DefaultSaveDir"), "/nowhere/");
    ASSERT_EQ(f.prompter.calls().size(), 1u);
    EXPECT_EQ(f.prompter.calls()[0].text, "The file: " + existing.string() + " already exists. Do you want to replace it?");
    EXPECT_EQ(f.prompter.calls()[0].title, "Replace Existing File?");
    EXPECT_EQ(f.prompter.calls()[0].defaultButton, 2);
    // Yes replaces it.
    f.chooser.choose(existing.string());
    f.prompter.reply(dlg::UserReply::Yes);
    EXPECT_EQ(SaveERAFile("", "", "", f.context), EraSaveOutcome::Saved);
    EXPECT_NE(readBytes(existing), "old");
    // With DefaultSaveDir an existing folder: that folder and the proposed name.
    f.chooser.choose((f.data / "n.era").string());
    // Depends on the save just before: it stored its own folder as DefaultSaveDir. That folder
    // exists, so it takes the place of /r in the proposed name.
    EXPECT_EQ(SaveERAFile("/r/report_C1.era", "", "", f.context), EraSaveOutcome::Saved);
    EXPECT_EQ(f.chooser.requests().back().fileName, fs::EndingSlash(f.data.path().string()) + "report_C1.era");
}

TEST(EraSave, UnwritableFolderShowsTheErrorBox) {
    SaveFixture f;
    f.eraText = fixture("era_two_checks.835");
    // A folder that cannot take the file: a plain file stands where the folder should be.
    writeBytes(f.data / "notafolder", "x");
    // A path below a plain file cannot be opened by any user, while a folder made read-only by its
    // permission bits would not stop a run as root.
    f.chooser.choose((f.data / "notafolder" / "x.era").string());
    f.prompter.reply(dlg::UserReply::Ignore);
    EXPECT_EQ(SaveERAFile("", "", "", f.context), EraSaveOutcome::Failed);
    EXPECT_NE(f.prompter.calls().back().text.find("in SaveERAFile"), std::string::npos);
    EXPECT_EQ(readBytes(f.data / "notafolder"), "x");
    // A failed save must leave nothing behind, so no name in the data folder may contain .era, not
    // even as part of a longer working name.
    for (const auto& entry : sfs::directory_iterator(f.data.path()))
        EXPECT_EQ(entry.path().filename().string().find(".era"), std::string::npos) << entry.path();
}

TEST(EraSave, SplitOnePerCheck) {
    SaveFixture f;
    const sfs::path report = f.data / "report.835";
    writeBytes(report, fixture("era_two_checks.835"));
    f.eraText = readBytes(report);
    // Takes the first proposed name in advance, so the first dialog must offer
    // report_CHK1001(1).era while the second keeps its plain name.
    writeBytes(f.data / "report_CHK1001.era", "taken");
    f.chooser.choose((f.data / "a.era").string()).choose((f.data / "b.era").string());
    // The empty entry 0 is skipped, so three entries give two outcomes and two dialogs, in the
    // order of the list.
    const auto outcomes = SplitNSaveERAFIle(report.string(), std::vector<std::string>{"", "CHK1001", "CHK2002"}, f.context);
    ASSERT_EQ(outcomes.size(), 2u);
    const auto& req = f.chooser.requests();
    EXPECT_EQ(req[0].fileName, (f.data / "report_CHK1001(1).era").string());
    EXPECT_EQ(req[0].title, "Select a name for EOB chk# CHK1001(for RIVERSIDE CLINIC)");
    EXPECT_EQ(req[1].fileName, (f.data / "report_CHK2002.era").string());
    const std::string a = readBytes(f.data / "a.era");
    const std::string b = readBytes(f.data / "b.era");
    EXPECT_NE(a.find("TRN*1*CHK1001"), std::string::npos);
    // Each file must hold its own check and no trace of the other, and still be a complete
    // interchange with counts that fit the smaller content.
    EXPECT_EQ(a.find("CHK2002"), std::string::npos);
    EXPECT_NE(b.find("TRN*1*CHK2002"), std::string::npos);
    EXPECT_EQ(b.find("CHK1001"), std::string::npos);
    EXPECT_EQ(b.rfind("ISA", 0), 0u);
    expectCountsMatch(a);
    expectCountsMatch(b);
    // The window's text is left in its line form.
    EXPECT_NE(f.eraText.find("~\r\nGS"), std::string::npos);
}

// Two payers' checks of one number are two checks: the summary counts and
// names both, and each is saved alone.
TEST(EraSave, TwoChecksOfOneNumberAreSavedApart) {
    SaveFixture f;
    const sfs::path report = f.data / "shared.835";
    writeBytes(report, testing::sharedNumberChecks());
    const EraSummary summary = DisplayERAStatistics(readBytes(report), f.prompter);
    ASSERT_EQ(summary.checkCount(), 2u);
    // The payer is added to a label when the number alone would be ambiguous; the two different
    // numbers of the first summary test are listed without it.
    EXPECT_EQ(summary.lblCheckNumbers, "EOB for Check Numbers: CHK1001 (MEDICARE); CHK1001 (BLUE SHIELD)");
    EXPECT_EQ(summary.lblEOBCount, "This ERA file contains 2 EOBs and 2 patients");
    EXPECT_EQ(summary.ERAChecks[1].payerId, "1512345678");
    EXPECT_EQ(summary.ERAChecks[2].payerId, "1987654321");
    EXPECT_EQ(summary.ERAChecks[2].date, "20261210");
    // The checks and the text to be split must come from the same summary, so its ERAText is what
    // the save works on.
    f.eraText = summary.ERAText;
    f.chooser.choose((f.data / "a.era").string()).choose((f.data / "b.era").string());
    // Passes the check records and not just their numbers. CHK1001 alone would fit both checks,
    // while payer id and date tell them apart.
    const auto outcomes = SplitNSaveERAFIle(report.string(), summary.ERAChecks, f.context);
    ASSERT_EQ(outcomes.size(), 2u);
    const std::string a = readBytes(f.data / "a.era");
    const std::string b = readBytes(f.data / "b.era");
    EXPECT_NE(a.find("N1*PR*MEDICARE"), std::string::npos);
    EXPECT_EQ(a.find("BLUE SHIELD"), std::string::npos);
    EXPECT_NE(b.find("N1*PR*BLUE SHIELD"), std::string::npos);
    EXPECT_EQ(b.find("MEDICARE"), std::string::npos);
    expectCountsMatch(a);
    expectCountsMatch(b);
    EXPECT_TRUE(f.prompter.calls().empty());
}

// Three checks of one number from one payer to one payee name: two dates,
// and one date to two payee identifiers. The summary and the save dialogs
// tell each apart; none is named like another.
TEST(EraSave, ChecksOfOneNumberAndPayeeNameAreToldApartByDateAndPayeeId) {
    using testing::checkSet;
    // Builds one transaction set and then overwrites its BPR and payee segments, so that payment
    // date and payee identifier vary while check number and payee name stay the same.
    auto set = [&](const char* amount, const char* account, const char* date, const char* payeeId) {
        std::vector<std::string> s = checkSet(amount, "CHK1001",
                                              {std::string("CLP*") + account + "*1*80*" + amount + "*0*MB*I1",
                                               std::string("SVC*HC:99213*80*") + amount + "**1"});
        for (std::string& segment : s) {
            // The run of asterisks holds open the empty elements between CHK and the date, so the
            // date stays in its own position.
            if (segment.rfind("BPR*", 0) == 0) segment = std::string("BPR*I*") + amount + "*C*CHK************" + date;
            if (segment.rfind("N1*PE*", 0) == 0) segment = std::string("N1*PE*RIVERSIDE CLINIC*XX*") + payeeId;
        }
        return s;
    };
    SaveFixture f;
    const sfs::path report = f.data / "three.835";
    // The first and second checks differ in date but share a payee identifier; the second and
    // third share a date but differ in payee identifier. Neither value alone separates all three.
    writeBytes(report, testing::whole835({set("10", "A1", "20261210", "1234567893"),
                                          set("20", "B1", "20261211", "1234567893"),
                                          set("30", "C1", "20261211", "1999999999")}));
    const EraSummary summary = DisplayERAStatistics(readBytes(report), f.prompter);
    ASSERT_EQ(summary.checkCount(), 3u);
    std::vector<std::string> labels;
    // The extra separator lets the loop below cut the last label off the front in the same way as
    // the others; without it the last label would be lost.
    std::string list = summary.checkListText + "; ";
    for (std::size_t at; (at = list.find("; ")) != std::string::npos; list.erase(0, at + 2)) labels.push_back(list.substr(0, at));
    ASSERT_EQ(labels.size(), 3u) << summary.checkListText;
    EXPECT_NE(labels[0], labels[1]);
    EXPECT_NE(labels[1], labels[2]);
    EXPECT_NE(labels[0], labels[2]);
    EXPECT_NE(labels[0].find("12/10/2026"), std::string::npos) << labels[0];
    EXPECT_NE(labels[2].find("1999999999"), std::string::npos) << labels[2];

    f.eraText = summary.ERAText;
    f.chooser.choose((f.data / "a.era").string()).choose((f.data / "b.era").string()).choose((f.data / "c.era").string());
    const auto outcomes = SplitNSaveERAFIle(report.string(), summary.ERAChecks, f.context);
    ASSERT_EQ(outcomes.size(), 3u);
    const auto& requests = f.chooser.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < requests.size(); ++i)
        for (std::size_t j = i + 1; j < requests.size(); ++j) {
            EXPECT_NE(requests[i].title, requests[j].title);
            // A (1) would mean that two checks were given the same name and parted by numbering
            // alone. The names must differ by what they say about the check.
            EXPECT_EQ(requests[i].fileName.find("(1)"), std::string::npos) << requests[i].fileName;
            EXPECT_EQ(requests[j].fileName.find("(1)"), std::string::npos) << requests[j].fileName;
        }
    EXPECT_NE(requests[2].title.find("1999999999"), std::string::npos) << requests[2].title;
}

// The first interchange cut just after its check amount, then a whole one:
// the totals sum only the checks the summary lists.
TEST(EraSummary, TotalsSumOnlyTheListedChecks) {
    dlg::ScriptedPrompter prompter;
    const std::string whole = testing::sameNumberChecks("payers", true);
    // The search starts at 1 to pass over the ISA at the very beginning and find the one that
    // opens the second interchange.
    const std::string second = whole.substr(whole.find("ISA", 1));
    // The 8 is the length of "BPR*I*60", so the cut falls right after the amount. The check has an
    // amount but no TRN, and so no check number to be listed under.
    const std::string first = whole.substr(0, whole.find("BPR*I*60") + 8);
    const EraSummary s = DisplayERAStatistics(first + "~" + second, prompter);
    ASSERT_EQ(s.checkCount(), 1u);
    EXPECT_EQ(s.lblCheckNumbers, "EOB for Check Number: CHK1001");
    // Adding up every BPR would give 60 + 28 = 88.00; the check that was cut off is not listed, so
    // its 60 must stay out.
    EXPECT_EQ(s.lblTotalPmts, "Total Payments: $28.00");
    EXPECT_EQ(s.lblTotalWO, "Total Adjustments: $12.00");
}

TEST(EraSave, SplitNumberingLimit) {
    SaveFixture f;
    const sfs::path report = f.data / "r.835";
    f.eraText = fixture("era_two_checks.835");
    writeBytes(f.data / "r_CHK1001.era", "");
    // The plain name and the numbers 1 to 998 are taken, which uses up every name the numbering
    // will try.
    for (int m = 1; m <= 998; ++m) writeBytes(f.data / ("r_CHK1001(" + std::to_string(m) + ").era"), "");
    f.prompter.reply(dlg::UserReply::OK);
    // The whole split stops, not just this check: CHK2002 has a free name, yet no outcome is
    // returned and no save dialog is opened.
    EXPECT_TRUE(SplitNSaveERAFIle(report.string(), std::vector<std::string>{"", "CHK1001", "CHK2002"}, f.context).empty());
    ASSERT_EQ(f.prompter.calls().size(), 1u);
    EXPECT_EQ(f.prompter.calls()[0].text, kEraFileLimitMessage);
    EXPECT_TRUE(f.chooser.requests().empty());
    // The plain name and number 1 taken: number 2.
    SaveFixture g;
    writeBytes(g.data / "q_C.era", "");
    writeBytes(g.data / "q_C(1).era", "");
    EXPECT_EQ(numberedEraName((g.data / "q_C.era").string()), (g.data / "q_C(2).era").string());
}

TEST(EraSave, CheckNumberWithPathSeparators) {
    SaveFixture f;
    const sfs::path report = f.data / "r.835";
    // The check number sits in TRN02, which the sender fills in, so it may hold anything, path
    // parts included.
    f.eraText = kIsa + "ST*835*1~TRN*1*../../x~SE*3*1~";
    f.chooser.cancel();
    SplitNSaveERAFIle(report.string(), std::vector<std::string>{"", "../../x"}, f.context);
    // One joining underscore plus two for each "../" makes five before x, and the proposed file
    // stays in the report's own folder.
    EXPECT_EQ(f.chooser.requests()[0].fileName, (f.data / "r_____x.era").string());
}

// ---- the search ----

struct SearchFixture {
    testsupport::TempFolder data;
    std::vector<std::string> files;
    void add(const std::string& name, const std::string& bytes) {
        writeBytes(data / name, bytes);
        files.push_back((data / name).string());
    }
    // Call it after the files are added: it creates the RPTS table and appends a row for each file
    // recorded so far. The extra paths get rows without being written to disk, which is how
    // unreadable entries are made.
    void registerAll(const std::vector<std::string>& extra = {}) {
        common::tables::CreateReportsTable(data.path());
        dbf::Table t = dbf::Table::open(data.path() / "RPTS.dbf");
        for (const auto& f : files) t.append({f});
        for (const auto& f : extra) t.append({f});
    }
};

// Each entry is a whole segment without its terminator, so claims and their DTM dates are passed
// in the order they should appear. GE and IEA are left out and SE01 is a fixed 9; the search does
// not depend on them.
std::string remit(const std::vector<std::string>& claims) {
    std::string text = kIsa + "GS*HP*A*B*1*2*7*X*004010X091A1~ST*835*1~";
    for (const auto& c : claims) text += c + "~";
    return text + "SE*9*1~";
}

TEST(EraSearch, MatchTable) {
    // The chart matches the start of a claim number without regard to case, and an empty chart
    // matches. A date counts only under a claim of that chart: 02/02/2026 is found under the
    // second claim of 123, but not when it stands under 999.
    struct Case {
        const char* name;
        std::string text;
        const char* chart;
        const char* dos;
        bool match;
    };
    const Case cases[] = {
        {"prefix dash", remit({"CLP*123-7*1*1*1"}), "123", "", true},
        {"prefix longer", remit({"CLP*1234*1*1*1"}), "123", "", true},
        {"not at start", remit({"CLP*A123*1*1*1"}), "123", "", false},
        {"case", remit({"CLP*ABC*1*1*1"}), "abc", "", true},
        {"date in later claim of chart",
         remit({"CLP*123*1", "DTM*472*20260101", "CLP*123*1", "DTM*472*20260202"}), "123", "02/02/2026", true},
        {"date only in other chart", remit({"CLP*123*1", "DTM*472*20260101", "CLP*999*1", "DTM*472*20260202"}),
         "123", "02/02/2026", false},
        {"empty chart", remit({"CLP*5*1"}), "", "", true},
    };
    for (const auto& c : cases) {
        const auto prepared = prepareEraSearchText(c.text);
        ASSERT_TRUE(prepared) << c.name;
        EXPECT_EQ(eraTextMatches(*prepared, c.chart, c.dos), c.match) << c.name;
    }
    // Text must begin directly with ISA, so even a leading line break rules it out.
    EXPECT_FALSE(prepareEraSearchText("\r\n" + remit({"CLP*1*1"})));
    EXPECT_FALSE(prepareEraSearchText(kIsa + "GS*FA*A*B*1*2*7*X*004010~AK1*HC*1~"));
    // Holding the 835 version string is not enough for other bytes to pass. The space after \x04
    // is needed, since hex digits right behind it would be read as part of the escape.
    EXPECT_FALSE(prepareEraSearchText("PK\x03\x04 004010X091"));
    EXPECT_EQ(criterionDate("2/3/2026"), "02/03/2026");
    EXPECT_EQ(criterionDate("not a date"), "");
}

TEST(EraSearch, OverRptsSkipsWhatCannotBeRead) {
    SearchFixture f;
    // Stored with a line break after each tilde, so the claim must be found in that form too;
    // 123-1 matches the chart 123 by its prefix.
    f.add("a.835", replaceAll(remit({"CLP*123-1*1"}), "~", "~\r\n"));
    f.add("b.835", remit({"CLP*555*1"}));
    // Adds a path that does not exist and an empty one. Both must be passed over without ending
    // the search.
    f.registerAll({(f.data / "gone.835").string(), ""});
    struct Counting : EraSearchProgress {
        int steps = 0, max = 0;
        void start(int m) override { max = m; }
        void step() override { ++steps; }
    } progress;
    const auto results =
        searchRemittances(f.data.path(), {{"123", ""}, {"555", ""}, {"123", ""}}, progress);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].file, f.files[0]);
    EXPECT_EQ(results[1].file, f.files[1]);
    EXPECT_EQ(results[2].chart, "123");
    EXPECT_EQ(progress.max, 4);
    // 3 criteria over 4 rows give 12 steps, so rows that cannot be read are counted too. It is
    // checked here because the searches below use the same counter.
    EXPECT_EQ(progress.steps, 12);
    EXPECT_TRUE(searchRemittances(f.data.path(), {}, progress).empty());
    testsupport::TempFolder empty;  // no RPTS at all
    EXPECT_TRUE(searchRemittances(empty.path(), {{"1", ""}}, progress).empty());
}

}  // namespace
}  // namespace qm::responses
