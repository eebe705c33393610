// Claim files drawn at random (support/random_inputs), run through the real
// intake, check and finishing: names, addresses and a contact at their
// element's maximum, in UTF-8 or Windows-1252, of accented, decomposed and
// combining letters, letters that grow or have no fold, no-break spaces and
// tabs alone, control codes and separators of other files. Each value goes
// out as the fold of its own reading (as the claim file's encoding reads it),
// or the finished file is refused with a box naming the first value that
// cannot go; a file that goes is a well-formed interchange. Each run of the
// suite draws new files: the seed is printed, and QM_RANDOM_SEED repeats it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/ports.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/pipeline_run.h"
#include "support/random_inputs/claim_files.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;
using namespace qm::random_inputs;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

// What the gate must do with one value of a file read as `encoding`: its
// fold, or why it cannot go.
struct Expected {
    std::string fold;     // trimmed
    std::string refusal;  // "" when the value goes
};

// The value as the intake leaves it: the special characters of a claim file
// that are none of its separators ("#", "!", "^", "/" ...) are blanks.
std::string asTheIntakeLeavesIt(std::string value) {
    for (char& c : value)
        if (std::string_view("#!@$%^&()<>?/\\[]").find(c) != std::string_view::npos) c = ' ';
    return value;
}

Expected expectedOf(const PlacedValue& p, common::TextEncoding encoding, std::size_t maximum) {
    Expected e;
    const std::string value = asTheIntakeLeavesIt(p.value.bytes);
    const common::ValueReadings r = common::readX12Value(value, encoding);
    e.fold = trimmed(r.fold.text);
    const std::size_t letters = common::x12LetterCount(value, encoding);
    if (r.twoReadings) e.refusal = "reads two ways";
    else if (!r.fold.unfoldable.empty()) e.refusal = "holds a character with no fold";
    else if (r.fold.added.find_first_of("*~:") != std::string::npos) e.refusal = "folds to a separator";
    else if (e.fold.size() > letters && e.fold.size() > maximum) e.refusal = "grows past its element's maximum";
    // A value that folds to blanks is missing to the check, which tells it
    // (the user here goes on without it).
    return e;
}

// The most letters MC's matrix lets an element hold (the largest of its
// rows), else the 4010 maximum.
std::size_t maximumOf(const stdfs::path& data, const std::string& element, std::size_t builtIn) {
    std::size_t most = 0;
    try {
        db::Database carrier(data / "carriers" / "MC");
        if (!carrier.tableExists("MCMATRIX")) return builtIn;
        db::Rows rows = carrier.query("SELECT ELEMENT_ID, SIZE FROM \"MCMATRIX\"");
        while (rows.next())
            if (trimmed(upper(rows.text(0))) == element) most = std::max<std::size_t>(most, std::stoul("0" + rows.text(1)));
    } catch (const std::exception&) {
    }
    return most > 0 ? most : builtIn;
}

// The first claim file of the fixture (Medicare's interchange, routed to MC).
std::string medicareInterchange() {
    const std::string all =
        fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "claims" / "prof_three_payers_unbroken.837").value_or("");
    const std::size_t end = all.find("IEA*");
    return all.substr(0, all.find('~', end) + 1);
}

class RandomClaimFiles : public RunFixture, public ::testing::WithParamInterface<int> {
protected:
    RandomClaimFiles() : RunFixture("qm_random_claim_files") {}
    void SetUp() override { shared_.DataFolder = data_.string(); }
    batch::NoRunReports reports_;
};

TEST_P(RandomClaimFiles, EachValueGoesOutAsItsOwnReadingsFoldOrTheFileIsRefusedNamingIt) {
    const int n = GetParam();
    Draw d("claim file " + std::to_string(n));
    // Every other file draws only values that may go, so that some files go whole.
    const DrawnClaimFile drawn = drawClaimFile(d, medicareInterchange(), n % 2 == 1);
    SCOPED_TRACE(seedNote() + "\n" + drawn.describe());
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", drawn.text, true));

    // The careful user ignores what the check finds, and a refused file's box.
    prompter_.answers["Error"] = dlg::UserReply::Ignore;
    EXPECT_EQ(searchAndRun(runParts(reports_), "NEW", &found_), batch::RunEnd::Completed) << diagnostics();

    const common::TextEncoding encoding = common::DecideTextEncoding(drawn.text);
    // The first value in the file's order that cannot go.
    std::vector<std::pair<std::string, std::string>> refused;  // element name, why
    std::vector<Expected> expected;
    std::vector<std::size_t> order;
    {
        auto segments = splitX12(drawn.text, '*', '~');
        forEachSite(segments, [&](std::size_t, const ValueSite& site, int occurrence) {
            for (std::size_t i = 0; i < drawn.placed.size(); ++i)
                if (drawn.placed[i].site.name() == site.name() && drawn.placed[i].occurrence == occurrence)
                    order.push_back(i);
        });
    }
    expected.resize(drawn.placed.size());
    for (std::size_t i : order) {
        const PlacedValue& p = drawn.placed[i];
        const std::string element = p.site.segment + (p.site.element < 10 ? "0" : "") + std::to_string(p.site.element);
        expected[i] = expectedOf(p, encoding, maximumOf(data_, element, p.site.maximum));
        if (!expected[i].refusal.empty()) refused.push_back({element, expected[i].refusal});
    }

    std::string finishedFile, status;
    for (const auto& row : outbox_.rows.rows())
        if (row.field(2) == "MC") {
            status = row.field(3);
            finishedFile = row.field(4);
        }
    std::string boxes;
    for (const std::string& shown : prompter_.shown)
        if (shown.rfind("Error | ", 0) == 0) boxes += shown + "\n";

    // The names and addresses of the finished file, for a failure message.
    const auto sentNames = [&] {
        std::string shown;
        const X12Read read = readX12(fs::readFile(finishedFile).value_or(""));
        for (const auto& seg : read.segments)
            if (seg[0] == "NM1" || seg[0] == "N3" || seg[0] == "N4") {
                shown += "\n ";
                for (const auto& e : seg) shown += " " + e;
            }
        return shown;
    };
    if (!refused.empty()) {
        EXPECT_NE(status, "Ready to Send!") << "a value that " << refused[0].second << " went out\n"
                                            << diagnostics() << "\nsent:" << sentNames();
        EXPECT_NE(boxes.find("\" of " + refused[0].first), std::string::npos)
            << "the refusal does not name " << refused[0].first << " (it " << refused[0].second << ")\n"
            << diagnostics() << "\nsent:" << sentNames();
        return;
    }
    ASSERT_EQ(status, "Ready to Send!") << "a file of values that may all go was not finished\n" << diagnostics();
    const std::string sent = fs::readFile(finishedFile).value_or("");
    // Well formed; a required element may be empty only where the drawn
    // value folded to blanks (the user ignored what the check said of it).
    bool blanked = false;
    for (const auto& e : expected) blanked = blanked || e.fold.empty();
    for (const std::string& problem : x12Problems(sent))
        if (!(blanked && problem.find("required element") != std::string::npos)) ADD_FAILURE() << problem;
    // Each value as its own reading's fold, in the element it was written in.
    const X12Read read = readX12(sent);
    ASSERT_TRUE(read.ok);
    std::vector<bool> found(drawn.placed.size(), false);
    for (std::size_t i = 0; i < drawn.placed.size(); ++i) {
        if (!expected[i].fold.empty() || drawn.placed[i].site.element == 4) continue;
        // A required value that folds to blanks: the check named it.
        const std::string element = drawn.placed[i].site.segment + "0" + std::to_string(drawn.placed[i].site.element);
        bool named = false;
        for (const std::string& shown : dialogs_.shown)
            named = named || (shown.rfind("MC:M-", 0) == 0 && shown.size() > element.size() &&
                              shown.compare(shown.size() - element.size() - 1, std::string::npos, "-" + element) == 0);
        EXPECT_TRUE(named) << drawn.placed[i].site.name() << " #" << drawn.placed[i].occurrence
                           << " holds only blanks, and the check did not say it is missing\n" << diagnostics();
        found[i] = true;  // it may go out empty, or its segment without it
    }
    forEachSite(read.segments, [&](std::size_t s, const ValueSite& site, int occurrence) {
        for (std::size_t i = 0; i < drawn.placed.size(); ++i) {
            const PlacedValue& p = drawn.placed[i];
            if (p.site.name() != site.name() || p.occurrence != occurrence) continue;
            found[i] = true;
            const auto& seg = read.segments[s];
            const std::string out =
                static_cast<std::size_t>(site.element) < seg.size() ? seg[static_cast<std::size_t>(site.element)] : "";
            EXPECT_EQ(upper(out), upper(expected[i].fold))
                << site.name() << " #" << occurrence << " (" << kindName(p.value.kind) << ") does not go out as "
                << "its fold";
        }
    });
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_TRUE(found[i]) << drawn.placed[i].site.name() << " #" << drawn.placed[i].occurrence
                              << " is not in the finished file";
}

INSTANTIATE_TEST_SUITE_P(Drawn, RandomClaimFiles, ::testing::Range(0, 6));

}  // namespace
}  // namespace qm::pipeline_testing
