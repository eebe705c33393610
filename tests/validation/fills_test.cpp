#include "validation/fills.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "element_checks_harness.h"
#include "finishing/x12_values.h"
#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace qm::validation {
namespace {

struct NameCase {
    const char* full;
    const char* first;
    const char* last;
};

class NameSplit : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameSplit, FirstAndLastName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(GetNamePart(c.full, "FN"), c.first);
    EXPECT_EQ(GetNamePart(c.full, "LN"), c.last);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameSplit,
                         ::testing::Values(NameCase{"FIRST LAST", "FIRST", "LAST"},
                                           NameCase{"LAST, FIRST", "FIRST", "LAST"},
                                           NameCase{"LAST,FIRST", "FIRST", "LAST"},
                                           NameCase{"FIRST Q LAST", "FIRST", "LAST"},
                                           NameCase{"FIRST MIDDLE LAST", "FIRST", "MIDDLE"},
                                           NameCase{"O'BRIEN, PAT", "PAT", "OBRIEN"},
                                           NameCase{"LAST, FIRST Q", "FIRST", "LAST"},
                                           NameCase{"Welby, marcus", "MARCUS", "WELBY"},
                                           NameCase{"CHER", "CHER", "CHER"},
                                           NameCase{"FIRST  LAST", "FIRST", "LAST"},  // two blanks: an empty word 2
                                           NameCase{"ST. JOHN-SMITH, ANN", "ST", "JOHNSMITH"}));

// Letters with marks are folded as the claim file's encoding reads them
// before the name is reduced to A-Z and 0-9: never dropped, never read as
// another encoding's bytes.
TEST(NameSplit, LettersWithMarksAreFoldedNotDropped) {
    using common::TextEncoding;
    EXPECT_EQ(GetNamePart("M\xC3\xBCller, J\xC3\xB6rg", "LN", TextEncoding::Utf8), "MULLER");
    EXPECT_EQ(GetNamePart("M\xC3\xBCller, J\xC3\xB6rg", "FN", TextEncoding::Utf8), "JORG");
    EXPECT_EQ(GetNamePart("JOS\xC9 PE\xD1" "A", "LN", TextEncoding::Windows1252), "PENA");
    // A letter with no plain form stays, for the gate to refuse by name.
    EXPECT_EQ(GetNamePart("\xE7\x8E\x8B WEI", "FN", TextEncoding::Utf8), "\xE7\x8E\x8B");
}

TEST(NameSplit, AnyOtherPartActsAsLastName) {
    EXPECT_EQ(GetNamePart("FIRST LAST", "ln"), "LAST");
    EXPECT_EQ(GetNamePart("FIRST LAST", ""), "LAST");
}

TEST(FixedFill, ReplacesAllButEIAndSY) {
    EXPECT_EQ(FixedFill("11", "21"), "21");
    EXPECT_EQ(FixedFill("{BLANK}", "21"), "21");
    EXPECT_EQ(FixedFill("", "21"), "21");
    EXPECT_EQ(FixedFill("EI", "21"), "EI");
    EXPECT_EQ(FixedFill("SY", "21"), "SY");
    EXPECT_EQ(FixedFill("ei", "21"), "21");
}

TEST(BatchFill, ZeroFilledOnlyAboveTwoDigits) {
    EXPECT_EQ(BatchFill(42, 2), "42");
    EXPECT_EQ(BatchFill(42, 4), "0042");
    EXPECT_EQ(BatchFill(42, 1), "42");
    EXPECT_EQ(BatchFill(42, 0), "42");
    EXPECT_EQ(BatchFill(12345, 3), "345");
}

TEST(ClockFill, Codes) {
    const auto now = *common::DateTime::fromParts(2026, 3, 7, 15, 4, 9);
    EXPECT_EQ(ClockFill("HHMM", now), "1504");
    EXPECT_EQ(ClockFill("CCYYMMDD", now), "20260307");
    EXPECT_EQ(ClockFill("YYMMDD", now), "260307");
    EXPECT_EQ(ClockFill("MMDDYY", now), "030726");
    EXPECT_EQ(ClockFill("hhmm", now), std::nullopt);
    EXPECT_EQ(ClockFill("BATCH", now), std::nullopt);
    EXPECT_EQ(ClockFill("HHMM", *common::DateTime::fromParts(2026, 3, 7, 0, 5)), "0005");
}

TEST(TransmissionVersion, OnlyTESTIsTheTestVersion) {
    EXPECT_EQ(TransmissionVersion("TEST"), "004010X098DA1");
    for (const char* other : {"Test", "PROD", "", "TEST "}) EXPECT_EQ(TransmissionVersion(other), "004010X098A1");
}

TEST(Percentage, FormatsThatReadAsNumbers) {
    for (const char* yes : {"80", "12.5", ".5", " 80 ", "-10", "100."}) EXPECT_TRUE(ReadsAsNumber(yes)) << yes;
    for (const char* no : {"", "BATCH", "AUTOPWK", "HHMM", "8O", "1.2.3", ".", "1,000"})
        EXPECT_FALSE(ReadsAsNumber(no)) << no;
}

struct PercentCase {
    double percent;
    double base;
    const char* text;
};

class PercentageText_ : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentageText_, CutRoundedAndWithoutZeroDecimals) {
    const PercentCase& c = GetParam();
    EXPECT_EQ(PercentageText(c.percent, c.base), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, PercentageText_,
                         ::testing::Values(PercentCase{80, 125.5, "100.4"}, PercentCase{80, 120, "96"},
                                           PercentCase{80, 150, "120"}, PercentCase{33, 10.1, "3.33"},
                                           PercentCase{10, 12.37, "1.24"},   // third decimal 7: up a cent
                                           PercentCase{10, 12.35, "1.23"},   // third decimal 5: cut
                                           PercentCase{10, 1000.01, "100"},  // 100.001, 100.00, 100
                                           PercentCase{50, 0.5, "0.25"}, PercentCase{12.5, 80, "10"},
                                           PercentCase{80, 0, "0"}));

TEST(PaperworkRow, CreatesTheTableAndBindsEveryValue) {
    testsupport::TempFolder data;
    db::Database db(data.path());
    PaperworkRow row{"1234567893", "TERRY BILLER", "SUB001", "TERRY", "5555550100", "MEDICARE \"PART\" B",
                     "SUB00142", "CH1001"};
    RecordPaperworkRow(db, row);
    row.clm = "CH1002'); DROP TABLE PWK; --";
    RecordPaperworkRow(db, row);

    const db::RowSet rs = db.queryAll("SELECT * FROM PWK");
    ASSERT_EQ(rs.rows.size(), 2u);
    const auto text = [&](std::size_t r, const char* c) { return std::get<std::string>(rs.at(r, c)); };
    EXPECT_EQ(text(0, "NPI"), "1234567893");
    EXPECT_EQ(text(0, "SUBMITTER"), "TERRY BILLER");
    EXPECT_EQ(text(0, "SUB_ID"), "SUB001");
    EXPECT_EQ(text(0, "CONTACT"), "TERRY");
    EXPECT_EQ(text(0, "PHONE"), "5555550100");
    EXPECT_EQ(text(0, "PAYER"), "MEDICARE \"PART\" B");  // a quote is data, not SQL
    EXPECT_EQ(text(0, "ACN"), "SUB00142");
    EXPECT_EQ(text(1, "CLM"), "CH1002'); DROP TABLE PWK; --");
}

TEST(PaperworkRow, TooLongValuesAreCutToTheirColumn) {
    testsupport::TempFolder data;
    db::Database db(data.path());
    PaperworkRow row;
    row.phone = std::string(40, '5');
    RecordPaperworkRow(db, row);
    EXPECT_EQ(std::get<std::string>(db.queryAll("SELECT PHONE FROM PWK").at(0, "PHONE")), std::string(20, '5'));
}

// ---------------------------------------------------------------------------
// The fills in the walk
// ---------------------------------------------------------------------------

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;

class FillChecks : public CarrierChecks {
protected:
    void fillCarrierRow() {
        setCarrierColumn("SUB_ID", std::string("SUB001"));
        setCarrierColumn("SUB_FSNM", std::string("TERRY"));
        setCarrierColumn("SUB_LSNM", std::string("BILLER"));
        setCarrierColumn("CONTACT_NM", std::string("PAT CONTACT"));
        setCarrierColumn("CONTACT_PH", std::string("5550001111"));
        setCarrierColumn("TEST_PROD", std::string("TEST"));
    }
};

// The carrier setup's values and a correction typed in the error dialog are
// Windows-1252 text: in a UTF-8 claim file they go in as UTF-8, so that the
// file reads them as the letters they are ("ANDRÈ–PIERRE", never
// "ANDRUPIERRE"); in a Windows-1252 file as they stand.
TEST_F(FillChecks, CarrierValuesAndTypedCorrectionsGoInAsTheClaimFileWritesItsLetters) {
    const std::string claims = fs::readFile(checks_testing::kFixtures / "validation/claims/program_fills.837").value();
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Windows-1252");
        std::string text = claims;
        const std::size_t at = text.find("NM1*IL*1*");
        ASSERT_NE(at, std::string::npos);
        text.insert(at + 9, utf8 ? "M\xC3\x9CLLER " : "M\xDCLLER ");
        const std::filesystem::path file = tmp.path() / "letters.837";
        ASSERT_TRUE(fs::writeFile(file, text));
        takeIn(file);
        ASSERT_EQ(shared.ClaimFileEncoding, utf8 ? "UTF-8" : "1252");
        fillCarrierRow();
        setCarrierColumn("CONTACT_NM", std::string("ANDR\xC8\x96PIERRE DUPONT"));
        check();
        EXPECT_EQ(rowsStartingWith("MC", "PER*"),
                  (Keys{utf8 ? "PER*IC*ANDR\xC3\x88\xE2\x80\x93PIERRE DUPONT*TE*5550001111~"
                             : "PER*IC*ANDR\xC8\x96PIERRE DUPONT*TE*5550001111~"}));
    }
}

// Whatever the claim file's encoding, a carrier setup value reaches the
// finished file's gate in its own reading: as the letters the setup holds
// ("HÅ–KON BERG" goes out "HA-KON BERG"), never read as the UTF-8 letter its
// two bytes also spell ("HRKON"), nor refused as reading two ways ("PÄŠKA"
// in a Windows-1252 file, which would read it as "PCKA" too). A file
// that reads two ways (Either) and the practice database's values of an
// AltaPoint run (read as UTF-8 wherever they are well formed) too.
TEST_F(FillChecks, CarrierValuesReachTheGateInTheSetupsOwnReading) {
    const std::string claims = fs::readFile(checks_testing::kFixtures / "validation/claims/program_fills.837").value();
    struct Case {
        const char* name;
        std::string inserted;     // a name put before the subscriber's, as the claim file writes it
        const char* decided;      // the file's encoding as recognition decides it
        const char* readAs;       // as the check reads it ("" for an AltaPoint run's)
    };
    const Case cases[] = {
        {"UTF-8", "M\xC3\x9CLLER ", "UTF-8", "UTF-8"},
        {"Windows-1252", "M\xDCLLER ", "1252", "1252"},
        {"either", "ANDR\xC8\x96PIERRE ", "EITHER", "EITHER"},
        {"AltaPoint run", "M\xC3\x9CLLER ", "UTF-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = claims;
        const std::size_t at = text.find("NM1*IL*1*");
        ASSERT_NE(at, std::string::npos);
        text.insert(at + 9, c.inserted);
        const std::filesystem::path file = tmp.path() / "letters.837";
        ASSERT_TRUE(fs::writeFile(file, text));
        takeIn(file);
        ASSERT_EQ(shared.ClaimFileEncoding, c.decided);
        shared.ClaimFileEncoding = c.readAs;
        // Letters a Windows-1252 file would also read as UTF-8 ("PÄŠKA").
        for (const auto& [setup, sentName] : {std::pair<std::string, std::string>{"H\xC5\x96KON BERG", "HA-KON BERG"},
                                              {"P\xC4\x8AKA DESK", "PASKA DESK"}}) {
            SCOPED_TRACE(sentName);
            takeIn(file);
            shared.ClaimFileEncoding = c.readAs;
            fillCarrierRow();
            setCarrierColumn("CONTACT_NM", setup);
            check();
            const std::vector<std::string> per = rowsStartingWith("MC", "PER*");
            ASSERT_EQ(per.size(), 1u);
            finishing::ValueRules rules;
            rules.encoding = common::textEncodingFromName(c.readAs);
            std::string sent;
            const auto refused = finishing::AppendFoldedSegment(per[0], {'*', ':', '~'}, sent, rules);
            EXPECT_FALSE(refused) << *refused;
            EXPECT_EQ(sent, "PER*IC*" + sentName + "*TE*5550001111~");
        }
    }
}

// A letter whose fold is one of the carrier's own separators, not one of the
// claim file's ("’" folds to "'", the carrier's segment terminator here):
// from the carrier setup, the matrix or a correction typed in the error
// dialog, it reaches the gate as the letter, which refuses it naming the
// element, however the file reads its values; it never goes in as the
// separator, which the finished file would read as one.
TEST_F(FillChecks, ALetterThatFoldsToOneOfTheCarriersOwnSeparatorsIsRefusedByName) {
    std::string claims = fs::readFile(checks_testing::kFixtures / "validation/claims/program_fills.837").value();
    const std::size_t at = claims.find("NM1*IL*1*DOE*");
    ASSERT_NE(at, std::string::npos);
    claims.replace(at, 13, "NM1*IL*1**");  // the subscriber's name is typed in the error dialog
    const std::filesystem::path file = tmp.path() / "letters.837";
    ASSERT_TRUE(fs::writeFile(file, claims));
    changeMC("UPDATE MCMATRIX SET TYPE = 'F', FORMAT = ? WHERE SEGINDEX = 700 AND ELEMENT = 3",
             {std::string("MEDICARE\x92S PLAN")});
    for (const char* readAs : {"UTF-8", "1252", "EITHER", ""}) {
        SCOPED_TRACE(*readAs ? readAs : "AltaPoint run");
        takeIn(file);
        shared.ClaimFileEncoding = readAs;
        fillCarrierRow();
        setCarrierColumn("SEGMENT", std::int64_t{39});
        setCarrierColumn("CONTACT_NM", std::string("PAT O\x92" "BRIEN"));
        dialogs.shown.clear();
        dialogs.replies.clear();
        reply("O\x92" "BRIEN");
        check();
        ASSERT_EQ(shownKeys(), (Keys{"M-2700-NM103"}));
        finishing::ValueRules rules;
        rules.separators = "*:'";  // the carrier's
        rules.encoding = common::textEncodingFromName(readAs);
        for (const auto& [prefix, element] : {std::pair<std::string, std::string>{"PER*", "PER02"},
                                              {"NM1*40*", "NM103"},
                                              {"NM1*IL*", "NM103"}}) {
            SCOPED_TRACE(prefix);
            const std::vector<std::string> rows = rowsStartingWith("MC", prefix);
            ASSERT_EQ(rows.size(), 1u);
            std::string sent;
            const auto refused = finishing::AppendFoldedSegment(rows[0], {'*', ':', '~'}, sent, rules);
            ASSERT_TRUE(refused) << rows[0];
            EXPECT_NE(refused->find(" of " + element + " becomes "), std::string::npos) << *refused;
            EXPECT_NE(refused->find("and \"'\" separates"), std::string::npos) << *refused;
        }
    }
}

TEST_F(FillChecks, ProgramCarrierAndNameFillsChangeTheFileSilently) {
    takeInClaims("program_fills.837");
    fillCarrierRow();
    // A program-filled row skips the valid values, even when they would refuse it.
    changeMC("INSERT INTO MCVALID (SEGINDEX, ELEMENT, SUBELEMENT, SEQ, VALUE) VALUES (16200, 5, 0, 1, '99')");
    check();
    EXPECT_TRUE(dialogs.shown.empty()) << shownKeys().front();
    EXPECT_TRUE(checkPrompts().empty());

    EXPECT_EQ(rowsStartingWith("MC", "REF*87"), (Keys{"REF*87*004010X098DA1~"}));            // TEST_PROD "TEST"
    EXPECT_EQ(rowsStartingWith("MC", "PER*"), (Keys{"PER*IC*PAT CONTACT*TE*5550001111~"}));  // CARRIER columns
    EXPECT_EQ(rowsStartingWith("MC", "PWK*"), (Keys{"PWK*OZ*BM***AC*SUB0011~"}));            // SUB_ID and batch 1
    EXPECT_EQ(rowsStartingWith("MC", "AMT*F5"), (Keys{"AMT*F5*25.1~"}));                     // 20% of the claim's 125.5
    EXPECT_EQ(rowsStartingWith("MC", "NM1*DN"), (Keys{"NM1*DN*1*WELBY*MARCUS****XX*1000000004~"}));
    // The first line's place of service equals the claim's and is emptied; the second is kept.
    EXPECT_EQ(rowsStartingWith("MC", "SV1*"),
              (Keys{"SV1*HC:99213*125.5*UN*1***1~", "SV1*HC:99213*12.37*UN*1*12**1~"}));
    // 80% of each line's charge.
    EXPECT_EQ(rowsStartingWith("MC", "AMT*AAE"), (Keys{"AMT*AAE*100.4~", "AMT*AAE*9.9~"}));
}

TEST_F(FillChecks, AutoPaperworkAddsOneRowWithTheClaimsValues) {
    takeInClaims("program_fills.837");
    fillCarrierRow();
    check();
    const db::RowSet pwk = dataDb().queryAll("SELECT * FROM PWK");
    ASSERT_EQ(pwk.rows.size(), 1u);
    const auto text = [&](const char* c) { return std::get<std::string>(pwk.at(0, c)); };
    EXPECT_EQ(text("NPI"), "990000001");  // the billing provider's NM109
    EXPECT_EQ(text("SUBMITTER"), "TERRY BILLER");
    EXPECT_EQ(text("SUB_ID"), "SUB001");
    EXPECT_EQ(text("CONTACT"), "PAT CONTACT");
    EXPECT_EQ(text("PHONE"), "5550001111");
    EXPECT_EQ(text("PAYER"), "MEDICARE PART B");  // the payer's NM103
    EXPECT_EQ(text("ACN"), "SUB0011");
    EXPECT_EQ(text("CLM"), "CH4201");
}

TEST_F(FillChecks, WithoutCarrierValuesTheFilledElementsKeepTheirText) {
    takeInClaims("program_fills.837");
    for (const char* column : {"SUB_LSNM", "SUB_ID", "CONTACT_NM", "CONTACT_PH"})
        setCarrierColumn(column, std::string());
    check();
    EXPECT_EQ(rowsStartingWith("MC", "REF*87"), (Keys{"REF*87*004010X098A1~"}));
    EXPECT_EQ(rowsStartingWith("MC", "PER*"), (Keys{"PER*IC*TERRY BILLER*TE*5555550100~"}));
}

TEST_F(FillChecks, ACarrierColumnThatDoesNotExistIsAnErrorOfTheRule) {
    takeInClaims("program_fills.837");
    changeMC("UPDATE MCMATRIX SET FORMAT = 'NO_COLUMN' WHERE SEGINDEX = 600 AND ELEMENT = 2");
    prompter.reply(dlg::UserReply::Ignore);
    check();
    ASSERT_EQ(checkPrompts().size(), 1u);
    EXPECT_EQ(checkPrompts()[0].title, "Error");
    EXPECT_EQ(rowsStartingWith("MC", "PER*"), (Keys{"PER*IC*TERRY BILLER*TE*5555550100~"}));
}

}  // namespace
}  // namespace qm::validation
