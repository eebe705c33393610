// Payers' answers of shapes the other tests do not feed, against the oracle:
// every amount shown comes from its own claim's or check's segment, or is
// shown as not read; a payer's misformed number is named, never an error
// box; an acknowledgment answering two batches names each with its own
// status; one check number paying two payees is two checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/report/remittance_report_definitions.h"
#include "responses/answer_shapes.h"
#include "responses/era_parser.h"
#include "responses/era_save.h"
#include "responses/era_summary.h"
#include "responses/mailbox_commands.h"
#include "responses/report_view.h"
#include "temp_folder.h"
#include "x12_835_checks.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;

// The arguments of eraShape in its own order, with a name for the failure trace. The claims count
// is per check, so 2 and 2 make four claims.
struct Shape {
    const char* name;
    std::size_t checks, claims;
    bool interchangePerCheck, sharedNumber, serviceLines;
};
const Shape kShapes[] = {
    {"two batches of one file", 2, 2, true, false, false},
    {"two payees of one check", 2, 2, false, true, true},
    {"three checks, service lines", 3, 1, false, false, true},
};

// Parses the text and compares its rows with the uncut, correct shape. With misformed null an
// amount may be its own value or empty; with a spot given, that amount must be empty and named
// among the unread. A throw ends this helper alone, and the caller goes on to its next text.
void expectOracle(const answers::EraShape& shape, const std::string& text, const answers::AmountSpot* misformed,
                  const std::string& trace) {
    const EraRemarkTable remarks;
    EraParser parser(remarks);
    ASSERT_NO_THROW(parser.parse(text)) << trace;
    for (const std::string& fault : answers::eraOracleFaults(shape, parser, misformed)) ADD_FAILURE() << trace << ": " << fault;
}

// Every amount of every shape misformed, cut at each of its bytes, and cut
// there with the next interchange following whole.
TEST(AnswerShapes, EveryAmountShownIsItsOwnOrUnread) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const answers::EraShape shape = answers::eraShape(s.checks, s.claims, s.interchangePerCheck, s.sharedNumber, s.serviceLines);
        // The built text must itself be structurally whole, or the failures below would speak of
        // the builder and not of the parser.
        for (const std::string& problem : testing::x12_835Problems(shape.text)) ADD_FAILURE() << problem;
        expectOracle(shape, shape.text, nullptr, "whole");
        for (const answers::AmountSpot& spot : shape.spots) {
            const std::string where = spot.element + " of check " + std::to_string(spot.check) +
                                      (spot.claim ? " claim " + std::to_string(*spot.claim) : std::string());
            const std::string value = shape.text.substr(spot.offset, spot.length);
            std::string comma = value;
            // The amounts eraShape builds all hold a point, so find succeeds; 100.25 becomes
            // 100,25.
            comma.replace(comma.find('.'), 1, ",");
            for (const std::string& bad : {value + "S", comma, std::string("N/A")})
                expectOracle(shape, answers::withAmount(shape, spot, bad), &spot, where + " as " + bad);
            // Runs from no byte kept to the whole value. A charge of 100.25 cut after five bytes
            // leaves 100.2, a readable number that is not its own and must not be shown. A check
            // amount of 2011.00 cut to 2011 still has the right value, which is why no spot is
            // passed as misformed here.
            for (std::size_t kept = 0; kept <= spot.length; ++kept) {
                const std::size_t cut = spot.offset + kept;
                expectOracle(shape, shape.text.substr(0, cut), nullptr, where + " cut after " + std::to_string(kept));
                // Finds a header only when the cut lies in the first of two interchanges. The
                // joined text then puts a new header straight after a broken amount, and the
                // second batch must not lend its values to the first.
                const std::size_t next = shape.text.find("ISA*", cut);
                if (next != std::string::npos)
                    expectOracle(shape, shape.text.substr(0, cut) + shape.text.substr(next), nullptr,
                                 where + " cut after " + std::to_string(kept) + ", then the next interchange");
            }
        }
    }
}

// A misformed amount: no error box in the summary, the amount left out of the
// totals and named; the EOB names it on its check, its row shows it empty.
TEST(AnswerShapes, AMisformedAmountIsNamedNotABox) {
    const answers::EraShape shape = answers::eraShape(2, 2, false, false, false);
    for (const std::string element : {"CLP04", "BPR02"}) {
        SCOPED_TRACE(element);
        const answers::AmountSpot* spot = nullptr;
        // Picks the second check's own amount, or the payment of its second claim. The pointer
        // goes into shape.spots, so shape must outlive it.
        for (const answers::AmountSpot& s : shape.spots)
            if (s.element == element && s.check == 1 && (element == "BPR02" || s.claim == 1u)) spot = &s;
        ASSERT_NE(spot, nullptr);
        const std::string bad = element == "BPR02" ? "28,00" : "185.2S";
        const std::string text = answers::withAmount(shape, *spot, bad);
        dlg::ScriptedPrompter prompter;
        const EraSummary summary = DisplayERAStatistics(text, prompter);
        EXPECT_TRUE(prompter.calls().empty());
        if (element == "BPR02") {
            ASSERT_EQ(summary.unread.size(), 1u);
            EXPECT_NE(summary.unread[0].find("28,00"), std::string::npos);
            // The first check pays 1000.5 + 1010.5 = 2011.00. The second check's 2211.00 is
            // unreadable now and must be missing from the total.
            EXPECT_EQ(summary.lblTotalPmts, "Total Payments: $" + shape.checks[0].amount);
        }
        const EraRemarkTable remarks;
        EraParser parser(remarks);
        parser.parse(text);
        bool named = false;
        for (const EraRow& row : parser.rows()) {
            const bool ofSecondCheck = row.CHECKNUM == shape.checks[1].number;
            // Works both ways: rows of the second check, CHK102, must carry the bad text in their
            // note, and rows of CHK101 must not.
            EXPECT_EQ(row.EOB_NOTE.find(bad) != std::string::npos, ofSecondCheck) << row.PAT_CHART;
            named = named || (ofSecondCheck && row.EOB_NOTE.find(element) != std::string::npos);
            // A bad claim payment empties the paid amount of chart PT0011 alone, while a bad check
            // amount empties it on all rows of that check.
            if (element == "CLP04" && row.PAT_CHART == shape.checks[1].claims[1].chart) { EXPECT_FALSE(row.CLM_PAID); }
            if (element == "BPR02" && ofSecondCheck) { EXPECT_FALSE(row.CHK_AMT); }
        }
        EXPECT_TRUE(named);
    }
}

// One payer, one check number, one date paying two payees: two checks in the
// summary, two EOB headings, two per-check files, each structurally whole
// and holding its own payee only.
TEST(AnswerShapes, ThePayeeIsPartOfACheck) {
    // Both checks are CHK1001 from the same payer on the same date, so a reader that keys on those
    // three would merge them.
    const answers::EraShape shape = answers::eraShape(2, 1, false, true, false);
    dlg::ScriptedPrompter prompter;
    const EraSummary summary = DisplayERAStatistics(shape.text, prompter);
    ASSERT_EQ(summary.checkCount(), 2u);
    EXPECT_EQ(summary.lblEOBCount.rfind("This ERA file contains 2 EOBs", 0), 0u) << summary.lblEOBCount;
    EXPECT_NE(summary.checkListText.find("RIVERSIDE CLINIC"), std::string::npos);
    EXPECT_NE(summary.checkListText.find("WESTSIDE PEDIATRICS"), std::string::npos);

    // The definition is held in a variable because breaks refers into it. Breaking on both the
    // payee's name and id starts a new EOB when the payee changes under an unchanged check number.
    const report::ReportDefinition eob = report::eraReport();
    const std::vector<std::string>& breaks = eob.body.group->breakFields;
    EXPECT_NE(std::find(breaks.begin(), breaks.end(), "PRAC_NAME"), breaks.end());
    EXPECT_NE(std::find(breaks.begin(), breaks.end(), "PRAC_ID"), breaks.end());

    testsupport::TempFolder folder;
    dlg::ScriptedFileChooser chooser;
    const fs::path a = folder.path() / "a.era", b = folder.path() / "b.era";
    // The answers are used in order, so the first check goes to a.era and the second to b.era.
    chooser.choose(a.string()).choose(b.string());
    std::string eraText = summary.ERAText;
    EraSaveContext save{folder.path(), eraText, prompter, chooser};
    const std::vector<EraSaveOutcome> outcomes = SplitNSaveERAFIle((folder.path() / "r.835").string(), summary.ERAChecks, save);
    ASSERT_EQ(outcomes, (std::vector<EraSaveOutcome>{EraSaveOutcome::Saved, EraSaveOutcome::Saved}));
    ASSERT_EQ(chooser.requests().size(), 2u);
    // The proposed names must differ although the check number is shared, or accepting both would
    // write one file over the other.
    EXPECT_NE(chooser.requests()[0].fileName, chooser.requests()[1].fileName);
    const std::string first = testsupport::readBytes(a), second = testsupport::readBytes(b);
    EXPECT_TRUE(testing::x12_835Problems(first).empty());
    EXPECT_TRUE(testing::x12_835Problems(second).empty());
    EXPECT_NE(first.find("N1*PE*RIVERSIDE CLINIC"), std::string::npos);
    // Searching for the other payee's name shows that nothing of the neighbouring check slipped
    // into this file.
    EXPECT_EQ(first.find("WESTSIDE"), std::string::npos);
    EXPECT_NE(second.find("N1*PE*WESTSIDE PEDIATRICS"), std::string::npos);
    EXPECT_EQ(second.find("RIVERSIDE"), std::string::npos);
}

// A 997 answering two batches: the note names each with its own part's
// status; a cut part is incomplete on its own batch only.
TEST(AnswerShapes, AnAcknowledgmentOfTwoBatchesNamesEach) {
    // Ends eight digits into the nine-digit control number; the caller appends the last, so 1
    // gives 000000791. A number of two digits would break the header's fixed width.
    const std::string isa =
        "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261213*1015*U*00401*00000079";
    // The group trailer counts one set, so sets must hold exactly one ST to SE block.
    auto interchange = [&](int n, const std::string& sets) {
        return isa + std::to_string(n) + "*0*P*:~GS*FA*12345*QMSUBMIT01*20261213*1015*" + std::to_string(n) +
               "*X*004010~" + sets + "GE*1*" + std::to_string(n) + "~IEA*1*00000079" + std::to_string(n) + "~";
    };
    // The SE count includes ST and SE themselves: eight segments here, six in the accepted set.
    // Changing a set means changing its count.
    const std::string rejected101 =
        "ST*997*0001~AK1*HC*101~AK2*837*0001~AK3*NM1*15*2010BA*8~AK4*3*66*1~AK5*R*5~AK9*R*1*1*0~SE*8*0001~";
    const std::string accepted102 = "ST*997*0002~AK1*HC*102~AK2*837*0001~AK5*A~AK9*A*1*1*1~SE*6*0002~";
    // Both answers share one group here, hence GE*2 and a single interchange trailer.
    const std::string one = isa + "1*0*P*:~GS*FA*12345*QMSUBMIT01*20261213*1015*1*X*004010~" + rejected101 +
                            accepted102 + "GE*2*1~IEA*1*000000791~";
    const std::string first = interchange(1, rejected101);
    // Cut before AK5, so the batch number and the error details remain but the verdict is gone.
    const std::string cutFirst = first.substr(0, first.find("AK5*R"));
    // The last case keeps the nine characters AK1*HC*10 and loses the final digit of 101. The
    // remaining 10 must not pass for a batch number, so the note says unknown and the batch found
    // is 102, from the whole interchange that follows.
    const struct {
        const char* name;
        std::string text;
        std::string note;
        std::string batch;
    } cases[] = {
        {"one group", one, "Errors Reported on Batch 101; 1 other OK", "101"},
        {"two interchanges", first + interchange(2, accepted102), "Errors Reported on Batch 101; 1 other OK", "101"},
        {"the first cut", cutFirst + interchange(2, accepted102),
         "Errors Reported on Batch 101 (Incomplete Report); 1 other OK", "101"},
        {"the first cut inside its batch number", first.substr(0, first.find("AK1*HC*10") + 9) + interchange(2, accepted102),
         "Incomplete Report on an Unknown Batch; 1 other OK", "102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is 102 throughout, yet the note must still lead with the rejected or
        // incomplete batch and count 102 as the other one.
        EXPECT_EQ(ackBatchNote(c.text, 102), c.note);
        EXPECT_EQ(acknowledgedBatch(c.text), c.batch);
    }
}

}  // namespace
}  // namespace qm::responses
