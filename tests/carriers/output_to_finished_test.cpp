// A format stored through the output-format rules shows in the next
// finished file of the carrier.
#include <gtest/gtest.h>

#include "carriers/output_format.h"
#include "common/tables/history_tables.h"
#include "finishing/carrier_file_fixture.h"
#include "finishing/finished_file_writer.h"
#include "finishing/finished_text.h"
#include "finishing/post_formats.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/fixture_tables.h"

namespace qm::carriers::testing {
namespace {

namespace stdfs = std::filesystem;
const stdfs::path kFixtures = stdfs::path(QM_FIXTURES_DIR);

// Storing a format and finishing a claim file run against the same data and carrier folders, so a
// stored setting can reach the output only through the tables.
class OutputToFinished : public finishing::testing::CarrierFileTest {
protected:
    void SetUp() override {
        CarrierFileTest::SetUp();
        stdfs::create_directories(data_ / "ClaimFiles");
        testsupport::makeTableFromCsv(kFixtures / "support/CARRIER.csv", data_, "CARRIER");
        const std::string prefix = data_.string() + "/";
        // The data folder is put in front of the stored path, so the carrier's path lies under
        // this test's own folder.
        db::Database(data_).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH", {prefix});
        common::tables::CreateTempHXTable(data_);
        db::Database(data_).exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARGE) VALUES (1, 'MC', 0), (2, 'MC', 0)");
        shared_.BatchNumber = 57;
        shared_.CarriersToCheck.add({"Medicare", "MC", shared_.CurrentCarrierPath, "Y", " 57"});
        // The fixed day matches the 261212 in the claim file name that finishOnce uses.
        ports_.today = *common::DateTime::fromParts(2026, 12, 12);
    }
    // The work table and claim file are made afresh and the old F00 file is removed, so the text
    // returned comes from this run. If no finished file can be read, "<missing>" makes the
    // comparison fail with a readable value.
    std::string finishOnce() {
        stdfs::remove(carrier_ / "MCANSI.dbf");
        testsupport::makeTableFromCsv(kFixtures / "finishing/small_work_table.csv", carrier_, "MCANSI");
        shared_.CurrentClaimFile = (carrier_ / "MC261212.pef").string();
        fs::writeFile(shared_.CurrentClaimFile, "claim file");
        stdfs::remove(carrier_ / "MC261212.F00");
        finishing::AnsiPostFormats(ports_, 1);
        return fs::readFile(carrier_ / "MC261212.F00").value_or("<missing>");
    }
    // Builds the expected text by swapping the fixture's separators: with '|' and an apostrophe,
    // "A*B~" becomes "A|B'". The last line gets the line ending too.
    std::string segments(std::string_view after, char e, char s, char t) {
        std::string out;
        for (const std::string& line : finishing::testing::linesOf(kFixtures / "finishing/small_finished.txt")) {
            for (char c : line) out += c == '*' ? e : c == ':' ? s : c == '~' ? t : c;
            out += after;
        }
        return out;
    }
};

TEST_F(OutputToFinished, EachLineLayoutAndSeparatorSetShowsInTheFinishedFile) {
    struct Case {
        const char* name;
        LineBreaks layout;
        std::string blockSize;
        SeparatorBox element, subElement, segment;
        char e, s, t;
    };
    // A separator is given by number or by typed text, and typed digits count as a character code:
    // 94 gives '^' and 39 the apostrophe, while a typed "|" stands for itself. The number 0 leaves
    // the usual '*', ':' and '~'.
    const std::vector<Case> cases = {
        {"one segment per line, own separators", LineBreaks::Wrap, "", {0, ""}, {0, ""}, {0, ""}, '*', ':', '~'},
        {"no line breaks, typed separators", LineBreaks::None, "", {std::nullopt, "|"}, {std::nullopt, "94"},
         {std::nullopt, "39"}, '|', '^', '\''},
        {"blocks of 80, chosen separators", LineBreaks::Block, "80", {124, ""}, {62, ""}, {126, ""}, '|', '>', '~'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFormatState state;
        state.element = c.element;
        state.subElement = c.subElement;
        state.segment = c.segment;
        state.layout = c.layout;
        state.blockSize = c.blockSize;
        auto checked = CheckOutputFormat(state, carrier_, data_);
        ASSERT_TRUE(std::holds_alternative<OutputFormatValues>(checked));
        StoreOutputFormat(data_, "MC", std::get<OutputFormatValues>(checked));

        const std::string written = finishOnce();
        const std::string flat = segments("", c.e, c.s, c.t);
        std::string expected;
        if (c.layout == LineBreaks::Wrap) expected = segments("\r\n", c.e, c.s, c.t);
        else if (c.layout == LineBreaks::None) expected = flat;
        else {
            // AddBlockSizing supplies the expected blocks, so this case shows that the layout
            // reaches the file, not how blocks are cut. The finished file lacks the last two
            // characters of that result.
            expected = finishing::AddBlockSizing(flat, 80);
            expected.resize(expected.size() - 2);
        }
        EXPECT_EQ(written, expected);
    }
    EXPECT_TRUE(prompter_.calls().empty());
}

}  // namespace
}  // namespace qm::carriers::testing
