#include "intake/recognition.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

using dlg::ScriptedPrompter;
using dlg::UserReply;

// An interchange header of the prescribed 106 characters.
std::string isa(char e = '*', char c = ':', char t = '~') {
    std::string s = "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*"
                    "000000001*0*P*:~";
    for (char& ch : s)
        if (ch == '*') ch = e;
    s[104] = c;
    s[105] = t;
    return s;
}

std::string read(const std::filesystem::path& p) { return fs::readFile(p).value_or("<missing>"); }

struct Recorder : IntakeProgress {
    std::vector<std::string> actions;
    std::int64_t max = -1, value = -1;
    void setCurrentAction(std::string_view t) override { actions.emplace_back(t); }
    void setCheckingXofY(std::string_view) override {}
    void setBarMax(std::int64_t m) override { max = m; }
    void setBarValue(std::int64_t v) override { value = v; }
};

class Recognition : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& text) {
        const auto p = tmp.path() / "AB261212.pef";
        fs::writeFile(p, text);
        return p;
    }
    void parse(const std::filesystem::path& p) {
        shared.CurrentClaimFile = p.string();
        RecordParseFile(shared, prompter, progress, p);
    }

    testsupport::TempFolder tmp;
    common::SharedValues shared;
    ScriptedPrompter prompter;
    Recorder progress;
};

TEST_F(Recognition, WrappedX12BecomesOneSegmentPerLine) {
    std::string body = isa() + "GS*HC*A*B*20261212*0930*1*X*004010X098A1~ST*837*0001~CLM*1*10~SE*4*0001~";
    std::string wrapped;
    for (std::size_t i = 0; i < body.size(); i += 80) wrapped += body.substr(i, 80) + "\r\n";
    const auto p = write(wrapped);
    parse(p);

    EXPECT_EQ(shared.ElementSeparator, "*");
    EXPECT_EQ(shared.SubElementSeparator, ":");
    EXPECT_EQ(shared.SegmentTerminator, "~");
    EXPECT_EQ(shared.ClaimType, "PROF");
    EXPECT_EQ(shared.CurrentClaimFile, p.string());
    EXPECT_EQ(read(p), isa() + "\r\nGS*HC*A*B*20261212*0930*1*X*004010X098A1~\r\nST*837*0001~\r\nCLM*1*10~\r\n"
                               "SE*4*0001~\r\n\r\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "AB261212.pefF"));
    EXPECT_EQ(progress.actions, std::vector<std::string>{"Examining Claims Batch"});
    EXPECT_EQ(progress.max, static_cast<std::int64_t>(wrapped.size()));
}

// A UTF-8 claim file that begins with a byte-order mark is read (the mark
// read past), and its encoding is decided for the whole file: UTF-8 then,
// Windows-1252 for a file holding bytes that are no UTF-8. The working copy
// keeps the mark, so that taken up again (Last File) it is read as UTF-8
// again, also when its letters alone read as Windows-1252 too ("ŠIMON"),
// and its claims are counted as before.
TEST_F(Recognition, TheEncodingIsDecidedForTheFileAndAByteOrderMarkIsReadPast) {
    const std::string body = "GS*HC*A*B*20261212*0930*1*X*004010X098A1~NM1*IL*1*M\xC3\x9CLLER~";
    const auto p = write("\xEF\xBB\xBF" + isa() + body);
    parse(p);
    EXPECT_EQ(shared.CurrentClaimFile, p.string());
    EXPECT_EQ(shared.ClaimFileEncoding, "UTF-8");
    EXPECT_EQ(read(p), "\xEF\xBB\xBF" + isa() + "\r\nGS*HC*A*B*20261212*0930*1*X*004010X098A1~\r\nNM1*IL*1*M\xC3\x9CLLER~\r\n\r\n");

    const std::string simon = "\xEF\xBB\xBF" + isa() + "ST*837*0001~CLM*1*10~NM1*IL*1*\xC5\xA0IMON~SE*4*0001~";
    const auto s = write(simon);
    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE(reading == 1 ? "claim file" : "working copy taken up again");
        shared.ClaimFileEncoding.clear();
        parse(s);
        EXPECT_EQ(shared.CurrentClaimFile, s.string());
        EXPECT_EQ(shared.ClaimFileEncoding, "UTF-8");
        EXPECT_EQ(read(s), "\xEF\xBB\xBF" + isa() + "\r\nST*837*0001~\r\nCLM*1*10~\r\nNM1*IL*1*\xC5\xA0IMON~\r\nSE*4*0001~\r\n\r\n");
        shared.ClaimFileFormat.clear();
        EXPECT_EQ(intake::GetClaimCount(shared, prompter, progress, s), 1);
        EXPECT_EQ(shared.ClaimFileFormat, "ANSI");
    }

    // A file wrapped at a width whose CR LF cuts a UTF-8 letter: its text,
    // as its values are read, is UTF-8, the first time and when taken up again.
    const std::string wrapped = isa() + "ST*837*0001~NM1*IL*1*M\xC3\r\n\x9CLLER~SE*3*0001~";
    const auto w = write(wrapped);
    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE(reading == 1 ? "wrapped claim file" : "its working copy taken up again");
        shared.ClaimFileEncoding.clear();
        parse(w);
        EXPECT_EQ(shared.ClaimFileEncoding, "UTF-8");
        EXPECT_EQ(read(w), isa() + "\r\nST*837*0001~\r\nNM1*IL*1*M\xC3\x9CLLER~\r\nSE*3*0001~\r\n\r\n");
    }

    const auto q = write(isa() + "NM1*IL*1*CL\xCDNICA SAN JOS\xC9~NM1*QC*1*ANDR\xC8\x96PIERRE~");
    parse(q);
    EXPECT_EQ(shared.ClaimFileEncoding, "1252");
}

TEST_F(Recognition, SpecialCharactersBecomeBlanksUnlessTheyAreSeparators) {
    // "^" is the component separator here; everything else of the set goes.
    const std::string head = isa('*', '^', '~');
    const std::string text = head + "N3*APT #1!@$%^&()<>?/\\[]~";
    const auto p = write(text);
    parse(p);
    EXPECT_EQ(read(p), head + "\r\nN3*APT  1    ^          ~\r\n\r\n");
}

TEST_F(Recognition, InstitutionalVersionAnywhereMakesUb92) {
    parse(write(isa() + "GS*HC*A*B*20261212*0930*1*X*004010X096A1~"));
    EXPECT_EQ(shared.ClaimType, "UB92");
    parse(write(isa() + "NTE*ADD*SEE 004010X096~"));
    EXPECT_EQ(shared.ClaimType, "UB92");
    parse(write(isa() + "GS*HC*A*B*20261212*0930*1*X*004010X098A1~"));
    EXPECT_EQ(shared.ClaimType, "PROF");
}

TEST_F(Recognition, NsfRecordsEndAtDoubleGroupSeparators) {
    shared.SubElementSeparator = ":";  // left from an earlier X12 file
    shared.SegmentTerminator = "~";
    const std::string gs(1, '\x1d');
    const auto p = write("AA0SUBMITTER#1" + gs + gs + "BA0PROVIDER" + gs + "X" + gs + gs + "ZA0\r\n");
    parse(p);
    EXPECT_EQ(shared.ElementSeparator, gs);
    EXPECT_EQ(shared.SubElementSeparator, ":");
    EXPECT_EQ(read(p), "AA0SUBMITTER 1\r\nBA0PROVIDER" + gs + "X\r\nZA0\r\n\r\n");

    const auto q = write("AA0ONE\r\nCA0TWO\r\n");
    parse(q);
    EXPECT_EQ(read(q), "AA0ONE\r\nCA0TWO\r\n\r\n");
}

// Files are read in blocks of this size; the tests below put line ends and
// the texts they look for across the block boundaries.
constexpr std::size_t kBlock = std::size_t(1) << 20;

// Appends a segment of filler so that `text` ends just before `offset`.
void fillTo(std::string& text, std::size_t offset) {
    text += "NTE*";
    text.append(offset - text.size() - 1, 'X');
    text += '~';
}

// The rewrite of a whole X12 text ("*", ":", "~") in one piece.
std::string rewrittenX12(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        char c = text[i];
        if (std::string_view("#!@$%^&()<>?/\\[]").find(c) != std::string_view::npos) c = ' ';
        out += c;
        if (c == '~') out += "\r\n";
    }
    return out + "\r\n";
}

// Only CR LF pairs go; a lone CR or LF stays where it is.
TEST_F(Recognition, OnlyCrLfPairsAreRemoved) {
    for (const std::string body : {"N3*A\rB~N4*C\nD~", "N3*A\r\r\nB~\n\r", "N3*A~\r\n\r\n\r", "N3*\r\r\r\n\n~\r"}) {
        const auto p = write(isa() + body);
        parse(p);
        EXPECT_EQ(read(p), rewrittenX12(isa() + body)) << body;
    }
}

TEST_F(Recognition, AFileLargerThanAReadBlockIsRewrittenAsAWhole) {
    std::string text = isa() + "\r\n";
    while (text.size() < kBlock - 200) text += "N3*APT #1 (REAR) 100 MAIN ST/B~\r\n";
    fillTo(text, kBlock - 1);
    text += "\r\n";  // a line end across the first boundary
    while (text.size() < 2 * kBlock - 200) text += "NM1*IL*1*DOE [JR]*JANE~\r\n";
    fillTo(text, 2 * kBlock - 18);
    // The institutional version, with a line end inside it that the boundary cuts.
    text += "GS*HC*A*B*X*00401\r\n0X096A1~\r\n";
    text += "SE*4*0001~";
    const auto p = write(text);
    parse(p);

    EXPECT_EQ(shared.ClaimType, "UB92");
    EXPECT_EQ(shared.CurrentClaimFile, p.string());
    EXPECT_TRUE(read(p) == rewrittenX12(text));
    EXPECT_FALSE(fs::exists(tmp.path() / "AB261212.pefF"));
}

TEST_F(Recognition, NsfRecordEndsAcrossABlockBoundary) {
    const char gs = '\x1d';
    std::string text = "AA0SUBMITTER";
    text.append(kBlock - 1 - text.size(), 'Y');
    text += std::string(2, gs) + "BA0PROVIDER #7" + gs + "Z" + std::string(2, gs) + "ZA0";
    const auto p = write(text);
    parse(p);

    std::string expected = "AA0SUBMITTER";
    expected.append(kBlock - 1 - expected.size(), 'Y');
    expected += "\r\nBA0PROVIDER  7" + std::string(1, gs) + "Z\r\nZA0\r\n";
    EXPECT_TRUE(read(p) == expected);
}

struct Refused {
    const char* name;
    std::string text;
    bool headerLine;  // the box carries the line about the interchange header
};

class RecognitionRefuses : public Recognition, public ::testing::WithParamInterface<Refused> {};

TEST_P(RecognitionRefuses, WithError1300AndStop) {
    const Refused& c = GetParam();
    const auto p = write(c.text);
    prompter.reply(UserReply::OK);
    parse(p);

    ASSERT_EQ(prompter.calls().size(), 1u);
    const auto& box = prompter.calls()[0];
    EXPECT_EQ(box.title, "Error 1300");
    std::string expected = "Error 1300: The file specified does not appear to be a valid claim file";
    if (c.headerLine)
        expected += "\r\nThe interchange header (ISA) must be 106 characters long and hold the element separator, "
                    "the component separator and the segment terminator at positions 104, 105 and 106.";
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.buttons, dlg::Buttons::OKOnly);
    EXPECT_EQ(shared.CurrentClaimFile, "{STOP}");
    EXPECT_EQ(read(p), c.text);  // untouched
    EXPECT_FALSE(fs::exists(tmp.path() / "AB261212.pefF"));
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, RecognitionRefuses,
    ::testing::Values(Refused{"Empty", "", false}, Refused{"Letter", "Dear colleague,\r\nnot a claim\r\n", false},
                      Refused{"LowerCase", "isa*00*~", false},
                      // A byte-order mark is read past: the header after it is what is refused.
                      Refused{"ByteOrderMarkShortHeader", "\xEF\xBB\xBFISA*00*", true},
                      Refused{"LeadingBlank", " " + isa(), false},
                      Refused{"ShortHeader", "ISA*00*          *00*   ~GS*HC~", true},
                      // Line ends as the only terminator: position 106 is a letter of "GS".
                      Refused{"LineEndTerminator", isa().substr(0, 105) + "\r\nGS*HC*A~\r\nST*837~\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

class ClaimCount : public Recognition {};

TEST_F(ClaimCount, CountsClaimLinesAndSetsTheFormat) {
    const auto p = write(isa() + "\r\nCLM*A*1~\r\nLX*1~\r\nCLM*B*2~\r\nNTE*CLM~\r\nCLM*C*3~\r\n\r\n");
    shared.ClaimFileFormat = "NSF";
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, p), 3);
    EXPECT_EQ(shared.ClaimFileFormat, "ANSI");
    EXPECT_EQ(progress.actions, std::vector<std::string>{"Getting Claim and Record Count"});
    // The bar grows by each line after the first, line ends not counted.
    EXPECT_EQ(progress.value, 8 + 5 + 8 + 8 + 8);

    const auto q = write("AA0HEADER\r\nBA0\r\nCA0 1\r\nCA0 2\r\nCA0 3\r\nCA0 4\r\nCA0 5\r\nZA0\r\n");
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, q), 5);
    EXPECT_EQ(shared.ClaimFileFormat, "NSF");
}

TEST_F(ClaimCount, TheHeaderLineIsNeverCounted) {
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, write("ISACLM\r\nCLM*1~\r\n")), 1);
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, write("AA0CA0\r\n")), 0);
}

TEST_F(ClaimCount, EmptyOrUnknownFilesCountNothingAndKeepTheFormat) {
    shared.ClaimFileFormat = "ANSI";
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, write("")), 0);
    EXPECT_EQ(GetClaimCount(shared, prompter, progress, write("HELLO\r\nCLM*1~\r\n")), 0);
    EXPECT_EQ(shared.ClaimFileFormat, "ANSI");
}

// A line ends at CR LF, a bare CR or a bare LF; LF CR is two line ends.
TEST_F(ClaimCount, EveryKindOfLineEnd) {
    const struct {
        const char* text;
        int claims;
        std::int64_t bar;
    } cases[] = {
        {"ISA\rCLM*1~\rCLM*2~\r", 2, 12},
        {"ISA\nCLM*1~\nLX*1~\nCLM*2~", 2, 17},
        {"ISA\n\rCLM*1~\n\rXCLM\r\nCLM", 2, 13},
        {"ISA\r\n\r\nCL\r\nM*1~\rCLM\n", 1, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetClaimCount(shared, prompter, progress, write(c.text)), c.claims) << c.text;
        EXPECT_EQ(progress.value, c.bar) << c.text;
    }
}

TEST_F(ClaimCount, LinesAcrossBlockBoundaries) {
    std::string text = isa() + "\r\n";
    int claims = 0;
    while (text.size() < kBlock - 100) {
        text += "CLM*A*1~\r\nLX*1~\r\n";
        ++claims;
    }
    fillTo(text, kBlock - 1);
    text += "\r\nCLM*B*2~\r\n";  // CR before the boundary, LF after it
    ++claims;
    fillTo(text, 2 * kBlock - 3);
    text += "\r\nCLM*C*3~";  // the boundary cuts "CLM"; no line end at the end
    ++claims;
    const auto p = write(text);

    EXPECT_EQ(GetClaimCount(shared, prompter, progress, p), claims);
    // The bar: every line after the first, line ends not counted.
    std::int64_t lineBytes = 0;
    for (char c : text)
        if (c != '\r' && c != '\n') ++lineBytes;
    EXPECT_EQ(progress.value, lineBytes - static_cast<std::int64_t>(isa().size()));
}

TEST_F(ClaimCount, ReadsTheRewrittenSampleFiles) {
    for (const char* name : {"prof_three_payers_crlf.837", "prof_three_payers_unbroken.837"}) {
        const auto p = write(read(std::filesystem::path(QM_FIXTURES_DIR) / "claims" / name));
        parse(p);
        EXPECT_EQ(GetClaimCount(shared, prompter, progress, p), 8) << name;
    }
}

}  // namespace
}  // namespace qm::intake
