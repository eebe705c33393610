// A zipped report clicked in a list read before another workstation or window
// unpacked it, an unpacking killed and found again with another archive at
// its path or with a file a power cut kept short, the "busy" refusal, and
// CATEGORY made by two workstations at once.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "responses/mailbox_commands.h"
#include "responses/mailbox_folders.h"
#include "responses/mailbox_list.h"
#include "responses/report_register.h"
#include "responses/report_unpack.h"
#include "responses/report_view.h"
#include "forked_child.h"
#include "report_hand_overs.h"
#include "temp_folder.h"
#include "zip_builder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using dlg::UserReply;
using testsupport::readBytes;
using testsupport::writeBytes;

class NoMailboxHandOvers : public MailboxHandOvers {
public:
    void openInNotepad(const std::string&) override {}
    void showAckDetail(const std::string&) override {}
    void getMail(const std::string&) override {}
};

class StaleList : public ::testing::Test {
protected:
    StaleList() {
        shared.DataFolder = data().string();
        fs::create_directories(data() / "Reports");
        common::tables::CreateReportsTable(data());
        settings.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Reports");
    }
    fs::path data() const { return tmp.path(); }
    MailboxContext mailbox() { return {shared, prompter, chooser, mailHandOvers, *common::DateTime::fromParts(2026, 12, 13)}; }
    ReportListContext reportList() {
        return ReportListContext{shared, settings, prompter, chooser, listHandOvers, *common::DateTime::fromParts(2026, 12, 13)};
    }
    fs::path addZip(const std::string& name, const std::vector<testsupport::ZipMember>& members) {
        const fs::path zip = data() / "Reports" / name;
        testsupport::buildZip(zip, members);
        db::Database(data()).exec("INSERT INTO RPTS (FILE, \"DATE\", \"FROM\") VALUES (?, ?, ?)",
                                  {zip.string(), std::string("12/13/2026"), std::string("MC")});
        return zip;
    }
    MailboxList mailboxList(const fs::path& select) {
        MailboxList list;
        list.rows = FillReportsListView(data(), "INBOX", prompter);
        for (const MailboxRow& row : list.rows) list.selected.push_back(row.file == select.string());
        return list;
    }
    std::vector<std::string> column(const std::string& sql, const db::Params& params = {}) {
        std::vector<std::string> out;
        db::Rows r = db::Database(data()).query(sql, params);
        while (r.next()) out.push_back(r.text(0));
        return out;
    }
    std::size_t rowsUnder(const fs::path& folder) {
        return static_cast<std::size_t>(
            std::stoul(column("SELECT COUNT(*) FROM RPTS WHERE FILE LIKE ?", {folder.string() + "/%"}).at(0)));
    }
    static std::vector<testsupport::ZipMember> reports(const std::string& prefix, std::size_t n) {
        std::vector<testsupport::ZipMember> members;
        for (std::size_t i = 0; i < n; ++i) members.push_back({prefix + std::to_string(i) + ".txt", prefix + " report " + std::to_string(i)});
        return members;
    }

    testsupport::TempFolder tmp{"qm_stale"};
    common::SharedValues shared;
    reg::Store settings{tmp.path() / "registry"};
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    NoMailboxHandOvers mailHandOvers;
    testsupport::RecordingHandOvers listHandOvers;
};

// Two lists read while the archive still had its row (two windows of the
// mailbox, or the mailbox and View Reports); one unpacks it, then the other
// is clicked: it says so and asks for its list anew, nothing is unpacked
// twice and every report is listed once.
TEST_F(StaleList, AnArchiveUnpackedSinceTheListWasReadIsNotUnpackedAgain) {
    for (const bool secondIsReportList : {false, true}) {
        SCOPED_TRACE(secondIsReportList ? "View Reports" : "a second mailbox window");
        const std::size_t asked = prompter.calls().size();
        const std::string name = secondIsReportList ? "Z31" : "Z30";
        const fs::path zip = addZip(name + ".zip", reports("r", 30));
        MailboxList first = mailboxList(zip);
        MailboxList second = mailboxList(zip);
        ReportListState listed;
        for (ReportListRow& row : FillReportsListBox(data(), false, "")) {
            const bool it = row.fileWithPath == zip.string();
            listed.append(std::move(row));
            listed.selected.back() = it;
        }
        ASSERT_EQ(PreviewReport(mailbox(), first).text.value_or(""), kZipPreviewText);
        EXPECT_EQ(prompter.calls().size(), asked);
        ASSERT_EQ(rowsUnder(data() / "Reports" / name), 30u);

        prompter.reply(UserReply::OK);
        if (secondIsReportList) {
            ViewReports(reportList(), listed);
            EXPECT_TRUE(listed.stale);
        } else {
            const PreviewOutcome again = PreviewReport(mailbox(), second);
            EXPECT_TRUE(second.stale);
            EXPECT_NE(again.text.value_or("").find("no longer in the list"), std::string::npos);
        }
        ASSERT_EQ(prompter.calls().size(), asked + 1);
        EXPECT_EQ(prompter.calls()[asked].title, "Report already unpacked");
        EXPECT_NE(prompter.calls()[asked].text.find("no longer in the list"), std::string::npos);
        EXPECT_FALSE(fs::exists(data() / "Reports" / (name + "(0)")));
        EXPECT_EQ(rowsUnder(data() / "Reports" / name), 30u);
        EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"0"});
    }
}

// An unpacking killed while its reports were registered, then another
// archive at the same path (the payer's next archive of the same name): the
// first archive's reports are each listed once, and the new archive is
// unpacked whole, not taken for the old one.
TEST_F(StaleList, TheMarkNamesItsArchiveNotOnlyItsPath) {
    const fs::path zip = addZip("Z30.zip", reports("old", 3));
    {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line&) {
            db::Database db(data());
            unpackReports(data(), zip.string(), reportUnpackLimits(),
                          [&](const std::vector<std::string>& files, std::vector<std::string>&) {
                              for (const std::string& file : files)
                                  db.exec("INSERT INTO RPTS (FILE, \"FROM\") VALUES (?, 'MC')", {file});
                              ::_exit(9);  // killed before the archive's row went
                          });
        });
        EXPECT_EQ(WEXITSTATUS(child.wait()), 9);
    }
    ASSERT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"1"});
    ASSERT_EQ(rowsUnder(data() / "Reports" / "Z30"), 3u);
    // The next archive of that name arrives over it (its row is the same path's).
    fs::remove(zip);
    testsupport::buildZip(zip, reports("new", 4));

    MailboxList list = mailboxList(zip);
    EXPECT_EQ(PreviewReport(mailbox(), list).text.value_or(""), kZipPreviewText);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(rowsUnder(data() / "Reports" / "Z30"), 3u);
    ASSERT_TRUE(fs::exists(data() / "Reports" / "Z30(0)"));
    EXPECT_EQ(rowsUnder(data() / "Reports" / "Z30(0)"), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readBytes(data() / "Reports" / "Z30(0)" / ("new" + std::to_string(i) + ".txt")), "new report " + std::to_string(i));
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"0"});
    // No mark stays in either folder.
    EXPECT_FALSE(fs::exists(data() / "Reports" / "Z30" / ".unpacking"));
    EXPECT_FALSE(fs::exists(data() / "Reports" / "Z30(0)" / ".unpacking"));
}

// Killed after its reports were registered and its mark written, and a
// power cut kept one report short: the next unpacking finds the file
// shorter than its member and unpacks it again before the archive's row goes.
// Killed right after the archive's row went: the mark left beside the
// reports goes at the next listing.
TEST_F(StaleList, ALeftOverUnpackingChecksItsFilesAndItsMarkGoes) {
    const fs::path zip = addZip("P1.zip", reports("p", 3));
    auto killedWhileRegistering = [&] {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line&) {
            db::Database db(data());
            unpackReports(data(), zip.string(), reportUnpackLimits(),
                          [&](const std::vector<std::string>& files, std::vector<std::string>&) {
                              for (const std::string& file : files)
                                  db.exec("INSERT INTO RPTS (FILE, \"FROM\") VALUES (?, 'MC')", {file});
                              ::_exit(9);
                          });
        });
        return WEXITSTATUS(child.wait());
    };
    ASSERT_EQ(killedWhileRegistering(), 9);
    const fs::path short1 = data() / "Reports" / "P1" / "p1.txt";
    fs::resize_file(short1, 0);
    MailboxList list = mailboxList(zip);
    PreviewReport(mailbox(), list);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(readBytes(short1), "p report 1");
    EXPECT_EQ(rowsUnder(data() / "Reports" / "P1"), 3u);
    EXPECT_FALSE(fs::exists(data() / "Reports" / "P1(0)"));
    EXPECT_FALSE(fs::exists(data() / "Reports" / "P1" / ".unpacking"));

    // The row gone, the mark still there (a kill between the two).
    const fs::path zip2 = addZip("P2.zip", reports("q", 2));
    {
        testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line&) {
            MailboxContext killing = mailbox();
            bool registered = false;
            killing.unpackProgress = [&](std::uint64_t done, std::uint64_t whole) {
                // The last report of progress comes right before the archive's row goes.
                registered = registered || rowsUnder(data() / "Reports" / "P2") == 2;
                if (registered && done == whole) {
                    db::Database(data()).exec("DELETE FROM RPTS WHERE FILE = ?", {zip2.string()});
                    ::_exit(9);
                }
                return true;
            };
            MailboxList l = mailboxList(zip2);
            PreviewReport(killing, l);
        });
        ASSERT_EQ(WEXITSTATUS(child.wait()), 9);
    }
    ASSERT_TRUE(fs::exists(data() / "Reports" / "P2" / ".unpacking"));
    ASSERT_EQ(rowsUnder(data() / "Reports" / "P2"), 2u);
    FillReportsListView(data(), "INBOX", prompter);
    EXPECT_FALSE(fs::exists(data() / "Reports" / "P2" / ".unpacking"));
    EXPECT_EQ(rowsUnder(data() / "Reports" / "P2"), 2u);
}

// A row that cannot be written (a full disk, a failing disk) ends the
// unpacking with the reason and leaves nothing of it; it is no refusal of
// the archive: the next click unpacks it whole, each report listed once.
TEST_F(StaleList, AWriteThatFailsIsNoRefusalAndTheNextClickUnpacksTheArchive) {
    const fs::path zip = addZip("W.zip", reports("w", 3));
    const fs::path folder = data() / "Reports" / "W";
    const ReportUnpack failed = unpackReports(
        data(), zip.string(), reportUnpackLimits(),
        [&](const std::vector<std::string>& files, std::vector<std::string>& added) {
            db::Database(data()).exec("INSERT INTO RPTS (FILE, \"FROM\") VALUES (?, 'MC')", {files.front()});
            added.push_back(files.front());
            throw std::runtime_error("No space left on device");
        });
    EXPECT_EQ(failed.code, zip::Code::WriteFailed);
    EXPECT_FALSE(failed.remembered);
    EXPECT_NE(failed.reason.find("No space left on device"), std::string::npos) << failed.reason;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(rowsUnder(folder), 0u);
    EXPECT_EQ(column("SELECT TYPE FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{""});
    EXPECT_EQ(column("SELECT NOTE FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{""});

    MailboxList list = mailboxList(zip);
    EXPECT_EQ(PreviewReport(mailbox(), list).text.value_or(""), kZipPreviewText);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(rowsUnder(folder), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {(folder / ("w" + std::to_string(i) + ".txt")).string()}),
                  std::vector<std::string>{"1"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {zip.string()}), std::vector<std::string>{"0"});
}

// Another program unpacking the archive: a refill's preview says so in the
// pane only, a click once in a box that says what is going on (not that a
// file could not be written).
TEST_F(StaleList, TheBusyRefusalIsSaidOnceAndPlainly) {
    const fs::path zip = addZip("B.zip", reports("b", 2));
    testsupport::ForkedChild holder([&](const testsupport::ForkedChild::Line& line) {
        const int held = ::open(zip.c_str(), O_RDONLY);
        ::flock(held, LOCK_EX);
        line.tell('h');
        line.hear();
    });
    ASSERT_EQ(holder.hear(), 'h');
    MailboxList list = mailboxList(zip);
    const PreviewOutcome automatic = PreviewReport(mailbox(), list, true);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_NE(automatic.text.value_or("").find("Another program is unpacking"), std::string::npos);
    prompter.reply(UserReply::OK);
    PreviewReport(mailbox(), list);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.find("A file could not be written"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("Another program is unpacking"), std::string::npos);
    holder.tell();
}

// Two workstations opening the mailbox for the first time together: the
// second's CATEGORY is the first's, no error.
TEST_F(StaleList, CategoryMadeByAnotherWorkstationMeanwhileIsTaken) {
    common::tables::CreateCategoriesTable(data());
    EXPECT_NO_THROW(common::tables::EnsureCategoriesTable(data()));
    EXPECT_TRUE(fs::exists(data() / "Category.dbf"));
    const FolderTree tree = GetCategories(data(), prompter, false);
    EXPECT_FALSE(tree.aborted);
    EXPECT_TRUE(prompter.calls().empty());
}

}  // namespace
}  // namespace qm::responses
