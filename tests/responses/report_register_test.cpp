// The report register: pick-up from the drop folder, adding by hand, the
// list fill with its search and Viewed rewrite, marking read, sort keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/ini/ini.h"
#include "responses/report_register.h"
#include "temp_folder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

// Fixture whose temp folder serves as the data folder. GoogleTest builds a new fixture for each
// test, so files, register rows and recorded prompts do not carry over. It creates no RPTS table:
// a test either makes one itself or relies on the pick-up or add call to make it.
class Register : public ::testing::Test {
protected:
    fs::path data() const { return folder.path(); }
    // Reads without ORDER BY, so checks that index rows by number depend on the order in which the
    // table returns them.
    db::RowSet rpts() { return db::Database(data()).queryAll("SELECT * FROM RPTS"); }
    // A null reads as an empty string, so a check against "" cannot tell null from blank. A column
    // that is not text makes std::get throw.
    std::string cell(const db::RowSet& set, std::size_t row, const char* column) {
        const auto& v = set.at(row, column);
        return dbf::isNull(v) ? std::string() : std::get<std::string>(v);
    }
    testsupport::TempFolder folder;
    dlg::ScriptedPrompter prompter;
};

TEST_F(Register, PickUpFilesClashingNamesAndCreatesTheTableFirst) {
    fs::create_directories(data() / "downloads");
    fs::create_directories(data() / "Reports");
    // remit.txt and remit(1).txt are both taken, so the new remit must become remit(2).txt. For
    // a.b.txt the number goes before the last dot only, giving a.b(1).txt.
    writeBytes(data() / "Reports" / "remit.txt", "old");
    writeBytes(data() / "Reports" / "remit(1).txt", "old");
    writeBytes(data() / "Reports" / "a.b.txt", "old");
    writeBytes(data() / "downloads" / "remit.txt", "new remit");
    writeBytes(data() / "downloads" / "a.b.txt", "new ab");
    writeBytes(data() / "downloads" / "plain", "p");

    const auto filed = CheckDownloadedReports(data(), prompter);
    ASSERT_EQ(filed.size(), 3u);
    EXPECT_EQ(readBytes(data() / "Reports" / "remit(2).txt"), "new remit");
    EXPECT_EQ(readBytes(data() / "Reports" / "a.b(1).txt"), "new ab");
    EXPECT_EQ(readBytes(data() / "Reports" / "plain"), "p");
    EXPECT_TRUE(fs::is_empty(data() / "downloads"));
    const db::RowSet set = rpts();
    ASSERT_EQ(set.rows.size(), 3u);
    // Row 0 is a.b although remit.txt was dropped first, so the pick-up may not simply follow the
    // order in which files were written.
    EXPECT_EQ(cell(set, 0, "FILE"), (data() / "Reports" / "a.b(1).txt").string());
    EXPECT_EQ(cell(set, 0, "SORTDATE").size(), 8u);
    EXPECT_FALSE(cell(set, 0, "DATE").empty());
    EXPECT_EQ(cell(set, 0, "VIEWED"), "");
    // plain was filed above and now holds its name. With no extension the number goes at the very
    // end.
    EXPECT_EQ(nextFreeReportName(data() / "Reports", "plain"), "plain(1)");
    EXPECT_EQ(prompter.calls().size(), 0u);
}

// A picked-up file whose name ends in blanks is filed under its name without
// them (RPTS keeps no blank at the end of a value): its row finds it.
TEST_F(Register, AFileWhoseNameEndsInBlanksIsFiledWhereItsRowFindsIt) {
    fs::create_directories(data() / "downloads");
    fs::create_directories(data() / "Reports");
    writeBytes(data() / "Reports" / "R6", "old");
    writeBytes(data() / "downloads" / "R6 ", "sixth");
    writeBytes(data() / "downloads" / "  ", "blanks");
    // "R6 " becomes R6, which is taken, and so ends as R6(1). A name of blanks alone has nothing
    // left after the cut and is filed as report.
    ASSERT_EQ(CheckDownloadedReports(data(), prompter).size(), 2u);
    const db::RowSet set = rpts();
    ASSERT_EQ(set.rows.size(), 2u);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < set.rows.size(); ++i) {
        // The path is used exactly as the row stores it: a file that kept its end blank while the
        // row lost it would fail the exists check.
        const fs::path file = cell(set, i, "FILE");
        ASSERT_TRUE(fs::exists(file)) << "'" << file.string() << "'";
        texts.push_back(readBytes(file));
    }
    // Sorted because the order of the two rows is no part of this rule.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"blanks", "sixth"}));
    EXPECT_EQ(readBytes(data() / "Reports" / "R6(1)"), "sixth");
    EXPECT_EQ(readBytes(data() / "Reports" / "report"), "blanks");
}

// Three pick-ups show which folder is read: none while downloads is absent, the DropFolder of the
// INI file once downloads exists, and downloads itself when the DropFolder does not exist.
TEST_F(Register, DropFolderRules) {
    fs::create_directories(data() / "elsewhere");
    writeBytes(data() / "elsewhere" / "r1.txt", "x");
    ini::writeString(data() / "Quillmark.INI", "Downloads", "DropFolder", (data() / "elsewhere").string());
    // Without a downloads folder nothing is picked up, but Reports is made.
    EXPECT_TRUE(CheckDownloadedReports(data(), prompter).empty());
    EXPECT_TRUE(fs::is_directory(data() / "Reports"));
    fs::create_directories(data() / "downloads");
    writeBytes(data() / "downloads" / "r2.txt", "y");
    ASSERT_EQ(CheckDownloadedReports(data(), prompter).size(), 1u);
    // r1.txt came from the configured folder, and r2.txt stays where it is because one pick-up
    // reads one folder, not both.
    EXPECT_TRUE(fs::exists(data() / "Reports" / "r1.txt"));
    EXPECT_TRUE(fs::exists(data() / "downloads" / "r2.txt"));
    ini::writeString(data() / "Quillmark.INI", "Downloads", "DropFolder", (data() / "missing").string());
    ASSERT_EQ(CheckDownloadedReports(data(), prompter).size(), 1u);
    EXPECT_TRUE(fs::exists(data() / "Reports" / "r2.txt"));
}

TEST_F(Register, AFileThatCannotLeaveTheDropFolderIsReportedOnceAndNotFiled) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may delete from a read-only folder";
    fs::create_directories(data() / "downloads");
    writeBytes(data() / "downloads" / "stuck.txt", "s");
    // Read and execute without write lets the file be listed and read, but its entry cannot be
    // removed, so the move fails.
    fs::permissions(data() / "downloads", fs::perms::owner_read | fs::perms::owner_exec);
    prompter.reply(dlg::UserReply::Ignore);
    EXPECT_TRUE(CheckDownloadedReports(data(), prompter).empty());
    // Write permission must come back before the temp folder is cleaned up. The check above is an
    // EXPECT, so a failure there still reaches this line.
    fs::permissions(data() / "downloads", fs::perms::owner_all);
    EXPECT_EQ(prompter.calls().size(), 1u);
    EXPECT_FALSE(fs::exists(data() / "Reports" / "stuck.txt"));
}

TEST_F(Register, FillSearchRewriteAndMark) {
    // The rows below are inserted directly, without a call that would make the table first.
    common::tables::CreateReportsTable(data());
    db::Database db(data());
    writeBytes(data() / "a.997", "ISA...Claim Batch Accepted");
    writeBytes(data() / "b.txt", std::string(1234, 'x'));
    // A null pointer is stored as SQL NULL, which is how an unread report or an unknown date looks
    // in the table.
    auto add = [&](const std::string& file, const char* viewed, const char* date) {
        db.exec("INSERT INTO RPTS (FILE, \"DATE\", VIEWED, SORTDATE, \"FROM\") VALUES (?, ?, ?, '20261201', 'MC')",
                {file, date ? db::Value(std::string(date)) : db::Value(),
                 viewed ? db::Value(std::string(viewed)) : db::Value()});
    };
    // The four rows cover the Viewed forms: null for unread, six digits (991231), five digits that
    // lost their leading zero (50131, read as 050131), and a date already written with slashes.
    // Only a.997 and b.txt exist on disk.
    add((data() / "a.997").string(), nullptr, "12/1/2026 10:15:00 AM");
    add((data() / "b.txt").string(), "991231", nullptr);
    add((data() / "gone.txt").string(), "50131", nullptr);
    add((data() / "c.txt").string(), "12/02/2026", nullptr);

    auto unread = FillReportsListBox(data(), true, "");
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(unread[0].reportFile, "a.997");
    // The stored 12/1/2026 10:15:00 AM loses its time and gains a leading zero.
    EXPECT_EQ(unread[0].date, "12/01/2026");
    EXPECT_EQ(unread[0].from, "MC");

    auto all = FillReportsListBox(data(), false, "");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].viewed, "12/31/99");
    EXPECT_EQ(all[1].sortViewed, "19991231");
    EXPECT_EQ(all[1].size, "1,234");
    EXPECT_EQ(all[2].viewed, "01/31/05");
    EXPECT_EQ(all[2].size, kFileNotFound);
    EXPECT_EQ(all[2].date, kFileNotFound);
    EXPECT_EQ(all[3].sortViewed, "20261202");
    // The rewritten form is stored in the table too, not just shown in the list.
    EXPECT_EQ(cell(rpts(), 1, "VIEWED"), "12/31/99");
    EXPECT_EQ(cell(rpts(), 2, "VIEWED"), "01/31/05");

    // A search lists read and unread alike, in any letter case, never a missing file.
    auto found = FillReportsListBox(data(), true, "batch accepted");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].reportFile, "a.997");
    // b.txt holds only small x and was already viewed, yet the unread list finds it.
    EXPECT_EQ(FillReportsListBox(data(), true, "XXXX").size(), 1u);

    const common::DateTime today = *common::DateTime::fromParts(2026, 12, 13);
    // Updates the caller's list row as well as the table, so the list needs no new fill.
    markReportRead(data(), unread[0], today);
    EXPECT_EQ(unread[0].viewed, "12/13/2026");
    EXPECT_EQ(unread[0].sortViewed, "20261213");
    EXPECT_EQ(cell(rpts(), 0, "VIEWED"), "12/13/2026");
    EXPECT_TRUE(FillReportsListBox(data(), true, "").empty());

    // A path without a row gets one, Viewed in the short form.
    writeBytes(data() / "new name.txt", "n");
    // Builds a list row from the file alone, without registering it, so marking it has to insert
    // the fifth row.
    ReportListRow other = listRowOfFile(data() / "new name.txt");
    markReportRead(data(), other, today);
    const db::RowSet set = rpts();
    ASSERT_EQ(set.rows.size(), 5u);
    EXPECT_EQ(cell(set, 4, "VIEWED"), "12/13/26");
    EXPECT_EQ(cell(set, 4, "SORTVIEW"), "261213");
    // The list row still shows the four-digit year although the new table row holds 12/13/26.
    EXPECT_EQ(other.viewed, "12/13/2026");
}

// Adding, listing and marking run on this other table layout. The empty second fill shows that the
// mark was really stored.
TEST_F(Register, TheTerminalsSevenColumnTableServesTheList) {
    common::tables::CreateTerminalReportsTable(data());
    writeBytes(data() / "r.txt", "report");
    ASSERT_TRUE(AddReportByHand(data(), data() / "r.txt"));
    auto rows = FillReportsListBox(data(), true, "");
    ASSERT_EQ(rows.size(), 1u);
    markReportRead(data(), rows[0], *common::DateTime::fromParts(2026, 12, 13));
    EXPECT_TRUE(FillReportsListBox(data(), true, "").empty());
}

TEST_F(Register, AddByHandOncePerPath) {
    // The double quote and the blanks check that the path survives being stored and looked up
    // again, as the refused second add requires.
    const fs::path file = data() / "quote\"d name.txt";
    writeBytes(file, "");
    EXPECT_TRUE(AddReportByHand(data(), file));
    EXPECT_FALSE(AddReportByHand(data(), file));
    EXPECT_EQ(rpts().rows.size(), 1u);
    // An empty file shows no size at all, not 0.
    EXPECT_EQ(listRowOfFile(file).size, "");
}

// Columns 1 and 4 sort by the sub item one lower, 0 and 3. By that rule columns 2 and 5 would give
// 1 and 4, but they go to the key sub items 6 and 5 instead.
TEST(ReportListSort, HeaderClicksSortByHiddenKeys) {
    EXPECT_EQ(sortSubItemForColumn(5), 5);
    EXPECT_EQ(sortSubItemForColumn(2), 6);
    EXPECT_EQ(sortSubItemForColumn(1), 0);
    EXPECT_EQ(sortSubItemForColumn(4), 3);
}

}  // namespace
}  // namespace qm::responses
