// The notepad's text handling: recent files, Go To Line, find and replace,
// the one-segment-per-line view and what Save writes.
#include <gtest/gtest.h>

#include "notepad/notepad_text.h"

#include <string>
#include <string_view>

namespace qm::notepad {
namespace {

using List = std::vector<std::string>;

// Fills the list with empty strings up to kRecentFiles entries, so the tables below can name only
// the entries that matter. The row for a full list writes out its ten expected entries without
// this helper, so it holds only while kRecentFiles is 10.
List padded(List l) {
    l.resize(kRecentFiles);
    return l;
}

// A shown file goes to the front and an earlier entry of the same text is taken out, so B in A, B,
// C gives B, A, C. An empty name leaves the list as it was, and an empty slot between two entries
// keeps its place instead of being closed up.
TEST(RecentFiles, NewListTable) {
    struct Case {
        List stored;
        std::string shown;
        List expected;
    };
    // A full list, so that adding X has to push the last entry, "10", out.
    const List ten = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const Case cases[] = {
        {{}, "/a", padded({"/a"})},
        {{}, "", padded({})},
        {{"A", "B", "C"}, "B", padded({"B", "A", "C"})},
        {ten, "X", {"X", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {{"A", "", "B"}, "C", padded({"C", "A", "", "B"})},
        {{"/x/a", "/x/A"}, "/x/A", padded({"/x/A", "/x/a"})},  // letter case counts
    };
    for (const Case& c : cases) EXPECT_EQ(recentFilesNewList(padded(c.stored), c.shown), c.expected) << c.shown;
}

TEST(RecentFiles, Captions) {
    // Exactly the longest path that is still shown whole. The next two paths have 31 characters
    // and are cut to the name after the last slash or backslash.
    const std::string thirty = "/home/user/data/claims/abc.txt";  // 30 characters
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(recentCaption(1, thirty), "&1. " + thirty);
    EXPECT_EQ(recentCaption(2, "/home/user/data/claims/abcd.txt"), "&2. abcd.txt");
    EXPECT_EQ(recentCaption(3, "C:\\Quill\\data\\claims\\x\\abcd.txt"), "&3. abcd.txt");
    // A name without any separator can't be cut to a file name, so its first 27 characters and
    // three dots make up the 30 allowed.
    EXPECT_EQ(recentCaption(4, std::string(31, 'x')), "&4. " + std::string(27, 'x') + "...");
}

// The word must be "True" in exactly this letter case, while the number is compared by value:
// "1.0" and " 1" count as 1, but "1x" is no number and "2" is not 1.
TEST(AutoValues, TrueOrOneChecks) {
    for (const char* on : {"True", "1", "1.0", " 1"}) EXPECT_TRUE(autoValueChecked(on)) << on;
    for (const char* off : {"0", "", "true", "yes", "2", "1x"}) EXPECT_FALSE(autoValueChecked(off)) << off;
}

// The result is one of three: monostate when the prompt was cancelled or left empty, the line to
// go to, or the message to show.
TEST(GoToLine, AnswersTable) {
    using R = std::variant<std::monostate, std::int32_t, std::string>;
    struct Case {
        std::optional<std::string> answer;
        R expected;
    };
    // Fractions are rounded half to even before the range is checked: 2.5 gives 2, 3.5 gives 4,
    // and 0.5 becomes 0 and is refused. 99999999999 doesn't fit an int32, so it gets the positive
    // number message and not the one about the line count.
    const Case cases[] = {
        {std::nullopt, std::monostate{}},
        {"", std::monostate{}},
        {"0", std::string(kPositiveNumberText)},
        {"-3", std::string(kPositiveNumberText)},
        {"abc", std::string(kPositiveNumberText)},
        {"0.5", std::string(kPositiveNumberText)},
        {"99999999999", std::string(kPositiveNumberText)},
        {"2.5", 2},
        {"3.5", 4},
        {"10", 10},
        {"11", std::string("Cannot go to line 11! There are only 10 lines in this file.")},
    };
    for (const Case& c : cases) EXPECT_EQ(goToLine(c.answer, 10), c.expected) << c.answer.value_or("(cancel)");
}

TEST(Find, OptionsAndRanges) {
    // The occurrences start at 0 (ISA), 7 (Isa), 11 (isa_x) and 17 (ISA). The first option asks
    // for whole words, the second for the same letter case.
    const std::string text = "ISA*00~Isa isa_x ISA";
    EXPECT_EQ(findText(text, "isa", 0, {}), 0);
    EXPECT_EQ(findText(text, "isa", 1, {}), 7);
    EXPECT_EQ(findText(text, "isa", 1, {false, true}), 11);
    EXPECT_EQ(findText(text, "isa", 8, {true, false}), 17);  // isa_x is no whole word
    // The last argument is an exclusive end that the whole match must fit before: the match at 7
    // ends at 10 and is found. Below, the one at 11 needs an end of 14, and 13 is one too few.
    EXPECT_EQ(findText(text, "ISA", 1, {}, 10), 7);
    EXPECT_EQ(findText(text, "ISA", 8, {}, 14), 11);
    EXPECT_EQ(findText(text, "ISA", 8, {}, 13), -1);
    EXPECT_EQ(findText(text, "ISA", 18, {}), -1);
    // An empty search text is never a match; otherwise it would be found at every position.
    EXPECT_EQ(findText(text, "", 0, {}), -1);
}

// The session remembers its last match between calls. The first two calls pass the same caret, 0,
// and yet give 0 and then 8, so the caret alone doesn't decide where a search starts.
TEST(Find, NextDownMovesPastEachMatchAndWraps) {
    const std::string text = "ISA one ISA two";
    FindSession session(0);  // "ISA" selected at position 0
    EXPECT_EQ(session.findNext(text, "ISA", 0, false, {}).found, 0);
    EXPECT_EQ(session.findNext(text, "ISA", 0, false, {}).found, 8);  // moves past the match at 0
    const auto none = session.findNext(text, "ISA", 8, false, {});
    EXPECT_EQ(none.found, -1);
    EXPECT_EQ(none.message, "No more instances of the text 'ISA' could be found");
    EXPECT_EQ(session.findNext(text, "ISA", 8, false, {}).found, 0);  // from the top again

    FindSession atCaret(10);  // the caret at 10: an occurrence there is found
    EXPECT_EQ(atCaret.findNext("0123456789ISA", "ISA", 10, false, {}).found, 10);
}

// Each call passes the position just found as the new caret, and a match must lie before it: from
// 11 the order is 9, 6, 3, 0. A match at 0 is a real result and must not be taken for "not found",
// which is -1.
TEST(Find, UpwardFindsTheLastBeforeTheCaretAndPositionZero) {
    const std::string text = "ab ab ab ab";
    FindSession session(11);
    EXPECT_EQ(session.findNext(text, "ab", 11, true, {}).found, 9);
    EXPECT_EQ(session.findNext(text, "ab", 9, true, {}).found, 6);
    EXPECT_EQ(session.findNext(text, "ab", 6, true, {}).found, 3);
    EXPECT_EQ(session.findNext(text, "ab", 3, true, {}).found, 0);
    const auto none = session.findNext(text, "ab", 0, true, {});
    EXPECT_EQ(none.found, -1);
    EXPECT_EQ(none.message, "No instances of the text 'ab' could be found before your current position of 0");
    EXPECT_EQ(none.caret, 0);
}

TEST(ReplaceAll, CasesIncludingAReplacementHoldingTheSearchText) {
    struct Case {
        std::string text, what, with;
        FindOptions options;
        std::string expected;
        std::int64_t count;
    };
    // In the second row, searching the inserted "ba" again would find its "a" each time and never
    // end. The last row shows that no match leaves the text as it is with a count of 0.
    const Case cases[] = {
        {"abXab", "ab", "c", {}, "cXc", 2},
        {"aaa", "a", "ba", {}, "bababa", 3},  // resumes after the inserted text
        {"Ab ab", "ab", "x", {false, true}, "Ab x", 1},
        {"ab abc", "ab", "x", {true, false}, "x abc", 1},
        {"none", "zz", "x", {}, "none", 0},
    };
    for (const Case& c : cases) {
        const auto r = replaceAll(c.text, c.what, c.with, c.options);
        EXPECT_EQ(r.text, c.expected) << c.text;
        EXPECT_EQ(r.count, c.count) << c.text;
    }
    EXPECT_EQ(replaceAllMessage("ab", "c", 2), "The text 'ab' was replaced by the text 'c' 2 times.");
}

// The header is 105 characters long whatever the terminator, which therefore stands at index 105
// and makes the whole segment 106 characters. The fixed-width blanks must stay as they are for
// this to hold.
std::string isa(char terminator) {
    std::string s = "ISA*00*          *00*          *ZZ*SUBMITTER      *ZZ*RECEIVER       *091005*1200*U*00401*000000001*0*P*:";
    s += terminator;
    return s;
}

TEST(SegmentLines, SplitsAtTheIsaTerminatorAndJoinsAgain) {
    std::string file = isa('~') + "GS*HC*X~ST*837*0001~BHT*0019*00*1*20091005*1200*CH~";
    while (file.size() < 200) file += "NM1*41*2*CLINIC~";
    ASSERT_EQ(file[105], '~');
    // The break at 80 falls inside the ISA segment and moves the terminator from 105 to 107. The
    // split finds it only if line breaks are left out of the count.
    const std::string blocked = file.substr(0, 80) + "\r\n" + file.substr(80);
    const auto split = oneSegmentPerLine(blocked);
    ASSERT_TRUE(split);
    // 106 characters of ISA segment plus CR LF make 108, so the search on the next line starts
    // right after the first break.
    EXPECT_EQ(split->substr(0, 108), isa('~') + "\r\n");
    EXPECT_EQ(split->find("\r\n", 108), split->find("GS*HC*X~") + 8);
    EXPECT_EQ(withoutCrLf(*split), file);
    // One character under the 200 that a text needs before it is split at all.
    EXPECT_FALSE(oneSegmentPerLine(std::string(199, 'x')));
    // 200 characters with their CR LF but under 106 without: joined only.
    std::string shortOne;
    // 50 times 4 characters are 200 with the breaks, but only 100 without them.
    for (int i = 0; i < 50; ++i) shortOne += "ab\r\n";
    EXPECT_EQ(oneSegmentPerLine(shortOne), std::optional<std::string>(withoutCrLf(shortOne)));
}

// A break at the end is not doubled, a missing one is added, and an empty text becomes a single
// break. Breaks inside the text are turned into the requested form too.
TEST(SavedText, EndsWithOneLineBreak) {
    EXPECT_EQ(savedText("abc"), "abc\r\n");
    EXPECT_EQ(savedText("a\nb"), "a\r\nb\r\n");
    EXPECT_EQ(savedText("a\r\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(savedText(""), "\r\n");
    // In the file's own line end.
    EXPECT_EQ(savedText("a\nb", "\n"), "a\nb\n");
    EXPECT_EQ(savedText("a\nb\n", "\r"), "a\rb\r");
}

TEST(TextForm, CharacterSetAndLineEndOfTheBytesRead) {
    using E = TextEncoding;
    struct Case {
        std::string bytes;
        E encoding;
        const char* lineEnd;
    };
    // Plain ASCII counts as Windows-1252, and a text without any break gets CR LF. Some literals
    // are in two pieces because a hex escape takes in every hex digit after it: "\xBF" followed
    // directly by "abc" would be read as one escape.
    const Case cases[] = {
        {"plain", E::Windows1252, "\r\n"},
        {"Voil\xC3\xA0\nx\r\n", E::Utf8, "\n"},
        {"\xEF\xBB\xBF" "abc\rdef", E::Utf8WithBom, "\r"},
        {"caf\xE9\r\n", E::Windows1252, "\r\n"},            // a lone high byte
        {"a\xA0" "b", E::Windows1252, "\r\n"},                 // no-break space
        {"\xC0\x80", E::Windows1252, "\r\n"},                 // overlong form
        {"\xED\xA0\x80", E::Windows1252, "\r\n"},             // a surrogate
        {"\xF4\x90\x80\x80", E::Windows1252, "\r\n"},         // above U+10FFFF
        {"\xF0\x9F\x98\x80\r", E::Utf8, "\r"},               // an emoji, lone CR at the end
        {"\xE2\x82", E::Windows1252, "\r\n"},                 // cut short
    };
    for (const Case& c : cases) {
        const TextForm form = textFormOf(c.bytes);
        EXPECT_EQ(form.encoding, c.encoding) << c.bytes;
        EXPECT_EQ(form.lineEnd, c.lineEnd) << c.bytes;
    }
}

TEST(Find, WorksOnTheEditorsUtf16Text) {
    // An emoji takes two units; positions count units, as the editor does.
    const std::u16string text = u"\U0001F600 ab \u2603 AB ab";
    EXPECT_EQ(findText(text, u"ab", 0, {}), 3);
    EXPECT_EQ(findText(text, u"ab", 4, {}), 8);
    EXPECT_EQ(findText(text, u"ab", 4, {false, true}), 11);
    EXPECT_EQ(findText(text, u"\u2603", 0, {}), 6);
    FindSession session(0);
    // The session takes the search text a second time as a narrow string, which is the form the
    // message is built from.
    EXPECT_EQ(session.findNext(text, u"zz", "zz", 0, false, {}).message, noMoreInstancesMessage("zz"));
    const auto r = replaceAll(text, u"ab", u"\u00E9", {});
    EXPECT_EQ(r.text, u"\U0001F600 \u00E9 \u2603 \u00E9 \u00E9");
    EXPECT_EQ(r.count, 3);
}

// ---- saving in the form read ----

// The editor's view of a text: every CR LF, lone CR or lone LF one '\n'.
std::string editorView(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the LF of a CR LF pair, so "a\r\nb\rc" becomes "a\nb\nc". The bounds test
            // comes first for a CR that is the last character.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Changes the first occurrence only, so the text searched for must be unique enough to hit the
// intended place. A missing one fails the test but returns the text unchanged, since replace would
// throw on npos.
std::string replacedOnce(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Files on one line (or a few), shown one segment per line or as they are,
// edited as a user would, and saved: every byte the user did not change
// comes back as it was read, line breaks included; what was typed is
// written, a typed line break in the file's own form.
TEST(SaveInReadForm, OneLineFormsRoundTrip) {
    const std::string isa = "ISA*00*          *00*          *ZZ*SUBMITTER      *ZZ*RECEIVER       *091001*1200*U*00401*"
                            "000000001*0*P*:~";
    ASSERT_EQ(isa.size(), 106u);
    // Builds a whole interchange on one line, without any break; only the name and the street
    // vary.
    const auto interchange = [&](std::string_view name, std::string_view street) {
        return isa + "GS*HC*A*B*20091001*1200*1*X*004010X098A1~ST*837*0001~NM1*41*2*" + std::string(name) +
               "*****46*X~N3*" + std::string(street) + "~N4*CITY*TX*75001~SE*5*0001~GE*1*1~IEA*1*000000001~";
    };
    const std::string one = interchange("CLINIC", "123 ROAD");
    // Þ, ễ and a decomposed é, in UTF-8.
    const std::string utf8 = interchange("\xC3\x9E \xE1\xBB\x85 E\xCC\x81", "123 ROAD");
    const std::string cutInside = interchange("CLINIC", "123 RO\r\nAD");
    struct Case {
        const char* name;
        std::string file;
        bool split;                                  // shown one segment per line
        std::string shownFrom, shownTo;              // the edit in the editor ("" "": none)
        // Both empty while shownFrom is set means that the edit changes no byte of the file:
        // joining two segments removes a break that only the view had.
        std::string fileFrom, fileTo;                // the same edit in the file
    };
    // A break that was in the file does go when the user joins its lines, as between the two
    // interchanges. "abc" comes back without a break when unchanged, but its changed last line is
    // saved with one.
    const Case cases[] = {
        {"one line, unchanged", one, true, "", "", "", ""},
        {"two interchanges with CR LF, unchanged", one + "\r\n" + one + "\r\n", true, "", "", "", ""},
        {"typed after the terminator at a line's end", one, true, "ROAD~\n", "ROAD~Z\n", "ROAD~", "ROAD~Z"},
        {"typed after a terminator, CR LF at the end", one + "\r\n", true, "ROAD~\n", "ROAD~Z\n", "ROAD~",
         "ROAD~Z"},
        {"a line break typed inside a segment", one, true, "N3*123 ROAD", "N3*123\nROAD", "N3*123 ROAD",
         "N3*123\r\nROAD"},
        {"two segments joined", one, true, "ROAD~\nN4", "ROAD~N4", "", ""},
        {"two interchanges with CR LF, the first changed", one + "\r\n" + one + "\r\n", true, "CITY", "TOWN",
         "CITY", "TOWN"},
        {"two interchanges with CR LF, joined", one + "\r\n" + one, true, "000000001~\nISA", "000000001~ISA",
         "000000001~\r\nISA", "000000001~ISA"},
        {"two interchanges with LF, the first changed", one + "\n" + one, true, "CITY", "TOWN", "CITY", "TOWN"},
        {"a CR LF inside a segment stays", cutInside, true, "CITY", "TOWN", "CITY", "TOWN"},
        {"letters outside ASCII stay", utf8, true, "ROAD~\n", "ROAD~Z\n", "ROAD~", "ROAD~Z"},
        {"mixed line ends, one line changed", "a\r\nb\nc\rd\r\n", false, "c", "cc", "c\r", "cc\r"},
        {"no line break at the end, changed", "abc", false, "c", "cd", "c", "cd\r\n"},
        {"everything replaced", one + "\r\n", true, editorView(*oneSegmentPerLine(one + "\r\n")), "X", one + "\r\n",
         "X\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = editorView(c.split ? *oneSegmentPerLine(c.file) : c.file);
        // The file's own line end is passed for breaks the user types; those already in the file
        // come from the bytes read.
        const auto form = readFormOf(c.file, shown, textFormOf(c.file).lineEnd);
        ASSERT_TRUE(form);
        EXPECT_EQ(savedInReadForm(*form, shown), c.file);  // as read: the bytes read
        if (c.shownFrom.empty()) continue;
        const std::string edited = replacedOnce(shown, c.shownFrom, c.shownTo);
        const std::string expected = c.fileFrom.empty() ? c.file : replacedOnce(c.file, c.fileFrom, c.fileTo);
        EXPECT_EQ(savedInReadForm(*form, edited), expected);
    }
}

// Edits far apart in a long file, and a text that is not the file's view.
TEST(SaveInReadForm, ScatteredEditsAndTextsOfAnotherForm) {
    std::string file;
    for (int i = 0; i < 2000; ++i) file += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
    const auto form = readFormOf(file, editorView(file), "\r\n");
    ASSERT_TRUE(form);
    std::string edited = replacedOnce(editorView(file), "line 10\n", "line 10 changed\n");
    edited = replacedOnce(edited, "line 1500\n", "line 1500\nnew line\n");
    std::string expected = replacedOnce(file, "line 10\r\n", "line 10 changed\r\n");
    expected = replacedOnce(expected, "line 1500\n", "line 1500\nnew line\r\n");
    EXPECT_EQ(savedInReadForm(*form, edited), expected);
    // A shown text that doesn't match the file's content gives no form, so there is nothing to
    // save by.
    EXPECT_FALSE(readFormOf("abc", "abd", "\r\n"));
}

}  // namespace
}  // namespace qm::notepad
