// The custom carrier wizard's logic: the page checks, the fixed header
// values, the renaming with its question, and Finish on a real data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "batch/claim_run_lock.h"
#include "carriers/carrier_install_files.h"
#include "carriers/carrier_install_fixture.h"
#include "carriers/custom_answers.h"
#include "carriers/custom_carrier.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "setup/small_disk.h"
#include "support/forked_child.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;
using dlg::UserReply;
using testing::CarrierInstallTest;

// The limit of seven counts characters, not digits: "555-121" has six digits and a dash and
// passes, while "555121" has six characters and fails. A blank, a plus sign, a dot, a slash or a
// letter refuses the whole text, however long it is.
TEST(IsPhoneNumber, SevenOrMoreDigitsDashesCommasAndParentheses) {
    const std::pair<const char*, bool> cases[] = {
        {"9,(800)555-1212", true}, {"555-121", true},   {"5551212", true},   {"555121", false},
        {"555 1212", false},       {"+15551212", false}, {"555.1212", false}, {"", false},
        {"(614)555/1212", false},  {"1234567", true},    {"12345a7", false},
    };
    // The text is streamed into the failure message because one loop serves all pairs and the line
    // number alone would not tell which one broke.
    for (const auto& [text, expected] : cases) EXPECT_EQ(IsPhoneNumber(text), expected) << text;
}

// Without an equals sign the whole text is the code, trimmed, so a code typed by hand works like a
// picked item. "=x" has nothing before the sign and gives an empty code.
TEST(ComboCode, TextUpToTheEqualsSignTrimmed) {
    EXPECT_EQ(ComboCode("09 = Self-pay"), "09");
    EXPECT_EQ(ComboCode("ZZ = Mutually Defined"), "ZZ");
    EXPECT_EQ(ComboCode("  CI"), "CI");
    EXPECT_EQ(ComboCode("=x"), "");
    // The two sizes pin the lists, so an item dropped or doubled by accident shows up here.
    EXPECT_EQ(Ref01Items().size(), 18u);
    EXPECT_EQ(Sbr09Items().size(), 22u);
    // An item is the decimal code, the equals sign and the character itself, which is the form
    // SeparatorCode has to read back.
    EXPECT_EQ(SeparatorItem(42), "42=*");
    EXPECT_EQ(SeparatorItem(126), "126=~");
}

// A text of one character stands for that character, and this rule comes before reading a number:
// "0" gives 48, the code of the digit, while "0=" is read as code zero and refused. Longer texts
// need a number that fits one byte, so "124" and "124=|" both give 124 but "256" and "1234" give
// nothing.
TEST(SeparatorCode, AnItemATypedCodeOrOneTypedCharacter) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"42=*", 42}, {"126=~", 126}, {"|", 124},  {"124", 124},         {"124=|", 124},       {" 94 =^", 94},
        {"=", 61},    {"0", 48},      {"", {}},    {"bar", {}},          {"256", {}},          {"0=", {}},
        {"1234", {}}, {"12a", {}},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(SeparatorCode(text), code) << "'" << text << "'";
    // The length is given explicitly because a plain C string would end at the NUL and test the
    // empty text a second time. A NUL character is refused even though it is one character long.
    EXPECT_EQ(SeparatorCode(std::string_view("\0", 1)), std::nullopt);
}

// A fresh copy for each caller, so a test can change its answers without touching those of
// another.
CustomCarrierAnswers goodAnswers() { return testing::passingAnswers(); }

// Each case starts from answers that pass everywhere, changes what it is about and asks a single
// page. The expected text is compared whole, so a reworded message has to be changed here too.
TEST(CanClickNext, EveryCheckWithItsMessage) {
    // "ab" is refused because of AB, so the comparison ignores case. XX and zz are refused
    // although neither is in this list, so those two are reserved apart from what is in use.
    const std::vector<std::string> inUse = {"AB", "BS", "MC"};
    struct Case {
        int page;
        // A plain function pointer is enough because the lambdas capture nothing; a case that
        // needs a local value would not compile here.
        void (*change)(CustomCarrierAnswers&);
        const char* message;  // nullptr: the page passes
    };
    // Order matters where one page has several checks, since only the first refusal is returned. A
    // case must therefore leave everything that is checked before its own subject in a passing
    // state.
    const Case cases[] = {
        {0, [](CustomCarrierAnswers& a) { a.legalAgree = false; }, nullptr},
        {1, [](CustomCarrierAnswers& a) { a.legalAgree = false; },
         "You must agree to the terms of the license in order to proceed with this wizard."},
        {2, [](CustomCarrierAnswers& a) { a.nickname.clear(); }, "Please choose a name for your new carrier."},
        {2, [](CustomCarrierAnswers& a) { a.ediContact.clear(); },
         "We would appreciate it if you provided the EDI contact name for us."},
        {2, [](CustomCarrierAnswers& a) { a.ediPhone = "555121"; },
         "Please enter the telephone number for the EDI contact person. This number must be at least 7 characters "
         "long, and can only include numbers, perentheses, dashes, and commas."},
        {2, [](CustomCarrierAnswers& a) { a.ediPhone = "5551212"; }, nullptr},
        {2, [](CustomCarrierAnswers& a) { a.modemPhone = "555 1212"; },
         "Please enter the modem telephone number. This number must be at least 7 characters long, and can only "
         "include numbers, perentheses, dashes, and commas."},
        {2, [](CustomCarrierAnswers& a) { a.abbr.clear(); },
         "You must select a two-letter abbreviation for this carrier."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "SUN"; },
         "You must select a two-letter abbreviation for this carrier."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "S/"; },
         "You must select a two-letter abbreviation for this carrier."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "ab"; },
         "The Carrier Abbreviation that you chose (ab) has already been used. Please select another."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "XX"; },
         "The Carrier Abbreviation that you chose (XX) has already been used. Please select another."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "zz"; },
         "The Carrier Abbreviation that you chose (zz) has already been used. Please select another."},
        {2, [](CustomCarrierAnswers& a) { a.abbr = "s1"; }, nullptr},
        {3, [](CustomCarrierAnswers& a) { a.singleRcvId.clear(); },
         "If you select that you only have one receiver ID number, you must also enter that receiver ID number in "
         "the text-box."},
        {3, [](CustomCarrierAnswers& a) { a.oneRcvId = false; },
         "If you specify multiple receiver ID numbers, you must fill the list box with receiver ID numbers."},
        {3, [](CustomCarrierAnswers& a) {
             // With the list chosen, the single box may be empty: only the list has to hold
             // something.
             a.oneRcvId = false;
             a.singleRcvId.clear();
             a.rcvIds = {"A1"};
         },
         nullptr},
        {4, [](CustomCarrierAnswers& a) { a.subId.clear(); }, "Please enter a Submitter ID."},
        {4, [](CustomCarrierAnswers& a) { a.subLastName.clear(); },
         "The 'Submitter Last or Organization Name' is a required field."},
        {4, [](CustomCarrierAnswers& a) { a.subIsPerson = true; },
         "If the submitter is a person, you need to enter that person's first name."},
        {4, [](CustomCarrierAnswers& a) { a.contactPerson.clear(); },
         "The Contact Name is a required field. Please enter the name of the person that you would like contacted "
         "in the event of a billing question."},
        {4, [](CustomCarrierAnswers& a) { a.contactPhone.clear(); },
         "The Contact telephone number is a required field, and must be entered here, so we can put it in the claim "
         "file for you."},
        {5, [](CustomCarrierAnswers& a) { a.gs03Other = true; },
         "Please enter an appropriate Application Receiver Code, or choose to use the Receiver ID number."},
        {5, [](CustomCarrierAnswers& a) { a.oneRcvId = false; },
         "If you are using multiple receiver ID numbers, it is not possible to use the receiver ID for your "
         "Application Receiver Code, as we would be unaware of which code to use. Often times, if there is a need "
         "for multiple receiver Id numbers, carriers use values in these fields such as 'MIXED'."},
        {5, [](CustomCarrierAnswers& a) {
             // GS03 gets a value of its own so that its check passes and the one for ISA08 is
             // reached. The case above, without that value, stops at GS03 with a different
             // message.
             a.oneRcvId = false;
             a.gs03Other = true;
             a.gs03 = "MIXED";
         },
         "If you are using multiple receiver ID numbers, it is not possible to use the receiver ID for your "
         "Interchange Receiver ID, as we would be unaware of which code to use. Often times, if there is a need for "
         "multiple receiver Id numbers, carriers use values in these fields such as 'MIXED'."},
        {5, [](CustomCarrierAnswers& a) { a.isa08Other = true; },
         "Please enter an appropriate Interchange Receiver ID, or choose to use your Receiver ID number."},
        {5, [](CustomCarrierAnswers& a) { a.isa06Other = true; },
         "Please enter an appropriate interchange sender ID, or choose to use the Submitter ID."},
        {5, [](CustomCarrierAnswers& a) { a.gs02Other = true; },
         "Please enter an appropriate application sender code, or choose to use the Submitter ID."},
        {5, [](CustomCarrierAnswers& a) { a.nm109Other = true; },
         "Please enter an appropriate Submitter Identifier, or choose to use the submitter ID."},
        {6, [](CustomCarrierAnswers& a) { a.receiverName.clear(); },
         "Please enter the receiver's name, as it is to go in the file."},
        {6, [](CustomCarrierAnswers& a) { a.ref01Other = true; },
         "Please choose a provider ID type from the list, or choose to let the form decide."},
        {6, [](CustomCarrierAnswers& a) {
             a.ref01Other = true;
             a.ref01 = "ZZ";  // typed, not from the list
         },
         nullptr},
        {6, [](CustomCarrierAnswers& a) {
             // There is no equals sign to cut at, so all eight characters count against the three
             // that REF01 holds. The case above passes with the two of "ZZ".
             a.ref01Other = true;
             a.ref01 = "ZZ typed";
         },
         "The Billing Provider ID type \"ZZ typed\" has 8 characters; the X12 element REF01 holds 3. Please "
         "shorten it."},
        {6, [](CustomCarrierAnswers& a) { a.sbr09Other = true; },
         "Please choose an appropriate Claim Filing Indicator from the list, or choose to let the form decide."},
        {7, [](CustomCarrierAnswers& a) {
             // Only the text of the segment separator changes, and it clashes with the element
             // separator, which is 42 by default. Choosing to use the file's own segment separator
             // does not lift the check on the text.
             a.segmentText = "42=*";
             a.segmentUseFile = true;
         },
         "You cannot specify the same value for a Segment, Element, or Subelement terminator. Please try again."},
        {7, [](CustomCarrierAnswers&) {}, nullptr},
        {8, [](CustomCarrierAnswers& a) { a.nickname.clear(); }, nullptr},
        // Widths: a value that does not fit its column is refused on its page.
        {3, [](CustomCarrierAnswers& a) { a.singleRcvId = std::string(31, '7'); },
         "The receiver ID \"7777777777777777777777777777777\" has 31 characters; the receiver ID table holds 30. "
         "Please shorten it."},
        {3, [](CustomCarrierAnswers& a) { a.singleRcvId = std::string(30, '7'); }, nullptr},
        // ... and the length of the X12 element it goes into: nothing is cut.
        {5, [](CustomCarrierAnswers& a) { a.singleRcvId = std::string(16, '7'); },
         "The receiver ID used as Application Receiver Code \"7777777777777777\" has 16 characters; the X12 "
         "element GS03 holds 15. Please shorten it."},
        {5, [](CustomCarrierAnswers& a) { a.singleRcvId = std::string(15, '7'); }, nullptr},
        {5, [](CustomCarrierAnswers& a) {
             // A code typed for GS03 is measured in place of the receiver ID, and the message
             // names the typed field instead of the ID.
             a.gs03Other = true;
             a.gs03 = std::string(20, 'G');
         },
         "The Application Receiver Code \"GGGGGGGGGGGGGGGGGGGG\" has 20 characters; the X12 element GS03 holds 15. "
         "Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             // Sixteen letters, one more than ISA08 holds, so this is the shortest text that has
             // to be refused.
             a.isa08Other = true;
             a.isa08 = "ABCDEFGHIJKLMNOP";
         },
         "The Interchange Receiver ID \"ABCDEFGHIJKLMNOP\" has 16 characters; the X12 element ISA08 holds 15. "
         "Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             a.isa06Other = true;
             a.isa06 = std::string(18, 'S');
         },
         "The Interchange Sender ID \"SSSSSSSSSSSSSSSSSS\" has 18 characters; the X12 element ISA06 holds 15. "
         "Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             // This limit is 20, not the 15 of the neighbouring codes, because the value has to
             // fit the carrier's rule table. With 21 characters it is one too long.
             a.nm109Other = true;
             a.nm109 = std::string(21, 'N');
         },
         "The Submitter Identifier \"NNNNNNNNNNNNNNNNNNNNN\" has 21 characters; the carrier's rule table holds 20. "
         "Please shorten it."},
        // A value goes out folded to the X12 character set: its folded length counts.
        {5, [](CustomCarrierAnswers& a) {
             // Fifteen bytes as typed, which would fit, but the byte C6 folds to two characters:
             // 13 before it, 2 for it and 1 after it make 16. Counting the typed bytes would let
             // through a value that is too long in the claim file.
             a.gs02Other = true;
             a.gs02 = "GSSENDER12345\xC6X";
         },
         "The Application Sender Code \"GSSENDER12345\xC6X\" has 16 characters in a claim file; the X12 element "
         "GS02 holds 15. Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             // The same sum for GS03: 13 letters, 2 for the folded byte and the X make 16, one
             // over the limit.
             a.gs03Other = true;
             a.gs03 = "ABCDEFGHIJKLM\x8CX";
         },
         "The Application Receiver Code \"ABCDEFGHIJKLM\x8CX\" has 16 characters in a claim file; the X12 element "
         "GS03 holds 15. Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             // One letter fewer than the case above: 12 and 2 and 1 make 15, which fills the
             // element exactly and passes.
             a.gs03Other = true;
             a.gs03 = "ABCDEFGHIJKL\x8CX";
         },
         nullptr},
        // The submitter ID fits its column but not the sender's codes it stands for.
        {5, [](CustomCarrierAnswers& a) { a.subId = std::string(16, 'U'); },
         "The Submitter ID used as Interchange Sender ID \"UUUUUUUUUUUUUUUU\" has 16 characters; the X12 element "
         "ISA06 holds 15. Please shorten it."},
        {5, [](CustomCarrierAnswers& a) {
             // Sixteen characters fit the carrier table's column for the submitter ID. Both sender
             // codes need a value of their own here, since ISA06 and GS02 would each take over the
             // submitter ID and hold only 15.
             a.subId = std::string(16, 'U');
             a.isa06Other = a.gs02Other = true;
             a.isa06 = a.gs02 = "SENDER";
         },
         nullptr},
        {4, [](CustomCarrierAnswers& a) { a.subId = std::string(17, 'U'); },
         "The Submitter ID \"UUUUUUUUUUUUUUUUU\" has 17 characters; the carrier table holds 16. Please shorten it."},
        {4, [](CustomCarrierAnswers& a) { a.claimsPassword = "PASSWORD123"; },
         "The Claims Password \"PASSWORD123\" has 11 characters; the carrier table holds 10. Please shorten it."},
        {4, [](CustomCarrierAnswers& a) { a.contactPerson = std::string(40, 'C'); },
         "The Contact Name \"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\" has 40 characters; the carrier table holds 33. "
         "Please shorten it."},
        {4, [](CustomCarrierAnswers& a) { a.contactPerson = "  " + std::string(33, 'C') + " "; }, nullptr},
        {2, [](CustomCarrierAnswers& a) { a.nickname = "SUNRISE HEALTH1"; },
         "The carrier name \"SUNRISE HEALTH1\" has 15 characters; the carrier table holds 14. Please shorten it."},
        {6, [](CustomCarrierAnswers& a) { a.receiverName = std::string(21, 'N'); },
         "The receiver's name \"NNNNNNNNNNNNNNNNNNNNN\" has 21 characters; the carrier's rule table holds 20. "
         "Please shorten it."},
        {6, [](CustomCarrierAnswers& a) { a.receiverName = " " + std::string(20, 'N') + " "; }, nullptr},
        {6, [](CustomCarrierAnswers& a) {
             // The part before the equals sign is what counts, not the whole item: "ABC" has 3
             // characters and SBR09 holds 2.
             a.sbr09Other = true;
             a.sbr09 = "ABC = typed";
         },
         "The Claim Filing Indicator \"ABC\" has 3 characters; the X12 element SBR09 holds 2. Please shorten it."},
        // Separators: the standard ones on every page, the chosen ones on the last.
        {3, [](CustomCarrierAnswers& a) {
             // The bad ID stands second in the list, so a check that looked only at the first
             // entry would let it through.
             a.oneRcvId = false;
             a.rcvIds = {"A1", "SR*01"};
         },
         "The Receiver ID holds \"*\", which cannot go into a claim file: it separates the parts of the file. "
         "Please remove it and try again."},
        {4, [](CustomCarrierAnswers& a) { a.subId = "SUB*01~X:Y"; },
         "The Submitter ID holds \"*\", \"~\" and \":\", which cannot go into a claim file: it separates the parts "
         "of the file. Please remove them and try again."},
        {4, [](CustomCarrierAnswers& a) { a.contactPerson = "JANE*CLERK~"; },
         "The Contact Name holds \"*\" and \"~\", which cannot go into a claim file: it separates the parts of the "
         "file. Please remove them and try again."},
        {5, [](CustomCarrierAnswers& a) {
             // The caret is refused here although no page has chosen it: it belongs to the
             // standard separators that are kept out of values from the start.
             a.isa06Other = true;
             a.isa06 = "SUB^1";
         },
         "The Interchange Sender ID holds \"^\", which cannot go into a claim file: it separates the parts of the "
         "file. Please remove it and try again."},
        {6, [](CustomCarrierAnswers& a) { a.receiverName = "SUN*RISE~PLAN"; },
         "The receiver's name holds \"*\" and \"~\", which cannot go into a claim file: it separates the parts of "
         "the file. Please remove them and try again."},
        {7, [](CustomCarrierAnswers& a) {
             // The last page checks the names typed on earlier pages again, because "|" was an
             // ordinary character until it was chosen here. Text and code are set together, as the
             // answers carry a separator in both forms.
             a.elementText = "|";
             a.element = 124;
             a.subLastName = "ACME|CLINIC";
         },
         "The Submitter Organization Name holds \"|\", which cannot go into a claim file: it separates the parts of "
         "the file. Please remove it and try again."},
        {7, [](CustomCarrierAnswers& a) {
             // The same separator passes when no value holds it, which shows that the refusal
             // above comes from the name and not from the choice of "|".
             a.elementText = "|";
             a.element = 124;
         },
         nullptr},
        {7, [](CustomCarrierAnswers& a) {
             // A code of -1 stands for a text that SeparatorCode cannot read. The message quotes
             // the text, so the user sees what was typed.
             a.elementText = "bar";
             a.element = -1;
         },
         "The Element Terminator \"bar\" is neither one character nor a character of the list. Please choose one "
         "from the list or type the character."},
        {7, [](CustomCarrierAnswers& a) {
             // A letter would also occur inside ordinary values, and a reader of the file could
             // not tell the two apart.
             a.elementText = "E";
             a.element = 'E';
         },
         "The separators you chose cannot be used: none may be a letter, a digit or a blank. Please choose another "
         "from the list."},
        {7, [](CustomCarrierAnswers& a) {
             // The item form "32= " ends in a blank that must not be trimmed away from the
             // character it shows; the blank is refused as a separator, with its own message.
             a.segmentText = "32= ";
             a.segment = ' ';
         },
         "The separators you chose cannot be used: none may be a letter, a digit or a blank. Please choose another "
         "from the list."},
        {7, [](CustomCarrierAnswers& a) {
             // A lone "7" means the digit, code 55, and not the control character with code 7. It
             // is refused for being a digit.
             a.subElementText = "7";
             a.subElement = '7';
         },
         "The separators you chose cannot be used: none may be a letter, a digit or a blank. Please choose another "
         "from the list."},
        {7, [](CustomCarrierAnswers& a) {
             // The bare number 42 is enough to clash with the element separator; the item form
             // with the character behind it is not needed.
             a.segmentText = "42";
             a.segment = 42;
         },
         "You cannot specify the same value for a Segment, Element, or Subelement terminator. Please try again."},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps one change from leaking into the next.
        CustomCarrierAnswers a = goodAnswers();
        c.change(a);
        const auto refusal = CanClickNext(c.page, a, inUse);
        if (c.message) {
            // This has to be an ASSERT: the next line reads the refusal, and an empty optional
            // must not be dereferenced.
            ASSERT_TRUE(refusal) << "page " << c.page << ": " << c.message;
            EXPECT_EQ(*refusal, c.message) << "page " << c.page;
        } else {
            EXPECT_FALSE(refusal) << "page " << c.page << ": " << refusal.value_or("");
        }
    }
    // The unchanged answers must pass on every page. Otherwise a case could be refused for a fault
    // in the common answers and still look as if its own change had caused it.
    for (int page = 0; page < kWizardPages; ++page) EXPECT_FALSE(CanClickNext(page, goodAnswers(), inUse)) << page;
}

// Turns each patch into one line of text, so a failed comparison shows readable rows. The mark
// "(cut)" keeps the flag that lets a value be cut to the row's format within the comparison.
std::vector<std::string> patchList(const CustomCarrierAnswers& a) {
    std::vector<std::string> out;
    for (const MatrixPatch& p : MatrixPatches(a))
        out.push_back(std::to_string(p.segIndex) + " " + p.elementId + "=" + p.value + (p.cutToFormat ? " (cut)" : ""));
    return out;
}

// The lists are compared in the order in which the patches are made, which is not sorted by
// segment: 1600 comes after 2500. Reordering the patches breaks this test even where the resulting
// table would be the same.
TEST(MatrixPatches, ByOption) {
    CustomCarrierAnswers a = goodAnswers();
    // With everything left to the defaults, the one receiver ID fills ISA08, GS03 and NM109. There
    // is no patch for ISA06 or GS02, so the template's own rows stay in force for the sender.
    EXPECT_EQ(patchList(a), (std::vector<std::string>{"10 ISA08=SR001", "50 GS03=SR001",
                                                      "700 NM103=SUNRISE HEALTH PLAN (cut)", "700 NM109=SR001",
                                                      "3400 NM103=SUNRISE HEALTH PLAN (cut)", "3400 NM109=SR001 (cut)"}));
    // With every option set to its own value, the typed codes replace the receiver ID and ISA06,
    // GS02, SBR09 and REF01 gain a patch each.
    a.isa06Other = a.isa08Other = a.gs02Other = a.gs03Other = a.nm109Other = a.sbr09Other = a.ref01Other = true;
    a.isa06 = "S06";
    a.isa08 = "R08";
    a.gs02 = "S02";
    a.gs03 = "R03";
    a.nm109 = "N09";
    // The list item is stored as its code alone: the expected patch is "09", without the
    // description, and in the same way "1C" for REF01.
    a.sbr09 = "09 = Self-pay";
    a.ref01 = "1C = Medicare Provider Number";
    // With the single box empty, both patches for segment 3400 disappear, and not only the one
    // that would carry the ID.
    a.singleRcvId.clear();
    a.oneRcvId = false;
    EXPECT_EQ(patchList(a), (std::vector<std::string>{"10 ISA06=S06", "10 ISA08=R08", "50 GS02=S02", "50 GS03=R03",
                                                      "700 NM103=SUNRISE HEALTH PLAN (cut)", "700 NM109=N09",
                                                      "2500 SBR09=09", "1600 REF01=1C"}));
    // The single box's text counts whichever receiver-ID option is chosen.
    CustomCarrierAnswers list = goodAnswers();
    // The box still holds SR001 from the common answers, so the same number of patches comes out
    // as for a single ID, although the list with L1 is the chosen option.
    list.oneRcvId = false;
    list.rcvIds = {"L1"};
    EXPECT_EQ(patchList(list).size(), 6u);
}

// Adds nothing to the shared fixture; it only gives the renaming tests a suite name of their own.
class NameAsTest : public CarrierInstallTest {};

// The answer itself is returned, so a caller can tell No from Cancel although both leave the files
// as they were.
TEST_F(NameAsTest, AsksBeforeReplacing) {
    struct Case {
        UserReply answer;
        bool replaced;
    };
    // Only Yes replaces the file. A further kind of answer would need its own entry here.
    for (const Case c : {Case{UserReply::Yes, true}, Case{UserReply::No, false}, Case{UserReply::Cancel, false}}) {
        // A new folder for each answer, since Yes moves the template away and the next round needs
        // both files again.
        testsupport::TempFolder folder;
        // The two contents differ in length, 9 bytes against 3, so the question can be checked for
        // showing each size beside the right file.
        testsupport::writeBytes(folder / "XXVALID.dbf.New", "template!");
        testsupport::writeBytes(folder / "XXVALID.dbf", "old");
        dlg::ScriptedPrompter prompter;
        prompter.reply(c.answer);
        EXPECT_EQ(NameAs(prompter, folder / "XXVALID.dbf.New", folder / "XXVALID.dbf"), c.answer);
        ASSERT_EQ(prompter.calls().size(), 1u);
        const auto& call = prompter.calls()[0];
        EXPECT_EQ(call.title, "Confirm File Replace");
        EXPECT_EQ(call.buttons, dlg::Buttons::YesNoCancel);
        // Searching backwards from position 0 tests whether the text starts this way. The
        // comparison stops before the modification time, which differs from run to run.
        EXPECT_EQ(call.text.rfind("This folder already contains a file named '" + (folder / "XXVALID.dbf").string() +
                                      "'\r\n\r\nWould you like to replace the existing file\r\n\r\n      3bytes\r\n"
                                      "      modified: ",
                                  0),
                  0u)
            << call.text;
        EXPECT_NE(call.text.find("\r\nwith this one?\r\n\r\n9bytes\r\n      modified: "), std::string::npos);
        EXPECT_EQ(testsupport::readBytes(folder / "XXVALID.dbf"), c.replaced ? "template!" : "old");
        // The template is moved, not copied: after Yes its old name is gone, and after any other
        // answer it is still there.
        EXPECT_EQ(stdfs::exists(folder / "XXVALID.dbf.New"), !c.replaced);
    }
}

// Runs the real Finish against the fixture's data folder, with scripted answers in place of the
// user.
class CustomCarrierTest : public CarrierInstallTest {
protected:
    // Presses Finish once and tells whether the carrier was made. Replies must be queued on the
    // prompter beforehand.
    bool finish(const CustomCarrierAnswers& a) {
        // The last member of the ports, which remembers the row a window has written, is left at
        // its default here. A second Finish through this helper may therefore write over the first
        // one's row, which a separate window may not.
        CustomCarrierPorts ports{shared_, store_, prompter_, home(), [this](const std::string& t) { actions_.push_back(t); }};
        return CreateCustomCarrier(ports, a);
    }
    // The abbreviation serves twice, as the folder and as the start of the table name. The query
    // takes in patched rows and untouched ones, so a patch that lands in the wrong row is seen as
    // well.
    std::vector<std::string> matrixRows(const std::string& abbr) {
        return rows(data_ / abbr,
                    "SELECT SEGINDEX, ELEMENT_ID, TYPE, FORMAT FROM " + abbr +
                        "MATRIX WHERE SEGINDEX IN (10, 50, 700, 1600, 2500, 3400) AND ELEMENT_ID IN ('ISA06', "
                        "'ISA08', 'GS02', 'GS03', 'NM103', 'NM109', 'REF01', 'SBR09') ORDER BY SEGINDEX, ELEMENT_ID");
    }
    // Progress texts in the order in which Finish reports them.
    std::vector<std::string> actions_;
};

// One run with most options away from their defaults, checked in each place that Finish writes:
// the folder, the carrier row, the routing table and the matrix.
TEST_F(CustomCarrierTest, FinishMakesFolderRowRoutingAndPatches) {
    makeSupportZip();
    CustomCarrierAnswers a = goodAnswers();
    a.oneRcvId = false;
    // The last two entries become equal once the blanks are gone, so they must end up as one
    // routing row and not as two.
    a.rcvIds = {" 12345", "NEW77 ", "NEW77"};  // 12345 routes to MC until now; blanks are not stored
    a.gs03Other = a.isa08Other = true;
    a.gs03 = "MIXED";
    a.isa08 = "MIXED";
    // The submitter is not a person, so this text must not be stored: SUB_FSNM is expected to be
    // null below.
    a.subFirstName = "LEFT IN THE HIDDEN BOX";
    // Using the file's own segment separator is stored as 0 in SEGMENT, while ELEMENT and SUBEL
    // keep the codes 42 and 58.
    a.segmentUseFile = true;
    a.unwrap = false;
    // Without its outer blanks the name has exactly 20 characters, the width of the rule table, so
    // it is neither refused nor cut.
    a.receiverName = " A RECEIVER NAME LONG ";
    ASSERT_TRUE(finish(a));
    // One progress text and, below, no question at all: a Finish into a new folder has nothing to
    // ask.
    EXPECT_EQ(actions_, (std::vector<std::string>{"Extracting Necessary Support Files..."}));
    EXPECT_TRUE(prompter_.calls().empty());

    std::vector<std::string> files;
    for (const auto& entry : stdfs::directory_iterator(data_ / "SU")) files.push_back(entry.path().filename().string());
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    // Comparing the whole list also shows that no template is left under its .New name.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"ReadMe.txt", "SUCONDIT.dbf", "SUMATRIX.dbf", "SUVALID.dbf"}));

    // MED_PATH is expected with a slash at its end and CAR_PATH without one, so the two must not
    // be built in the same way.
    EXPECT_EQ(rows(data_,
                   "SELECT CAR_ABBR, CAR_NAME, CONTRACTOR, PROG_PATH, CAR_PATH, MED_PATH, FILE_IN, FILE_IN_EX, SUB_ID, "
                   "PASSWORD, CONTACT_NM, CONTACT_PH, TEST_PROD, BBSPHONE, SUB_LSNM, SUB_FSNM, AUTOSEND, PROTOCOL, "
                   "EMULATION, SEGMENT, ELEMENT, SUBEL, UNWRAP FROM CARRIER WHERE CAR_ABBR = 'SU'"),
              (std::vector<std::string>{"SU|SUNRISE HEALTH|A RECEIVER NAME LONG|" + data_.string() + "|" +
                                        (data_ / "SU").string() + "|" + home().string() +
                                        "/|SUELEX|UNC|SUB900|PW|JANE CLERK|6145550100|TEST|9,1-614-555-0111|"
                                        "ACME CLINIC|<null>|N|5|4|0|42|58|-1"}));
    // 12345 moves from MC to SU instead of gaining a second row: a receiver ID leads to one
    // carrier only.
    EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS WHERE DESTID IN ('12345', 'NEW77')"),
              (std::vector<std::string>{"12345|SU|A RECEIVER NAME LONG", "NEW77|SU|A RECEIVER NAME LONG"}));
    // A patched row has type F and the value as its format; a row without a patch keeps its nulls.
    // NM109 still carries SR001 from the single box although the list was chosen, in line with the
    // rule in the MatrixPatches test.
    EXPECT_EQ(matrixRows("SU"),
              (std::vector<std::string>{"10|ISA06|<null>|<null>", "10|ISA08|F|MIXED", "50|GS02|<null>|<null>",
                                        "50|GS03|F|MIXED", "700|NM103|F|A RECEIVER NAME LONG", "700|NM109|F|SR001",
                                        "1600|REF01|<null>|<null>", "2500|SBR09|<null>|<null>",
                                        "3400|NM103|F|A RECEIVER NAME LONG", "3400|NM109|F|SR001"}));
}

// Answers that no page would pass stop Finish before it writes anything.
TEST_F(CustomCarrierTest, FinishRefusesWhatThePagesRefuseBeforeWritingAnything) {
    // The archive is in place, so the refusal can only come from the answers and not from missing
    // templates.
    makeSupportZip();
    // Each answer set breaks a rule of a page that the wizard would have stopped at. Finish runs
    // the checks again on its own and does not rely on the pages having been passed.
    const std::vector<std::pair<std::string, void (*)(CustomCarrierAnswers&)>> cases = {
        {"receiver name of 70", [](CustomCarrierAnswers& a) { a.receiverName = std::string(70, 'N'); }},
        {"receiver ID of 40", [](CustomCarrierAnswers& a) { a.singleRcvId = std::string(40, '7'); }},
        {"GS03 of 30",
         [](CustomCarrierAnswers& a) {
             a.gs03Other = true;
             a.gs03 = std::string(30, 'G');
         }},
        {"separators in the receiver name", [](CustomCarrierAnswers& a) { a.receiverName = "SUN*RISE~PLAN"; }},
        {"no element separator", [](CustomCarrierAnswers& a) { a.element = -1; }},
    };
    // Both tables are read once before the loop. Each round must leave them as they are here, so a
    // leak from an earlier round would show as well.
    const auto carriers = rows(data_, "SELECT CAR_ABBR FROM CARRIER");
    const auto routes = rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS");
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        CustomCarrierAnswers a = goodAnswers();
        change(a);
        prompter_.reply(UserReply::OK);
        EXPECT_FALSE(finish(a));
        // The title is that of the wizard's page refusal, which shows that the stop came from the
        // page checks and not from a failed write.
        EXPECT_EQ(prompter_.calls().back().title, "Cannot Move to Next Step...");
        EXPECT_FALSE(stdfs::exists(data_ / "SU"));
        EXPECT_EQ(rows(data_, "SELECT CAR_ABBR FROM CARRIER"), carriers);
        EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS"), routes);
    }
    // No reply is left over, so each refused Finish really showed its message and took the OK
    // queued for it.
    EXPECT_EQ(prompter_.pending(), 0u);
}

// Blanks typed around values are not stored: the receiver ID routes its
// claims and fills the header as typed without them.
TEST_F(CustomCarrierTest, BlanksAroundTypedValuesAreNotStored) {
    // Covers the three places a typed value can reach, the routing table, the carrier row and the
    // matrix, since each is written separately.
    makeSupportZip();
    CustomCarrierAnswers a = goodAnswers();
    a.singleRcvId = "\tSR001\xA0";  // a tab and a no-break space are blanks too
    a.subId = " SUB900 ";
    a.contactPerson = " JANE CLERK";
    a.isa06Other = true;
    a.isa06 = "  SENDER9 ";
    ASSERT_TRUE(finish(a));
    // The brackets make a blank at either end visible; a bare value could hide it in the
    // comparison.
    EXPECT_EQ(rows(data_, "SELECT '[' || DESTID || ']' FROM RCVIDS WHERE CARABBR = 'SU'"),
              (std::vector<std::string>{"[SR001]"}));
    EXPECT_EQ(rows(data_, "SELECT '[' || SUB_ID || '|' || CONTACT_NM || ']' FROM CARRIER WHERE CAR_ABBR = 'SU'"),
              (std::vector<std::string>{"[SUB900|JANE CLERK]"}));
    // NM109 appears twice because segments 700 and 3400 both carry the receiver ID. Only fixed
    // rows are read, so a value that missed its patch would be absent from the list.
    EXPECT_EQ(rows(data_ / "SU", "SELECT ELEMENT_ID || '=[' || FORMAT || ']' FROM SUMATRIX WHERE TYPE = 'F' AND "
                                 "ELEMENT_ID IN ('ISA06', 'ISA08', 'GS03', 'NM109') ORDER BY SEGINDEX, ELEMENT_ID"),
              (std::vector<std::string>{"ISA06=[SENDER9]", "ISA08=[SR001]", "GS03=[SR001]", "NM109=[SR001]",
                                        "NM109=[SR001]"}));
}

TEST_F(CustomCarrierTest, ReceiverIdTypedInLowerCaseTakesOverItsRow) {
    makeSupportZip();
    CustomCarrierAnswers a = goodAnswers();
    // The ID has to match the existing row without regard to case. Otherwise claims to D55555
    // would still be routed to BS.
    a.singleRcvId = "d55555";  // routed to BS as D55555
    ASSERT_TRUE(finish(a));
    EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR FROM RCVIDS WHERE DESTID = 'D55555'"),
              (std::vector<std::string>{"D55555|SU"}));
}

// The counterpart of the hidden box above: with the person option set, the first name is stored.
TEST_F(CustomCarrierTest, PersonSubmitterKeepsTheFirstName) {
    makeSupportZip();
    CustomCarrierAnswers a = goodAnswers();
    a.subIsPerson = true;
    a.subFirstName = "JANE";
    ASSERT_TRUE(finish(a));
    EXPECT_EQ(rows(data_, "SELECT SUB_FSNM FROM CARRIER WHERE CAR_ABBR = 'SU'"), (std::vector<std::string>{"JANE"}));
}

// Finish may be repeated for the same carrier: the row is updated in place, and the files are
// compared with what would be made again.
TEST_F(CustomCarrierTest, FinishTwiceKeepsOneRow) {
    makeSupportZip();
    CustomCarrierAnswers a = goodAnswers();
    ASSERT_TRUE(finish(a));
    a.nickname = "SUNRISE AGAIN";
    // The second run meets its own files: those it would make again as they
    // are pass without a question; one changed since is asked about.
    testsupport::writeBytes(data_ / "SU" / "ReadMe.txt", "notes of the practice");
    // No keeps the practice's own text, and Finish still succeeds: declining to replace a file
    // does not cancel the carrier.
    prompter_.reply(UserReply::No);
    ASSERT_TRUE(finish(a));
    // Exactly one question for four files, so the three unchanged tables passed silently.
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Confirm File Replace");
    EXPECT_NE(prompter_.calls()[0].text.find("ReadMe.txt"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_EQ(testsupport::readBytes(data_ / "SU" / "ReadMe.txt"), "notes of the practice");
    EXPECT_EQ(rows(data_, "SELECT CAR_NAME FROM CARRIER WHERE CAR_ABBR = 'SU'"),
              (std::vector<std::string>{"SUNRISE AGAIN"}));
    EXPECT_EQ(prompter_.pending(), 0u);
    // Names starting with ".qm-" are work files of a run; none may stay in the data folder once
    // Finish is done.
    for (const auto& entry : stdfs::directory_iterator(data_))
        EXPECT_NE(entry.path().filename().string().rfind(".qm-", 0), 0u) << entry.path();
}

// What a folder holds, its setup lock left out (the lock stays, free).
std::vector<std::string> filesUnder(const stdfs::path& folder) {
    // Folders are listed as well as files, each relative to the starting folder, so two listings
    // can be compared directly. The error code keeps the walk from throwing: a folder that is not
    // there gives an empty list.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() != kSetupLockName) out.push_back(stdfs::relative(it->path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The carrier's row cannot be written (a carrier table of an older layout):
// whatever the answer, nothing of the carrier stays, not its files and not
// its routing; once the table takes the row, Finish makes the carrier
// without asking about files a cut-short run left.
TEST_F(CustomCarrierTest, AFinishWhoseRowCannotBeWrittenLeavesNothing) {
    // The routing and the files are prepared before the row is known to fail, so this test is
    // about taking back what was already done.
    makeSupportZip();
    const std::vector<std::string> before = filesUnder(data_);
    const auto routes = rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS");
    const stdfs::path table = fs::resolveCaseBlind(data_ / "Carrier.dbf");
    // The whole table is kept as bytes, so that it can be put back exactly and the last part of
    // the test starts from the original state.
    const std::string full = testsupport::readBytes(table);
    // Ignore must not mean going on without the row: both answers have to end in the same empty
    // result.
    for (const UserReply answer : {UserReply::Abort, UserReply::Ignore}) {
        SCOPED_TRACE(static_cast<int>(answer));
        stdfs::remove(table);
        // A table with only the abbreviation and the name. It can be opened and read, but the row
        // that Finish writes has many more columns, so the failure comes at the write and not
        // earlier.
        dbf::Table::create(table, {{"CAR_ABBR", dbf::FieldType::Character, 2, 0},
                                                    {"CAR_NAME", dbf::FieldType::Character, 14, 0}});
        // Taken after the table was swapped, so that the comparison below covers only what Finish
        // itself left behind.
        const std::vector<std::string> narrow = filesUnder(data_);
        prompter_.reply(answer);
        EXPECT_FALSE(finish(goodAnswers()));
        ASSERT_FALSE(prompter_.calls().empty());
        EXPECT_NE(prompter_.calls().back().text.find("in cmdFinish_Click"), std::string::npos)
            << prompter_.calls().back().text;
        EXPECT_EQ(filesUnder(data_), narrow);
        EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS"), routes);
    }
    stdfs::remove(table);
    testsupport::writeBytes(table, full);
    // The number of messages so far. If it is unchanged after the next Finish, no question was
    // asked about remains of the failed runs.
    const std::size_t asked = prompter_.calls().size();
    ASSERT_TRUE(finish(goodAnswers()));
    EXPECT_EQ(prompter_.calls().size(), asked) << prompter_.calls().back().text;
    EXPECT_EQ(rows(data_, "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'SU'").size(), 1u);
    EXPECT_EQ(filesUnder(data_ / "SU"),
              (std::vector<std::string>{"ReadMe.txt", "SUCONDIT.dbf", "SUMATRIX.dbf", "SUVALID.dbf"}));
    // The new folder and its four files are taken out of the listing; what remains must equal the
    // listing from the start, so nothing else was added or lost.
    std::vector<std::string> after = filesUnder(data_);
    for (const char* made : {"SU", "SU/ReadMe.txt", "SU/SUCONDIT.dbf", "SU/SUMATRIX.dbf", "SU/SUVALID.dbf"})
        after.erase(std::find(after.begin(), after.end(), made));
    EXPECT_EQ(after, before);
}

// Two Finishes for one new carrier at once (two workstations): while the
// first holds the data folder's setup, the second is told and makes nothing.
TEST_F(CustomCarrierTest, TwoFinishesAtOnceOneIsTold) {
    makeSupportZip();
    // A child process stands for the other workstation. It takes the setup lock, reports "h" when
    // it has it, and then waits, so the lock stays held until this side has tried its own Finish.
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        const auto hold = batch::TakePracticeLock(data_, std::string(kSetupLockName));
        line.tell(hold.held() ? 'h' : 'x');
        // Keeps the child inside the function. The lock belongs to the local variable, so
        // returning here would give it up too early.
        line.hear();
    });
    // Waiting for the answer removes the race: without it, Finish could run before the child has
    // the lock and would simply succeed.
    ASSERT_EQ(first.hear(), 'h');
    prompter_.reply(UserReply::OK);
    EXPECT_FALSE(finish(goodAnswers()));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("is being set up by"), std::string::npos) << prompter_.calls()[0].text;
    EXPECT_FALSE(stdfs::exists(data_ / "SU"));
    EXPECT_TRUE(rows(data_, "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'SU'").empty());
    // Lets the child return and release the lock. Waiting for its end makes sure the lock is free
    // before the second Finish.
    first.tell();
    first.wait();
    ASSERT_TRUE(finish(goodAnswers()));
    EXPECT_EQ(rows(data_, "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'SU'").size(), 1u);
}

// Two windows open at once: A finishes SU and then changes it; B, open since
// before A's Finish, presses Finish. B is told and writes nothing; B's own
// Finish pressed again (its row its own) writes its row again.
TEST_F(CustomCarrierTest, AStaleWindowsFinishLeavesTheCarrierAnotherMadeMeanwhile) {
    makeSupportZip();
    // One string for each window. It is the only thing in the ports that tells the two windows
    // apart, so it must outlive a single Finish and must not be shared.
    std::string writtenByA, writtenByB;
    const auto finishIn = [&](std::string& written, const CustomCarrierAnswers& a) {
        CustomCarrierPorts ports{shared_, store_, prompter_, home(), nullptr, &written};
        return CreateCustomCarrier(ports, a);
    };
    ASSERT_TRUE(finishIn(writtenByA, goodAnswers()));
    {
        // The block closes the database before the next Finish opens the same folder.
        db::Database db(data_);
        db.exec("UPDATE CARRIER SET TEST_PROD = 'PROD', SUB_ID = 'CORRECT1', AUTOSEND = 'Y' WHERE CAR_ABBR = 'SU'");
    }
    CustomCarrierAnswers stale = goodAnswers();
    // A different submitter ID, so that the row would show it if the stale window had written
    // anything.
    stale.subId = "BSUB77";
    prompter_.reply(UserReply::OK);
    EXPECT_FALSE(finishIn(writtenByB, stale));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("was set up by another workstation while this window was open"),
              std::string::npos)
        << prompter_.calls()[0].text;
    // All three changed columns are read back: the row must be as it was edited, not as either
    // window's answers would have it.
    EXPECT_EQ(rows(data_, "SELECT TEST_PROD, SUB_ID, AUTOSEND FROM CARRIER WHERE CAR_ABBR = 'SU'"),
              (std::vector<std::string>{"PROD|CORRECT1|Y"}));
    // A's window pressing Finish again rewrites its own row.
    ASSERT_TRUE(finishIn(writtenByA, goodAnswers()));
    // A's own answers replace the edit, so TEST_PROD is back to TEST. The protection is against
    // another window's row, not against later edits of one's own.
    EXPECT_EQ(rows(data_, "SELECT TEST_PROD FROM CARRIER WHERE CAR_ABBR = 'SU'"), (std::vector<std::string>{"TEST"}));
}

// A template without some of the patched rows gives a message but not a failure: the carrier is
// made with the patches that found their row.
TEST_F(CustomCarrierTest, TemplateLackingPatchRowsNamesThemAndChangesNoOtherRow) {
    // The professional matrix template without the rows of segment 3400.
    testsupport::TempFolder scratch;
    std::string csv;
    {
        std::istringstream in(testsupport::readBytes(stdfs::path(QM_FIXTURES_DIR) / "validation/carrier/MCMATRIX.csv"));
        // The search at position 0 together with the comma removes only lines whose first column
        // is exactly 3400. Reading a line drops its line break, so it is added again.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("3400,", 0) != 0) csv += line + "\n";
    }
    testsupport::writeBytes(scratch / "XXMATRIX.csv", csv);
    testsupport::makeTableFromCsv(scratch / "XXMATRIX.csv", scratch.path(), "XXMATRIX");
    auto members = testsupport::supportArchiveMembers(QM_FIXTURES_DIR);
    // Only the matrix template is exchanged; the other members stay, so the message can only be
    // about the missing rows. The loop takes references, since a copy would leave the archive
    // unchanged.
    for (auto& [name, bytes] : members)
        if (name == "XXMATRIX.dbf.New") bytes = testsupport::readBytes(scratch / "XXMATRIX.dbf");
    makeSupportZip(members);
    // Read from the template itself, before Finish makes its copy, as the baseline for the
    // comparison row by row.
    const auto before = rows(scratch.path(), "SELECT * FROM XXMATRIX");

    prompter_.reply(UserReply::OK);
    ASSERT_TRUE(finish(goodAnswers()));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("SUMATRIX lacks the rows 3400 NM103, 3400 NM109."), std::string::npos)
        << prompter_.calls()[0].text;
    const auto after = rows(data_ / "SU", "SELECT * FROM SUMATRIX");
    // The loop below reads both lists by one index, so the sizes must agree first. This also shows
    // that the missing rows were not added.
    ASSERT_EQ(before.size(), after.size());
    int changed = 0;
    // A comparison counts as 1 when the rows differ, so the sum is the number of changed rows: six
    // patches less the two for segment 3400 make 4.
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 4) << "ISA08, GS03, 700 NM103 and 700 NM109; no other row";
}

// Without its templates there is no carrier: no folder, no row, no routing.
TEST_F(CustomCarrierTest, MissingArchiveIsReportedAndNothingIsMade) {
    // No archive is made in this test, so the extraction fails first and the unpacking is then
    // reported as incomplete. The replies have to be queued in that order.
    prompter_.reply(UserReply::OK);      // the extraction message
    prompter_.reply(UserReply::Ignore);  // the files could not all be unpacked
    const auto routes = rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS");
    EXPECT_FALSE(finish(goodAnswers()));
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error: 1");
    // The message uses the carrier's nickname, which the user typed, and not the abbreviation.
    EXPECT_EQ(prompter_.calls()[0].text.rfind("Error 1 decompressing your support files for SUNRISE HEALTH\r\n", 0), 0u);
    EXPECT_NE(prompter_.calls()[1].text.find("press Finish again"), std::string::npos) << prompter_.calls()[1].text;
    EXPECT_TRUE(rows(data_, "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'SU'").empty());
    EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS"), routes);
    EXPECT_FALSE(stdfs::exists(data_ / "SU"));
}

// Finish on a full disk leaves nothing of the carrier; once there is room
// the same Finish makes it whole.
TEST_F(CustomCarrierTest, FinishOnAFullDiskIsWholeOrNothing) {
    const stdfs::path small = tmp_ / "small";
    stdfs::create_directories(small);
    // A disk of its own with one megabyte, so that it can be filled without touching the real one.
    // Where mounting is not possible the test is skipped, not failed.
    testsupport::SmallDisk disk(small, "1m");
    if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
    stdfs::copy(data_, small, stdfs::copy_options::recursive);
    // Both the fixture's path and the shared setting must point to the small disk; otherwise
    // Finish and the checks would look at different folders.
    data_ = small;
    shared_.DataFolder = small.string();
    makeSupportZip();
    // The unpacked size of the templates, the members whose names end in .New, decides how much
    // room is left over.
    std::uintmax_t templates = 0;
    for (const auto& [name, bytes] : testsupport::supportArchiveMembers(QM_FIXTURES_DIR))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".New") == 0) templates += bytes.size();
    // Room for about half of the templates.
    testsupport::writeBytes(small / "filler", std::string(stdfs::space(small).available - templates / 2, 'x'));

    const auto carriers = rows(data_, "SELECT CAR_ABBR FROM CARRIER");
    const auto routes = rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS");
    // Ignore and Abort must both end with nothing made. The second round also starts from what the
    // first one left, so remains of a failed run would show here.
    for (const UserReply answer : {UserReply::Ignore, UserReply::Abort}) {
        prompter_.reply(UserReply::OK).reply(answer);
        EXPECT_FALSE(finish(goodAnswers()));
        EXPECT_NE(prompter_.calls().back().text.find("free some space"), std::string::npos)
            << prompter_.calls().back().text;
        EXPECT_FALSE(stdfs::exists(small / "SU"));
        EXPECT_EQ(rows(data_, "SELECT CAR_ABBR FROM CARRIER"), carriers);
        EXPECT_EQ(rows(data_, "SELECT DESTID, CARABBR, CARRIER_NA FROM RCVIDS"), routes);
        // The abbreviation has to be free again, or the wizard would refuse SU when the user tries
        // once more.
        const auto inUse = AbbreviationsInUse(data_);
        EXPECT_EQ(std::count(inUse.begin(), inUse.end(), "SU"), 0);
    }
    // Removing the filler is the only change before the last Finish, so its success shows that the
    // failed runs left nothing in the way.
    stdfs::remove(small / "filler");
    ASSERT_TRUE(finish(goodAnswers())) << (prompter_.calls().empty() ? "" : prompter_.calls().back().text);
    EXPECT_EQ(rows(data_, "SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = 'SU'").size(), 1u);
    EXPECT_TRUE(stdfs::exists(small / "SU" / "SUMATRIX.dbf"));
    EXPECT_EQ(rows(data_, "SELECT CARABBR FROM RCVIDS WHERE DESTID = 'SR001'"), (std::vector<std::string>{"SU"}));
}

// The list comes back sorted and without doubles, and the comparison relies on that order.
TEST_F(CustomCarrierTest, AbbreviationsInUseJoinTheMasterListAndCustomCarriers) {
    EXPECT_EQ(AbbreviationsInUse(data_), (std::vector<std::string>{"AB", "BS", "CD", "CU", "MC", "WW", "ZZ"}));
}

}  // namespace
}  // namespace qm::carriers
