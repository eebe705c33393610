// A segment longer than a RAWDATA field is kept in two fields (the first 250
// characters, then the rest). Whatever the characters at that split are, the
// segment reaches the finished file as the claim file had it, through the
// load, the check (with a correction to the segment or without) and the
// finishing, in professional and institutional files alike; NULs there come
// through the load and the check whole and are refused at the finishing, as
// every control character is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "batch/ports.h"
#include "common/x12_codec.h"
#include "platform/fs/fs.h"
#include "support/pipeline_run.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

struct LongSegmentCase {
    const char* name;
    const char* file;        // a claim file of the fixtures routed to MC
    const char* subscriber;  // its subscriber name segment, made long
    std::size_t length;      // the long segment's length, terminator included
    char filler;             // what stands at the split: characters 246 to 252 where the segment has them
    bool corrected;          // the check corrects the first name of the long segment
};

void PrintTo(const LongSegmentCase& c, std::ostream* os) { *os << c.name; }

// NM104 longer than its 25 characters: the check cuts it to them, which
// rewrites the segment.
constexpr const char* kLongFirstName = "JANEJANEJANEJANEJANEJANEJANE";
constexpr const char* kCorrectedFirstName = "JANEJANEJANEJANEJANEJANEJ";

// The subscriber name segment lengthened to `length` characters by two more
// elements, `filler` at the characters around the split.
std::string longSegment(const LongSegmentCase& c) {
    std::string name = c.subscriber;
    name.pop_back();  // the terminator
    if (c.corrected) {
        const std::size_t first = name.find('*', name.find('*', name.find('*', name.find('*') + 1) + 1) + 1) + 1;
        name.replace(first, name.find('*', first) - first, kLongFirstName);
    }
    std::string text = name + "*XX*";
    while (text.size() < c.length - 1) text += static_cast<char>('A' + text.size() % 26);
    for (std::size_t at = 246; at <= 252 && at < c.length; ++at) text[at - 1] = c.filler;
    return text + "~";
}

std::string withFirstName(std::string segment, const std::string& value) {
    const std::size_t start = segment.find(kLongFirstName);
    return segment.replace(start, std::string(kLongFirstName).size(), value);
}

std::string withoutLineEnds(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    return text;
}

class LongSegments : public RunFixture, public ::testing::WithParamInterface<LongSegmentCase> {
protected:
    LongSegments() : RunFixture("qm_long_segments") {}
    void SetUp() override { shared_.DataFolder = data_.string(); }
    batch::NoRunReports reports_;
};

TEST_P(LongSegments, ReachTheFinishedFileWhole) {
    const LongSegmentCase& c = GetParam();
    std::string file = fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "claims" / c.file).value_or("");
    const std::size_t at = file.find(c.subscriber);
    ASSERT_NE(at, std::string::npos);
    const std::string segment = longSegment(c);
    ASSERT_EQ(segment.size(), c.length);
    file.replace(at, std::string(c.subscriber).size(), segment);
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file, true));

    // A control character cannot go out: the file is refused, naming it.
    const bool control = static_cast<unsigned char>(c.filler) < 0x20;
    if (control) prompter_.answers["Error"] = dlg::UserReply::Ignore;
    EXPECT_EQ(searchAndRun(runParts(reports_), "NEW", &found_), batch::RunEnd::Completed) << diagnostics();
    if (control) {
        std::string box;
        for (const std::string& shown : prompter_.shown)
            if (shown.rfind("Error | ", 0) == 0) box += shown;
        EXPECT_NE(box.find("holds character code 0"), std::string::npos) << diagnostics();
        for (const auto& row : outbox_.rows.rows())
            if (row.field(2) == "MC") { EXPECT_NE(row.field(3), "Ready to Send!"); }
        return;
    }
    std::map<std::string, std::string> finished;
    for (const auto& row : outbox_.rows.rows()) finished[row.field(2)] = fs::readFile(row.field(4)).value_or("");
    ASSERT_EQ(finished.count("MC"), 1u) << diagnostics();

    const std::string expected = c.corrected ? withFirstName(segment, kCorrectedFirstName) : segment;
    const std::string text = withoutLineEnds(finished["MC"]);
    EXPECT_NE(text.find(expected), std::string::npos)
        << "the segment is not in the finished file whole; the file holds:\n"
        << text.substr(std::min(text.size(), text.find("NM1*IL")), c.length + 20);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheSplit, LongSegments,
    ::testing::Values(
        LongSegmentCase{"Prof249Blanks", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 249, ' ', false},
        LongSegmentCase{"Prof250Blanks", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 250, ' ', false},
        LongSegmentCase{"Prof251Blanks", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 251, ' ', false},
        LongSegmentCase{"Prof500Blanks", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 500, ' ', false},
        LongSegmentCase{"Prof500Nuls", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 500, '\0', false},
        LongSegmentCase{"Prof251BlanksCorrected", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 251, ' ', true},
        LongSegmentCase{"Prof500NulsCorrected", "prof_three_payers_unbroken.837", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", 500, '\0', true},
        LongSegmentCase{"Inst249Blanks", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 249, ' ', false},
        LongSegmentCase{"Inst250Blanks", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 250, ' ', false},
        LongSegmentCase{"Inst251Blanks", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 251, ' ', false},
        LongSegmentCase{"Inst500Blanks", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 500, ' ', false},
        LongSegmentCase{"Inst500Nuls", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 500, '\0', false},
        LongSegmentCase{"Inst251BlanksCorrected", "inst_one_payer.837", "NM1*IL*1*LANE*LOIS*M***MI*333445555A~", 251, ' ', true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::pipeline_testing
