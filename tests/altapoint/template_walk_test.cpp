/*
 * Small template tables are built in memory, walked up to a stop segment index, and judged by the
 * segment texts written, the IF state, the logged errors and the message boxes. Rows go into a
 * cursor; the walk reads them from there, gets their values through a field resolver, and hands
 * finished segments to a collecting sink. Cursor position, IF state and history values live in the
 * walk's objects, so a second run on the same ones goes on where the first stopped. Replies to
 * expected boxes are queued before the run that shows them.
 */
#include "altapoint/template_walk.h"

#include <gtest/gtest.h>

#include <map>

#include "common/routines.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::altapoint {
namespace {

// These are strings, not characters, so that a literal such as "NM1" can be joined to them with +;
// a literal plus a char would be pointer arithmetic.
const std::string E(1, kElementSeparator);
const std::string S(1, kSubElementSeparator);
const std::string T(1, kSegmentTerminator);

class NoRecords : public ClaimRecords {
public:
    // An alias with no entry in rows gives null. The pointer handed out leads into the map itself,
    // so it holds until that entry is erased.
    const RecordRow* record(std::string_view alias) const override {
        auto it = rows.find(std::string(alias));
        return it == rows.end() ? nullptr : &it->second;
    }
    std::optional<RecordRow> providerIdRow(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<RecordRow> feeRow(const std::string&, const std::string&) override { return std::nullopt; }
    int lineNumber() const override { return 1; }
    std::string feeCode() const override { return {}; }
    std::map<std::string, RecordRow> rows;
};

// One object takes the sink, walk log and error log roles, which is why Walk passes out several
// times. Log lines are dropped; segments and errors are kept in the order they arrive.
struct Collect : SegmentSink, WalkLog, TemplateErrorLog {
    void write(const BuiltSegment& s) override { segments.push_back(s); }
    void line(const std::string&) override {}
    void append(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : segments)
            out.push_back(s.text);
        return out;
    }
    std::vector<BuiltSegment> segments;
    std::vector<std::string> errors;
};

// A template row: SEGINDEX, TYPE, ELEMENT, SUBELEMENT, RESULT.
TemplateRow L(int seg, int element, std::string value, std::optional<int> sub = std::nullopt, std::string loop = "2300") {
    // The loop defaults to 2300, which the message and segment checks rely on.
    TemplateRow r;
    r.segIndex = seg;
    r.type = "L";
    r.element = element;
    r.subElement = sub;
    r.result = std::move(value);
    r.loop = std::move(loop);
    r.elementId = "E" + std::to_string(element);
    // L(300, 1, "C", 3) gives "300-1-3", and without a component "300-1". Two calls with the same
    // segment, element and component therefore share a SEGELEMENT, the key by which rows are
    // grouped.
    r.segElement = std::to_string(seg) + "-" + std::to_string(element) + (sub ? "-" + std::to_string(*sub) : "");
    return r;
}
// The defaults compare A with A, so the condition holds; passing "B" as the last argument makes it
// fail. Two rows of one type in one segment get the same SEGELEMENT, such as "ELSE100".
TemplateRow Cond(int seg, const char* type, std::string value = "A", std::string compare = "A") {
    TemplateRow r;
    r.segIndex = seg;
    r.type = type;
    r.value1 = std::move(value);
    r.op1 = "=";
    r.compare1 = std::move(compare);
    r.segElement = std::string(type) + std::to_string(seg);
    return r;
}
// The row a run stops at: its segment index has to equal the stop value given to run().
TemplateRow End(int seg) {
    TemplateRow r = L(seg, 0, "END");
    r.segElement = "END";
    return r;
}
// Rows given the same segElement form one command group. The second condition is set to empty
// strings, not left unset, and cmd may be nullopt to model a missing command. The loop is not
// filled in, which shows as a blank loop in the error log.
TemplateRow Ic(int seg, int element, const char* segElement, std::optional<std::string> cmd, std::string value,
               std::string compare, std::string result, std::optional<int> sub = std::nullopt) {
    TemplateRow r;
    r.segIndex = seg;
    r.type = "IC";
    r.element = element;
    r.subElement = sub;
    r.segElement = segElement;
    r.elementId = "IC" + std::to_string(element);
    r.icCmd = std::move(cmd);
    r.icVal1 = std::move(value);
    r.icOp1 = "=";
    r.icCom1 = std::move(compare);
    r.icAndOr = "";
    r.icVal2 = "";
    r.icOp2 = "";
    r.icCom2 = "";
    r.icResult = std::move(result);
    return r;
}

// The members are declared in order of dependence: the resolver is built on records, prompter and
// out, and the walk on the cursor and the resolver. Moving walk or fields further up would hand
// them objects not yet constructed.
struct Walk {
    explicit Walk(std::vector<TemplateRow> rows) : cursor(std::move(rows)) {}
    // The default stop matches End(24000); tests with a shorter template pass their own stop
    // value.
    TemplateWalk::End run(int stop = 24000, int line = 1) { return walk.fillLoops(stop, line); }
    NoRecords records;
    Collect out;
    dlg::ScriptedPrompter prompter;
    FieldResolver fields{records, prompter, out};
    TemplateCursor cursor;
    TemplateWalk walk{cursor, fields, out, out, prompter, out};
};

TEST(TemplateWalk, ValuesArePlacedAtTheirElementsAndComponents) {
    Walk w({L(100, 0, "NM1"), L(100, 1, "85"), L(100, 3, "X"),            // a gap stays empty
            L(200, 0, "SV1"), L(200, 1, "A", 1), L(200, 1, "B", 2),       // a composite element
            L(300, 0, "HI"), L(300, 1, "C", 3),                            // component 3 after a simple element
            L(400, 0, "REF"), L(400, 2, "X"), L(400, 1, "Y"),              // a lower element cuts the higher off
            L(500, 0, "ONLY"),                                             // only its identifier: not written
            L(600, 0, "DTP"), L(600, 1, "B", 2),                           // components carry across segments
            End(24000)});
    EXPECT_EQ(w.run(), TemplateWalk::End::Stopped);
    // Six segments go in and five come out, as ONLY has no element to write. In HI the value sits
    // at component 3, so two component separators stand before it; in REF the later Y at element 1
    // leaves nothing of the X at element 2.
    EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"NM1" + E + "85" + E + E + "X" + T,
                                                       "SV1" + E + "A" + S + "B" + T,
                                                       "HI" + E + S + S + "C" + T,
                                                       "REF" + E + "Y" + T,
                                                       "DTP" + E + S + "B" + T}));
    // The stop row is not consumed: the cursor rests on it, and a further run starts there.
    EXPECT_EQ(w.cursor.current().segIndex, 24000);
    EXPECT_EQ(w.out.segments[0].loop, "2300");
}

TEST(TemplateWalk, TheFlatIfStateFollowsItsTable) {
    // As the table shows, 0 is outside any IF, 1 is a branch that applies, 2 is one that failed
    // with a later branch still possible, and 3 means a branch was already taken. The state is
    // flat: an IF gives 1 or 2 whatever was there before, so an inner IF would overwrite the outer
    // one's state.
    struct Case {
        int before;
        const char* type;
        bool holds;
        int after;
    };
    const Case cases[] = {
        {0, "IF", true, 1},     {1, "IF", false, 2},    {2, "IF", true, 1},     {3, "IF", false, 2},
        {0, "ELSEIF", true, 0}, {1, "ELSEIF", true, 3}, {2, "ELSEIF", true, 1}, {2, "ELSEIF", false, 2},
        {3, "ELSEIF", true, 3}, {0, "ELSE", true, 0},   {1, "ELSE", true, 2},   {2, "ELSE", true, 1},
        {3, "ELSE", true, 3},   {0, "ENDIF", true, 0},  {1, "ENDIF", true, 0},  {2, "ENDIF", true, 0},
        {3, "ENDIF", true, 0},
    };
    for (const auto& c : cases) {
        Walk w({Cond(100, c.type, "A", c.holds ? "A" : "B"), End(200)});
        // The state is planted before the run, so a single condition row is enough to test one
        // transition.
        w.walk.setIfState(c.before);
        w.run(200);
        EXPECT_EQ(w.walk.ifState(), c.after) << c.type << " from " << c.before;
    }
}

TEST(TemplateWalk, ConditionsDecideRowsAndSegmentsAndTheStateIsNeverReset) {
    // IF false inside a segment: its rows are passed over, the segment stands.
    // IF false open at a segment's end: that segment is dropped; the next
    // segment's ENDIF closes it. IF true ... ELSEIF: the rest passed over.
    Walk w({L(100, 0, "AAA"), Cond(100, "IF", "A", "B"), L(100, 1, "NO"), Cond(100, "ENDIF"), L(100, 2, "YES"),
            L(200, 0, "BBB"), Cond(200, "IF", "A", "B"), L(200, 1, "NO"),
            Cond(300, "ENDIF"), L(300, 0, "CCC"), L(300, 1, "1"),
            L(400, 0, "DDD"), Cond(400, "IF"), L(400, 1, "T"), Cond(400, "ELSEIF"), L(400, 2, "NO"),
            End(500), L(500, 1, "still 3"), End(600)});
    // Segment 200 ends in state 2 and is dropped. The ENDIF at 300 comes before CCC and returns
    // the state to 0, so CCC is built normally. In 400 the IF holds, T is placed, and ELSEIF turns
    // 1 into 3, which skips NO but still lets DDD be written.
    EXPECT_EQ(w.run(500), TemplateWalk::End::Stopped);
    EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"AAA" + E + E + "YES" + T, "CCC" + E + "1" + T,
                                                       "DDD" + E + "T" + T}));
    // No ENDIF follows the ELSEIF in segment 400, so state 3 outlives the run.
    EXPECT_EQ(w.walk.ifState(), 3);
    // The next level goes on in state 3: rows passed over, the segment still written (with nothing: none).
    EXPECT_EQ(w.run(600), TemplateWalk::End::Stopped);
    // The second run starts on the End(500) row and passes over "still 3", so the count stays at
    // the three segments of the first run.
    EXPECT_EQ(w.out.segments.size(), 3u);
}

TEST(TemplateWalk, ARowWithSeveralCommandRowsStandsOnceForEach) {
    // Using the same row twice gives both copies SEGELEMENT "100-1". Placing sets the element and
    // does not append, otherwise the text would hold XX.
    TemplateRow lit = L(100, 1, "X");
    Walk w({L(100, 0, "AAA"), lit, lit, Cond(100, "ELSE"), Cond(100, "ELSE"), L(100, 2, "Y"), End(200)});
    w.run(200);
    // The L row places twice (same result); two ELSE rows turn state 0 over... to 0.
    EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"AAA" + E + "X" + E + "Y" + T}));
}

TEST(TemplateWalk, CommandGroupsTakeTheFirstRowThatApplies) {
    // The element field is the text expected at element 1; "<unset>" marks a group in which no
    // command applied.
    struct Case {
        std::vector<TemplateRow> group;
        std::string element;
    };
    // The group is read from the top until a row applies. " else " in front wins at once, so
    // spaces and letter case do not matter; a leading ENDIF is passed over, the failed IF after it
    // too, and "elseif" then supplies the value.
    const Case cases[] = {
        {{Ic(100, 1, "G", "IF", "A", "B", "one"), Ic(100, 1, "G", "ELSEIF", "A", "A", "two"),
          Ic(100, 1, "G", "ELSE", "", "", "three")},
         "TWO"},
        {{Ic(100, 1, "G", " else ", "", "", "first"), Ic(100, 1, "G", "IF", "A", "A", "never")}, "FIRST"},
        {{Ic(100, 1, "G", "ENDIF", "", "", "x"), Ic(100, 1, "G", "IF", "A", "B", "no"),
          Ic(100, 1, "G", "elseif", "A", "A", "yes")},
         "YES"},
        {{Ic(100, 1, "G", "IF", "A", "B", "no")}, "<unset>"},
        {{Ic(100, 1, "G", std::nullopt, "", "", "")}, "<unset>"},
    };
    for (const auto& c : cases) {
        std::vector<TemplateRow> rows{L(100, 0, "AAA")};
        for (auto r : c.group) {
            // The results go in already upper-cased, hence TWO expected for "two". The dereference
            // relies on Ic always setting icResult.
            r.icResult = common::UCase(*r.icResult);
            rows.push_back(r);
        }
        rows.push_back(L(100, 2, "Z"));
        rows.push_back(End(200));
        Walk w(rows);
        w.run(200);
        ASSERT_EQ(w.out.segments.size(), 1u);
        // An unset group leaves its element empty but keeps its place, so two separators stand
        // between AAA and Z.
        const std::string expected =
            c.element == "<unset>" ? "AAA" + E + E + "Z" + T : "AAA" + E + c.element + E + "Z" + T;
        EXPECT_EQ(w.out.segments[0].text, expected) << c.element;
        // Even the row with no command at all raises no box, unlike a command made of spaces,
        // which is reported as missing.
        EXPECT_TRUE(w.prompter.calls().empty());
    }
}

TEST(TemplateWalk, ARowSharingTheGroupsSegElementIsReadAsACommandRow) {
    // The L row right after the IC row has the same SEGELEMENT: it joins the
    // group and is never built on its own.
    TemplateRow follower = L(100, 2, "NEVER");
    // L() had set "100-2"; taking over "G" is what draws the row into the group.
    follower.segElement = "G";
    Walk w({L(100, 0, "AAA"), Ic(100, 1, "G", "IF", "A", "A", "V"), follower, L(100, 3, "Z"), End(200)});
    w.run(200);
    // Element 2 stays empty because the follower's own value is never placed, so V and Z are two
    // separators apart.
    EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"AAA" + E + "V" + E + E + "Z" + T}));
}

TEST(TemplateWalk, AFailedCommandOnComponentOneLeavesItEmpty) {
    // OLD and OLD2 fill components 1 and 2 first. The failed command then empties component 1 and
    // X takes component 2, so an old value must not survive a command that did not apply.
    Walk w({L(100, 0, "HI"), L(100, 1, "OLD", 1), L(100, 1, "OLD2", 2), Ic(100, 1, "G", "IF", "A", "B", "no", 1),
            L(100, 1, "X", 2), End(200)});
    w.run(200);
    EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"HI" + E + S + "X" + T}));
}

TEST(TemplateWalk, BadRowsAreReportedAndLoggedEachTimeTheyAreBuilt) {
    TemplateRow bad = L(100, 1, "x");
    // A lower-case l is not accepted as type L: the type is compared with its letter case.
    bad.type = "l";
    TemplateRow blank = Ic(100, 2, "G", "  ", "", "", "");
    Walk w({L(100, 0, "AAA"), bad, blank, End(200)});
    // One reply for each box expected, the first for the bad type and the second for the blank
    // command.
    w.prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    w.run(200);
    ASSERT_EQ(w.prompter.calls().size(), 2u);
    EXPECT_EQ(w.prompter.calls()[0].text,
              "Incomplete Type field:\r\nSegment Index: 100\r\nLoop: 2300\r\nElement: E1\r\nValue for Type: "
              "'l'\r\n\r\nThis field will be ignored, but you should correct it in the form. ");
    // The log names a row by segment index and element id, as in "100-E1". For the missing command
    // it gives the row's type, IC, and the blank loop that Ic leaves.
    EXPECT_EQ(w.out.errors, (std::vector<std::string>{
                                "\"Incomplete Type:\", \"100-E1\",\"Loop: 2300\", \"Value For Type: 'l'\"",
                                "\"Missing IC\", \"100-IC2\",\"Loop: \", \"Value For Type: 'IC'\""}));
    EXPECT_TRUE(w.out.segments.empty());  // only its identifier was placed
}

// A command row found by no SEGELEMENT (blank or missing) is a run-time
// error, never a walk that steps back onto the same row forever.
TEST(TemplateWalk, ACommandRowWithoutSegElementFailsInsteadOfLooping) {
    // Both forms of a missing key are tried: no value, and one of spaces only.
    for (const std::optional<std::string>& segElement : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
        TemplateRow ic = Ic(100, 1, "G", "IF", "A", "A", "V");
        ic.segElement = segElement;
        Walk w({L(100, 0, "AAA"), ic, End(200)});
        EXPECT_THROW(w.run(200), std::runtime_error);
        // The error comes while segment 100 is still being built, so not even its identifier is
        // written.
        EXPECT_TRUE(w.out.segments.empty());
    }
}

// Practice values reach the file in the X12 character set, whatever
// Windows-1252 letters they hold.
TEST(TemplateWalk, ValuesAreWrittenInTheX12CharacterSet) {
    // Accented letters lose their accent, the control characters 01 and 7F vanish, and CR and LF
    // become one space each, so a line break leaves two. The literals are split after \xC9 and
    // \x7F because a hex escape swallows following hex digits, and E and B are such digits.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {{"M\xDCLLER", "MULLER"}, {"REN\xC9" "E", "RENEE"}, {"A\x01\x7F" "B", "AB"}, {"LINE\r\nTWO", "LINE  TWO"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Walk w({L(100, 0, "NM1"), L(100, 3, c.value), End(200)});
        w.run(200);
        EXPECT_EQ(w.out.texts(), (std::vector<std::string>{"NM1" + E + E + E + c.written + T}));
    }
}

TEST(TemplateWalk, TheTemplateEndingStopsTheRun) {
    // There is no row for segment 200, so the cursor runs out of rows before the stop index is
    // met.
    Walk w({L(100, 0, "AAA"), L(100, 1, "B")});
    w.prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    EXPECT_EQ(w.run(200), TemplateWalk::End::EndOfTemplate);
    // The segment under construction is still written when the rows run out.
    EXPECT_EQ(w.out.segments.size(), 1u);
    EXPECT_EQ(w.prompter.calls()[0].text,
              "Error 3021: No Current Record, reverting to previous\r\nStop Segment:200\r\nCurrent Segment:100");
    // The second box names the last row read by segment index and element id.
    EXPECT_EQ(w.prompter.calls()[1].text, "Previous value = \r\n100-E1\r\n The process will now exit");
}

TEST(TemplateWalk, HistoryValuesAreTakenFromTheWrittenSegments) {
    Walk w({L(1200, 0, "NM1"), L(1200, 3, "BAKER"), L(1200, 4, "ANNA"),
            L(1600, 0, "REF"), L(1600, 2, "P1"),
            L(5500, 0, "CLM"), L(5500, 1, "1001"),  // no charge: counts 0
            L(10000, 0, "HI"), L(10000, 1, "BK", 1), L(10000, 1, "4019", 2), L(10000, 2, "BF", 1),
            L(10000, 2, "25000", 2),
            L(16200, 0, "SV1"), L(16200, 1, "HC", 1), L(16200, 1, "99213", 2),
            L(17200, 0, "DTP"), L(17200, 3, "20240105-20240107"),
            End(24000)});
    // A charge left from earlier is planted, so the 0 checked below proves that the CLM segment
    // without a charge overwrote it.
    w.walk.history().charge = 5;
    w.run();
    const HistoryValues& h = w.walk.history();
    // The name joins elements 3 and 4 of NM1 with a comma. Diagnosis and procedure codes come from
    // component 2, after the qualifiers BK, BF and HC, and the DTP range is split at its dash into
    // the two dates.
    EXPECT_EQ(h.provider, "BAKER, ANNA");
    EXPECT_EQ(h.providerId, "P1");
    EXPECT_EQ(h.charge, 0);
    EXPECT_EQ(h.dxCode[0], "4019");
    EXPECT_EQ(h.dxCode[1], "25000");
    EXPECT_EQ(h.dxCode[2], "{BLANK}");
    EXPECT_EQ(h.procMod, "99213");
    EXPECT_EQ(h.dos1, "20240105");
    EXPECT_EQ(h.dos2, "20240107");
    EXPECT_EQ(w.out.segments[2].loop, "2300");
    // Clearing empties the service dates but keeps the provider, which thus carries over to the
    // next claim.
    w.walk.clearClaimHistory();
    EXPECT_EQ(w.walk.history().dos2, "");
    EXPECT_EQ(w.walk.history().provider, "BAKER, ANNA");
}

// A row without SEGINDEX: it reads as 0 for AltaPoint 5; for AltaPoint 7 it
// ends the walk with the cursor back on the row before it.
TEST(TemplateWalk, ARowWithoutSegmentIndexEndsTheWalkByPolicy) {
    // Built afresh for each walk, so both policies start from the same rows.
    auto rows = [] {
        TemplateRow blank = L(0, 1, "Q");
        blank.hasSegIndex = false;
        return std::vector<TemplateRow>{L(100, 0, "NM1"), L(100, 1, "85"), blank, L(200, 0, "N3"), L(200, 1, "X"),
                                        End(24000)};
    };
    Walk five(rows());
    EXPECT_EQ(five.run(), TemplateWalk::End::Stopped);
    // Read as 0, the blank row differs from 100 and from 200, so it closes NM1 and forms a segment
    // of its own. That segment has no identifier, so its text begins with a separator.
    EXPECT_EQ(five.out.texts(), (std::vector<std::string>{"NM1" + E + "85" + T, E + "Q" + T, "N3" + E + "X" + T}));
    EXPECT_EQ(five.cursor.current().segIndex, 24000);

    Walk seven(rows());
    // The policy has to be in place before the run, as it decides what happens when the blank row
    // is reached.
    seven.fields.setPolicy(AltaPoint7Policy());
    std::vector<std::string> shown;
    seven.walk.setSegmentStartHook([&](const std::string& text) { shown.push_back(text); });
    EXPECT_EQ(seven.run(), TemplateWalk::End::Stopped);
    EXPECT_EQ(seven.out.texts(), (std::vector<std::string>{"NM1" + E + "85" + T}));
    // The result is Stopped here too, although row 24000 was not reached; the position tells the
    // two endings apart. Positions count from 0: NM1 is 0, 85 is 1 and the blank row is 2.
    EXPECT_EQ(seven.cursor.position(), 1u);  // the row before the blank one
    // The hook ran for segment 100 alone, since the walk ended before 200 began.
    EXPECT_EQ(shown, (std::vector<std::string>{"100-E0"}));
}

}  // namespace
}  // namespace qm::altapoint
