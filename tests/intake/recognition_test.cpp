#include "intake/recognition.h"

#include <gtest/gtest.h>

#include <string>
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
                      Refused{"ByteOrderMark", "\xEF\xBB\xBFISA*00*", false},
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

TEST_F(ClaimCount, ReadsTheRewrittenSampleFiles) {
    for (const char* name : {"prof_three_payers_crlf.837", "prof_three_payers_unbroken.837"}) {
        const auto p = write(read(std::filesystem::path(QM_FIXTURES_DIR) / "claims" / name));
        parse(p);
        EXPECT_EQ(GetClaimCount(shared, prompter, progress, p), 8) << name;
    }
}

}  // namespace
}  // namespace qm::intake
