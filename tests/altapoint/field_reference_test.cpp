/*
 * Pins down how a template's field references turn into text and how conditions built on them are
 * decided. A FieldResolver reads records through FixedRecords, asks through a scripted prompter
 * and logs to memory, so a test can compare the value, the message boxes, the log lines and the
 * look-ups of a call. Replies have to be queued before the call that opens a box. Later tests put
 * a second resolver with another policy on the same three objects and compare the answers side by
 * side.
 */
#include "altapoint/field_reference.h"

#include <gtest/gtest.h>

#include <map>

#include "altapoint/condition.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::altapoint {
namespace {

// Names, date flags and values are filled in step, so one index means the same column in all three
// lists. Only the names listed in dates get the date flag.
RecordRow makeRow(std::vector<std::pair<std::string, db::Value>> cells, std::vector<std::string> dates = {}) {
    auto layout = std::make_shared<RecordLayout>();
    RecordRow row;
    for (auto& [name, value] : cells) {
        layout->columns.push_back(name);
        layout->isDate.push_back(std::find(dates.begin(), dates.end(), name) != dates.end());
        row.values.push_back(value);
    }
    row.layout = layout;
    return row;
}

class FixedRecords : public ClaimRecords {
public:
    // The map is searched by exact case, so patient:lname finds its row only because the resolver
    // asks with the alias in upper case. Null means the alias is unknown.
    const RecordRow* record(std::string_view alias) const override {
        auto it = rows.find(std::string(alias));
        return it == rows.end() ? nullptr : &it->second;
    }
    // The look-up is noted before the answer is decided, so one that finds nothing leaves a trace
    // as well.
    std::optional<RecordRow> providerIdRow(const std::string& provider, const std::string& insurance) override {
        lookups.push_back("03:" + provider + "/" + insurance);
        if (provider == "DR3")
            return makeRow({{"PROV_ID", std::string("REF3")}});
        return std::nullopt;
    }
    std::optional<RecordRow> feeRow(const std::string& billCode, const std::string& feeCode) override {
        lookups.push_back("06:" + billCode + "/" + feeCode);
        return makeRow({{"AMOUNT", 42.5}});
    }
    int lineNumber() const override { return line; }
    std::string feeCode() const override { return "F1"; }

    std::map<std::string, RecordRow> rows;
    std::vector<std::string> lookups;
    int line = 3;
};

class MemoryErrorLog : public TemplateErrorLog {
public:
    void append(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class FieldReferences : public ::testing::Test {
protected:
    FieldReferences() {
        // The expected texts below depend on the shape of these values: a trailing blank after
        // Smith, nulls in MIDDLE and INS1_CODE, blanks on both sides of FACILITY, and the date
        // flag on BIRTHDATE.
        records.rows["PATIENT"] = makeRow({{"LNAME", std::string("Smith ")},
                                           {"FNAME", std::string("john")},
                                           {"BIRTHDATE", std::string("1948-07-20")},
                                           {"MIDDLE", db::Value{}},
                                           {"FLAG", std::string("f")}},
                                          {"BIRTHDATE"});
        records.rows["DETAIL"] = makeRow({{"CODE", std::string("99213")}, {"DIAG", std::string("12")}});
        records.rows["BILL"] = makeRow({{"REF_CODE", std::string("DR3")},
                                        {"INS1_CODE", db::Value{}},
                                        {"FACILITY", std::string(" DR3 ")},
                                        {"CHARGES", 125.0}});
        // These four values come back in the message boxes and log lines as segment index, loop,
        // element and type.
        fields.setTemplateRow({"1200", "2010BA", "NM103", "F"});
    }
    FixedRecords records;
    dlg::ScriptedPrompter prompter;
    MemoryErrorLog log;
    // Members are initialised in order of declaration, so the resolver has to stay below the three
    // objects it is given.
    FieldResolver fields{records, prompter, log};
};

TEST_F(FieldReferences, ReferencesReadTheirColumnsTrimmedAndUpperCased) {
    struct Case {
        const char* reference;
        const char* format;
        const char* expected;
    };
    // DIAG holds 12, and the digit in ANSI:DIAG picks the character: 1, 2, then nothing for the
    // third. Formats match exactly, so d8 and 'D8 ' leave the date in its default form. Each
    // joined part is trimmed on its own, which turns ', ' into ',' and a blank part into nothing.
    const Case cases[] = {
        {"PATIENT:LNAME", "", "SMITH"},
        {"patient:lname", "", "SMITH"},
        {"PATIENT: LNAME", "", "SMITH"},
        {"  PATIENT:LNAME  ", "", "SMITH"},
        {"PATIENT :LNAME", "", ""},  // an unknown alias
        {"PATIENT:MIDDLE", "D8", ""},
        {"y", "", "Y"},
        {"ABC-1", "%B", "ABC-1"},  // literals are never formatted
        {"PATIENT:LNAME+PATIENT:FNAME", "%B", "SMITHJOHN"},
        {"PATIENT:LNAME+, +PATIENT:FNAME", "", "SMITH,JOHN"},
        {"PATIENT:LNAME+   +PATIENT:FNAME", "", "SMITHJOHN"},
        {"PATIENT:BIRTHDATE", "", "7/20/1948"},
        {"PATIENT:BIRTHDATE", "D8", "19480720"},
        {"PATIENT:BIRTHDATE", "D6", "480720"},
        {"PATIENT:BIRTHDATE", "d8", "7/20/1948"},
        {"PATIENT:BIRTHDATE", "D8 ", "7/20/1948"},
        {"ANSI:DIAG1", "", "1"},
        {"ANSI:DIAG2", "", "2"},
        {"ANSI:DIAG3", "", ""},
        {"ANSI:LINE_NO", "%E", "3"},
        {"NOSUCH:X+PATIENT:LNAME", "", "SMITH"},
        {"BILL:CHARGES", "", "125"},
        {"FACILITYID:PROV_ID", "", "REF3"},
        {"FEE:AMOUNT", "", "42.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fields.value(c.reference, c.format), c.expected) << c.reference << " " << c.format;
    EXPECT_TRUE(prompter.calls().empty());
    // The facility look-up ran with an empty insurance code; the referral one
    // never runs without it.
    EXPECT_EQ(fields.value("REFERRALID:PROV_ID", ""), "");
    // ' DR3 ' arrives trimmed and the null INS1_CODE arrives as an empty code, which gives
    // 03:DR3/. Comparing the whole list also proves that no third look-up was made.
    EXPECT_EQ(records.lookups, (std::vector<std::string>{"03:DR3/", "06:99213/F1"}));
}

// The filters come in pairs: %A, %C and %F put a blank for each character they refuse, while %B,
// %E and %G drop it. The pairs keep letters, digits, and both together. '(555)' under %C becomes '
// 555 ', and the outer blanks stay.
TEST(FieldFormats, FiltersKeepOrBlankCharactersWithoutTrimming) {
    EXPECT_EQ(ApplyFieldFormat("O'BRIEN-SMITH", "%A"), "O BRIEN SMITH");
    EXPECT_EQ(ApplyFieldFormat("O'BRIEN-SMITH", "%B"), "OBRIENSMITH");
    EXPECT_EQ(ApplyFieldFormat("(555) 123-4567", "%C"), " 555  123 4567");
    EXPECT_EQ(ApplyFieldFormat("(555) 123-4567", "%E"), "5551234567");
    EXPECT_EQ(ApplyFieldFormat("A-1 B", "%G"), "A1B");
    EXPECT_EQ(ApplyFieldFormat("A-1 B", "%F"), "A 1 B");
    // Accented letters (Windows-1252 text) are folded before the filter keeps letters.
    EXPECT_EQ(ApplyFieldFormat("\xC9" "COLE", "%B"), "ECOLE");
    // The literal is split after \xC9 because a hex escape takes in every hex digit that follows,
    // and D is one. \xDC before LLER needs no split.
    EXPECT_EQ(ApplyFieldFormat("HARBOR BAY M\xC9" "DICAL GROUP", "%A"), "HARBOR BAY MEDICAL GROUP");
    EXPECT_EQ(ApplyFieldFormat("PRAXIS M\xDCLLER", "%A"), "PRAXIS MULLER");
    // One character can fold to two: \xDF becomes SS, so a result may be longer than its input.
    EXPECT_EQ(ApplyFieldFormat("STRA\xDF" "E 5", "%G"), "STRASSE5");
    EXPECT_EQ(ApplyFieldFormat("C\xD4T\xC9-7", "%F"), "COTE 7");
    EXPECT_EQ(ApplyFieldFormat("NOT A DATE", "D8"), "NOT A DATE");
}

TEST_F(FieldReferences, AMissingColumnIsReportedAndEmptiesTheWholeJoin) {
    prompter.reply(dlg::UserReply::OK);
    // PATIENT:LNAME is good on its own, yet the missing column clears the whole value. An unknown
    // alias behaves differently: it opens no box and loses only its own part.
    EXPECT_EQ(fields.value("PATIENT:LNAME+PATIENT:NOPE", ""), "");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text,
              "The field 'NOPE' specified in the table 'PATIENT' does not exist in the table.Segment Index: 1200\r\n"
              "Loop: 2010BA\r\nElement: NM103\r\nValue for Type: 'F'\r\n\r\nThis field will be ignored, but you "
              "should correct it in the form. ");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(FieldReferences, AnUnknownAnsiFieldIsReportedAndLogged) {
    prompter.reply(dlg::UserReply::OK);
    // The blank after the colon counts as part of an ANSI name, so this isn't LINE_NO, whereas
    // PATIENT: LNAME finds its column.
    EXPECT_EQ(fields.value("ANSI: LINE_NO", ""), "");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, "Unrecognized data file: 'ANSI' found in Field definition: ANSI: LINE_NO");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "\"Unrecognized data file:\", \"1200-NM103\",\"Loop: 2010BA\", \"Value For Type: 'F'\"");
}

TEST_F(FieldReferences, ConditionsFollowTheTextCompareAndNullRules) {
    struct Case {
        Condition condition;
        bool holds;
    };
    const std::optional<std::string> absent;
    // Comparison is by text, so 10 is below 9 because '1' sorts before '9'. The compare text is
    // upper-cased, so abc on the left meets ABC and fails. An absent left value alone satisfies
    // <>, but within a join its half counts as false: with OR the other half decides, B = C giving
    // false and B = B true. Operators match exactly, so ' =' fails.
    const Case cases[] = {
        {{"PATIENT:FLAG", "=", "f"}, true},  // both sides upper-cased
        {{"abc", "=", "abc"}, false},        // a literal left value is not upper-cased
        {{"10", ">", "9"}, false},
        {{"X", "<>", ""}, true},
        {{"", "<>", ""}, false},
        {{"A", "=", "A", "and", "B", "=", "C"}, true},  // lower-case join word: one comparison
        {{"A", ">=", "A", "AND", "B", "=", "B"}, false},
        {{"A", "=", "B", "OR", "C", "=", "C"}, true},
        {{"A", "=", "A", "AND", "C", "=", "D"}, false},
        {{"A", "<=", "B"}, true},
        {{"A", " =", "A"}, false},
        {{absent, "<>", "A"}, true},
        {{absent, "=", ""}, false},
        {{absent, "<>", "A", "AND", "B", "=", "B"}, false},
        {{absent, "<>", "A", "OR", "B", "=", "C"}, false},
        {{absent, "=", "A", "OR", "B", "=", "B"}, true},
        {{"A", absent, "A"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateStatement(c.condition, fields), c.holds)
            << c.condition.value.value_or("<null>") << c.condition.op.value_or("<null>") << c.condition.compare
            << " " << c.condition.andOr;
}

// The same references and conditions under both versions' rules.
TEST_F(FieldReferences, TheTwoPoliciesAnswerTheSameInputEachInItsOwnWay) {
    struct Case {
        const char* reference;
        const char* format;
        const char* altaPoint5;
        const char* altaPoint7;
    };
    // Literals go to upper case under one policy and to lower case under the other, but column
    // values are upper-cased under both. That is why Z+patient:fname gives ZJOHN and zJOHN.
    const Case cases[] = {
        {"Patient:LName", "", "SMITH", "SMITH"},
        {"x", "", "X", "x"},  // a literal takes the reference's case
        {" ABC ", "", "ABC", "abc"},
        {"PATIENT:LNAME+,+patient:fname", "", "SMITH,JOHN", "SMITH,JOHN"},
        {"Z+patient:fname", "%B", "ZJOHN", "zJOHN"},  // literals are never formatted
        {"ansi:Diag2", "", "2", "2"},
        {"Ansi:Line_No", "", "3", "3"},
        {"+", "", "", ""},
    };
    // Both resolvers share one record set, prompter and log, so the counts below cover the two of
    // them together.
    FieldResolver ap7{records, prompter, log};
    ap7.setPolicy(AltaPoint7Policy());
    ap7.setTemplateRow({"1200", "2010BA", "NM103", "F"});
    for (const auto& c : cases) {
        EXPECT_EQ(fields.value(c.reference, c.format), c.altaPoint5) << c.reference;
        EXPECT_EQ(ap7.value(c.reference, c.format), c.altaPoint7) << c.reference;
    }
    EXPECT_TRUE(prompter.calls().empty());

    // Messages name the alias and field in the reference's case of each version.
    prompter.reply(dlg::UserReply::OK);
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(ap7.value("patient:lname+Bill:NoSuch", ""), "");
    // An unknown ANSI field costs only its own part, so SMITH remains, while the missing column in
    // the call before emptied its join.
    EXPECT_EQ(ap7.value("ANSI:foo+patient:lname", ""), "SMITH");
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text,
              "The field 'nosuch' specified in the table 'bill' does not exist in the table.Segment Index: 1200\r\n"
              "Loop: 2010BA\r\nElement: NM103\r\nValue for Type: 'F'\r\n\r\nThis field will be ignored, but you "
              "should correct it in the form. ");
    EXPECT_EQ(prompter.calls()[1].text, "Unrecognized data file: 'ansi' found in Field definition: ansi:foo");
    // Two boxes but one log line: a missing column is shown without being logged.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "\"Unrecognized data file:\", \"1200-NM103\",\"Loop: 2010BA\", \"Value For Type: 'F'\"");
}

TEST_F(FieldReferences, AnAbsentOperandIsUndeterminedOrEmptyByPolicy) {
    struct Case {
        Condition condition;
        bool altaPoint5;
        bool altaPoint7;
    };
    const std::optional<std::string> absent;
    // With the second policy an absent operand counts as empty text: '' = '' and '' < 'A' hold, ''
    // <> '' fails. With the first it is undetermined, so a lone = fails, a lone <> holds and a
    // joined half is false.
    const Case cases[] = {
        {{absent, "=", ""}, false, true},
        {{absent, "<>", ""}, true, false},
        {{absent, "<>", "A"}, true, true},
        {{absent, "=", "", "AND", "B", "=", "B"}, false, true},
        {{absent, "<", "A", "OR", "B", "=", "C"}, false, true},
        {{"patient:middle", "=", ""}, true, true},  // a null column is "" under both
    };
    FieldResolver ap7{records, prompter, log};
    ap7.setPolicy(AltaPoint7Policy());
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateStatement(c.condition, fields), c.altaPoint5) << c.condition.op.value_or("");
        EXPECT_EQ(EvaluateStatement(c.condition, ap7), c.altaPoint7) << c.condition.op.value_or("");
    }
}

}  // namespace
}  // namespace qm::altapoint
