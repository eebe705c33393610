/*
 * Pins the text reports down to the single character. A typical test fills the tables, calls
 * MakeLowQualReport, reads back the file it names and compares it with lines assembled by pad,
 * detail and dateLine. A page is 57 lines: 8 of heading, 47 of body, a rule and the page number,
 * and the line indexes used here rest on that. The recording viewer tells whether a finished
 * report was previewed, printed or just written.
 */
#include "finishing/text_reports.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/routines.h"
#include "finishing/report_fixtures.h"
#include "platform/dialogs/scripted_prompter.h"

namespace qm::finishing {
namespace {

using testing::Claim;
using testing::LoggedError;

const common::DateTime kToday = *common::DateTime::fromParts(2010, 6, 7, 14, 30);

class RecordingViewer : public TextReportViewer {
public:
    void preview(const std::string& file) override { calls.push_back("preview " + file); }
    void print(const std::string& file) override { calls.push_back("print " + file); }
    std::vector<std::string> calls;
};

// Cuts as well as fills: "99213" at width 10 gets five blanks, while an 80-character text at width
// 72 loses its last 8. The min keeps the unsigned subtraction from wrapping when the text is
// longer than the width.
std::string pad(const std::string& text, std::size_t width) {
    return text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
}

// A detail line written out column by column: two blanks, chart (15), two
// blanks, name (25), two blanks, date (10), one blank, procedure (10), two
// blanks, last column (11).
std::string detail(const std::string& chart, const std::string& name, const std::string& date,
                   const std::string& procedure, const std::string& last) {
    // The widths add up to 80 (2+15+2+25+2+10+1+10+2+11), one less than the 81 of the rules around
    // the column titles.
    return "  " + pad(chart, 15) + "  " + pad(name, 25) + "  " + pad(date, 10) + " " + pad(procedure, 10) + "  " +
           pad(last, 11);
}

// A blank line comes back as an empty string, so "a\r\n\r\n" gives two entries. Text after the
// last CR LF fails the check and ends the loop, since there is no further line end to move to.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class TextReports : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    testing::Settings settings{folder.path()};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingViewer viewer;
    TextReportContext context{shared, settings.store(), prompter, viewer, [] { return kToday; }};

    void SetUp() override { shared.DataFolder = folder.path().string(); }

    std::vector<std::string> make(const std::string& kind) {
        const std::string path = MakeLowQualReport(kind, context);
        EXPECT_FALSE(path.empty());
        return linesOf(fs::readFile(path).value_or(""));
    }

    std::string dateLine(const std::string& path) const {
        const std::string date = "Monday, June 07, 2010";
        // The date takes 21 columns and the path is pushed to end at column 80: a 40-character
        // path gets 19 blanks before it. The path may be at most 59 characters long, as the count
        // is unsigned; the test with a deep folder writes out its own line instead.
        return date + std::string(80 - date.size() - path.size(), ' ') + path;
    }
};

TEST_F(TextReports, SummaryTextIsExact) {
    // The rows mix the carriers, and the body groups them: the row without a carrier first, with
    // no carrier line, then the named carriers in alphabetical order. An empty middle initial
    // still leaves the blank after the first name, a missing date or charge prints blank, and
    // 100.0 is shown as 100.
    testing::addClaims(folder.path(), {
        {"MEDICARE", "1001", "DOE", "JOHN", "Q", "2010-06-01", "99213", 125.5},
        {"BLUE SHIELD", "2002", "ROE", "RICHARD", "", "2010-05-30", "99214", 100.0},
        {"MEDICARE", "1003", "MONTGOMERY-WORTHINGTON", "ALEXANDRA", "B", std::nullopt, "J1100 25", std::nullopt},
        {std::nullopt, "", "NOCARRIER", "ANN", "", "2010-06-02", "A0425", 7.25},
        {"BLUE SHIELD", "2004", "POE", "EDGAR", "A", "2010-06-03", "99215", 1234.56},
    });

    const std::vector<std::string> lines = make(kSummaryCode);
    const std::string path = textReportPath(shared.DataFolder, "SR", kToday, 0);
    ASSERT_EQ(lines.size(), 57u);
    const std::vector<std::string> heading = {
        "",
        std::string(81, '='),
        dateLine(path),
        std::string(81, ' '),
        std::string(24, ' ') + "Zararudoru Ririvo Summary Report" + std::string(25, ' '),
        std::string(81, '='),
        detail("PATIENT CHART", "PATIENT NAME", "SVC DATE", "PROCEDURE", "CHARGE"),
        std::string(81, '='),
    };
    // The longest name is cut at 25 characters, which leaves just the first letter of the first
    // name.
    const std::vector<std::string> body = {
        detail("", "NOCARRIER, ANN ", "6/2/2010", "A0425", "7.25"),
        "BLUE SHIELD",
        detail("2002", "ROE, RICHARD ", "5/30/2010", "99214", "100"),
        detail("2004", "POE, EDGAR A", "6/3/2010", "99215", "1234.56"),
        "MEDICARE",
        detail("1001", "DOE, JOHN Q", "6/1/2010", "99213", "125.5"),
        detail("1003", "MONTGOMERY-WORTHINGTON, A", "", "J1100 25", ""),
    };
    for (std::size_t i = 0; i < heading.size(); ++i)
        EXPECT_EQ(lines[i], heading[i]) << "heading line " << i + 1;
    for (std::size_t i = 0; i < body.size(); ++i)
        EXPECT_EQ(lines[8 + i], body[i]) << "body line " << i + 1;
    // Seven body lines fill indexes 8 to 14, so 15 to 54 are the 40 empty lines that bring the
    // foot to its fixed place.
    for (std::size_t i = 8 + body.size(); i < 55; ++i)
        EXPECT_EQ(lines[i], "") << "line " << i + 1;
    EXPECT_EQ(lines[55], std::string(81, '='));
    EXPECT_EQ(lines[56], std::string(36, ' ') + "Page 1");
}

TEST_F(TextReports, ErrorTextIsExact) {
    // An error takes three lines: the columns, the reason and the action. The 80-character reason
    // is cut to 72, and 5 blanks before and 3 after bring the line to 80.
    testing::addErrors(folder.path(), {
        {"1001", "DOE, JOHN", "2010-06-01", "99213", "NM109", std::string(80, 'R'), "Excluded claim"},
        {std::nullopt, "ROE, RICHARD", std::nullopt, "99214", "DTP03", "Date missing", std::nullopt},
    });
    const std::vector<std::string> lines = make(kErrorCode);
    ASSERT_EQ(lines.size(), 57u);
    EXPECT_EQ(lines[4], std::string(25, ' ') + "Zararudoru Ririvo Error Report" + std::string(26, ' '));
    EXPECT_EQ(lines[6], detail("PATIENT CHART", "PATIENT NAME", "SVC DATE", "PROCEDURE", "ERROR"));
    const std::vector<std::string> body = {
        detail("1001", "DOE, JOHN", "6/1/2010", "99213", "NM109"),
        "     " + std::string(72, 'R') + "   ",
        "     " + pad("Excluded claim", 72) + "   ",
        detail("", "ROE, RICHARD", "", "99214", "DTP03"),
        "     " + pad("Date missing", 72) + "   ",
        std::string(80, ' '),
    };
    for (std::size_t i = 0; i < body.size(); ++i)
        EXPECT_EQ(lines[8 + i], body[i]) << "body line " << i + 1;
    // Index 14 is the first line past the two errors. It is empty, unlike the missing action just
    // above, which still prints as 80 blanks.
    EXPECT_EQ(lines[14], "");
}

// A date that could not be read is stored as the zero date: the report
// shows it blank, not as 12/30/1899.
TEST_F(TextReports, AZeroDateShowsBlank) {
    testing::addErrors(folder.path(), {
        {"3003", "POE, EDGAR", "1899-12-30", "99215", "DTP03", "Date unreadable", "Ignored"},
    });
    const std::vector<std::string> lines = make(kErrorCode);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[8], detail("3003", "POE, EDGAR", "", "99215", "DTP03"));
}

// Pages close only when another body line needs room, so a body that ends
// exactly at the foot of a page gets no empty page after it.
TEST_F(TextReports, PageBreaks) {
    struct Case {
        const char* name;
        std::string kind;
        int claims;  // Summary: one carrier line plus this many claim lines
        int errors;  // Error: three lines each
        int pages;
        std::vector<std::pair<int, std::string>> lineChecks;  // (1-based line of the file, text)
    };
    const std::vector<Case> cases = {
        {"no rows: one page", kSummaryCode, 0, 0, 1, {{9, ""}, {55, ""}, {57, std::string(36, ' ') + "Page 1"}}},
        {"47 body lines: one page, no empty page", kSummaryCode, 46, 0, 1,
         {{55, detail("C46", "LAST, FIRST ", "6/1/2010", "99213", "10")}, {57, std::string(36, ' ') + "Page 1"}}},
        {"48 body lines: the 48th opens page 2", kSummaryCode, 47, 0, 2,
         {{57 + 9, detail("C47", "LAST, FIRST ", "6/1/2010", "99213", "10")}, {57 + 10, ""},
          {114, std::string(36, ' ') + "Page 2"}}},
        {"94 body lines: two full pages", kSummaryCode, 93, 0, 2, {{114, std::string(36, ' ') + "Page 2"}}},
        {"16 errors: the 16th's action opens page 2", kErrorCode, 0, 16, 2,
         {{54, detail("C16", "PATIENT 16", "6/1/2010", "99213", "E16")},
          {55, "     " + pad("Reason 16", 72) + "   "},
          {57 + 9, "     " + pad("Action 16", 72) + "   "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder data;
        shared.DataFolder = data.path().string();
        std::vector<Claim> claims;
        for (int i = 1; i <= c.claims; ++i)
            claims.push_back({"CARRIER A", "C" + std::to_string(i), "LAST", "FIRST", "", "2010-06-01", "99213", 10.0});
        testing::addClaims(data.path(), claims);
        testing::addErrors(data.path(), testing::numberedErrors(c.errors));

        const std::vector<std::string> lines = make(c.kind);
        ASSERT_EQ(lines.size(), 57u * c.pages);
        for (int page = 1; page <= c.pages; ++page) {
            // The first index is the last line of the page and the one below is its second line:
            // 113 and 58 for page 2.
            EXPECT_EQ(lines[57 * page - 1], std::string(36, ' ') + "Page " + std::to_string(page));
            EXPECT_EQ(lines[57 * (page - 1) + 1], std::string(81, '=')) << "heading of page " << page;
        }
        for (const auto& [number, text] : c.lineChecks)
            EXPECT_EQ(lines.at(static_cast<std::size_t>(number - 1)), text) << "line " << number;
    }
}

TEST_F(TextReports, OutputFollowsTheSettingExactly) {
    testing::addClaims(folder.path(), {{"A", "1", "L", "F", "", "2010-06-01", "P", 1.0}});
    struct Case {
        std::optional<std::string> value;
        std::string call;  // "" for none
    };
    // The absent value has to come first, because a setting stays in the store from one pass to
    // the next. Letter case counts: "preview" and "Print" leave the viewer alone, just as SAVE
    // does.
    const std::vector<Case> cases = {
        {std::nullopt, "preview"}, {"PREVIEW", "preview"}, {"PRINT", "print"},
        {"SAVE", ""},              {"preview", ""},        {"Print", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        if (c.value)
            settings.text("SumOutput", *c.value);
        viewer.calls.clear();
        const std::string path = MakeLowQualReport(kSummaryCode, context);
        ASSERT_TRUE(fs::exists(path));
        if (c.call.empty())
            EXPECT_TRUE(viewer.calls.empty());
        else
            EXPECT_EQ(viewer.calls, std::vector<std::string>{c.call + " " + path});
    }
}

TEST_F(TextReports, ErrorReportReadsErrOutput) {
    testing::addErrors(folder.path(), testing::numberedErrors(1));
    // Set to SAVE so that an error report reading this setting by mistake would leave the viewer
    // without a call.
    settings.text("SumOutput", "SAVE");
    settings.text("ErrOutput", "PRINT");
    const std::string path = MakeLowQualReport(kErrorCode, context);
    EXPECT_EQ(viewer.calls, std::vector<std::string>{"print " + path});
}

TEST_F(TextReports, FileNamesNumberPerKindAndDay) {
    testing::addClaims(folder.path(), {});
    testing::addErrors(folder.path(), {});
    settings.text("SumOutput", "SAVE");
    settings.text("ErrOutput", "SAVE");
    const std::string data = common::EndingSlash(shared.DataFolder);
    EXPECT_EQ(MakeLowQualReport(kSummaryCode, context), data + "SR100607_0.txt");
    EXPECT_EQ(MakeLowQualReport(kSummaryCode, context), data + "SR100607_1.txt");
    EXPECT_EQ(MakeLowQualReport(kErrorCode, context), data + "ER100607_0.txt");

    struct stat info {};
    ASSERT_EQ(::stat((data + "SR100607_0.txt").c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the report holds patient data";
}

TEST_F(TextReports, EveryNumberTakenRewritesTheLast) {
    testing::addClaims(folder.path(), {});
    settings.text("SumOutput", "SAVE");
    // Takes all 1001 numbers, 0 to 1000. With none free, the report goes to 1000 and replaces what
    // is there.
    for (int n = 0; n <= 1000; ++n)
        std::ofstream(textReportPath(shared.DataFolder, "SR", kToday, n)) << "old";
    const std::string path = MakeLowQualReport(kSummaryCode, context);
    EXPECT_EQ(path, textReportPath(shared.DataFolder, "SR", kToday, 1000));
    EXPECT_NE(fs::readFile(path).value_or("old"), "old");
}

TEST_F(TextReports, ADateLineTooLongForThePathKeepsBoth) {
    // With a folder name of 70 characters, date and path cannot share 80 columns. One blank
    // separates them and neither is cut, so the line runs past its usual width.
    const std::filesystem::path deep = folder.path() / std::string(70, 'd');
    std::filesystem::create_directory(deep);
    shared.DataFolder = deep.string();
    testing::addClaims(deep, {});
    settings.text("SumOutput", "SAVE");
    const std::vector<std::string> lines = make(kSummaryCode);
    EXPECT_EQ(lines.at(2), "Monday, June 07, 2010 " + textReportPath(shared.DataFolder, "SR", kToday, 0));
}

TEST_F(TextReports, AMissingTableIsReportedInTheErrorBox) {
    settings.text("SumOutput", "PREVIEW");
    // No claims table is made, so building the report fails and opens one box, which this reply
    // answers.
    prompter.reply(dlg::UserReply::Abort);
    MakeLowQualReport(kSummaryCode, context);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("in MakeLowQualReport"), std::string::npos);
    EXPECT_TRUE(viewer.calls.empty()) << "Abort ends the report without showing it";
}

}  // namespace
}  // namespace qm::finishing
