/*
 * Checks the clean-up of a carrier's work table on two levels: the rules for single segments and
 * amounts through tables of input and expected text, and whole runs over a small MCANSI table on
 * disk. A whole run goes through the Cleanup fixture: a test fills the table, queues its replies
 * to error boxes, calls run, and then reads back the segments, the charges in HIST_TMP and the
 * boxes shown. Replies must be queued before the run. Tests that run more than once delete the
 * table between rounds, so each round starts from its own rows.
 */
#include "finishing/cleanup_totals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/progress_port.h"
#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "finishing/carrier_file_fixture.h"
#include "finishing/segment_rules.h"
#include "finishing/work_table.h"
#include "fixture_tables.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "temp_folder.h"

namespace qm::finishing {
namespace {

namespace fsys = std::filesystem;

// The same three separators that CarrierFileTest puts into the shared values, so the
// single-segment tests and the whole runs work on the same syntax.
const intake::X12Separators kSeps{"*", ":", "~"};

// ---- the rules for single segments ----

TEST(CleanSegment, FormatsConditionallyAndDropsEmptyTrailingParts) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Only trailing empty parts go: HI*BK:4019:*BF:25000::~ loses its last colons, while 11::1 and
    // the *** inside CLM stay, because dropping them would shift later values. NM1~ has no first
    // name, so it gets a 2 in element 2 and an empty element 1 before it. ISA must come back
    // unchanged, since its last element is the colon itself and would be taken for an empty part.
    const Case cases[] = {
        {"NM1*41*1*ACME*****46*X1~", "NM1*41*2*ACME*****46*X1~"},          // no first name: organisation
        {"NM1*IL*2*DOE*JANE****MI*X1~", "NM1*IL*1*DOE*JANE****MI*X1~"},    // a first name: person
        {"NM1*41*2*ACME*****46~", "NM1*41*2*ACME~"},                       // no ID: no qualifier
        {"PER*IC*JANE*TE~", "PER*IC*JANE~"},                               // a name without a number
        {"PER*IC*JANE*TE*5551234*EX~", "PER*IC*JANE*TE*5551234~"},         // no second number
        {"PAT*01****XX*19800101~", "PAT*01****D8*19800101~"},
        {"PAT*01****D8~", "PAT*01~"},
        {"DMG**19600115*F~", "DMG*D8*19600115*F~"},
        {"DMG*D8~", "DMG~"},
        {"SV1*HC:A123:::*75.00~", "SV1*HC:A123*75.00~"},
        {"REF*EI*~", "REF*EI~"},
        {"N3*~", "N3~"},
        {"NM1~", "NM1**2~"},
        {"HI*BK:4019:*BF:25000::~", "HI*BK:4019*BF:25000~"},
        {"CLM*A1*100***11::1*Y*A*Y*Y*C~", "CLM*A1*100***11::1*Y*A*Y*Y*C~"},
        {"ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~",
         "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanSegment(kSeps, c.in), c.out) << c.in;
        // The quick test never passes over a segment the pass would change.
        if (!MayNeedCleaning(kSeps, c.in)) {
            EXPECT_EQ(c.out, std::string(c.in)) << c.in;
        }
    }
    // These two hold empty parts, but none that trails. They prove that the quick test can say no;
    // one that said yes to everything would pass the loop above.
    EXPECT_FALSE(MayNeedCleaning(kSeps, "CLM*A1*100***11::1*Y*A*Y*Y*C~"));
    EXPECT_FALSE(MayNeedCleaning(kSeps, "SV1*HC:99213*100*UN*1***1~"));
}

// The segment pass as the text routines spell it, element by element: what
// the in-place reading of one-character separators must give.
std::string cleanedByTextRoutines(const intake::X12Separators& seps, std::string segment) {
    const auto empty = [&](int element) { return intake::GetFieldValue(seps, element, 0, segment, true).empty(); };
    // Works on the captured segment itself, so each later test for an empty element sees the
    // values already put.
    const auto put = [&](int element, std::string_view value) {
        segment = intake::PutFieldValue(seps, element, 0, segment, value);
    };
    const std::string_view id = std::string_view(segment).substr(0, 3);
    if (id == "NM1") {
        // Element 2 follows from the first name in element 4 whatever it held before. An emptied
        // qualifier in element 8 leaves trailing separators, which the replacements further down
        // remove.
        put(2, empty(4) ? "2" : "1");
        if (empty(9)) put(8, "");
    } else if (id == "PER") {
        if (empty(4)) put(3, "");
        if (empty(6)) put(5, "");
    } else if (id == "PAT") {
        // The qualifier is set or cleared by the date alone, so XX becomes D8 when a date follows,
        // and a D8 without a date goes.
        put(5, empty(6) ? "" : "D8");
    } else if (id == "DMG") {
        put(1, empty(2) ? "" : "D8");
    }
    if (id == "ISA") return segment;
    const std::string e(seps.element), s(seps.subElement), t(seps.terminator);
    // The order matters. In REF*A*:~ the colon goes first, giving REF*A*~, and then the star,
    // giving REF*A~. With the star pair first, nothing would match and a trailing star would be
    // left.
    for (const auto& [from, to] : {std::pair{s + e, e}, std::pair{s + t, t}, std::pair{e + t, t}}) {
        // With an empty sub-element separator the first pair would replace * by *, and the search
        // below would find it again for ever.
        if (from.size() < 2) continue;  // no sub-element separator
        // The search restarts from the beginning after each replacement, so a run collapses step
        // by step: ::~ becomes :~ and then ~.
        for (std::size_t at; (at = segment.find(from)) != std::string::npos;) segment.replace(at, from.size(), to);
    }
    return segment;
}

// Segments of every shape a pass can meet (missing, empty, composite and
// terminator-only elements, separators doubled, texts after a terminator),
// made from a few characters: the pass gives what the text routines give,
// and the quick test passes over none that changes.
TEST(CleanSegment, ReadsSegmentsInPlaceAsTheTextRoutinesDo) {
    const char* const ids[] = {"NM1", "PER", "PAT", "DMG", "REF", "ISA"};
    // The star stands three times so that it is drawn more often than the other pieces, which
    // gives more elements and more empty ones.
    const std::string pieces[] = {"*", "*", "*", ":", "~", "A", "1", "2", "D8", " ", "x"};
    const intake::X12Separators noSubElement{"*", "", "~"};
    // The fixed start value gives the same 10000 segments on each run, so a failure can be
    // repeated.
    std::uint32_t state = 12345;
    // The comma expression first advances the state, which wraps as an unsigned value, and then
    // returns 15 of its upper bits, a number from 0 to 32767.
    const auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    for (int n = 0; n < 10000; ++n) {
        std::string segment = ids[next() % std::size(ids)];
        // Adds 0 to 15 pieces, so a bare segment name can occur as well. A ~ among the pieces puts
        // text after a terminator.
        for (std::uint32_t length = next() % 16; length > 0; --length) segment += pieces[next() % std::size(pieces)];
        if (next() % 4 != 0) segment += "~";
        for (const intake::X12Separators& seps : {kSeps, noSubElement}) {
            const std::string expected = cleanedByTextRoutines(seps, segment);
            ASSERT_EQ(CleanSegment(seps, segment), expected) << segment;
            // Checked in one direction only: the quick test may ask for cleaning where nothing
            // changes, but it must not miss a segment that does change.
            if (expected != segment) { ASSERT_TRUE(MayNeedCleaning(seps, segment)) << segment; }
            // A value said to be there already is one that putting leaves as it is.
            for (int element = 0; element < 6; ++element)
                for (const char* value : {"", "1", "2", "D8", "A1"}) {
                    // Defines what HoldsElementValue must answer: true exactly when putting the
                    // value would give back the same text, also for elements past the end of the
                    // segment.
                    const bool unchanged = intake::PutFieldValue(seps, element, 0, segment, value) == segment;
                    ASSERT_EQ(HoldsElementValue(seps, segment, element, value), unchanged)
                        << segment << " " << element << " " << value;
                }
        }
    }
}

// ".00" leaves amounts only: the claim number K.001 and a quantity 1.000
// stay whole (a plain text replacement made them K1 and 10).
TEST(RemoveZeroDecimals, DropsAllZeroDecimalsOfAmountsOnly) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The place decides, not the text: in CLM*100.00*100.00~ the claim number keeps its decimals
    // and the amount loses them. In SV2 the 12.00 inside the composite stays. Decimals go only
    // when all are zero, so 12.50 and 12.05 are kept, 1.000 becomes 1, and a bare .00 becomes 0
    // rather than an empty element.
    const Case cases[] = {
        {"SV1*HC:A123*75.00~", "SV1*HC:A123*75~"},
        {"CLM*K.001*125.00***11::1~", "CLM*K.001*125***11::1~"},
        {"CLM*100.00*100.00~", "CLM*100.00*100~"},
        {"SV1*HC:99213*100.000*UN*1.000***1~", "SV1*HC:99213*100*UN*1***1~"},
        {"AMT*D*12.50~", "AMT*D*12.50~"},
        {"AMT*D*12.05~", "AMT*D*12.05~"},
        {"AMT*D*.00~", "AMT*D*0~"},
        {"AMT*D*-5.00~", "AMT*D*-5~"},
        {"SV2*0450*HC:12.00*150.00*UN*2.00~", "SV2*0450*HC:12.00*150*UN*2~"},
        {"AMT*D*7.00", "AMT*D*7"},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveZeroDecimals(kSeps, c.in), c.out) << c.in;
}

TEST(ClaimTotals, TextOfTheTotalInClm02AndHistory) {
    struct Case {
        double total;
        const char* clm02;
        const char* history;
    };
    // One total has two spellings: CLM02 takes two decimals or none, the history drops trailing
    // zeros, so 125.5 is 125.50 in one and 125.5 in the other. 0.1 + 0.2 is not exactly 0.3 in
    // binary and must be rounded; 1234567.8 must not turn into an exponent or lose digits.
    const Case cases[] = {
        {100 + 25.5, "125.50", "125.5"}, {100 + 25, "125", "125"},   {100.25 + 25, "125.25", "125.25"},
        {5, "5", "5"},                   {0, "0", "0"},              {0.5, "0.50", "0.5"},
        {0.1 + 0.2, "0.30", "0.3"},      {1234567.8, "1234567.80", "1234567.8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClaimChargeText(c.total), c.clm02) << c.total;
        EXPECT_EQ(TotalText(c.total), c.history) << c.total;
    }
}

TEST(ClaimTotals, AmountsReadAsNumbersOrFailWithTypeMismatch) {
    EXPECT_DOUBLE_EQ(AmountValue("25.5"), 25.5);
    EXPECT_DOUBLE_EQ(AmountValue(" 7 "), 7);
    EXPECT_DOUBLE_EQ(AmountValue("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(AmountValue("1E2"), 100);
    // An empty text is an error here, although a whole run passes over an empty charge without a
    // box. Thousands separators and currency signs are refused too, not skipped.
    for (const char* bad : {"{BLANK}", "", "12A", "1,234", "$5", "."}) {
        try {
            AmountValue(bad);
            // Reached only when nothing was thrown. Without it, a bad text that was accepted would
            // go unnoticed.
            ADD_FAILURE() << bad;
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), 13) << bad;
        }
    }
}

// ---- the clean-up of a work table ----

using testing::linesOf;

// Keeps two stores apart: the history table HIST_TMP in the data folder and the work table MCANSI
// in the carrier folder. A test must make the work table itself, with useFixture or makeTable.
class Cleanup : public testing::CarrierFileTest {
protected:
    void SetUp() override {
        // The base has to run first, as it creates the folders that the tables below are written
        // to.
        CarrierFileTest::SetUp();
        common::tables::CreateTempHXTable(data_);
        db::Database d(data_);
        // The charge 999 is a marker: a claim that still has it after a run was not written to.
        for (int ucn : {1, 2, 3})
            d.exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARGE) VALUES (?, 'MC', 999)", {std::int64_t{ucn}});
    }

    void useFixture() {
        testsupport::makeTableFromCsv(fsys::path(QM_FIXTURES_DIR) / "finishing/small_work_table.csv", carrier_,
                                      "MCANSI");
    }

    // A work table of the given segments, in this order, one claim each
    // where a CLAIM number is given.
    struct Row {
        // Claim 0 marks a segment that belongs to no claim, such as ST or SE. Rows with the same
        // segindex are expected back in the order given, as the two SV2 lines of the institutional
        // test show.
        std::int64_t claim, segindex;
        std::string text;
    };
    // Splits a text at 250 characters over the two text fields, so 262 characters are stored as
    // 250 and 12. The values are given by position and must follow the field order of RAW_ANSI.
    void makeTable(const std::vector<Row>& rows) {
        auto table = dbf::Table::create(carrier_ / "MCANSI.dbf", common::tables::RAW_ANSI().fields);
        for (const Row& r : rows) {
            const std::string first = r.text.substr(0, 250);
            const std::string rest = r.text.size() > 250 ? r.text.substr(250) : "";
            table.append({std::string("2300"), std::string("MC"), std::int64_t{1}, std::int64_t{1}, std::int64_t{1},
                          std::int64_t{0}, r.claim, std::int64_t{0}, r.segindex, first, rest, false});
        }
    }

    // Runs the clean-up with a guard of its own, whose name appears in the error boxes. The guard
    // ends with this call, so its abort state is copied to aborted_ for the test to read.
    CleanupResult run() {
        common::ErrorGuard guard(prompter_, "AnsiPostFormats");
        OutboxItem item(ports_, "BATCH 57");
        CleanupResult result = CleanUpCarrierFile(ports_, guard, item);
        aborted_ = guard.aborted();
        return result;
    }

    // Opens the work table anew, so the tests see what the run stored on disk, in loop order and
    // with both text fields joined.
    std::vector<std::string> segments() {
        WorkTable table(carrier_, "MC");
        std::vector<std::string> out;
        for (const WorkRow* r : table.inLoopOrder()) out.push_back(r->text);
        return out;
    }

    // Fails with an exception when the claim has no history row, rather than giving a 0 that could
    // pass for a charge.
    double charge(int ucn) {
        db::Database d(data_);
        return db::asReal(d.queryAll("SELECT CHARGE FROM HIST_TMP WHERE UCN = ?", {std::int64_t{ucn}}).rows.at(0).at(0));
    }

    bool aborted_ = false;
};

TEST_F(Cleanup, LeavesTheFinishedSegmentsTotalsAndCounts) {
    useFixture();
    const CleanupResult result = run();

    EXPECT_FALSE(aborted_);
    EXPECT_TRUE(prompter_.calls().empty());
    // Excluded claim 2 and its subscriber are gone, so are PRV*RF*ZZ, N3*~,
    // REF*EI*~ and the bare NM1; HL levels are renumbered 1 to 4, the
    // subscriber with a patient level gets HL04 1; SE01 counts ST to SE;
    // GE01 and IEA01 count one set and one group.
    EXPECT_EQ(segments(), linesOf(fsys::path(QM_FIXTURES_DIR) / "finishing/small_finished.txt"));
    EXPECT_EQ(result.segmentCount, 28);
    // Only claims 1 and 3 count: 125.5 + 40 = 165.5. The excluded claim 2 must not enter the file
    // total.
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 125.5 + 40);
    EXPECT_DOUBLE_EQ(charge(1), 125.5);
    EXPECT_DOUBLE_EQ(charge(2), 999);  // excluded: not touched
    EXPECT_DOUBLE_EQ(charge(3), 40);

    const std::vector<std::string> actions = {
        "Formatting your claims file!", "Packaging your claims files!", "Removing Excluded Claims",
        "Checking COnditional Formatting!", "Removing Extra Control Characters!", "Removing Invalid Segments",
        "Calculating Segments!"};
    // Compares the whole list, so a step that is added, left out, moved or reworded fails here.
    // The texts must match to the letter, odd capitals included.
    EXPECT_EQ(progress_.actions, actions);
    EXPECT_EQ(outbox_.find("BATCH 57")->field(3), "Performing File Calculations...");
}

TEST_F(Cleanup, SplitsLongSegmentsAt250AndKeepsTheirBlanks) {
    // 260 characters that the clean-up shortens to 249, and 262 characters
    // with a blank as their 250th that it leaves alone.
    const std::string shrinking = "NTE*ADD*" + std::string(240, 'X') + std::string(11, '*') + "~";
    std::string blank = "NTE*ADD*" + std::string(253, 'Y') + "~";
    blank[249] = ' ';
    // The SE count of 1 is wrong on purpose: the run has to replace it with 4, the number of rows
    // from ST to SE.
    makeTable({{0, 100, "ST*837*0001~"}, {0, 9000, shrinking}, {0, 9100, blank}, {0, 24000, "SE*1*0001~"}});
    ASSERT_EQ(shrinking.size(), 260u);
    ASSERT_EQ(blank.size(), 262u);

    run();

    auto table = dbf::Table::open(carrier_ / "MCANSI.dbf", dbf::Table::Mode::ReadOnly);
    const int raw = table.fieldIndex("RAWDATA"), raw2 = table.fieldIndex("RAWDATA2");
    EXPECT_EQ(std::get<std::string>(table.get(1, raw)), "NTE*ADD*" + std::string(240, 'X') + "~");
    // The old text had 10 characters in the second field. If they stayed there, they would be
    // joined to the new 249 and spoil the segment.
    EXPECT_TRUE(dbf::isNull(table.get(1, raw2)));
    // Character fields in a DBF file are padded with blanks, so a real blank at place 250 is
    // easily trimmed away. The text would then come back one character short.
    EXPECT_EQ(segments()[2], blank);
    EXPECT_EQ(segments()[3], "SE*4*0001~");
}

// The short-segment rules read RAWDATA without regard to case and compare
// it whole: a leading blank, a longer text or another first letter keeps a
// segment.
TEST_F(Cleanup, ShortSegmentsGoWhateverTheirLetterCase) {
    const char* const texts[] = {"nm1*x~",  "Nm1*41*2*ACME~", "n3~",        " N3~",         "N3*~",  "n4*~",
                                 "REF*EI1~", "ref*e~",         "XREF~",      "prv*rf*zz~",   "PRV*RF*ZZ*1~"};
    std::vector<Row> rows;
    // The segindex rises by 10 from 1000, so the segments that stay come back in the order of the
    // list.
    for (const char* text : texts) rows.push_back({0, 1000 + 10 * static_cast<std::int64_t>(rows.size()), text});
    makeTable(rows);

    run();

    EXPECT_FALSE(aborted_);
    // Five of the eleven texts stay, and they keep their own letter case: Nm1 is not changed to
    // NM1.
    EXPECT_EQ(segments(), (std::vector<std::string>{"Nm1*41*2*ACME~", " N3~", "REF*EI1~", "XREF~", "PRV*RF*ZZ*1~"}));
}

TEST_F(Cleanup, EachTrailerTakesItsHeadersControlNumber) {
    makeTable({{0, 10, "ISA*00*          *00*          *ZZ*A              *ZZ*B              *261212*0930*U*00401*"
                       "000000417*0*P*:~"},
               {0, 50, "GS*HC*A*B*20261212*0930*417*X*004010X098A1~"},
               {0, 100, "ST*837*0417~"},
               {0, 24000, "SE*99*0139~"},
               {0, 24100, "GE*3*139~"},
               {0, 24200, "IEA*2*000000454~"}});
    run();
    EXPECT_FALSE(aborted_);
    const std::vector<std::string> out = segments();
    ASSERT_EQ(out.size(), 6u);
    // The count is 2 because ST and SE count themselves. Each number keeps the width of its own
    // header: 0417 from ST, 417 from GS and 000000417 from ISA.
    EXPECT_EQ(out[3], "SE*2*0417~");
    EXPECT_EQ(out[4], "GE*1*417~");
    EXPECT_EQ(out[5], "IEA*1*000000417~");
}

// A trailer's damaged number takes its header's whole, tail and all gone;
// a trailer whose header is missing keeps its own number for the file
// check to report, rather than an empty one.
TEST_F(Cleanup, DamagedOrHeaderlessTrailersAreNotLeftHalfWritten) {
    const std::string isa = "ISA*00*          *00*          *ZZ*A              *ZZ*B              *261212*0930*U*00401*"
                            "000000417*0*P*:~";
    const std::string gs = "GS*HC*A*B*20261212*0930*417*X*004010X098A1~";
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::string> trailers;  // SE, GE and IEA as finished
    };
    // Counts follow what is there, even when a header is missing: without GS the IEA counts 0
    // groups, without ST the GE counts 0 sets, and the SE counts only itself. The other trailers
    // still take the numbers of the headers they have.
    const Case cases[] = {
        {"damaged trailers",
         {{0, 10, isa}, {0, 50, gs}, {0, 100, "ST*837*0417~"}, {0, 24000, "SE*99*0139:7~"},
          {0, 24100, "GE*3*139:5~"}, {0, 24200, "IEA*2*000000101:01~"}},
         {"SE*2*0417~", "GE*1*417~", "IEA*1*000000417~"}},
        {"no GS",
         {{0, 10, isa}, {0, 100, "ST*837*0417~"}, {0, 24000, "SE*99*0417~"}, {0, 24100, "GE*1*139~"},
          {0, 24200, "IEA*1*000000417~"}},
         {"SE*2*0417~", "GE*1*139~", "IEA*0*000000417~"}},
        {"no ST",
         {{0, 10, isa}, {0, 50, gs}, {0, 24000, "SE*1*0139~"}, {0, 24100, "GE*1*417~"},
          {0, 24200, "IEA*1*000000417~"}},
         {"SE*1*0139~", "GE*0*417~", "IEA*1*000000417~"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first round there is no file yet; remove then returns false and does not throw.
        fsys::remove(carrier_ / "MCANSI.dbf");
        makeTable(c.rows);
        run();
        EXPECT_FALSE(aborted_);
        const std::vector<std::string> out = segments();
        // Has to hold before the last three segments are taken, since stepping back past the
        // beginning of the list would be undefined.
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()), c.trailers);
    }
}

TEST_F(Cleanup, AnAltaPointFileTakesItsBatchNumberInEveryControlNumber) {
    // A file the claim generator wrote as batch 1, finished again as batch 3.
    const std::vector<Row> file{
        {0, 10, "ISA*00*          *00*          *ZZ*A              *ZZ*B              *261212*0930*U*00401*"
                "000000001*0*P*:~"},
        {0, 50, "GS*HC*A*B*20261212*0930*1*X*004010X098A1~"},
        {0, 100, "ST*837*0001~"},
        {0, 200, "BHT*0019*00*000001*20261212*0930*CH~"},
        {0, 24000, "SE*99*0001~"},
        {0, 24100, "GE*1*1~"},
        {0, 24200, "IEA*1*000000001~"}};
    // The batch number is 3 in both rounds, so IsAltaPoint alone decides whether the control
    // numbers change.
    shared_.BatchNumber = 3;
    for (const bool altaPoint : {true, false}) {
        SCOPED_TRACE(altaPoint ? "AltaPoint" : "other practice systems");
        shared_.IsAltaPoint = altaPoint;
        makeTable(file);
        run();
        EXPECT_FALSE(aborted_);
        const std::vector<std::string> out = segments();
        ASSERT_EQ(out.size(), 7u);
        // The same number is written in four widths: nine digits in ISA and IEA, no padding in GS
        // and GE, four digits in ST and SE, six in BHT.
        const std::string n9 = altaPoint ? "000000003" : "000000001", n = altaPoint ? "3" : "1",
                          n4 = altaPoint ? "0003" : "0001", n6 = altaPoint ? "000003" : "000001";
        // The elements of ISA have fixed widths, which puts the nine-digit control number at
        // offset 90.
        EXPECT_EQ(out[0].substr(90, 9), n9);
        EXPECT_EQ(out[1], "GS*HC*A*B*20261212*0930*" + n + "*X*004010X098A1~");
        EXPECT_EQ(out[2], "ST*837*" + n4 + "~");
        EXPECT_EQ(out[3], "BHT*0019*00*" + n6 + "*20261212*0930*CH~");
        EXPECT_EQ(out[4], "SE*3*" + n4 + "~");
        EXPECT_EQ(out[5], "GE*1*" + n + "~");
        EXPECT_EQ(out[6], "IEA*1*" + n9 + "~");
        // The next round must start again from the numbers of batch 1, not from the rows this
        // round has rewritten.
        fsys::remove(carrier_ / "MCANSI.dbf");
    }
}

TEST_F(Cleanup, InstitutionalChargesComeFromElementThree) {
    shared_.ClaimType = "UB92";
    makeTable({{1, 5500, "CLM*U1*0***13:A:1~"},
               {1, 16200, "SV2*0450*HC:99283*150.00*UN*1~"},
               {1, 16200, "SV2*0300*HC:80053*24.5*UN*1~"}});
    const CleanupResult result = run();
    // 150.00 + 24.5 gives 174.50 in CLM02, in place of the 0 it held. The service line itself is
    // shortened to 150.
    EXPECT_EQ(segments()[0], "CLM*U1*174.50***13:A:1~");
    EXPECT_EQ(segments()[1], "SV2*0450*HC:99283*150*UN*1~");
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 174.5);
    EXPECT_DOUBLE_EQ(charge(1), 174.5);
}

TEST_F(Cleanup, AChargeThatIsNoNumberShowsTheErrorBoxAndIgnoreSkipsIt) {
    makeTable({{1, 5500, "CLM*A1*0~"}, {1, 16200, "SV1*HC:99213*1X~"}, {1, 16200, "SV1*HC:99213*30~"}});
    prompter_.reply(dlg::UserReply::Ignore);
    const CleanupResult result = run();

    ASSERT_EQ(prompter_.calls().size(), 1u);
    const dlg::PromptCall& box = prompter_.calls()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, dlg::Buttons::AbortRetryIgnore);
    EXPECT_NE(box.text.find("Error 13: Type mismatch"), std::string::npos);
    EXPECT_NE(box.text.find("in AnsiPostFormats"), std::string::npos);
    // Ignore leaves out only the line with 1X; the 30 of the next line is still added, both to the
    // claim and to the file total.
    EXPECT_EQ(segments()[0], "CLM*A1*30~");
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 30);
}

// An empty or missing amount is for the claim checks to report: it adds
// nothing and stops nothing.
TEST_F(Cleanup, AnEmptyOrMissingChargeAddsNothingWithoutAnErrorBox) {
    // Three shapes of no amount: an empty element, no element at all, and a blank. The second line
    // of 30 shows that adding goes on after each of them.
    for (const char* line : {"SV1*HC:99213*~", "SV1*HC:99213~", "SV1*HC:99213* ~"}) {
        SCOPED_TRACE(line);
        makeTable({{1, 5500, "CLM*A1*0~"}, {1, 16200, line}, {1, 16200, "SV1*HC:99213*30~"}});
        const CleanupResult result = run();
        EXPECT_TRUE(prompter_.calls().empty());
        EXPECT_FALSE(aborted_);
        EXPECT_EQ(segments()[0], "CLM*A1*30~");
        EXPECT_DOUBLE_EQ(result.fileChargeTotal, 30);
        fsys::remove(carrier_ / "MCANSI.dbf");
    }
}

TEST_F(Cleanup, AMissingOutboxRowFailsEachStatusUpdateOnly) {
    useFixture();
    outbox_.clear();
    // One reply for each status update that fails. The exact count of three boxes below means that
    // a new status update in the clean-up needs another reply here.
    for (int i = 0; i < 3; ++i) prompter_.reply(dlg::UserReply::Ignore);
    const CleanupResult result = run();

    ASSERT_EQ(prompter_.calls().size(), 3u);
    for (const auto& call : prompter_.calls()) EXPECT_NE(call.text.find("Error 35601"), std::string::npos);
    // Segments and totals equal those of an undisturbed run, so a failed status update costs
    // nothing but its message.
    EXPECT_EQ(segments(), linesOf(fsys::path(QM_FIXTURES_DIR) / "finishing/small_finished.txt"));
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 165.5);
}

TEST_F(Cleanup, AbortLeavesAtOnce) {
    // No work table: the first statement on it fails.
    prompter_.reply(dlg::UserReply::Abort);
    run();
    EXPECT_TRUE(aborted_);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    // The text is matched as the error box spells it, and the line number in it belongs to the
    // failing step.
    EXPECT_NE(prompter_.calls()[0].text.find("The error occured at line: 22"), std::string::npos);
    // The last action is the one announced before the failure, which shows that no later step was
    // begun after Abort.
    EXPECT_EQ(progress_.actions.back(), "Removing Excluded Claims");
}

TEST_F(Cleanup, RetryRepeatsTheFailingStep) {
    // The work table is away when the first statement on it runs, and back
    // when the box is answered with Retry.
    useFixture();
    fsys::rename(carrier_ / "MCANSI.dbf", carrier_ / "MCANSI.hidden");
    // A scripted reply can only answer. Here the table must come back between the failure and the
    // repeat, so this prompter restores the file while it answers the box.
    class Restoring : public dlg::Prompter {
    public:
        explicit Restoring(fsys::path folder) : folder_(std::move(folder)) {}
        dlg::UserReply messageBox(const std::string& text, const std::string&, dlg::Buttons, dlg::Icon,
                                  int) override {
            texts.push_back(text);
            // Works once only: a second box would find no hidden file, and rename would throw.
            fsys::rename(folder_ / "MCANSI.hidden", folder_ / "MCANSI.dbf");
            return dlg::UserReply::Retry;
        }
        std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                            bool) override {
            return std::nullopt;
        }
        std::vector<std::string> texts;

    private:
        fsys::path folder_;
    } restoring(carrier_);
    // The run helper uses the fixture's own prompter, so the test builds ports and guard around
    // this one and repeats the helper's steps.
    FinishingPorts ports{shared_, restoring, progress_, outbox_};
    common::ErrorGuard guard(restoring, "AnsiPostFormats");
    OutboxItem item(ports, "BATCH 57");
    const CleanupResult result = CleanUpCarrierFile(ports, guard, item);

    // A single box and the usual totals show that Retry went on from the failed step and that no
    // charge was added twice.
    EXPECT_EQ(restoring.texts.size(), 1u);
    EXPECT_EQ(segments(), linesOf(fsys::path(QM_FIXTURES_DIR) / "finishing/small_finished.txt"));
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 165.5);
}

}  // namespace
}  // namespace qm::finishing
