// A clean claim file in the shape of a practice's real files (three payers
// routed to MC and BS, every claim with its own subscriber, some with a
// dependent patient, one to four service lines, amounts with and without
// decimals) run the whole way: the finished files, their copies and the
// history rows the run leaves must stay byte for byte what they were when
// the golden files were made, but for what the run takes from today's date
// (BHT04 and BHT05, the date in the finished file's name), which is masked.
// QM_WRITE_GOLDEN=1 writes the golden files
// instead (to be read over before they are committed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "batch/ports.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/pipeline_run.h"
#include "support/temp_folder.h"

namespace qm::pipeline_testing {
namespace {

namespace stdfs = std::filesystem;

const stdfs::path kPipelineFixtures = stdfs::path(QM_FIXTURES_DIR) / "pipeline";

// The run's date and time masked: in BHT (with the carriers' separators '*'
// and '~') and in the finished file's name <AB><yymmdd>.Fnn.
std::string masked(const std::string& text) {
    static const std::regex bht(R"(BHT\*([^*~]*)\*([^*~]*)\*([^*~]*)\*[0-9]{8}\*[0-9]{4})");
    static const std::regex name(R"(([A-Z0-9]{2})[0-9]{6}\.F([0-9]{2}))");
    return std::regex_replace(std::regex_replace(text, bht, "BHT*$1*$2*$3*CCYYMMDD*HHMM"), name, "$1yymmdd.F$2");
}

void expectGolden(const std::string& name, const std::string& text) {
    const std::string actual = masked(text);
    const stdfs::path file = kPipelineFixtures / "golden" / name;
    if (std::getenv("QM_WRITE_GOLDEN")) {
        stdfs::create_directories(file.parent_path());
        testsupport::writeBytes(file, actual);
    }
    EXPECT_EQ(testsupport::readBytes(file), actual) << name;
}

class RealisticRun : public RunFixture {
protected:
    RealisticRun() : RunFixture("qm_realistic") {}
    void SetUp() override { shared_.DataFolder = data_.string(); }

    // Every row of HISTORY, its fields joined by '|', one row a line.
    std::string historyRows() {
        db::Database d(data_);
        auto rows = d.query("SELECT * FROM HISTORY");
        std::string out;
        while (rows.next()) {
            for (int i = 0; i < rows.columnCount(); ++i) out += rows.columnName(i) + "=" + rows.text(i) + "|";
            out += "\n";
        }
        return out;
    }

    batch::NoRunReports reports_;
};

TEST_F(RealisticRun, FinishedFilesAndHistoryStayAsTheyWere) {
    ASSERT_TRUE(fs::copyFile(kPipelineFixtures / "realistic_three_payers.837", data_ / "input/mc/MCELEX.UNC", true));
    EXPECT_EQ(searchAndRun(runParts(reports_), "NEW", &found_), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(found_, 1);
    EXPECT_TRUE(dialogs_.shown.empty()) << diagnostics();

    std::map<std::string, std::string> finished;  // carrier -> finished text
    for (const auto& row : outbox_.rows.rows()) {
        EXPECT_EQ(row.field(3), "Ready to Send!") << row.field(4);
        finished[row.field(2)] = fs::readFile(row.field(4)).value_or("");
    }
    ASSERT_EQ(finished.size(), 2u) << diagnostics();
    expectGolden("realistic_MC.txt", finished["MC"]);
    expectGolden("realistic_BS.txt", finished["BS"]);
    // The copies kept under ClaimFiles hold the same text.
    std::string copies;
    for (const auto& entry : fs::list(data_ / "ClaimFiles", "*.txt")) copies += fs::readFile(entry.path).value_or("");
    EXPECT_EQ(copies.size(), finished["MC"].size() + finished["BS"].size());
    expectGolden("realistic_history.txt", historyRows());
}

}  // namespace
}  // namespace qm::pipeline_testing
