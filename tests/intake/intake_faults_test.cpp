// Intake cases that once went wrong: lines of a claim file whose segment
// terminator is CR or LF, and an NSF claim routed to no carrier.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixture_tables.h"
#include "intake/claim_file_reader.h"
#include "intake/nsf_load.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;

std::vector<std::string> linesOf(const fsys::path& file, std::size_t block, LineEnds ends) {
    LineSource source(file, block, ends);
    std::vector<std::string> out;
    std::string_view line;
    while (source.next(line)) out.emplace_back(line);
    return out;
}

// Lines that end only at CR LF keep a lone CR or LF, also when a CR LF pair
// is cut by a block boundary.
TEST(CrLfLines, KeepLoneLineEndsWhateverTheBlockSize) {
    testsupport::TempFolder tmp;
    const fsys::path file = tmp.path() / "a.pef";
    ASSERT_TRUE(fs::writeFile(file, std::string("ab\r\r\ncd\n\r\n\r\n\nef")));
    for (std::size_t block : {1u, 2u, 3u, 4u, 5u, 64u}) {
        SCOPED_TRACE(block);
        EXPECT_EQ(linesOf(file, block, LineEnds::CrLf),
                  (std::vector<std::string>{"ab\r", "cd\n", "", "\nef"}));
    }
    EXPECT_EQ(linesOf(file, 64, LineEnds::Any), (std::vector<std::string>{"ab", "", "cd", "", "", "", "ef"}));
}

std::string record(const char* type, std::size_t length = 320) {
    std::string r(length, ' ');
    r.replace(0, 3, type);
    return r;
}

// An NSF claim whose file header routes it to no carrier ("XC") is excluded
// and says why in ERRORS, as an X12 claim does.
TEST(NsfNoCarrier, TheExcludedClaimGetsItsErrorRow) {
    testsupport::TempFolder tmp;
    const fsys::path data = tmp.path() / "data";
    fsys::create_directories(data / "carriers/XC");
    const fsys::path support = fsys::path(QM_FIXTURES_DIR) / "support";
    testsupport::makeTableFromCsv(support / "CARRIER.csv", data, "CARRIER");
    testsupport::makeTableFromCsv(support / "RCVIDS.csv", data, "RCVIDS");
    common::SharedValues shared;
    shared.DataFolder = data.string();
    shared.ClaimFileFormat = "NSF";
    // A blank receiver takes the working copy's two letters: here "XC".
    const std::string workingCopy = (data / "carriers/XC/XC261212.pef").string();
    std::string claim = record("CA0");
    claim.replace(5, 2, "C1");
    claim.replace(22, 3, "DOE");
    std::string charge = record("XA0");
    charge.replace(77, 7, "0012550");
    std::string text;
    for (const std::string& r : {record("AA0"), record("BA0"), claim, record("FA0"), charge, record("ZA0")})
        text += r + "\r\n";
    ASSERT_TRUE(fs::writeFile(workingCopy, text));
    dlg::ScriptedPrompter prompter;

    DBFMergeNsf(shared, prompter, workingCopy, {});

    db::Database db(data);
    const db::RowSet history = db.queryAll("SELECT CAR_ABBR, EXCLUDED FROM HIST_TMP");
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(history.at(0, "CAR_ABBR"), db::Value{std::string("XC")});
    EXPECT_EQ(history.at(0, "EXCLUDED"), db::Value{std::int64_t{1}});
    ASSERT_TRUE(db.tableExists("ERRORS"));
    const db::RowSet errors = db.queryAll("SELECT CHARTNO, PTNAME, CHARGE, R_CODE, REASON, ACTION FROM ERRORS");
    ASSERT_EQ(errors.rows.size(), 1u);
    EXPECT_EQ(errors.at(0, "CHARTNO"), db::Value{std::string("C1")});
    EXPECT_EQ(errors.at(0, "PTNAME"), db::Value{std::string("DOE,")});
    EXPECT_EQ(errors.at(0, "CHARGE"), db::Value{125.5});
    EXPECT_EQ(errors.at(0, "R_CODE"), db::Value{std::string("XC")});
    EXPECT_EQ(errors.at(0, "REASON"), db::Value{std::string("There was no Receiver\\Payer ID in the claim")});
    EXPECT_EQ(errors.at(0, "ACTION"), db::Value{std::string("The claim was excluded by the system")});
    EXPECT_TRUE(prompter.calls().empty());
}

}  // namespace
}  // namespace qm::intake
