// Kind detection and the 997, TA1 and 277 translations, against golden files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "common/word_wrap.h"
#include "fixture_tables.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/numbered_error.h"
#include "responses/ack_codes.h"
#include "responses/ack_translation.h"
#include "responses/claim_status_translation.h"
#include "responses/file_kind.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// QM_FIXTURES_DIR has to be a string literal supplied by the build, since it is pasted into a path
// here without a default.
const fs::path kFixtures = fs::path(QM_FIXTURES_DIR) / "responses";

// Returns a fresh string on each call. The translators and the strict detector edit the text they
// are given, so a test that needs the untouched bytes again calls this again or keeps a copy.
std::string fixture(const std::string& name) { return readBytes(kFixtures / name); }

// Compares with tests/fixtures/responses/golden/<name>; QM_WRITE_GOLDEN=1
// writes the file instead (to be read over before it is committed).
void expectGolden(const std::string& name, const std::string& actual) {
    const fs::path file = kFixtures / "golden" / name;
    // Only the presence of the variable counts, so QM_WRITE_GOLDEN=0 also writes.
    if (std::getenv("QM_WRITE_GOLDEN")) {
        fs::create_directories(file.parent_path());
        writeBytes(file, actual);
    }
    // The comparison also runs after a write, so a writing run passes only when the file reads
    // back as the same bytes.
    EXPECT_EQ(readBytes(file), actual) << name;
}

// ---- detection ----

std::string isaHeader(char element = '*', char terminator = '~') {
    // An ISA segment has fixed widths: this one is 106 characters, with the interchange date at
    // offsets 70 to 75, the component separator at 104 and the terminator at 105. Changing the
    // length of a field here would shift the boundary that the short105, ack106 and ack107 cases
    // rest on.
    std::string isa = "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~";
    for (char& c : isa)
        if (c == '*') c = element;
    // The terminator is the last character, so it is replaced by position. The component separator
    // ':' keeps its value in every header made here.
    isa.back() = terminator;
    return isa;
}

// One text with the answer expected from each of the two detectors; an empty answer means that the
// kind was not recognised. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct KindCase {
    const char* name;
    std::string text;
    const char* strict;
    const char* editor;
};

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, BothDetectorsAnswer) {
    const KindCase& c = GetParam();
    // The strict detector takes line breaks out of its argument. It gets a copy, so that the
    // second detector still sees the breaks the case was written with.
    std::string text = c.text;
    EXPECT_EQ(AutoDetectFileType(text), c.strict);
    EXPECT_EQ(AutoDetectFileTypeOfEditor(c.text), c.editor);
}

const std::string kIsa = isaHeader();
const std::string kPad(60, 'x');

// The detectors part where line breaks or positions matter. With leadingBreaks the strict one
// strips the breaks and finds ISA first, while the editor's does not. With lineFeedTerminator the
// stripping takes the terminators away too, so only the editor's answers 997. In ta1InsideElement
// the letters TA1 sit within XTA1Y: the strict one goes on to the GS version and says Claim, the
// editor's says 997. Length counts as well: short106WithBreaks is 104 characters plus two breaks,
// and a ZIP mark followed by only 60 characters is not taken for an archive.
INSTANTIATE_TEST_SUITE_P(
    Cases, KindTable,
    ::testing::Values(
        KindCase{"short105", kIsa.substr(0, 105), "", ""},
        KindCase{"ack", kIsa + "AK1*HC*1~", "997", "997"},
        KindCase{"ack106", kIsa, "", ""},
        KindCase{"ack107", kIsa + "X", "", ""},
        KindCase{"short106WithBreaks", kIsa.substr(0, 104) + "\r\n", "", ""},
        KindCase{"ta1", kIsa + "TA1*1*2~", "997", "997"},
        KindCase{"ackPerLine", kIsa + "\r\nGS*FA~\r\nAK1*HC*1~\r\n", "997", "997"},
        KindCase{"leadingBreaks", "\r\n" + kIsa + "AK1*HC*1~", "997", ""},
        KindCase{"ackBeforeClaim", kIsa + "GS*HC*004010X098A1~AK1*HC*1~", "997", "997"},
        KindCase{"ta1InsideElement", kIsa + "REF*EA*XTA1Y~GS*004010X098~", "Claim", "997"},
        KindCase{"claimStatus", kIsa + "GS*HN*004010H01~", "277", "277"},
        KindCase{"remittance", kIsa + "GS*HP*004010X091A1~", "ERA", "ERA"},
        KindCase{"institutional", kIsa + "GS*HC*004010X096A1~", "UB92", "UB92"},
        KindCase{"professional", kIsa + "GS*HC*004010X098A1~", "Claim", "Claim"},
        KindCase{"otherX12", kIsa + "GS*HS*004010X092~", "", ""},
        KindCase{"lowerIsa", "isa" + kIsa.substr(3) + "AK1*~", "", ""},
        KindCase{"blankFirst", " " + kIsa + "AK1*~", "", ""},
        KindCase{"zip", std::string("PK\x03\x04", 4) + std::string(120, '\0'), "ZIP", ""},
        KindCase{"shortZip", std::string("PK\x03\x04", 4) + kPad, "", ""},
        KindCase{"binary", std::string(200, '\xff'), "", ""},
        KindCase{"lineFeedTerminator", isaHeader('|', '\n') + "AK1|HC|1\n", "", "997"},
        KindCase{"otherSeparators", isaHeader('|', '!') + "AK1|HC|1!", "997", "997"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Kind, StrictDetectorRemovesLineBreaksFromLongTextsOnly) {
    std::string longText = kIsa + "\r\nAK1*HC*1~\r\n";
    // The answer is dropped on purpose; what is tested is the change made to the argument.
    AutoDetectFileType(longText);
    EXPECT_EQ(longText, kIsa + "AK1*HC*1~");
    // Five characters are too few to be a report, and such a text must come back with its breaks.
    std::string shortText = "AB\r\nC";
    AutoDetectFileType(shortText);
    EXPECT_EQ(shortText, "AB\r\nC");
}

// ---- element reader and code file ----

TEST(Get997Value, ReadsElementsAndComponents) {
    // The separators are given in the order element, component, terminator.
    const AckSeparators s{"*", ":", "~"};
    // Element 0 is the segment's own name; the data elements count from 1.
    EXPECT_EQ(Get997Value(s, 0, 0, "AK4*3:2*1251*7~", false), "AK4");
    // Component 0 and component 1 both give the first part of "3:2", so a caller who does not care
    // about components can pass 0.
    EXPECT_EQ(Get997Value(s, 1, 0, "AK4*3:2*1251*7~", false), "3");
    EXPECT_EQ(Get997Value(s, 1, 2, "AK4*3:2*1251*7~", false), "2");
    EXPECT_EQ(Get997Value(s, 1, 1, "AK4*3:2*1251*7~", false), "3");
    EXPECT_EQ(Get997Value(s, 3, 0, "AK4*3:2*1251*7~", false), "7");
    // The segment ends after element 3, so element 4 is absent and gives the marker {BLANK}. With
    // the last argument true the same absence gives an empty string.
    EXPECT_EQ(Get997Value(s, 4, 0, "AK4*3:2*1251*7~", false), "{BLANK}");
    EXPECT_EQ(Get997Value(s, 4, 0, "AK4*3:2*1251*7~", true), "");
    // An element that is there but holds only blanks is trimmed to an empty string, which keeps it
    // apart from an absent one even when the last argument is false.
    EXPECT_EQ(Get997Value(s, 2, 0, "AK3*CLM*  *x~", false), "");
    EXPECT_EQ(Get997Value(s, 1, 0, "AK3* NM1 *~", false), "NM1");
    // With empty separators nothing can be split, and the reader must still return instead of
    // searching for an empty string without end.
    EXPECT_EQ(Get997Value(AckSeparators{}, 1, 0, "AK3*NM1", false), "{BLANK}");
}

TEST(AckCodes, ReadsThreeFieldsAtATime) {
    // The input mixes CR LF and LF, has a comma inside quotes and ends with a line break. Fields
    // come back in one flat list, so field f of record r is at 3 * r + f: "Missing" is field 2 of
    // record 1, at index 5.
    const auto fields = ackCodeFields("AK304,8,\"Segment, with comma\"\r\nAK403,1,Missing\nTA105,,\r\n");
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[2], "Segment, with comma");
    EXPECT_EQ(fields[5], "Missing");
    // Empty fields keep their places. Were they dropped, each record after them would be read out
    // of step.
    EXPECT_EQ(fields[7], "");
    EXPECT_EQ(fields[8], "");
}

// The shipped code file answers every code of the standard lists, and no
// two codes of one element share a text.
TEST(AckCodes, ShippedFileHasEveryStandardCode) {
    auto range = [](int from, int to, int width = 0) {
        std::vector<std::string> codes;
        for (int n = from; n <= to; ++n) {
            std::string code = std::to_string(n);
            // Pads with zeros on the left: width 3 turns 0 into "000" and 31 into "031". The size
            // is compared before the subtraction because the subtraction is unsigned and would
            // wrap to a huge count for a code longer than the width, as with the default width 0.
            codes.push_back(std::string(code.size() < static_cast<std::size_t>(width) ? width - code.size() : 0, '0') + code);
        }
        return codes;
    };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The lists follow the gaps in the code numbers: AK502 has no 14 or 18, and AK905 goes from 6
    // to 10 and from 18 to 23. TA105 codes are looked up with three digits.
    const struct {
        const char* element;
        std::vector<std::string> codes;
    } lists[] = {
        {"AK304", range(1, 8)},
        {"AK403", range(1, 10)},
        {"AK502", join(join(range(1, 13), range(15, 17)), range(19, 27))},
        {"AK905", join(join(range(1, 6), range(10, 18)), range(23, 26))},
        {"TA105", range(0, 31, 3)},
    };
    const fs::path data = kFixtures / "data";
    for (const auto& list : lists) {
        // The set starts empty for each element, so two different elements may use the same text.
        std::set<std::string> texts;
        for (const std::string& code : list.codes) {
            const std::string text = Get997Error(data, list.element, code);
            EXPECT_FALSE(text.empty()) << list.element << " " << code;
            EXPECT_TRUE(texts.insert(text).second) << list.element << " " << code << ": " << text;
        }
    }
}

TEST(AckCodes, MissingFileIsAnErrorNamingIt) {
    // The new folder is empty, so the lookup has no code file to open.
    testsupport::TempFolder folder;
    try {
        Get997Error(folder.path(), "AK304", "8");
        // Reached only if the lookup returned; an exception of another type is not caught here and
        // fails the test as well.
        FAIL();
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_NE(std::string(e.what()).find("997CODES"), std::string::npos);
    }
}

TEST(AckDates, TwoDigitYearsTakeTheNearestCentury) {
    // The year chosen is the one closest to the current year, before or after it: from 2026, 10
    // gives 2010 (16 years away) and not 2110 (84 away), while 99 gives 1999 (27 away) and not
    // 2099 (73 away).
    EXPECT_EQ(nearestCenturyYear(10, 2026), 2010);
    EXPECT_EQ(nearestCenturyYear(35, 2026), 2035);
    EXPECT_EQ(nearestCenturyYear(99, 2026), 1999);
    // The choice can also go forward over a century: from 2090, 2105 is 15 years away and 2005 is
    // 85.
    EXPECT_EQ(nearestCenturyYear(5, 2090), 2105);
}

// ---- translations ----

class Translations : public ::testing::Test {
protected:
    // The tables are made in a temporary folder for each test, so tests can delete code files or
    // write reports there without touching the fixtures.
    void SetUp() override { testsupport::makeTablesFromFolder(kFixtures / "data", folder.path()); }
    AckTranslationContext context() {
        // The day is fixed, so nothing derived from it, such as the century of a two-digit year,
        // changes with the day the tests run.
        return AckTranslationContext{folder.path(), prompter, *common::DateTime::fromParts(2026, 12, 13)};
    }
    testsupport::TempFolder folder;
    // The boxes shown add up over a whole test, so calls()[0] is the first box since the test
    // began, whichever translation raised it.
    dlg::ScriptedPrompter prompter;
};

TEST_F(Translations, Ack997MatchesGoldenInEveryLineForm) {
    std::string perLine = fixture("ack_errors.997");
    std::string unbroken = fixture("ack_errors_unbroken.997");
    const std::string a = Translate997(perLine, context());
    const std::string b = Translate997(unbroken, context());
    expectGolden("ack_errors.txt", a);
    EXPECT_EQ(a, b);
    // Both arguments were edited in place. Whatever line form came in, the caller is left with the
    // same text.
    EXPECT_EQ(perLine, unbroken);
    EXPECT_EQ(prompter.calls().size(), 0u);
}

// One 997 with its segments ended "~", "~ LF", "~ CR LF", LF or CR: every
// entry point gives the golden translation, every AK4 read with its AK3, and
// a second mailbox run reads the file the same way.
TEST_F(Translations, EveryLineEndFormGivesTheSameTranslation) {
    const std::string unbroken = fixture("ack_errors_unbroken.997");
    // Read directly and not through expectGolden, so this test does not rewrite the file. On a
    // writing run it relies on the test before it having written the new one.
    const std::string golden = readBytes(kFixtures / "golden" / "ack_errors.txt");
    for (const std::string ending : {"~", "~\n", "~\r\n", "\n", "\r"}) {
        // Printed in escaped form, since a bare CR or LF would not be readable in a failure
        // message.
        SCOPED_TRACE(::testing::PrintToString(ending));
        std::string text;
        // Each terminator is replaced, the one ending the ISA header included, so for "\n" and
        // "\r" the header itself declares a line break as its terminator.
        for (char c : unbroken) text += c == '~' ? ending : std::string(1, c);
        // Translate997 edits its argument, and the unedited text is still needed for the report
        // file below.
        std::string notepad = text;
        EXPECT_EQ(Translate997(notepad, context()), golden);
        const fs::path report = folder.path() / "R1.997";
        writeBytes(report, text);
        // The second run finds the first run's translation already beside the report and must give
        // the same result.
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(PreviewANSI997Handler(report, context()));
            EXPECT_EQ(readBytes(folder.path() / "R1.997_Translated.txt"), golden) << "run " << run;
        }
        // This entry point returns the translation itself, so there is no file to read back.
        const auto shown = TranslateAckFile(report, context());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, golden);
    }
    EXPECT_EQ(prompter.calls().size(), 0u);
}

TEST_F(Translations, AcceptedAndTwoGroupAcks) {
    std::string accepted = fixture("ack_accepted.997");
    expectGolden("ack_accepted.txt", Translate997(accepted, context()));
    std::string two = fixture("ack_two_groups.997");
    expectGolden("ack_two_groups.txt", Translate997(two, context()));
}

TEST_F(Translations, Ta1InBothForms) {
    for (const char* name : {"rejected", "accepted", "errors"}) {
        const std::string file = std::string("ta1_") + name + ".997";
        std::string text = fixture(file);
        expectGolden(std::string("ta1_") + name + "_notepad.txt", Translate997(text, context()));
        const fs::path report = folder.path() / file;
        // The fixture is read again because the translation above may have changed its copy. The
        // two forms have golden files of their own, so each can differ from the other.
        writeBytes(report, fixture(file));
        const auto preview = PreviewANSI997Handler(report, context());
        ASSERT_TRUE(preview);
        // The suffix goes after the whole file name, extension included: ta1_errors.997 gives
        // ta1_errors.997_Translated.txt.
        EXPECT_EQ(preview->translationFile, fs::path(report.string() + "_Translated.txt"));
        // For a TA1 the number keeps its leading zeros, unlike the "1" expected for ack_errors in
        // the next test.
        EXPECT_EQ(preview->batchNumber, "000000001");
        expectGolden(std::string("ta1_") + name + "_mailbox.txt", readBytes(preview->translationFile));
    }
}

// The mailbox's translations read the payer's file and leave it as it
// arrived; only the one for a viewer writes its translation beside it.
TEST_F(Translations, MailboxKeepsTheReportAsItArrived) {
    const fs::path report = folder.path() / "R123.997";
    const std::string arrived = fixture("ack_errors_unbroken.997");
    writeBytes(report, arrived);
    const auto shown = TranslateAckFile(report, context());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->batchNumber, "1");
    // This has to be checked before the preview below, which does write that file.
    EXPECT_FALSE(fs::exists(folder.path() / "R123.997_Translated.txt"));
    const auto preview = PreviewANSI997Handler(report, context());
    ASSERT_TRUE(preview);
    EXPECT_EQ(readBytes(report), arrived);
    EXPECT_EQ(preview->batchNumber, "1");
    EXPECT_EQ(readBytes(folder.path() / "R123.997_Translated.txt"), readBytes(kFixtures / "golden" / "ack_errors.txt"));
    // Run once more with the translation already there; the report must still hold the same bytes.
    ASSERT_TRUE(PreviewANSI997Handler(report, context()));
    EXPECT_EQ(readBytes(report), arrived);
}

// A 997 or 277 cut short says so before what was read; a whole one does not.
TEST_F(Translations, ACutAcknowledgmentOrStatusFileIsNamedIncomplete) {
    const std::string ack = fixture("ack_errors_unbroken.997");
    const std::string status = fixture("claim_status_one_line.277");
    // The cut cases keep what stands before a given segment, so cutting at SE also loses GE and
    // IEA, and the SE is the one that must be named. The cut in a status keeps two characters
    // after the last "STC*", so the text ends inside that segment.
    const struct {
        const char* what;
        std::string text;
        bool is277;
        const char* missing;  // "" for a whole file
    } cases[] = {
        {"whole 997", ack, false, ""},
        {"997 without its trailers", ack.substr(0, ack.find("SE*")), false, "transaction set 0001 (it has no SE segment)"},
        {"997 without IEA", ack.substr(0, ack.find("IEA*")), false, "it has no IEA segment"},
        {"997 with a wrong count", [&] {
             // Both strings are six characters long, so only the declared count changes: the set
             // still holds 12 segments but now claims 14.
             std::string t = ack;
             return t.replace(t.find("SE*12*"), 6, "SE*14*");
         }(), false, "counts 14 segments, but it holds 12"},
        {"whole 277", status, true, ""},
        {"277 cut in a status", status.substr(0, status.rfind("STC*") + 6), true, "transaction set 0001 (it has no SE segment)"},
        {"277 without GE", status.substr(0, status.find("GE*")), true, "it has no GE segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        const std::string out = c.is277 ? Translate277(text, folder.path(), prompter) : Translate997(text, context());
        const std::size_t warning = out.find("WARNING: THIS FILE IS INCOMPLETE.");
        // A whole file must not carry the warning, and there is nothing further to look for in it.
        if (std::string(c.missing).empty()) {
            EXPECT_EQ(warning, std::string::npos);
            continue;
        }
        ASSERT_NE(warning, std::string::npos);
        // The search starts at the warning, so the reason has to follow it.
        EXPECT_NE(out.find(c.missing, warning), std::string::npos) << out;
        // The warning stands before anything read from the file.
        EXPECT_LT(warning, out.find(c.is277 ? "Status Date:" : "File Date:"));
    }
    EXPECT_TRUE(prompter.calls().empty());
}

TEST_F(Translations, MissingCodesFileAsksOncePerLookupAndGoesOn) {
    fs::remove(folder.path() / "997CODES");
    std::string text = fixture("ack_accepted.997");
    // AK5 has no reason and AK9 none either: no lookup, no box.
    Translate997(text, context());
    EXPECT_EQ(prompter.calls().size(), 0u);
    std::string errors = fixture("ack_errors.997");
    // One reply is queued for each lookup the file causes. Abort ends just that lookup here, and
    // the translation carries on.
    for (int i = 0; i < 8; ++i) prompter.reply(dlg::UserReply::Abort);
    const std::string out = Translate997(errors, context());
    // No reply is left over, so at least eight boxes were shown.
    EXPECT_EQ(prompter.pending(), 0u);
    EXPECT_NE(prompter.calls()[0].text.find("997CODES"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("in Get997Error"), std::string::npos);
    // The label is still printed, with no text after it.
    EXPECT_NE(out.find("     Error Code:\r\n"), std::string::npos);
}

TEST_F(Translations, BadInterchangeDateIsAnErrorBoxAndAbortGivesNothing) {
    std::string text = fixture("ack_accepted.997");
    // Offset 70 is the interchange date in the fixed-width header. The new value is also six
    // characters, so the positions after it stay put, and its letters make the month unreadable.
    text.replace(70, 6, "26AB13");
    prompter.reply(dlg::UserReply::Abort);
    // Here the box comes from Translate997 itself, so Abort gives up the whole translation, unlike
    // an Abort in a code lookup.
    EXPECT_EQ(Translate997(text, context()), "");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("in Translate997"), std::string::npos);
}

TEST_F(Translations, ShortAndBinaryInputsEnd) {
    // The inputs are nothing at all, a bare tag, one character less than an ISA header, zero
    // bytes, and segment names with no elements. Each must come to an end and give some text,
    // since an empty result is what an aborted translation returns.
    for (std::string text : {std::string(), std::string("ISA"), std::string(105, 'A'), std::string(300, '\0'),
                             std::string("ISA*AK3*AK4\r\nAK3\r\nAK4")}) {
        std::string copy = text;
        EXPECT_FALSE(Translate997(copy, context()).empty());
        std::string copy277 = text;
        EXPECT_FALSE(Translate277(copy277, folder.path(), prompter).empty());
    }
}

TEST_F(Translations, ClaimStatusMatchesGoldenInEveryLineForm) {
    std::string crlf = fixture("claim_status_crlf.277");
    const std::string out = Translate277(crlf, folder.path(), prompter);
    expectGolden("claim_status.txt", out);
    // The line breaks are gone from the caller's text, which now equals the one-line fixture byte
    // for byte.
    EXPECT_EQ(crlf, fixture("claim_status_one_line.277"));
    std::string oneLine = fixture("claim_status_one_line.277");
    EXPECT_EQ(Translate277(oneLine, folder.path(), prompter), out);
    std::string loneLf = fixture("claim_status_lone_lf.277");
    EXPECT_EQ(Translate277(loneLf, folder.path(), prompter), out);
    EXPECT_EQ(prompter.calls().size(), 0u);
}

// A 4010 status file codes the provider 1P and the patient QC: each claim
// names its own provider, subscriber and patient, or none, never the claim's
// before it.
TEST_F(Translations, ClaimStatusNamesEachClaimsOwnPeopleInBothCodes) {
    const std::string isa =
        "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261214*0800*U*00401*000000889*0*P*:~";
    // An HL segment gives its number, its parent's number and a level code: 19 for a provider, 22
    // for a subscriber, 23 for a patient. C1 has a subscriber (level 4) with a patient below
    // (level 5). C2 is a second subscriber under the same provider, level 3, named only by QC. C3
    // hangs under provider level 7, and neither that level nor its subscriber has an NM1.
    std::string text = isa + "GS*HN*12345*QMSUBMIT01*20261214*0800*89*X*004010X070~ST*277*0001~"
                             "HL*1**20*1~NM1*PR*2*ACME HEALTH PLAN*****PI*12345~HL*2*1*21*1~NM1*41*2*BILLING~"
                             "HL*3*2*19*1~NM1*1P*2*NORTH CLINIC*****XX*1000000001~"
                             "HL*4*3*22*1~NM1*IL*1*ROE*RICHARD~HL*5*4*23~NM1*QC*1*ROE*SALLY~TRN*2*C1~STC*A1*20261214~"
                             "HL*6*3*22*0~NM1*QC*1*DOE*JANE~TRN*2*C2~STC*A1*20261214~"
                             "HL*7*2*19*1~HL*8*7*22*0~TRN*2*C3~STC*A1*20261214~"
                             "SE*19*0001~GE*1*89~IEA*1*000000889~";
    const std::string out = Translate277(text, folder.path(), prompter);
    auto row = [&](const std::string& trace) {
        // The blank after the trace number keeps "C1" from matching a longer number that starts
        // the same way.
        const std::size_t at = out.find(trace + " ");
        if (at == std::string::npos) return std::string();
        // Goes back to the line break before the match and steps over its two characters, so the
        // whole line is returned and columns can be counted from its start.
        const std::size_t begin = out.rfind("\r\n", at) + 2;
        return out.substr(begin, out.find("\r\n", at) - begin);
    };
    auto cell = [](const std::string& line, std::size_t column, std::size_t width) {
        // Columns count from 1, so column 12 with width 15 takes offsets 11 to 25. The line must
        // reach the column, because substr throws when the start lies past the end.
        std::string v = line.substr(column - 1, width);
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    };
    ASSERT_FALSE(row("C1").empty()) << out;
    EXPECT_EQ(cell(row("C1"), 12, 15), "RICHARD ROE");
    EXPECT_EQ(cell(row("C1"), 38, 22), "SALLY ROE");
    // A subscriber coded QC is the patient; the subscriber before is not carried over.
    EXPECT_EQ(cell(row("C2"), 12, 15), "");
    EXPECT_EQ(cell(row("C2"), 38, 22), "JANE DOE");
    // Level 8 names nobody, so both cells must be empty and JANE DOE from C2 must not appear
    // again.
    EXPECT_EQ(cell(row("C3"), 12, 15), "");
    EXPECT_EQ(cell(row("C3"), 38, 22), "");
    // The provider coded 1P heads its claims; a provider level naming none says so.
    const std::size_t north = out.find("The Following Claims are for Provider: NORTH CLINIC");
    const std::size_t none = out.find("The Following Claims are for Provider: (not named)");
    ASSERT_NE(north, std::string::npos) << out;
    ASSERT_NE(none, std::string::npos) << out;
    EXPECT_LT(north, out.find("C1 "));
    // C2 stands before the unnamed heading, so it still belongs to NORTH CLINIC, and only C3 comes
    // after it.
    EXPECT_LT(out.find("C2 "), none);
    EXPECT_LT(none, out.find("C3 "));
    EXPECT_EQ(prompter.calls().size(), 0u);
}

TEST_F(Translations, MissingClaimStatusTableIsAnErrorNamingIt) {
    fs::remove(folder.path() / "277CODES.dbf");
    std::string text = fixture("claim_status_crlf.277");
    prompter.reply(dlg::UserReply::Abort);
    // The 277 table is needed by the translation as a whole: one box is shown and Abort gives no
    // text, where the 997 asks for each lookup and goes on.
    EXPECT_EQ(Translate277(text, folder.path(), prompter), "");
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("277CODES"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("in Translate277"), std::string::npos);
}

// ---- word wrap ----

TEST(WordWrap, BreaksAtTheLastBlankAndEndsOnLongWords) {
    EXPECT_EQ(common::WordWrapText("short text", 62), "short text");
    // "aaaa bbbb " is exactly ten characters. The blank stays at the end of its line, and each
    // further line begins with two blanks.
    EXPECT_EQ(common::WordWrapText("aaaa bbbb cccc", 10), "aaaa bbbb \r\n  cccc");
    // The last blank within ten characters is the one after "aaaa". The rest, "bbbbb cccc", is 12
    // characters with its indent and is broken again.
    EXPECT_EQ(common::WordWrapText("aaaa bbbbb cccc", 10), "aaaa \r\n  bbbbb \r\n  cccc");
    // With no blank to break at, the word is cut at the width: ten letters, then the other six.
    EXPECT_EQ(common::WordWrapText("abcdefghijklmnop", 10), "abcdefghij\r\n  klmnop");
    // The first line takes 62 characters and the other 938 need 16 more lines, each adding CR LF
    // and two blanks. The blanks of the indent must not serve as a place to break, or the rest
    // would not get shorter and the loop would not end.
    EXPECT_EQ(common::WordWrapText(std::string(1000, 'x'), 62).size(), 1000u + 16 * 4);
    // The only blank is the first character, so the first line is that blank alone and the break
    // follows at offset 1.
    EXPECT_EQ(common::WordWrapText(" " + std::string(30, 'y'), 10).find("\r\n"), 1u);
}

}  // namespace
}  // namespace qm::responses
