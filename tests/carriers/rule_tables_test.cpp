// The rule tables as their maintenance windows read and write them: matrix
// rows and keys, both write-back statements, the CPT/ICD9 table and its list
// file, and the receiver-ID table with its AltaPoint copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "carriers/cpt_icd9.h"
#include "carriers/matrix.h"
#include "carriers/receiver_ids.h"
#include "carriers/rule_tables.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"
#include "rule_tables_fixture.h"

namespace qm::carriers {
namespace {

using testing::RuleTablesGround;
namespace stdfs = std::filesystem;

// ---- codes and meanings ---------------------------------------------------

TEST(RuleCodes, MeaningTextsCompareExactly) {
    struct Case {
        std::string_view code, x12Type, x12Req, nsfType, nsfReq;
    };
    // Codes are case-sensitive: "r" has no meaning although "R" has. "N" has an X12 text but none
    // for NSF, and the X12 text for "Z" keeps two blanks before its equals sign.
    const Case cases[] = {
        {"C", "C = Carrier Filled Field", "", "C Means this is a Carrier Filled Field", ""},
        {"Z", "Z  = Zip Code Field", "", "Z Means this is a Zip Code Field", ""},
        {"R", "", "R = Required Field", "", "R Means this is a Required Field"},
        {"N", "", "N = NEVER Send", "", ""},
        {"O", "", "O = Optional Field", "", "O Means this is an Optional Field"},
        {"r", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code));
        EXPECT_EQ(x12TypeMeaning(c.code), c.x12Type);
        EXPECT_EQ(x12RequiredMeaning(c.code), c.x12Req);
        EXPECT_EQ(nsfTypeMeaning(c.code), c.nsfType);
        EXPECT_EQ(nsfRequiredMeaning(c.code), c.nsfReq);
    }
}

TEST(RuleCodes, TableNamesFromAnAbbreviationAreChecked) {
    EXPECT_EQ(checkedTableName("MCMATRIX"), "MCMATRIX");
    // A table name cannot be bound as an SQL parameter, so its characters are checked before it
    // becomes part of a statement. The empty name is expected as a different exception type from
    // the name with a quote and a semicolon.
    EXPECT_THROW(checkedTableName("M\"C;DROP"), NumberedError);
    EXPECT_THROW(checkedTableName(""), std::invalid_argument);
}

// ---- matrices -------------------------------------------------------------

TEST(MatrixRows, KeysAndKinds) {
    // The segment index is padded to eight digits so that sorting keys as text follows the
    // numbers: 00000400 comes before 00005500 and 00024000, whereas a bare "24000" would sort
    // before "400". Without an index the key is empty, not a row of zeros.
    EXPECT_EQ(matrixRowKey("400", "NM101"), "00000400-NM101");
    EXPECT_EQ(matrixRowKey("5500", "CLM05-1"), "00005500-CLM05-1");
    EXPECT_EQ(matrixRowKey("", "NM101"), "");
    EXPECT_EQ(matrixKindOf("MATRIX"), MatrixKind::Nsf);
    EXPECT_EQ(matrixKindOf("Matrix"), MatrixKind::X12);  // only the exact name is the NSF matrix
    EXPECT_EQ(matrixKindOf("MCUBMTRX"), MatrixKind::X12);
}

TEST(MatrixRows, X12ListIsSortedOnItsKeyAndNsfKeepsStoredOrder) {
    RuleTablesGround g;
    db::Database db(g.mc);
    int lastProgress = 0, total = 0;
    // The callback keeps just the latest report, so the checks below cover the end state: the last
    // count done equals the total, and the total equals the number of rows returned.
    const auto x12 = ReadMatrixRows(db, "MCMatrix", [&](int done, int count) {
        lastProgress = done;
        total = count;
    });
    ASSERT_FALSE(x12.empty());
    EXPECT_EQ(lastProgress, total);
    EXPECT_EQ(static_cast<std::size_t>(total), x12.size());
    // The row without a segment index has an empty key and comes first.
    EXPECT_EQ(x12.front()[0], "ZZ109");
    EXPECT_EQ(x12.front()[kX12KeyCell], "");
    for (std::size_t i = 1; i < x12.size(); ++i) EXPECT_LE(x12[i - 1][kX12KeyCell], x12[i][kX12KeyCell]);
    // An empty MIN leaves its cell empty; numbers show as their digits.
    for (const auto& row : x12) {
        if (row[0] == "SE09") { EXPECT_EQ(row[2], ""); }
        // NM103 occurs in segments 400 and 700, so the element ID alone does not identify the row
        // and the key has to be compared as well.
        if (row[0] == "NM103" && row[kX12KeyCell] == "00000400-NM103") {
            EXPECT_EQ(row[2], "1");
            EXPECT_EQ(row[3], "35");
        }
    }

    const auto nsf = ReadMatrixRows(db, "MATRIX");
    ASSERT_EQ(nsf.size(), 7u);
    // NSF cells run record field, name, position, size, type, requirement, coding. An X12 row has
    // its format in cell 5 and its requirement in cell 6, so the two kinds cannot share cell
    // numbers.
    EXPECT_EQ(nsf[2], (MatrixRow{"AA0-20", "Receiver ID", "227", "16", "C", "O", ""}));
    EXPECT_EQ(nsf.back()[0], "CA0-04");

    EXPECT_THROW(ReadMatrixRows(db, "MCNOPE"), NumberedError);
}

TEST(MatrixRows, X12WriteBackAddressesSegmentIndexAndElementId) {
    RuleTablesGround g;
    db::Database db(g.mc);
    auto rows = ReadMatrixRows(db, "MCMATRIX");
    // Returns a reference into the list just read. A key that is not there throws with its text,
    // which names the missing row in the test output.
    auto find = [&](const std::string& key) -> MatrixRow& {
        for (auto& r : rows)
            if (r[kX12KeyCell] == key) return r;
        throw std::runtime_error("no row " + key);
    };
    // This is a copy, so the edits below leave the list itself unchanged; the list is searched
    // again further down.
    MatrixRow row = find("00000400-NM103");
    row[1] = "Name with \"quotes\" and it's";
    // The leading blank is accepted and the number is stored as 2.
    row[2] = " 2";
    row[3] = "40";
    row[4] = "F";
    row[5] = "ACME";
    row[6] = "O";
    WriteX12MatrixRow(db, "MCMATRIX", row);
    auto stored = db.queryAll("SELECT NAME, MIN, SIZE, TYPE, FORMAT, REQ FROM MCMATRIX WHERE SEGINDEX = 400 AND ELEMENT_ID = 'NM103'");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_EQ(db::valueText(stored.rows[0][0]), "Name with \"quotes\" and it's");
    EXPECT_EQ(db::valueText(stored.rows[0][1]), "2");
    EXPECT_EQ(db::valueText(stored.rows[0][2]), "40");
    EXPECT_EQ(db::valueText(stored.rows[0][3]), "F");
    EXPECT_EQ(db::valueText(stored.rows[0][4]), "ACME");
    EXPECT_EQ(db::valueText(stored.rows[0][5]), "O");
    // The receiver's NM103 (segment 700) is another row.
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT NAME FROM MCMATRIX WHERE SEGINDEX = 700 AND ELEMENT_ID = 'NM103'"),
              std::vector<std::string>{"Receiver Name"});

    // Two rows sharing a key are written together.
    MatrixRow clm = find("00005500-CLM05-1");
    clm[1] = "Facility";
    WriteX12MatrixRow(db, "MCMATRIX", clm);
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT NAME FROM MCMATRIX WHERE ELEMENT_ID = 'CLM05-1'"),
              (std::vector<std::string>{"Facility", "Facility"}));
}

// The name "changed" goes along with each bad value, so a write that got as far as a single column
// would show when the snapshot of name, minimum and size is compared at the end.
TEST(MatrixRows, X12RowsThatCannotBeWrittenLeaveTheTableAlone) {
    RuleTablesGround g;
    db::Database db(g.mc);
    const auto before = RuleTablesGround::column(g.mc, "SELECT NAME || '|' || MIN || '|' || SIZE FROM MCMATRIX");
    for (const auto& [min, size, key] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"", "10", "00024000-SE09"},         // an empty minimum, as on Cancel of that row
             {"2", "1 OR 1=1", "00000400-NM103"},  // text where a number belongs
             {"2", "10", ""},                      // no segment index
         }) {
        SCOPED_TRACE(min + "/" + size + "/" + key);
        EXPECT_THROW(WriteX12MatrixRow(db, "MCMATRIX", {"X", "changed", min, size, "", "", "R", key}), NumberedError);
    }
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT NAME || '|' || MIN || '|' || SIZE FROM MCMATRIX"), before);
}

TEST(MatrixRows, NsfPositionAndSizeRoundHalfToEven) {
    struct Case {
        const char* text;
        int value;
        int error;  // 13 type mismatch, 6 overflow, 0 none
    };
    // A half goes to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2, while
    // 12.6 simply rounds up to 13. Blanks around a number are accepted, the exponent form "1e3" is
    // a type mismatch, and 32768, one above the largest 16-bit value, overflows.
    const Case cases[] = {{"12.5", 12, 0},  {"12.6", 13, 0},   {"13.5", 14, 0}, {" 7 ", 7, 0},   {"-2.5", -2, 0},
                          {"32767", 32767, 0}, {"32768", 0, 6}, {"abc", 0, 13}, {"", 0, 13},     {"1e3", 0, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(toInt16Rounded(c.text), c.value);
            // Reached only when the conversion returned, so an expected error that did not come
            // fails here. An unexpected error fails in the handler, where its number is compared
            // with 0.
            EXPECT_EQ(c.error, 0);
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), c.error);
        }
    }
}

TEST(MatrixRows, NsfWriteBackByRecordField) {
    RuleTablesGround g;
    db::Database db(g.mc);
    // Position and size are rounded on the way in: 26.5 is stored as 26 and 12.6 as 13. The record
    // field in the first cell picks the row, and the quotes in the name are stored as plain text.
    WriteNsfMatrixRow(db, {"BA0-05", "Tax \"ID\"", "26.5", "12.6", "C", "O", "EIN"});
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT NAME || '|' || POS || '|' || SIZE || '|' || TYPE || '|' || REQ || "
                                             "'|' || CODING FROM Matrix WHERE REC_FLD = 'BA0-05'"),
              std::vector<std::string>{"Tax \"ID\"|26|13|C|O|EIN"});
    // The position 24 is valid but the size is not a number. The name must stay as it was, so no
    // part of the row may be stored when one cell fails.
    EXPECT_THROW(WriteNsfMatrixRow(db, {"CA0-04", "x", "24", "twelve", "", "", ""}), NumberedError);
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT NAME FROM Matrix WHERE REC_FLD = 'CA0-04'"),
              std::vector<std::string>{"Patient Last Name"});
}

TEST(MatrixRows, SearchFindsAPrefixFromTheStartRowOn) {
    const std::vector<std::string> ids{"NM101", "NM102", "N301", "nm103"};
    // The start row itself is tested, letter case is ignored and the search does not wrap round.
    // From row 2, "NM1" passes over N301 and hits "nm103" at row 3; starting at 4, just past the
    // end, finds nothing. Text inside an ID, such as "M101", does not count.
    EXPECT_EQ(findRowStartingWith(ids, 0, "NM1"), 0u);
    EXPECT_EQ(findRowStartingWith(ids, 1, "nm1"), 1u);
    EXPECT_EQ(findRowStartingWith(ids, 2, "NM1"), 3u);
    EXPECT_EQ(findRowStartingWith(ids, 0, "M101"), std::nullopt);
    EXPECT_EQ(findRowStartingWith(ids, 4, "N"), std::nullopt);
}

// ---- CPT/ICD9 -------------------------------------------------------------

TEST(CptTable, ReplacementStoresEachDistinctFilteredPairOnce) {
    RuleTablesGround g;
    // With the table gone, the overwrite question is skipped and the single scripted reply is left
    // for the closing message.
    DeleteCptTable(g.mc, "MC");
    ASSERT_FALSE(cptTableExists(g.mc, "MC"));
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);  // the "replaced" message
    // Codes lose points, dashes and blanks and go to upper case before duplicates are dropped.
    // "250.00" becomes "25000", so three of the six pairs fall together, "j-1 100" becomes
    // "J1100", and "..." leaves a row without an ICD9 code. Four rows remain, and they come back
    // ordered by code rather than in list order.
    const std::vector<CptPair> list{{"99213", "250.00"}, {"99213", "25000"}, {"j-1 100", "e888.9"},
                                    {"99212", "..."},   {"99213", "250.00"}, {"36415", "v70.0"}};
    EXPECT_EQ(ReplaceCptTableFromList(prompter, g.mc, "MC", list), CptReplaceOutcome::Replaced);
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT CPT || '/' || IFNULL(ICD9, '') FROM MCCPT"),
              (std::vector<std::string>{"36415/V700", "99212/", "99213/25000", "J1100/E8889"}));
    // The editor shows the pairs without the blank ICD9, ordered.
    EXPECT_EQ(ReadCptPairs(g.mc, "MC"),
              (std::vector<CptPair>{{"36415", "V700"}, {"99213", "25000"}, {"J1100", "E8889"}}));
    ASSERT_EQ(prompter.calls().size(), 1u);  // no overwrite question without a table
}

TEST(CptTable, OverwriteQuestionEmptyListAndTooLongCodesChangeNothing) {
    RuleTablesGround g;
    const auto before = RuleTablesGround::column(g.mc, "SELECT CPT || '/' || ICD9 FROM MCCPT");
    {
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::No);
        EXPECT_EQ(ReplaceCptTableFromList(prompter, g.mc, "MC", {{"1", "2"}}), CptReplaceOutcome::Declined);
        EXPECT_EQ(prompter.calls().at(0).title, "Overwrite existing table?");
        EXPECT_EQ(prompter.calls().at(0).defaultButton, 2);
    }
    {
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::Yes);
        // The list is found empty only after the question has been answered with Yes, and no
        // further message follows; the caller learns of it from the outcome alone.
        EXPECT_EQ(ReplaceCptTableFromList(prompter, g.mc, "MC", {}), CptReplaceOutcome::EmptyList);
        EXPECT_EQ(prompter.calls().size(), 1u);
    }
    {
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::Yes);
        try {
            // The first pair could be stored, the second has a code of eleven characters. One bad
            // code must stop the whole replacement and keep the old table, and the error text has
            // to name that code.
            ReplaceCptTableFromList(prompter, g.mc, "MC", {{"99213", "4019"}, {"99214", "12345678901"}});
            ADD_FAILURE() << "a code of eleven characters was stored";
        } catch (const NumberedError& e) {
            EXPECT_NE(std::string(e.what()).find("12345678901"), std::string::npos);
        }
    }
    EXPECT_EQ(RuleTablesGround::column(g.mc, "SELECT CPT || '/' || ICD9 FROM MCCPT"), before);
    // Nothing is left behind beside the table.
    for (const auto& entry : stdfs::directory_iterator(g.mc))
        EXPECT_EQ(entry.path().filename().string().rfind(".cpt-new", 0), std::string::npos);
}

TEST(CptListFile, ExportThenImportGivesTheSameRows) {
    RuleTablesGround g;
    // The list file holds the codes as given, with their points, commas and small letters, because
    // filtering belongs to the table replacement. Quoting keeps the comma of "250,00" inside its
    // field, and an empty code survives the round trip.
    const std::vector<CptPair> pairs{{"99213", "401.9"}, {"99214", "250,00"}, {"", "V70.0"}, {"j1100", "e888.9"}};
    std::string error;
    ASSERT_TRUE(WriteCptListFile(g.root / "list.txt", pairs, error)) << error;
    // The first line is 17 bytes long with its CR LF, so 19 bytes also show that the second line
    // follows directly.
    EXPECT_EQ(testsupport::readBytes(g.root / "list.txt").substr(0, 19), "\"99213\",\"401.9\"\r\n\"9");
    EXPECT_EQ(ReadCptListFile(g.root / "list.txt"), pairs);
    // The fixture's list file holds a quoted comma.
    EXPECT_EQ(ReadCptListFile(g.mc / "CPTList.txt"),
              (std::vector<CptPair>{{"99213", "401.9"}, {"99214", "250,00"}, {"99215", "v70.0"}}));
    // A missing file gives the same empty list as an empty file, not an error.
    EXPECT_TRUE(ReadCptListFile(g.root / "missing.txt").empty());
}

// A line end closes a field even inside an open quote, and fields are paired within their own
// line. That keeps a damaged line from swallowing the lines after it.
TEST(CptListFile, MalformedFilesKeepThePairsReadSoFar) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<CptPair> pairs;
    };
    // In "99213,"250.00" the first quoted field runs up to the second quote and takes the comma
    // with it. One field is left without a partner, so that line gives no pair while the next is
    // read normally. CR, LF and CR LF all end a line, and the last line needs no ending.
    const Case cases[] = {
        {"one field on the last line", "\"1\",\"2\"\r\n\"3\"\r\n", {{"1", "2"}}},
        {"blank lines", "\r\n\"1\",\"2\"\r\n\r\n\r\n\"3\",\"4\"", {{"1", "2"}, {"3", "4"}}},
        {"unquoted with blanks", " 99213 , 4019 \n", {{"99213", "4019"}}},
        {"LF and CR line ends", "a,b\nc,d\re,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"unclosed quote", "\"1\",\"2\r\n", {{"1", "2"}}},
        {"unclosed quotes before later lines", "\"1\",\"2\r\n\"3\",\"4\"\r\n\"5\",\"6\n\"7\",\"8\"",
         {{"1", "2"}, {"3", "4"}, {"5", "6"}, {"7", "8"}}},
        {"unclosed quote, LF and CR line ends", "\"a\",\"b\n\"c\",\"d\r\"e\",\"f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"two pairs on one line", "\"1\",\"2\",\"3\",\"4\"\r\n", {{"1", "2"}, {"3", "4"}}},
        {"a quote inside does not survive", "\"a\"b\",\"c\"\r\n", {{"a", "c"}}},
        {"a misplaced quote costs its own line only", "\"99213,\"250.00\"\r\n\"99214\",\"401.9\"\r\n",
         {{"99214", "401.9"}}},
        {"a pair never spans two lines", "\"1\"\r\n\"2\"\r\n\"3\",\"4\"\r\n", {{"3", "4"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCptList(c.bytes), c.pairs);
    }
}

TEST(CptListFile, LinesWithAQuoteOutOfPlaceOrACodeAloneAreNamed) {
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"\"1\",\"2\"\r\n\"3\",\"4\"\r\n", {}},
        {"\"1\",\"2\r\n", {1}},
        {"\"1\",\"2\"\r\n\r\n\"3\",\"4\r\n\"5\",\"6\"\n\"7\",\"8", {3, 5}},
        {"a,b\rc,d\r\"e\",\"f", {3}},
        // A quote out of place, or a code without its partner.
        {"\"99213,\"250.00\"\r\n\"99214\",\"401.9\"\r\n", {1}},
        {"\"1\",\"2\"\r\n\"3\"\r\n\"5\",\"6\"\r\n", {2}},
        {"\"1\" ,\"2\"  \r\n", {}},
    };
    for (const auto& [bytes, lines] : cases) {
        std::vector<int> unclosed;
        // The second argument collects the line numbers and may be left out, as the test before
        // does. The pairs returned are of no interest here.
        ParseCptList(bytes, &unclosed);
        EXPECT_EQ(unclosed, lines) << bytes;
    }
    EXPECT_EQ(UnclosedQuoteText("/x/CPTList.txt", {3}),
              "Line 3 of /x/CPTList.txt has a double quote out of place or a code without its partner: a quote "
              "left open was read up to the end of its line, and a code without its partner was left out. Please "
              "check the pairs of that line.");
    // 27 characters reach just past the file name, enough to check the plural and the way several
    // numbers are joined.
    EXPECT_EQ(UnclosedQuoteText("l.txt", {2, 4, 9}).substr(0, 27), "Lines 2, 4 and 9 of l.txt h");
}

TEST(CptListFile, AFileThatCannotBeWrittenIsReported) {
    RuleTablesGround g;
    std::string error;
    // The folder is not created on the way. The failure comes back as false with the file named in
    // the error text, not as an exception.
    EXPECT_FALSE(WriteCptListFile(g.root / "no-such-folder" / "list.txt", {{"1", "2"}}, error));
    EXPECT_NE(error.find("list.txt"), std::string::npos);
}

// ---- receiver IDs ---------------------------------------------------------

TEST(ReceiverIds, DestinationIdsSplitAndCompose) {
    struct Case {
        const char* destId;
        const char* type;
        const char* id;
    };
    // The first letter is split off only when it is a known type in upper case. "CB001" gives C
    // and B001, but "UNMATCHED" and "c123" stay whole with an empty type.
    for (const Case& c : {Case{"C12345", "C", "12345"}, Case{"CB001", "C", "B001"}, Case{"12345", "", "12345"},
                          Case{"UNMATCHED", "", "UNMATCHED"}, Case{"H1", "H", "1"}, Case{"c123", "", "c123"},
                          Case{"", "", ""}}) {
        SCOPED_TRACE(c.destId);
        EXPECT_EQ(splitDestId(c.destId).type, c.type);
        EXPECT_EQ(splitDestId(c.destId).id, c.id);
    }
    struct Compose {
        int index;
        const char* typeText;
        const char* typed;
        const char* destId;
    };
    // Index 0 adds no letter, and otherwise the first letter of the type text goes in front, even
    // at -1, where the text is no list entry. An empty type text adds nothing, and an empty ID
    // leaves the letter alone, as in "H". A typed "C999" under index 0 is kept as it is.
    for (const Compose& c : {Compose{0, "Applies to any type (default)", "12345", "12345"},
                             Compose{1, "C = Medicare Carriers Only", "12345", "C12345"},
                             Compose{5, "H = Champus Carrier Only", "", "H"}, Compose{-1, "x", "12345", "x12345"},
                             Compose{-1, "", "12345", "12345"}, Compose{0, "Applies", "C999", "C999"}}) {
        SCOPED_TRACE(c.destId);
        EXPECT_EQ(composeDestId(c.index, c.typeText, c.typed), c.destId);
    }
    EXPECT_EQ(entryAbbr("MC = Medicare"), "MC");
    EXPECT_EQ(entryModuleName("MC = Medicare"), "Medicare");
    // The abbreviation ends at the first blank even without an equals sign, while the name needs
    // one. moduleAbbrBeforeEquals is stricter: "MC" alone gives nothing, and with two equals signs
    // the first one counts.
    EXPECT_EQ(entryAbbr("AB C"), "AB");
    EXPECT_EQ(entryModuleName("AB C"), "");
    EXPECT_EQ(moduleAbbrBeforeEquals(" MC = Medicare = x"), "MC");
    EXPECT_EQ(moduleAbbrBeforeEquals("MC"), "");
}

TEST(ReceiverIds, ModulesAndRowsAsTheListShowsThem) {
    RuleTablesGround g;
    db::Database db(g.data);
    std::vector<std::string> items;
    for (const auto& m : CarrierModules(db)) items.push_back(m.item());
    EXPECT_EQ(items, (std::vector<std::string>{"MC = Medicare", "BS = Blue Shield", "AE = Aetna (master)",
                                               "CU = Our Custom", "NN = ?"}));
    // The module column is looked up by abbreviation in the list passed in, and destId() joins
    // type and ID again. C12345 and 12345 are separate rows, so the type letter is part of what
    // tells receivers apart.
    const auto rows = ReadReceiverIds(db, CarrierModules(db));
    ASSERT_EQ(rows.size(), 5u);  // the row without DESTID is left out
    EXPECT_EQ(rows[0].type, "C");
    EXPECT_EQ(rows[0].id, "12345");
    EXPECT_EQ(rows[0].module, "Medicare");
    EXPECT_EQ(rows[0].payer, "MEDICARE \"PART B\" OF OHIO");
    EXPECT_EQ(rows[1].destId(), "12345");
    EXPECT_EQ(rows[2].destId(), "D55555");
    EXPECT_EQ(rows[3].id, "UNMATCHED");
    EXPECT_EQ(rows[3].type, "");
    EXPECT_EQ(rows[4].module, "Our Custom");
}

// A connector that reaches each copy through the dBase backend and records
// the order; the ADT copy is a dBase file named RCVIDS.adt in its own folder.
struct RecordingConnector {
    std::vector<std::string> opened;
    stdfs::path adtStandIn;
    // The returned function holds a pointer to this object, so the recorder must outlive any table
    // that uses it. The order is noted before the connection is made, and adtStandIn is read at
    // call time, so it may be set after the connector was built.
    CopyConnector connector() {
        return [this](ReceiverIdCopy copy, const stdfs::path& folder) -> std::unique_ptr<apdb::Connection> {
            opened.push_back(copy == ReceiverIdCopy::Adt ? "adt" : "dbf");
            return std::make_unique<apdb::DbfConnection>(copy == ReceiverIdCopy::Adt ? adtStandIn : folder);
        };
    }
};

class ReceiverIdChanges : public ::testing::Test {
protected:
    void SetUp() override {
        // The ADT stand-in: RCVIDS.dbf in a folder of its own, and an RCVIDS.adt
        // marker in the AltaPoint folder so that the copy counts as present.
        connector_.adtStandIn = g_.root / "adt";
        stdfs::create_directories(connector_.adtStandIn);
        stdfs::copy_file(g_.alta / "RCVIDS.dbf", connector_.adtStandIn / "RCVIDS.dbf");
        testsupport::writeBytes(g_.alta / "RCVIDS.adt", "ADT");
    }
    ReceiverIdCopies copies(bool altaPoint) { return {altaPoint, g_.alta, connector_.connector()}; }
    std::vector<std::string> rows(const stdfs::path& folder) {
        // IFNULL keeps a row without DESTID visible as "CU:"; joining text with a null would lose
        // its carrier too.
        return RuleTablesGround::column(folder, "SELECT CARABBR || ':' || IFNULL(DESTID, '') FROM RCVIDS");
    }

    RuleTablesGround g_;
    RecordingConnector connector_;
};

TEST_F(ReceiverIdChanges, RemoveAndReassignReachTheCopiesAdtFirst) {
    db::Database db(g_.data);
    ReceiverIdTable table(db, copies(true));
    // Removal takes the full ID with its type letter, so C12345 goes and BS:12345 stays.
    table.remove("C12345");
    table.reassign("MC", "CU");
    const std::vector<std::string> expected{"BS:12345", "BS:D55555", "CU:UNMATCHED", "CU:77777"};
    EXPECT_EQ(rows(g_.alta), expected);
    EXPECT_EQ(rows(connector_.adtStandIn), expected);
    // The copies are opened anew for each of the two changes, which gives two rounds of ADT before
    // dBase.
    EXPECT_EQ(connector_.opened, (std::vector<std::string>{"adt", "dbf", "adt", "dbf"}));
    auto local = rows(g_.data);
    EXPECT_EQ(local, (std::vector<std::string>{"BS:12345", "BS:D55555", "CU:UNMATCHED", "CU:", "CU:77777"}));
}

TEST_F(ReceiverIdChanges, OutsideAltaPointModeOnlyTheLocalTableChanges) {
    const auto copyBefore = rows(g_.alta);
    db::Database db(g_.data);
    ReceiverIdTable table(db, copies(false));
    table.reassign("BS", "MC");
    EXPECT_EQ(rows(g_.data).at(1), "MC:12345");
    EXPECT_EQ(rows(g_.alta), copyBefore);
    EXPECT_TRUE(connector_.opened.empty());
}

TEST_F(ReceiverIdChanges, AnAdtCopyThisProgramCannotOpenStopsTheEditBeforeAnythingIsWritten) {
    const auto before = rows(g_.data);
    db::Database db(g_.data);
    ReceiverIdTable table(db, {true, g_.alta, programCopyConnector()});
    try {
        table.insert("MC", "99999", "NEW PAYER");
        ADD_FAILURE() << "the ADT copy was written";
    } catch (const apdb::ApdbError& e) {
        EXPECT_EQ(e.kind(), apdb::ErrorKind::NotAvailable);
    }
    EXPECT_EQ(rows(g_.data), before);
    // Without the ADT file the dBase copy is written through the program's own connector.
    stdfs::remove(g_.alta / "RCVIDS.adt");
    // The same table object now succeeds, so the presence of the ADT file is looked up at each
    // edit, not once when the table is built.
    table.insert("MC", "99999", "NEW PAYER");
    EXPECT_EQ(rows(g_.alta).back(), "MC:99999");
    EXPECT_EQ(rows(g_.data).back(), "MC:99999");
}

TEST_F(ReceiverIdChanges, ApplyChecksTheEntriesAndRefusesASecondRowForAnId) {
    db::Database db(g_.data);
    ReceiverIdTable table(db, copies(true));
    struct Case {
        const char* name;
        ReceiverIdEntry entry;
        std::vector<dlg::UserReply> replies;
        ApplyOutcome outcome;
        // Null means that no message may appear; an empty text means a message with an empty
        // title.
        const char* firstTitle;
    };
    // IDs are compared without outer blanks and without regard to case, so "d55555" meets D55555,
    // and type C with 12345 meets C12345. Four characters bring the question about a short ID,
    // five do not. The cases share one table, and 4321 has to be written last for the check of the
    // last rows below.
    const Case cases[] = {
        {"carrier too short", {"MC ", 0, "", "12345", "P"}, {dlg::UserReply::OK}, ApplyOutcome::CarrierRefused, ""},
        {"short ID declined", {"MC = Medicare", 0, "", "1234", "P"}, {dlg::UserReply::No}, ApplyOutcome::IdDeclined,
         "Proceed with this receiver ID?"},
        {"an ID another row holds", {"MC = Medicare", 1, "C = Medicare Carriers Only", "12345", "P"},
         {dlg::UserReply::OK}, ApplyOutcome::Duplicate, ""},
        {"an ID another row holds, a blank after", {"MC = Medicare", 0, "", "12345 ", "P"}, {dlg::UserReply::OK},
         ApplyOutcome::Duplicate, ""},
        {"an ID another row holds, a blank before", {"MC = Medicare", 0, "", " 12345", "P"}, {dlg::UserReply::OK},
         ApplyOutcome::Duplicate, ""},
        {"an ID another row holds, in other letter case", {"MC = Medicare", 0, "", "d55555", "P"},
         {dlg::UserReply::OK}, ApplyOutcome::Duplicate, ""},
        {"an ID another row holds, other case and blanks", {"MC = Medicare", 0, "", " Unmatched ", "P"},
         {dlg::UserReply::OK}, ApplyOutcome::Duplicate, ""},
        {"blanks around a new ID", {"AE = Aetna", 0, "", "  54321 ", " TRIMMED "}, {}, ApplyOutcome::Written,
         nullptr},
        {"short ID confirmed", {"AE = Aetna", 0, "", "4321", "O'NEIL \"X\""}, {dlg::UserReply::Yes},
         ApplyOutcome::Written, "Proceed with this receiver ID?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg::ScriptedPrompter prompter;
        for (auto r : c.replies) prompter.reply(r);
        ReceiverIdEditor editor(table, prompter, true, "");
        EXPECT_EQ(editor.apply(c.entry), c.outcome);
        if (c.firstTitle) EXPECT_EQ(prompter.calls().at(0).title, c.firstTitle);
        else EXPECT_TRUE(prompter.calls().empty());
    }
    // The pattern also matches an ID stored with blanks around it, so the exact result proves that
    // ID and payer were trimmed.
    EXPECT_EQ(RuleTablesGround::column(g_.data, "SELECT CARABBR || ':' || DESTID || ':' || CARRIER_NA FROM RCVIDS "
                                                "WHERE DESTID LIKE '%54321%'"),
              std::vector<std::string>{"AE:54321:TRIMMED"});
    EXPECT_EQ(RuleTablesGround::column(g_.data, "SELECT CARABBR || ':' || DESTID || ':' || CARRIER_NA FROM RCVIDS "
                                                "WHERE DESTID = '4321'"),
              std::vector<std::string>{"AE:4321:O'NEIL \"X\""});
    EXPECT_EQ(rows(g_.alta).back(), "AE:4321");
    EXPECT_EQ(rows(connector_.adtStandIn).back(), "AE:4321");
}

// RCVIDS.adt, which this program cannot open, beside RCVIDS.dbf: Ignore goes
// on to the local table and the dBase copy; Abort writes nothing.
TEST_F(ReceiverIdChanges, ApplyPastACopyThatCannotBeOpened) {
    db::Database db(g_.data);
    ReceiverIdTable table(db, {true, g_.alta, programCopyConnector()});
    const auto local = rows(g_.data), copy = rows(g_.alta);
    struct Case {
        std::vector<dlg::UserReply> replies;
        ApplyOutcome outcome;
        bool written;
    };
    // Retry meets the same failure and asks again, hence two prompts in the second case. The case
    // that writes stands last because the expected rows are built from the snapshot taken before
    // the loop.
    const Case cases[] = {
        {{dlg::UserReply::Abort}, ApplyOutcome::Aborted, false},
        {{dlg::UserReply::Retry, dlg::UserReply::Abort}, ApplyOutcome::Aborted, false},
        {{dlg::UserReply::Ignore}, ApplyOutcome::Written, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dlg::replyName(c.replies.back()));
        dlg::ScriptedPrompter prompter;
        for (auto r : c.replies) prompter.reply(r);
        ReceiverIdEditor editor(table, prompter, true, "");
        EXPECT_EQ(editor.apply({"MC = Medicare", 0, "", "99999", "NEW PAYER"}), c.outcome);
        ASSERT_EQ(prompter.calls().size(), c.replies.size());
        EXPECT_NE(prompter.calls()[0].text.find("in cmdApply_Click"), std::string::npos) << prompter.calls()[0].text;
        auto wantLocal = local, wantCopy = copy;
        if (c.written) {
            wantLocal.push_back("MC:99999");
            wantCopy.push_back("MC:99999");
        }
        EXPECT_EQ(rows(g_.data), wantLocal);
        EXPECT_EQ(rows(g_.alta), wantCopy);
    }
}

TEST_F(ReceiverIdChanges, ASecondApplyInEditModeKeysOnTheIdTheFirstStored) {
    db::Database db(g_.data);
    ReceiverIdTable table(db, copies(false));
    dlg::ScriptedPrompter prompter;
    // The editor starts in edit mode on D55555. The first apply turns that row into D66666 and has
    // to move the key along; with the old key the second apply would look for an ID that is gone.
    ReceiverIdEditor editor(table, prompter, false, "D55555");
    EXPECT_EQ(editor.apply({"MC = Medicare", 2, "D = Medicaid Carrier Only", "66666", "FIRST"}), ApplyOutcome::Written);
    EXPECT_EQ(editor.apply({"CU = Our Custom", 2, "D = Medicaid Carrier Only", "66667", "SECOND"}),
              ApplyOutcome::Written);
    EXPECT_EQ(RuleTablesGround::column(g_.data, "SELECT CARABBR || ':' || DESTID || ':' || CARRIER_NA FROM RCVIDS "
                                                "WHERE DESTID LIKE 'D%'"),
              std::vector<std::string>{"CU:D66667:SECOND"});
    // Editing an entry into an ID another row holds is refused.
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(editor.apply({"CU = Our Custom", 0, "", "77777", "THIRD"}), ApplyOutcome::Duplicate);
    // A refused edit leaves the key on the last ID stored, so a corrected entry can still be
    // applied to the same row.
    EXPECT_EQ(editor.key(), "D66667");
}

}  // namespace
}  // namespace qm::carriers
