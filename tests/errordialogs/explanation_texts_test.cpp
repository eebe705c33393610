// Explanation texts: which table a key is looked up in, which row wins, and
// how a memo becomes list lines.
#include <gtest/gtest.h>

#include "errordialogs/dialog_fixture.h"
#include "errordialogs/explanation_texts.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

// A key with a hyphen goes to the X12 query and one without, even an empty one, to the NSF query.
// For the plain dialog, a practice system such as "ALTAPOINT" or "alta" turns X12 into the
// AltaPoint query, while "ALT" is too short to count. The conditional dialog takes no practice
// system at all.
TEST(ExplanationQuery, ChosenByKeyAndPracticeSystem) {
    struct Case {
        const char* key;
        const char* pms;
        MessageQuery plain;
        MessageQuery conditional;
    };
    const Case cases[] = {
        {"2500-NM103", "", MessageQuery::X12, MessageQuery::X12},
        {"2500-NM103", "LYTEC", MessageQuery::X12, MessageQuery::X12},
        {"2500-NM103", "ALTAPOINT", MessageQuery::AltaPointX12, MessageQuery::X12},
        {"2500-NM103", "alta", MessageQuery::AltaPointX12, MessageQuery::X12},
        {"2500-NM103", "ALT", MessageQuery::X12, MessageQuery::X12},
        {"CA0-07", "ALTAPOINT", MessageQuery::AltaPointX12, MessageQuery::X12},
        {"CA007", "ALTAPOINT", MessageQuery::Nsf, MessageQuery::Nsf},
        {"", "", MessageQuery::Nsf, MessageQuery::Nsf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.pms);
        EXPECT_EQ(plainDialogQuery(c.key, c.pms), c.plain);
        EXPECT_EQ(conditionalDialogQuery(c.key), c.conditional);
    }
}

// The carrier weighs more than the key, and "--" stands for every carrier or every key. The order
// is therefore carrier and key, carrier catch-all, every carrier with the key, then the general
// catch-all, wherever the rows stand in the list.
TEST(ExplanationRanking, CarrierBeforeKeyBeforeCatchAll) {
    const MessageRow carrierKey{"MC", "2500-NM103", "a"};
    const MessageRow carrierAll{"MC", "--", "b"};
    const MessageRow everyKey{"--", "2500-NM103", "c"};
    const MessageRow everyAll{"--", "--", "d"};
    struct Case {
        std::vector<MessageRow> rows;
        // The index of the winner in the list as passed, not a rank; an empty list has no winner.
        std::optional<std::size_t> winner;
    };
    const Case cases[] = {
        {{everyAll, everyKey, carrierAll, carrierKey}, 3},
        {{everyAll, everyKey, carrierAll}, 2},
        {{everyAll, everyKey}, 1},
        {{everyAll}, 0},
        // The carrier's own catch-all beats the every-carrier row of the exact key.
        {{everyKey, carrierAll}, 1},
        // Rows of one rank keep their stored order.
        {{everyAll, MessageRow{"--", "--", "e"}}, 0},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bestMessageRow(cases[i].rows), cases[i].winner);
    }
}

TEST(ExplanationLines, MemoBrokenIntoListLines) {
    // A word without a blank is never split, however long it is, since a line can only break at a
    // blank or a carriage return.
    const std::string longWord(200, 'x');
    // 56 non-blank characters, then words: the first blank after more than 55 breaks.
    const std::string fiftySix = std::string(50, 'a') + " bbbbbb";   // 56 non-blank
    // One character fewer: at the next blank the count is 55, which is not more than 55, so "next"
    // still joins the line and makes 59. The blank after it breaks and is dropped, leaving "word"
    // for the second line.
    const std::string fiftyFive = std::string(50, 'a') + " bbbbb";   // 55 non-blank
    struct Case {
        std::string memo;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {longWord, {longWord}},
        {fiftySix + " next word", {fiftySix, "next word"}},
        {fiftyFive + " next word", {fiftyFive + " next", "word"}},
        {"first\r\n\r\nsecond", {"first", "", "second"}},
        {"line feeds\nare dropped", {"line feedsare dropped"}},
        {"ends with a return\r", {"ends with a return"}},
        {"\r", {""}},
        {"trailing blanks stay  ", {"trailing blanks stay  "}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        // A carriage return ends a line, so "\r" alone gives one empty line, but text ending in a
        // return gets no extra line after it. An empty memo gives no lines at all.
        EXPECT_EQ(breakIntoListLines(c.memo), c.lines);
    }
}

TEST(ExplanationLookup, FindsTheBestRowOfTheTable) {
    DialogFixture f;
    db::Database& db = *f.dataDb;
    using Lines = std::optional<std::vector<std::string>>;
    // The carrier's row for the key.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "MC", "2500-NM103"),
              Lines({"Medicare text for the last name"}));
    // The carrier's catch-all before the every-carrier row for the key.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "MC", "2500-NM104"), Lines({"Medicare catch-all text"}));
    // Another carrier: the every-carrier rows.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "ZZ", "2500-NM103"),
              Lines({"Every carrier text for the last name"}));
    // No row names this key and no row belongs to this carrier, so the lookup falls through to the
    // last rank.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "ZZ", "3400-NM103"), Lines({"Every carrier catch-all text"}));
    // A row with an empty memo matches and lists nothing.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "BS", "2500-NM104"), Lines(std::vector<std::string>{}));
    // NSF keys go by REC_FLD; AltaPoint mode by APMSGS.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::Nsf, "MC", "CA0-07"), Lines({"Medicare NSF text for CA0-07"}));
    // An empty key is a valid question and reaches the catch-all. The conditional dialog relies on
    // this for its second entry when slot 3 is empty.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::Nsf, "ZZ", ""), Lines({"Every carrier catch-all text"}));
    EXPECT_EQ(lookupExplanation(db, MessageQuery::AltaPointX12, "MC", "2500-NM103"),
              Lines({"AltaPoint text for the last name"}));
    // No value means that no row matched, which differs from the empty list that a row with an
    // empty memo gives. Callers can then use their own fallback text for the first case.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::AltaPointX12, "MC", "2500-NM104"), std::nullopt);
}

TEST(ExplanationLookup, KeysAreBoundAndParagraphsKept) {
    DialogFixture f;
    db::Database& db = *f.dataDb;
    // The table is emptied so that no catch-all row is left; otherwise one would answer the last
    // lookup and hide that its key matched nothing.
    db.exec("DELETE FROM ANSIMSGS");
    db.exec("INSERT INTO ANSIMSGS (CAR_ABBR, ANSI_IDX, MSGMEMO) VALUES (?, ?, ?)",
            {std::string("MC"), std::string("2500-NM1'03\""), std::string("One\r\n\r\nTwo")});
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "MC", "2500-NM1'03\""),
              (std::optional<std::vector<std::string>>({"One", "", "Two"})));
    // Pasted into the statement, this text would turn the condition into one that holds for every
    // row. Bound as a parameter it is just a key that no row has.
    EXPECT_EQ(lookupExplanation(db, MessageQuery::X12, "MC", "x\" OR \"1\"=\"1"), std::nullopt);
}

TEST(ExplanationLookup, MissingTableIsAnError) {
    DialogFixture f;
    f.dataDb->dropTable("APMSGS");
    // A missing table throws instead of passing for "no row found". The plain dialog's load turns
    // this exception into its error box.
    EXPECT_THROW(lookupExplanation(*f.dataDb, MessageQuery::AltaPointX12, "MC", "2500-NM103"), db::DbError);
}

}  // namespace
}  // namespace qm::errordialogs
