// The rules behind the setup window's sub-dialogs: serial settings text,
// phone numbers, copying between carriers, the output format.
#include "carrier_setup_fixture.h"

#include "carriers/alt_phone.h"
#include "carriers/claim_values.h"
#include "carriers/copy_settings.h"
#include "carriers/output_format.h"
#include "carriers/serial_settings.h"
#include "carriers/setup_files.h"
#include "platform/fs/fs.h"

namespace qm::carriers::testing {
namespace {

using dlg::UserReply;

// ---- serial settings ----

TEST(SerialSettings, ReadsTheFieldsAndFallsBackToTheDefaults) {
    // The optionals hold what is selected in each list, and nullopt means that nothing is. The
    // cases fix the order of the lists: parity runs E, O, None, M, S from 0, data bits start with
    // 4 at position 0 and reach 8 at position 4, and stop bits run 1, 1.5, 2.
    struct Case {
        const char* text;
        std::optional<int> speed, parity, dataBits, stopBits;  // list positions
    };
    // An empty field and a missing one differ. ",,," has four empty fields and takes the default
    // of each, as the wholly empty text does, but "9600,n" ends after two fields and leaves data
    // and stop bits without a selection. A number that is not in its list, such as speed 110 or 9
    // data bits, also selects nothing rather than the default.
    const std::vector<Case> cases = {
        {"", 8, 2, 4, 0},
        {",,,", 8, 2, 4, 0},
        {"9600,n, 8, 1", 4, 2, 4, 0},
        {"19200,o,7,2", 5, 1, 3, 2},
        {"2400,E,7,1", 2, 0, 3, 0},  // parity letters read case-blind
        {",e,,", 8, 0, 4, 0},
        {"1200,e, 7, 1.5", 1, 0, 3, 1},
        {"300,M, 4, 1", 0, 3, 0, 0},
        {"300,x, 5, 1", 0, 2, 1, 0},  // any other letter is None
        {"9600,n", 4, 2, std::nullopt, std::nullopt},
        {"110,s,9,1", std::nullopt, 4, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Blanks around a field do not matter: "9600,n, 8, 1" and "19200,o,7,2" are both read, so
        // the spaced form that ComSettingsText writes can be read back.
        const SerialSelection s = ReadComSettings(c.text);
        EXPECT_EQ(s.speed, c.speed);
        EXPECT_EQ(s.parity, c.parity);
        EXPECT_EQ(s.dataBits, c.dataBits);
        EXPECT_EQ(s.stopBits, c.stopBits);
    }
}

TEST(SerialSettings, WritesSpeedParityLetterDataAndStopBits) {
    // The arguments are list positions in the order speed, parity, data bits, stop bits. Position
    // 5 gives 19200, 1 gives "o", 3 gives 7 and 2 gives 2. The blanks before the last two fields
    // are part of the expected text.
    EXPECT_EQ(ComSettingsText(5, 1, 3, 2), "19200,o, 7, 2");
    EXPECT_EQ(ComSettingsText(4, 3, 4, 1), "9600,m, 8, 1.5");
    EXPECT_EQ(ComSettingsText(0, 4, 0, 0), "300,s, 4, 1");
    // Parity -1 stands for no selection. The letter is left out but both commas stay, so data and
    // stop bits keep their places as third and fourth field.
    EXPECT_EQ(ComSettingsText(4, -1, 4, 0), "9600,, 8, 1");
    // Writing and reading must agree on the positions. A list entry inserted on one side alone
    // would shift the selection between saving and reopening, and this round trip would show it.
    const SerialSelection back = ReadComSettings(ComSettingsText(8, 0, 2, 1));
    EXPECT_EQ(back.speed, 8);
    EXPECT_EQ(back.parity, 0);
    EXPECT_EQ(back.dataBits, 2);
    EXPECT_EQ(back.stopBits, 1);
}

// ---- phone numbers ----

TEST(Phones, FormatPhoneByLength) {
    EXPECT_EQ(FormatPhone("6145550199"), "(614) 555-0199");
    EXPECT_EQ(FormatPhone("16145550199"), "(614) 555-0199");
    EXPECT_EQ(FormatPhone("96145550199"), "(614) 555-0199");  // the first of 11 is dropped, whatever it is
    // Seven digits are a number without an area code, so no parentheses are written.
    EXPECT_EQ(FormatPhone("5550199"), "555-0199");
    EXPECT_EQ(FormatPhone("916145550199"), "(614) 555-0199");
    // Lengths other than 7, 10, 11 and 12 that are tried here, namely 8, 6 and 0 digits, give an
    // empty text instead of a partly formatted number.
    EXPECT_EQ(FormatPhone("55501990"), "");
    EXPECT_EQ(FormatPhone("555019"), "");
    EXPECT_EQ(FormatPhone(""), "");
}

TEST(Phones, FitPhoneKeepsTheDiallingPattern) {
    struct Case {
        const char* pattern;
        const char* toFit;
        const char* result;
    };
    // The pattern supplies the prefix and the punctuation, the other number supplies the digits.
    // An area code is dropped when the pattern has no place for it ("555-0199" becomes
    // "777-4242"), and the pattern's own area code stays when the new number has none
    // ("1-614-777-4242"). In "614-614-0199" area code and exchange are equal, so each group has to
    // be replaced by its place and not by searching for its digits. The "w" comes back in upper
    // case.
    const std::vector<Case> cases = {
        {"9,1-614-555-0199", "(312) 777-4242", "9,1-312-777-4242"},
        {"1 (614) 555-0199", "(312) 777-4242", "1 (312) 777-4242"},
        {"6145550199", "(312) 777-4242", "3127774242"},
        {"555-0199", "(312) 777-4242", "777-4242"},
        {"1-614-555-0199", "777-4242", "1-614-777-4242"},
        {"9,555-0199", "777-4242", "9,777-4242"},
        {"614-614-0199", "(312) 777-4242", "312-777-4242"},
        {"9 w 1-614-555-0199", "(312) 777-4242", "9 W 1-312-777-4242"},
        {"555-01-99", "(312) 777-4242", "555-01-99"},  // a split group is not fitted
    };
    // The number to fit is the first argument and the pattern the second, the reverse of the order
    // in the table.
    for (const Case& c : cases) EXPECT_EQ(FitPhone(c.toFit, c.pattern), c.result) << c.pattern;
    // A fitted result serves as a pattern again: fitting the same number a second time changes
    // nothing, so repeated choices do not pile up prefixes.
    EXPECT_EQ(FitPhone("(312) 777-4242", FitPhone("(312) 777-4242", "9,1-614-555-0199")), "9,1-312-777-4242");
}

TEST(Phones, TheWindowOffersTheOtherPublishedNumber) {
    // Dialling the recommended number: the alternate is offered.
    AltPhoneView view = LoadAltPhone("9,1-614-555-0199", "1-614-555-0199", "1-614-555-0142");
    // The two numbers on show are formatted by their last ten digits, so the "9,1-" prefix
    // disappears here, while newPhone keeps the dialling text as it was passed in.
    EXPECT_EQ(view.current, "(614) 555-0199");
    EXPECT_EQ(view.alternate, "(614) 555-0142");
    EXPECT_EQ(view.newPhone, "9,1-614-555-0199");
    // Choosing the alternate fits it into the dialling text given as the last argument: the prefix
    // "9,1-" stays and 0199 becomes 0142. With false the dialling text comes back unchanged.
    EXPECT_EQ(ChooseAltPhone(view, true, "9,1-614-555-0199"), "9,1-614-555-0142");
    EXPECT_EQ(ChooseAltPhone(view, false, "9,1-614-555-0199"), "9,1-614-555-0199");
    // Dialling another number: the way back to the recommended one.
    view = LoadAltPhone("9,1-614-555-0142", "1-614-555-0199", "1-614-555-0142");
    EXPECT_EQ(view.current, "(614) 555-0142");
    // The offered number depends on which one is being dialled. The comparison has to see past the
    // prefix, since "9,1-614-555-0142" is recognised as "1-614-555-0142".
    EXPECT_EQ(view.alternate, "(614) 555-0199");
    EXPECT_EQ(ChooseAltPhone(view, true, "9,1-614-555-0142"), "9,1-614-555-0199");
    // Fewer than 7 digits: nothing to show.
    view = LoadAltPhone("5550", "1-614-555-0199", "1-614-555-0142");
    EXPECT_EQ(view.current, "");
    EXPECT_EQ(view.newPhone, "");
}

// ---- copying settings ----

TEST(CopySettings, GroupsAndTheirColumns) {
    // These three columns are copied even when no group is ticked; the groups add theirs to them.
    EXPECT_EQ(CopyColumns({}), (std::vector<std::string>{"PROG_PATH", "LASTFILE", "SYS_TITLE"}));
    CopyGroups output;
    output.output = true;
    const auto columns = CopyColumns(output);
    // The line layout is read from UNWRAP and BLOCK together: UNWRAP 1 means blocks when BLOCK is
    // 80 but no breaks when it is 0. Copying one without the other could give the target a layout
    // that the source does not have.
    EXPECT_NE(std::find(columns.begin(), columns.end(), "BLOCK"), columns.end());  // with UNWRAP
    CopyGroups all{true, true, true, true, true};
    // The sum is the three fixed columns plus the columns of the five groups, 30 in total. Adding
    // a column to a group means changing this number as well.
    EXPECT_EQ(CopyColumns(all).size(), 3u + 1 + 2 + 5 + 11 + 8);
    // The copy window works with the entry's display text, so abbreviation and name have to be
    // recovered from it. The texts are in the format that CopyEntries produces, with runs of
    // blanks between the parts.
    EXPECT_EQ(SplitCopyEntry("MC     Medicare     Submitter ID: SUB001").abbr, "MC");
    EXPECT_EQ(SplitCopyEntry("MC     Medicare     Submitter ID: SUB001").name, "Medicare");
    EXPECT_EQ(SplitCopyEntry("").abbr, "");
}

TEST_F(CarrierSetupTest, CopyOffersEveryCarrierButTheMixedOneAndCopiesTheTickedGroups) {
    EXPECT_EQ(CopyEntries(data_), (std::vector<std::string>{"MC     Medicare     Submitter ID: SUB001",
                                                            "BS     Blue Shield     Submitter ID: sub002",
                                                            "CU     Custom \"One\"     Submitter ID: SUB004"}));
    // The default entry has an empty abbreviation and stands for a list in which nothing is
    // chosen.
    const CopyEntry mc{"MC", "Medicare"}, cu{"CU", "Custom \"One\""}, none{};
    // With both sides missing the source is reported first, so the user gets one message at a
    // time.
    EXPECT_EQ(CopyRefusal(data_, none, none), std::string(kCopyFromMissing));
    EXPECT_EQ(CopyRefusal(data_, mc, none), std::string(kCopyToMissing));
    // An abbreviation that belongs to no carrier counts as a missing target, even though the entry
    // is not empty. Without this a copy could be started towards a row that does not exist.
    EXPECT_EQ(CopyRefusal(data_, mc, CopyEntry{"QQ", "typed"}), std::string(kCopyToMissing));
    EXPECT_EQ(CopyRefusal(data_, mc, mc), std::string(kCopySame));
    // No text means no objection, and the copy may go on to its question.
    EXPECT_EQ(CopyRefusal(data_, mc, cu), std::nullopt);
    EXPECT_EQ(CopyQuestion(mc, cu), "Are you sure you want to copy the information from Medicare into the carrier "
                                    "Custom \"One\"");

    // Gives the source values that can be told apart from the target's, so that the checks after
    // the copy show which columns were really written.
    db::Database(data_).exec("UPDATE CARRIER SET BLOCK = 80, UNWRAP = 1, PROG_PATH = 'x' WHERE CAR_ABBR = 'MC'");
    CopyGroups groups;
    groups.transmission = true;
    groups.output = true;
    CopyCarrierSettings(data_, "MC", "CU", groups);
    // PROG_PATH belongs to neither ticked group; it arrives because it is one of the columns that
    // are always copied.
    EXPECT_EQ(text("CU", "PROG_PATH"), "x");
    // The phone number and the modem name come with the transmission group, BLOCK and UNWRAP with
    // the output group.
    EXPECT_EQ(text("CU", "BBSPHONE"), "1-614-555-0199");
    EXPECT_EQ(text("CU", "MODEM_NAME"), "/dev/ttyS0");
    EXPECT_EQ(text("CU", "BLOCK"), "80");
    EXPECT_EQ(text("CU", "UNWRAP"), "1");
    EXPECT_EQ(text("CU", "ZIPFILE"), "<null>");
    EXPECT_EQ(text("CU", "COMSET"), "<null>");   // not in the group
    EXPECT_EQ(text("CU", "SCRIPT"), "<null>");
    EXPECT_EQ(text("CU", "SUB_ID"), "SUB004");   // group not ticked
    EXPECT_EQ(text("CU", "CAR_NAME"), "Custom \"One\"");
}

// ---- output format ----

TEST(OutputFormat, SeparatorTextGivesACodeOrNothing) {
    // The position is the entry selected in the separator list and typed is the text in its box.
    // The list starts at code 0, so a position is itself the code; without one the text is
    // interpreted.
    struct Case {
        std::optional<int> position;
        const char* typed;
        std::optional<int> code;
    };
    // A number is taken as a code, so "5" gives 5 and not the code of the character 5. A single
    // character that is no number gives its own code: "*" gives 42 and a lone blank 32. Halves go
    // to the even neighbour, 2.5 to 2 and 3.5 to 4. Codes outside 0 to 255 give nothing, and
    // neither does the text of a list entry that was typed instead of selected.
    const std::vector<Case> cases = {
        {42, "", 42},        {std::nullopt, "5", 5},     {std::nullopt, "*", 42},   {std::nullopt, "255", 255},
        {std::nullopt, "256", std::nullopt},             {std::nullopt, "ab", std::nullopt},
        {std::nullopt, "", std::nullopt},                {std::nullopt, "-3", std::nullopt},
        {std::nullopt, " 2.5 ", 2},                      {std::nullopt, "3.5", 4},
        {std::nullopt, "1e2", 100},                      {std::nullopt, " ", 32},
        {std::nullopt, "42=*", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SeparatorCode(c.position, c.typed), c.code) << c.typed;
    EXPECT_EQ(SeparatorEntry(42), "42=*");
    // The list covers the codes 0 to 254. Code 255 has no entry and can be given only as typed
    // text, which is why loading it later yields a text without a position.
    EXPECT_EQ(SeparatorEntries().size(), 255u);
    // The character of code 0 is a real NUL inside the string. It is appended separately because a
    // plain literal would be cut off at that point when turned into a std::string.
    EXPECT_EQ(SeparatorEntries()[0], std::string("0=") + '\0');
}

TEST(OutputFormat, UpdateOutputFileOptionsEnablesByTheBoxes) {
    struct Case {
        bool dontRename, rename, zip;
        bool dontAfter, renameEnabled, zipEnabled;
    };
    // Ticking rename or zip clears "don't rename", and each of the two boxes enables its own
    // fields. With rename and zip both ticked both sets of fields are enabled.
    const std::vector<Case> cases = {
        {true, false, false, true, false, false},  {true, true, false, false, true, false},
        {true, false, true, false, false, true},   {false, true, true, false, true, true},
        {false, false, false, false, false, false},  // unticking the last box does not select "don't"
    };
    for (const Case& c : cases) {
        OutputFormatState s;
        s.dontRename = c.dontRename;
        s.rename = c.rename;
        s.zip = c.zip;
        UpdateOutputFileOptions(s);
        EXPECT_EQ(s.dontRename, c.dontAfter);
        EXPECT_EQ(s.renameFieldsEnabled, c.renameEnabled);
        EXPECT_EQ(s.zipFieldsEnabled, c.zipEnabled);
    }
}

TEST_F(CarrierSetupTest, OutputFormatLoadsAsTheRowSays) {
    struct Case {
        const char* assignments;
        std::optional<int> element;
        std::string elementText;
        LineBreaks layout;
        std::string blockSize;
        bool dontRename, rename, zip, encrypt, zipEnabled, renameEnabled;
    };
    // UNWRAP decides first: -1 means Wrap and the stored BLOCK 80 is not shown. With UNWRAP 1 a
    // BLOCK other than 0 means blocks, even -2, which is shown as stored. Codes without a list
    // entry, 255 and -5, appear as bare numbers with no position, and a Null element is shown as
    // code 0. The last two rows set neither UNWRAP nor BLOCK and rely on the Nulls left by the row
    // before them, so the order of the rows matters.
    const std::vector<Case> cases = {
        {"ELEMENT = 42, UNWRAP = 1, BLOCK = 0", 42, "42=*", LineBreaks::None, "", true, false, false, false, false, false},
        {"ELEMENT = NULL, UNWRAP = -1, BLOCK = 80", 0, std::string("0=") + '\0', LineBreaks::Wrap, "", true, false, false, false, false, false},
        {"ELEMENT = 255, UNWRAP = 1, BLOCK = 80", std::nullopt, "255", LineBreaks::Block, "80", true, false, false, false, false, false},
        {"ELEMENT = -5, UNWRAP = 1, BLOCK = -2", std::nullopt, "-5", LineBreaks::Block, "-2", true, false, false, false, false, false},
        {"ELEMENT = 42, UNWRAP = NULL, BLOCK = NULL, ZIPFILE = 'c.zip'", 42, "42=*", LineBreaks::None, "", false, false, true, false, true, false},
        {"ELEMENT = 42, ZIPFILE = 'c.zip', ZIPPW = 'pw', OUTPUT_NM = 'OUT.TXT'", 42, "42=*", LineBreaks::None, "", false, true, true, true, true, true},
        // A password without an archive is not shown as encryption (blank reads as Null).
        {"ELEMENT = 42, ZIPPW = 'pw'", 42, "42=*", LineBreaks::None, "", true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignments);
        // The cases share one carrier row. Without clearing these three columns the file name and
        // archive of one case would still be set in the next and tick its boxes.
        db::Database(data_).exec(std::string("UPDATE CARRIER SET OUTPUT_NM = NULL, ZIPFILE = NULL, ZIPPW = NULL "
                                             "WHERE CAR_ABBR = 'CU'"));
        db::Database(data_).exec(std::string("UPDATE CARRIER SET ") + c.assignments + " WHERE CAR_ABBR = 'CU'");
        const OutputFormatState s = LoadOutputFormat(data_, "CU");
        EXPECT_EQ(s.element.position, c.element);
        EXPECT_EQ(s.element.text, c.elementText);
        EXPECT_EQ(s.layout, c.layout);
        EXPECT_EQ(s.blockSize, c.blockSize);
        EXPECT_EQ(s.dontRename, c.dontRename);
        EXPECT_EQ(s.rename, c.rename);
        EXPECT_EQ(s.zip, c.zip);
        EXPECT_EQ(s.encrypt, c.encrypt);
        EXPECT_EQ(s.zipFieldsEnabled, c.zipEnabled);
        EXPECT_EQ(s.renameFieldsEnabled, c.renameEnabled);
    }
}

TEST_F(CarrierSetupTest, OutputFormatRoundTripsThroughItsChecks) {
    db::Database(data_).exec("UPDATE CARRIER SET ELEMENT = 255, SUBEL = 58, SEGMENT = 126, UNWRAP = 1, BLOCK = 132, "
                             "OUTPUT_NM = 'CLM####.837', ZIPFILE = 'CLAIMS##.ZIP', ZIPPW = 'zpw' WHERE CAR_ABBR = 'CU'");
    // The whole row is kept, so the comparison at the end also notices a column outside the output
    // format that storing changes by accident.
    const auto before = rowOf("CU");
    // Stored codes become window state, the state is checked into values, and those are written
    // back. Element 255 goes through as the text "255" without a position, and block 132 as the
    // text "132", so both conversions have to undo each other exactly.
    auto checked = CheckOutputFormat(LoadOutputFormat(data_, "CU"), data_ / "carriers/CU", data_);
    ASSERT_TRUE(std::holds_alternative<OutputFormatValues>(checked));
    StoreOutputFormat(data_, "CU", std::get<OutputFormatValues>(checked));
    EXPECT_EQ(rowOf("CU"), before);  // the code 255 survives
}

TEST_F(CarrierSetupTest, ResetMapsTheRecommendedValuesAsLoadingMapsStoredOnes) {
    // The same state is reset several times below, so each reset has to replace what the one
    // before it left behind.
    OutputFormatState s = LoadOutputFormat(data_, "BS");
    const RecommendedFormat bs = LoadRecommendedFormat(data_, "BS");
    // Recommended separators are held as the text of their list entries, which is what lets a
    // reset select them in the lists.
    EXPECT_EQ(bs.element, "42=*");
    EXPECT_EQ(bs.block, "80");
    ASSERT_TRUE(ResetToRecommended(s, bs));
    EXPECT_EQ(s.layout, LineBreaks::Block);
    EXPECT_EQ(s.blockSize, "80");
    EXPECT_EQ(s.element.position, 42);

    const RecommendedFormat mc = LoadRecommendedFormat(data_, "MC");  // Null columns: the defaults
    EXPECT_EQ(mc.segment, "126=~");
    EXPECT_EQ(mc.subElement, "58=:");
    ASSERT_TRUE(ResetToRecommended(s, mc));
    EXPECT_EQ(s.layout, LineBreaks::None);
    EXPECT_EQ(s.segment.position, 126);

    db::Database(data_).exec("UPDATE MCARRIER SET UNWRAP = -1, BLOCK = 132 WHERE CAR_ABBR = 'MC'");
    ASSERT_TRUE(ResetToRecommended(s, LoadRecommendedFormat(data_, "MC")));
    EXPECT_EQ(s.layout, LineBreaks::Wrap);  // UNWRAP first, as loading does

    // A carrier without a recommended format is told apart from one whose columns are Null: the
    // first refuses the reset, the second gets the defaults.
    EXPECT_FALSE(LoadRecommendedFormat(data_, "CU").present());
    EXPECT_FALSE(ResetToRecommended(s, LoadRecommendedFormat(data_, "CU")));
}

TEST_F(CarrierSetupTest, OutputFormatChecksRefuseWithTheirMessages) {
    const stdfs::path carrier = data_ / "carriers/CU";
    // Builds a state that passes the checks, so that each case below breaks it in one place and
    // the refusal can be traced to that edit. It loads afresh on each call, and no edit carries
    // over to the next case.
    auto base = [&] {
        OutputFormatState s = LoadOutputFormat(data_, "CU");
        s.element = {42, "42=*"};
        s.subElement = {58, "58=:"};
        s.segment = {126, "126=~"};
        s.layout = LineBreaks::Wrap;
        return s;
    };
    struct Case {
        const char* name;
        std::function<void(OutputFormatState&)> edit;
        std::string textStart, title;
    };
    // The "unusable" case repeats the element separator 42 as segment separator, and "letter"
    // gives the valid code 65 of a character that may occur in data. Both pass the single checks
    // and fail the one on the three together. The block sizes cover no number, numbers too large
    // for 32 bits, and fractions, which are refused rather than rounded. "/etc" and "/nonexistent"
    // get different messages: a folder that is missing is not the same as a name that is not
    // allowed.
    const std::vector<Case> cases = {
        {"element", [](OutputFormatState& s) { s.element = {std::nullopt, "ab"}; },
         "Please select a valid value for element separator", "Invalid Value"},
        {"sub-element", [](OutputFormatState& s) { s.subElement = {std::nullopt, "256"}; },
         "Please select a valid value for sub-element separator", "Invalid Value"},
        {"segment", [](OutputFormatState& s) { s.segment = {std::nullopt, "-1"}; },
         "Please select a valid value for segment separator", "Invalid Value"},
        {"unusable", [](OutputFormatState& s) { s.segment = {42, "42=*"}; }, "The separators you chose", "Invalid Value"},
        {"letter", [](OutputFormatState& s) { s.element = {std::nullopt, "A"}; }, "The separators you chose", "Invalid Value"},
        {"block", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = "x"; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"block beyond any number", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = "1e300"; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"block beyond 32 bits", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = "99999999999"; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"block just beyond 32 bits", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = "2147483648"; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"block with a fraction", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = "1.4"; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"block of a half", [](OutputFormatState& s) { s.layout = LineBreaks::Block; s.blockSize = " 80.5 "; },
         "Please enter a valid value for 'Add Carriage Return", "Invalid Value"},
        {"rename empty", [](OutputFormatState& s) { s.rename = true; }, "If you want to rename the resulting", ""},
        {"rename folder", [](OutputFormatState& s) { s.rename = true; s.renameText = "/nonexistent/x.clm"; },
         "If you want to save the renamed claim file", ""},
        {"rename outside", [](OutputFormatState& s) { s.rename = true; s.renameText = "/etc/x.clm"; },
         "The name you specified cannot be used", ""},
        {"zip empty", [](OutputFormatState& s) { s.zip = true; }, "If you want to zip the resulting", ""},
        {"zip folder", [](OutputFormatState& s) { s.zip = true; s.zipName = "/nonexistent/c.zip"; },
         "If you want to zip your outgoing claim file", ""},
        {"zip table", [](OutputFormatState& s) { s.zip = true; s.zipName = "CARRIER.dbf"; },
         "The name you specified cannot be used", ""},
        {"password", [](OutputFormatState& s) { s.zip = true; s.zipName = "c.zip"; s.encrypt = true; },
         "If you want to encrypt your compressed", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFormatState s = base();
        c.edit(s);
        auto result = CheckOutputFormat(s, carrier, data_);
        // Has to be an ASSERT: std::get on the other alternative throws, which would end the whole
        // loop instead of reporting this case.
        ASSERT_TRUE(std::holds_alternative<OutputFormatRefusal>(result));
        const auto& refusal = std::get<OutputFormatRefusal>(result);
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // message and leaves the rest of its wording free.
        EXPECT_EQ(refusal.text.rfind(c.textStart, 0), 0u) << refusal.text;
        EXPECT_EQ(refusal.title, c.title);
    }

    // Accepted: a typed password without Encrypt is not stored; a block size
    // with another layout is not looked at.
    OutputFormatState s = base();
    s.zip = true;
    s.zipName = "c.zip";
    s.zipPassword = "typed";
    s.blockSize = "junk";
    auto result = CheckOutputFormat(s, carrier, data_);
    ASSERT_TRUE(std::holds_alternative<OutputFormatValues>(result));
    // This reference points into result, which is assigned again further down, so v must not be
    // used after that.
    const auto& v = std::get<OutputFormatValues>(result);
    EXPECT_EQ(v.zipFile, "c.zip");
    EXPECT_EQ(v.zipPassword, "");
    // Wrap is stored as UNWRAP -1 with BLOCK 0, the form that loading recognises as Wrap. The junk
    // block size therefore leaves no trace.
    EXPECT_EQ(v.unwrap, -1);
    EXPECT_EQ(v.block, 0);
    // The largest block the column holds is taken.
    s.layout = LineBreaks::Block;
    // 2147483647 is the largest signed 32-bit number; 2147483648, one more, is refused in the
    // table above.
    s.blockSize = "2147483647";
    result = CheckOutputFormat(s, carrier, data_);
    ASSERT_TRUE(std::holds_alternative<OutputFormatValues>(result));
    EXPECT_EQ(std::get<OutputFormatValues>(result).block, 2147483647);
    s.blockSize = " 80.0 ";  // a whole number written with a point
    result = CheckOutputFormat(s, carrier, data_);
    ASSERT_TRUE(std::holds_alternative<OutputFormatValues>(result));
    EXPECT_EQ(std::get<OutputFormatValues>(result).block, 80);
}

// Copying the output format brings the source's separators: values of the
// target that hold them and that the copy does not replace are named.
TEST_F(CarrierSetupTest, CopyingSeparatorsThatTheTargetsValuesHoldIsRefused) {
    // Code 124 is "|", the character that the target's contact is given next.
    db::Database(data_).exec("UPDATE CARRIER SET ELEMENT = 124 WHERE CAR_ABBR = 'MC'");
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = 'JANE|CLERK' WHERE CAR_ABBR = 'CU'");
    CopyGroups output;
    output.output = true;
    // With the output group alone the target would receive "|" as element separator and keep its
    // own contact, which would then be split in two.
    const auto refusal = CopySeparatorRefusal(data_, "MC", "CU", output);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("Billing Contact Person \"JANE|CLERK\""), std::string::npos) << *refusal;
    CopyGroups withContact = output;
    withContact.contact = true;  // the contact is replaced by the source's
    EXPECT_FALSE(CopySeparatorRefusal(data_, "MC", "CU", withContact));
    // With no group ticked neither separators nor contact are copied, so there is nothing that
    // could clash.
    EXPECT_FALSE(CopySeparatorRefusal(data_, "MC", "CU", CopyGroups{}));
}

// A curly quote goes out as "'": under a "'" terminator a copied value
// holding one would be split, and the copy refuses it as it refuses the
// separator itself.
TEST_F(CarrierSetupTest, CopiedValuesWhoseFoldGivesTheTargetsSeparatorsAreRefused) {
    // Code 39 is the plain apostrophe. The target keeps it here, since the output group is not
    // ticked and only the contact is copied.
    db::Database(data_).exec("UPDATE CARRIER SET SEGMENT = 39 WHERE CAR_ABBR = 'CU'");
    // The literal is split after \x92 because a hexadecimal escape takes in every hex digit that
    // follows, and the B of BRIEN is one. The value is bound as a parameter, so the byte does not
    // have to appear in the SQL text.
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = ? WHERE CAR_ABBR = 'MC'", {std::string("O\x92" "BRIEN")});
    CopyGroups contact;
    contact.contact = true;
    const auto refusal = CopySeparatorRefusal(data_, "MC", "CU", contact);
    ASSERT_TRUE(refusal);
    // The copy names the value as it is stored, curly quote included, so that it can be found in
    // the source carrier.
    EXPECT_NE(refusal->find("Billing Contact Person \"O\x92" "BRIEN\""), std::string::npos) << *refusal;
    // The same on the pages: the value as it goes out is named.
    const auto typed = SeparatorRefusal({{"Billing Contact Person", "O\x92" "BRIEN"}}, "'");
    ASSERT_TRUE(typed);
    EXPECT_NE(typed->find("\"O'BRIEN\""), std::string::npos) << *typed;
    // The same value is accepted when the separator is "~", so it is the clash that is refused and
    // not the curly quote as such.
    EXPECT_FALSE(SeparatorRefusal({{"Billing Contact Person", "O\x92" "BRIEN"}}, "~"));
}

// The other way: the contact and submitter groups bring values that hold
// the target's own separators; the copy names them and writes nothing.
TEST_F(CarrierSetupTest, CopiedValuesHoldingTheTargetsSeparatorsAreRefused) {
    db::Database(data_).exec("UPDATE CARRIER SET ELEMENT = 124 WHERE CAR_ABBR = 'CU'");
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = 'JANE|CLERK', SUB_ID = 'SUB|02' WHERE CAR_ABBR = 'MC'");
    // The five flags are set by position in the order CopyGroups declares them: the second is the
    // submitter, the third the contact, the fourth the transmission and the fifth the output
    // format. A field inserted into that struct would silently shift these cases.
    const struct {
        const char* name;
        CopyGroups groups;
        std::vector<std::string> named;
    } cases[] = {
        {"contact", {false, false, true, false, false}, {"Billing Contact Person \"JANE|CLERK\""}},
        {"submitter", {false, true, false, false, false}, {"Submitter ID \"SUB|02\""}},
        {"both",
         {false, true, true, false, false},
         {"Billing Contact Person \"JANE|CLERK\"", "Submitter ID \"SUB|02\""}},
        {"with the source's separators", {false, true, true, false, true}, {}},
        {"transmission only", {false, false, false, true, false}, {}},
    };
    // With the output group ticked as well, the target's "|" is replaced by the source's
    // separator, so the copied values no longer clash. The transmission group brings neither the
    // contact nor the submitter ID.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = CopySeparatorRefusal(data_, "MC", "CU", c.groups);
        // Stops the test before the refusal is dereferenced when it is missing. For cases that
        // expect none the list of names is empty, so the loop below does not touch it.
        ASSERT_EQ(refusal.has_value(), !c.named.empty()) << refusal.value_or("");
        for (const std::string& value : c.named) EXPECT_NE(refusal->find(value), std::string::npos) << *refusal;
    }
}

// Separators chosen after values were stored: the values that hold them are
// named (a contact stored while "|" was no separator), matrix fixed values
// included.
TEST_F(CarrierSetupTest, NewSeparatorsThatStoredValuesHoldAreRefusedNamingTheValues) {
    const stdfs::path carrier = data_ / "carriers/CU";
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = 'JANE|CLERK', SUB_ID = 'SUB>04' WHERE CAR_ABBR = 'CU'");
    struct Case {
        int element, subElement, segment;
        std::vector<std::string> named;  // in the message; empty: accepted
    };
    // 124 is "|", held by the contact, and 62 is ">", held by the submitter ID. The third case
    // uses both and must name both values, not stop at the first. In the last case the code 0
    // means that no separator is set, so there is nothing to look for.
    const Case cases[] = {
        {124, 58, 126, {"Billing Contact Person \"JANE|CLERK\""}},
        {42, 62, 126, {"Submitter ID \"SUB>04\""}},
        {124, 62, 126, {"Billing Contact Person \"JANE|CLERK\"", "Submitter ID \"SUB>04\""}},
        {42, 58, 126, {}},
        {0, 0, 0, {}},  // the claim file's own separators
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The separators are passed in as proposed values and are not written to the row: the
        // check has to come before storing, while it can still be refused.
        OutputFormatValues v;
        v.element = c.element;
        v.subElement = c.subElement;
        v.segment = c.segment;
        const auto refusal = SeparatorsInStoredValues(data_, "CU", carrier, v);
        ASSERT_EQ(refusal.has_value(), !c.named.empty()) << (refusal ? refusal->text : "");
        if (!refusal) continue;
        EXPECT_EQ(refusal->title, "Invalid Value");
        for (const std::string& n : c.named) EXPECT_NE(refusal->text.find(n), std::string::npos) << refusal->text;
    }
    // A fixed value of the rule matrix.
    db::Database(data_).exec("UPDATE CARRIER SET CONTACT_NM = 'JANE CLERK', SUB_ID = 'SUB004' WHERE CAR_ABBR = 'CU'");
    // Gives the carrier a rule matrix of its own under the name made from its abbreviation. The
    // contact and submitter ID were set back to harmless values just before, so a refusal below
    // can come only from the matrix.
    testsupport::makeTableFromCsv(stdfs::path(QM_FIXTURES_DIR) / "carriers/rules/MC/MCMATRIX.csv", carrier,
                                  "CUMATRIX");
    {
        // Type F marks a value written as it stands in FORMAT, and "A>B" holds the sub-element
        // separator 62 chosen below.
        db::Database(carrier).exec("UPDATE CUMATRIX SET TYPE = 'F', FORMAT = 'A>B' WHERE ELEMENT_ID = 'NM103'");
        OutputFormatValues v;
        v.element = 42;
        v.subElement = 62;
        v.segment = 126;
        const auto refusal = SeparatorsInStoredValues(data_, "CU", carrier, v);
        ASSERT_TRUE(refusal);
        // The message gives the element and the table along with the value, because a matrix value
        // is found by its row and not by a field label.
        EXPECT_NE(refusal->text.find("the fixed value of NM103"), std::string::npos) << refusal->text;
        EXPECT_NE(refusal->text.find("in CUMATRIX \"A>B\""), std::string::npos) << refusal->text;
    }
}

// ---- files ----

TEST(SetupFiles, ChosenFilesSplitIntoFolderNameAndPrefix) {
    // The folder of an input file comes without a closing slash, except for the root, while the
    // folder of a form file keeps it. Code that joins a name to either has to allow for this.
    EXPECT_EQ(splitChosenInputFile("/claims/in/MCELEX.UNC").folder, "/claims/in");
    EXPECT_EQ(splitChosenInputFile("/claims/in/MCELEX.UNC").fileName, "MCELEX.UNC");
    EXPECT_EQ(splitChosenInputFile("/MCELEX.UNC").folder, "/");
    EXPECT_EQ(splitChosenFormFile("/forms/A.lns", false).folder, "/forms/");
    EXPECT_EQ(splitChosenFormFile("/forms/A.lns", false).prefix, std::nullopt);
    // With the flag set, the extension and then the digits at the end are removed: "Data11.dbf"
    // becomes "Data11" and then "Data". Only the last dot starts the extension, so "My.Data11.dbf"
    // keeps its first one.
    EXPECT_EQ(splitChosenFormFile("/alta/Data11.dbf", true).prefix, "Data");
    EXPECT_EQ(splitChosenFormFile("/alta/My.Data11.dbf", true).prefix, "My.Data");
    // Nothing remains of "11" once its digits are gone, so there is no prefix rather than an empty
    // one. A name without an extension gives none either.
    EXPECT_EQ(splitChosenFormFile("/alta/11.dbf", true).prefix, std::nullopt);
    EXPECT_EQ(splitChosenFormFile("/alta/NODOT", true).prefix, std::nullopt);
}

TEST_F(CarrierSetupTest, MatrixFilesAreCountedInTheFolderAsTyped) {
    const stdfs::path folder = data_ / "carriers/MC";
    EXPECT_EQ(FindMatrixFiles(folder.string(), "MC").count, 0);
    // Empty files are enough here, since the files are found by name and not opened as tables.
    testsupport::writeBytes(folder / "MCUBMTRX.dbf", "");
    EXPECT_EQ(FindMatrixFiles(folder.string(), "MC").tag, "MCUBMTRX");
    testsupport::writeBytes(folder / "Matrix.dbf", "");
    // The letter case differs from the abbreviation and from the other files, and the file must
    // still be found on a file system that tells cases apart.
    testsupport::writeBytes(folder / "mcmatrix.DBF", "");
    const MatrixFiles all = FindMatrixFiles(folder.string(), "MC");
    EXPECT_EQ(all.count, 3);
    EXPECT_TRUE(all.nsf && all.professional && all.institutional);
    // The one file still counted is "Matrix.dbf", whose name does not contain the abbreviation.
    EXPECT_EQ(FindMatrixFiles(folder.string(), "../").count, 1);  // an unusable abbreviation forms no name
}

TEST_F(CarrierSetupTest, RefreshingFormFilesAsksAndCopies) {
    const stdfs::path carrier = data_ / "carriers/MC", forms = tmp_ / "forms";
    testsupport::writeBytes(carrier / "A.lns", "new A");
    testsupport::writeBytes(carrier / "B.lns", "new B");

    // The selected file only; No ends at once.
    prompter_.reply(UserReply::No);
    RefreshFormFiles(prompter_, std::string("A.lns"), {"A.lns", "B.lns"}, carrier.string(), forms.string());
    EXPECT_EQ(prompter_.calls().size(), 1u);
    EXPECT_FALSE(fs::exists(forms));

    // All files: the missing folder is offered once per file; declined, nothing is copied.
    prompter_.reply(UserReply::Yes).reply(UserReply::No).reply(UserReply::No);
    RefreshFormFiles(prompter_, std::nullopt, {"A.lns", "B.lns"}, carrier.string(), forms.string());
    EXPECT_EQ(prompter_.calls().back().title, "Invalid Path");
    EXPECT_FALSE(fs::exists(forms));

    // Created; B exists already and is kept on No.
    stdfs::create_directories(forms);
    testsupport::writeBytes(forms / "B.lns", "old B");
    // Yes starts the refresh, OK closes the message that A.lns was copied, and No keeps the
    // existing B.lns. A change in the order of the prompts would hand these replies to the wrong
    // questions.
    prompter_.reply(UserReply::Yes).reply(UserReply::OK).reply(UserReply::No);
    RefreshFormFiles(prompter_, std::nullopt, {"A.lns", "B.lns"}, carrier.string(), forms.string());
    EXPECT_EQ(testsupport::readBytes(forms / "A.lns"), "new A");
    EXPECT_EQ(testsupport::readBytes(forms / "B.lns"), "old B");
    const auto& calls = prompter_.calls();
    // The last two calls belong to this run: the success message for A.lns comes before the
    // replacement question for B.lns, because the files are handled in list order.
    EXPECT_EQ(calls[calls.size() - 2].text, "The following form file: A.lns\r\nwas copied to the " + forms.string() +
                                                " folder successfully");
    EXPECT_EQ(calls.back().title, "Confirm File Replacement");
    EXPECT_EQ(calls.back().defaultButton, 2);
    EXPECT_NE(calls.back().text.find("\r\n      Modified: "), std::string::npos);
    // No reply is left over, so there were no fewer questions than the three runs expected.
    EXPECT_EQ(prompter_.pending(), 0u);
}

}  // namespace
}  // namespace qm::carriers::testing
