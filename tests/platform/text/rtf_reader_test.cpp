/*
 * Reads RTF into runs of equally formatted text and checks both the plain text and the formats.
 * One test takes its input from the report writer, so a change to what rtfDocument emits can fail
 * here as well as a change to the reader. The others use hand-written snippets, many of them
 * damaged, where the reader is expected to return what text it can. Plain text is compared as
 * UTF-8.
 */
#include "platform/text/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/report/rtf_writer.h"

namespace qm::text {
namespace {

report::FilledReport sampleReport() {
    report::FilledReport r;
    r.title = "Claims Sent";
    r.printedOn = "6/7/2010";
    r.body.headings = {"Name", "Note", "Amount"};
    r.body.widths = {3, 3, 1};
    r.body.rightAligned = {false, false, true};
    report::FilledGroup g;
    g.heading = "Carrier: Medicare";
    // The name and memo carry characters that RTF itself uses (braces, a backslash) and a tab, and
    // must come back unchanged. The byte E9 returns as the UTF-8 pair C3 A9. The literal is split
    // after \xE9 because the following e would be read as another hex digit.
    g.rows.push_back({{"Ren\xE9" "e {Jr}", "", "40.00"}, {"Memo: a\\b\tc"}});
    g.rows.push_back({{"Smith, Al", "late", "125.50"}, {}});
    g.footer = {"Claims: 2", "", "165.50"};
    r.body.groups.push_back(g);
    r.body.totals = {"Total", "", "165.50"};
    return r;
}

TEST(RtfReader, ReadsBackWhatTheReportWriterSaves) {
    const RtfText doc = readRtf(report::rtfDocument(sampleReport()));
    EXPECT_EQ(doc.plainText(),
              "Claims Sent\n6/7/2010\n"
              "Name\tNote\tAmount\n"
              "Carrier: Medicare\n"
              "Ren\xC3\xA9" "e {Jr}\t\t40.00\n"
              "Memo: a\\b\tc\n"
              "Smith, Al\tlate\t125.50\n"
              "Claims: 2\t\t165.50\n"
              "Total\t\t165.50\n"
              "\n");
    ASSERT_FALSE(doc.runs.empty());
    // The title is bold at 16 points; headings bold at 9; the group footer italic.
    EXPECT_EQ(doc.runs[0].text, "Claims Sent\n");  // the paragraph mark is inside the bold group
    EXPECT_TRUE(doc.runs[0].bold);
    EXPECT_EQ(doc.runs[0].halfPoints, 32);
    // The flags start false, so a run that is not found fails the test too. Smith is looked for
    // anywhere in a run, since neighbouring rows in the same format share one.
    bool headingBold = false, footerItalic = false, rowPlain = false;
    for (const RtfRun& run : doc.runs) {
        if (run.text.find("Name") == 0) headingBold = run.bold && run.halfPoints == 18;
        if (run.text.find("Claims: 2") == 0) footerItalic = run.italic && !run.bold;
        if (run.text.find("Smith") != std::string::npos) rowPlain = !run.bold && !run.italic;
        EXPECT_FALSE(run.text.empty());
    }
    EXPECT_TRUE(headingBold);
    EXPECT_TRUE(footerItalic);
    EXPECT_TRUE(rowPlain);
    // The page footer is not text of the document.
    EXPECT_EQ(doc.plainText().find("Page"), std::string::npos);
    EXPECT_TRUE(looksLikeRtf(report::rtfDocument(sampleReport())));
}

TEST(RtfReader, SnippetsAsPlainText) {
    const struct {
        const char* rtf;
        std::string plain;
    } cases[] = {
        {R"({\rtf1 Hello\par World})", "Hello\nWorld"},
        {"{\\rtf1 one\r\ntwo\\line three}", "onetwo\nthree"},
        {R"({\rtf1 a\tab b})", "a\tb"},
        {R"({\rtf1 \\ \{ \}})", "\\ { }"},
        {R"({\rtf1 caf\'e9 \'80\'81})", "caf\xC3\xA9 \xE2\x82\xAC\xEF\xBF\xBD"},
        {R"({\rtf1 \u8364?5})", "\xE2\x82\xAC" "5"},
        {R"({\rtf1\uc2 \u233\'3f\'3fx})", "\xC3\xA9x"},
        {R"({\rtf1\uc0 \u233 x})", "\xC3\xA9x"},
        {R"({\rtf1 \u-10179?\u-8694?!})", "\xF0\x9F\x98\x8A!"},
        {R"({\rtf1 \u-10179?x})", "\xEF\xBF\xBDx"},
        {R"({\rtf1{\fonttbl{\f0 Arial;}}{\*\generator W;}{\*\unknown hid}{\footer Page \chpgn\par}body})", "body"},
        {R"({\rtf1{\info{\title T}{\author A}}x})", "x"},
        {R"({\rtf1 a\bin3 {}}b})", "ab"},
        {R"({\rtf1 a\bin999999999})", "a"},
        {R"({\rtf1 unterminated \b bold)", "unterminated bold"},
        {R"({\rtf1 x}after)", "x"},
        {R"({\rtf1 \'zz\'4)", "zz4"},
        {R"({\rtf1 \~\_\-\emdash\ldblquote})", "\xC2\xA0-\xE2\x80\x94\xE2\x80\x9C"},
        {R"({\rtf1 \trowd a\cell \cell b\cell\row})", "a\t\tb\n"},
        {R"({\rtf1 \fs99999999999999999999 big\b-5 x})", "bigx"},
        {"", ""},
        {"\\", ""},
        {"{", ""},
        {"}}}{\\rtf1 z", "z"},
    };
    for (const auto& c : cases) EXPECT_EQ(readRtf(c.rtf).plainText(), c.plain) << c.rtf;
}

TEST(RtfReader, Formats) {
    const RtfText doc = readRtf(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green128\blue0;}a{\b b}{\i\ul i\ulnone u}\cf1 r\cf2 g\cf9 n\cf0 d\fs48 s\plain p})");
    // Text splits only where the format changes: n and d share a run although \cf0 stands between
    // them, which leaves nine.
    ASSERT_EQ(doc.runs.size(), 9u);
    EXPECT_EQ(doc.runs[0], (RtfRun{"a"}));
    // The initializers run in the order text, bold, italic, underline, colour, half points; those
    // left out keep their defaults.
    EXPECT_EQ(doc.runs[1], (RtfRun{"b", true}));
    EXPECT_EQ(doc.runs[2], (RtfRun{"i", false, true, true}));
    EXPECT_EQ(doc.runs[3], (RtfRun{"u", false, true, false}));
    // The empty first entry of the colour table is number 0, so \cf1 picks red and \cf2 green.
    EXPECT_EQ(doc.runs[4], (RtfRun{"r", false, false, false, RtfColor{255, 0, 0}}));
    EXPECT_EQ(doc.runs[5], (RtfRun{"g", false, false, false, RtfColor{0, 128, 0}}));
    // No such colour, and entry 0 (auto): both the default colour.
    EXPECT_EQ(doc.runs[6], (RtfRun{"nd"}));
    EXPECT_EQ(doc.runs[7], (RtfRun{"s", false, false, false, std::nullopt, 48}));
    EXPECT_EQ(doc.runs[8], (RtfRun{"p"}));

    // Neighbouring text in the same format is one run; \b0 ends bold.
    const RtfText joined = readRtf(R"({\rtf1 x{y}\b z\b0 w})");
    ASSERT_EQ(joined.runs.size(), 3u);
    EXPECT_EQ(joined.runs[0].text, "xy");
    EXPECT_EQ(joined.runs[2].text, "w");

    // Nesting far deeper than any document still reads the text.
    const std::string deep = "{\\rtf1 " + std::string(5000, '{') + "\\b deep" + std::string(5000, '}') + " end}";
    // The reader has to count all 5000 closing braces to know that " end" still lies inside the
    // outer group, since text after that group is dropped.
    EXPECT_EQ(readRtf(deep).plainText(), "deep end");

    // Leading blanks and line breaks are allowed before the signature, but a cut-off signature is
    // not enough.
    EXPECT_TRUE(looksLikeRtf("\r\n {\\rtf1"));
    EXPECT_FALSE(looksLikeRtf("ISA*00*"));
    EXPECT_FALSE(looksLikeRtf("{\\rt"));
}

}  // namespace
}  // namespace qm::text
