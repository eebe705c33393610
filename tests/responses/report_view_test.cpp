// View, View Claim Batch and the unwrapped copy, with scripted ports and real
// files, archives and a helper viewer program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "responses/claim_file_match.h"
#include "responses/report_unpack.h"
#include "responses/report_view.h"
#include "report_hand_overs.h"
#include "temp_folder.h"
#include "zip_builder.h"

namespace qm::responses {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::writeBytes;

const fs::path kFixtures = fs::path(QM_FIXTURES_DIR);

using testsupport::RecordingHandOvers;

// Fixture for the view commands. A test adds reports, queues the answers that the prompter and the
// file chooser will give, runs a command with context(), and then checks what reached handOvers,
// what was asked, and what the register and the list now hold. The folders, the register table and
// the Reports registry key exist before the test body starts.
class View : public ::testing::Test {
protected:
    View() {
        shared.DataFolder = folder.path().string();
        fs::create_directories(folder.path() / "Reports");
        fs::create_directories(folder.path() / "ClaimFiles");
        common::tables::CreateReportsTable(folder.path());
        settings.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Reports");
    }
    // Each call makes a new context over the same fixture members, so what a command writes to
    // shared, such as NotepadFile, can be read back afterwards. The fixed date makes the Viewed
    // value predictable: 12/13/2026.
    ReportListContext context() {
        return ReportListContext{shared, settings, prompter, chooser, handOvers, *common::DateTime::fromParts(2026, 12, 13)};
    }
    // A report file in Reports, registered and listed, selected.
    void addReport(const std::string& name, const std::string& bytes, bool select = true) {
        const fs::path file = folder.path() / "Reports" / name;
        // The file must exist before its list row is built, since the row is made from the file on
        // disk.
        writeBytes(file, bytes);
        AddReportByHand(folder.path(), file);
        list.append(listRowOfFile(file));
        // Relies on append adding a selection flag along with the row, so that back() belongs to
        // the report just added.
        list.selected.back() = select;
    }
    // Tells a report that has no register row ("<no row>") from one that is registered but not yet
    // viewed (an empty string).
    std::string viewed(const std::string& name) {
        db::Rows rows = db::Database(folder.path())
                            .query("SELECT VIEWED FROM RPTS WHERE FILE = ?", {(folder.path() / "Reports" / name).string()});
        return rows.next() ? rows.text(0) : "<no row>";
    }
    testsupport::TempFolder folder;
    common::SharedValues shared;
    // Must stay below folder: members are initialized in the order of their declaration, and this
    // one needs the folder's path.
    reg::Store settings{folder.path() / "registry"};
    dlg::ScriptedPrompter prompter;
    dlg::ScriptedFileChooser chooser;
    RecordingHandOvers handOvers;
    ReportListState list;
};

TEST(UnzipFolder, NamesAsTheArchivePathSays) {
    testsupport::TempFolder folder;
    const std::string base = (folder.path() / "MAIL(1)").string();
    // The (1) belongs to the archive's own name and stays. Once a folder of that name exists, the
    // next free one takes (0) after it.
    EXPECT_EQ(UnzipFolderName(base + ".zip"), base);
    fs::create_directories(base);
    EXPECT_EQ(UnzipFolderName(base + ".zip"), base + "(0)");
    // Only the name's own extension goes: a dot in a folder stays, and the
    // folder lies beside the archive.
    const struct {
        const char* archive;
        const char* folder;
    } names[] = {
        {"/x.y/Z", "/x.y/Z_unzipped"},
        {"/data/Reports/MAILZIP", "/data/Reports/MAILZIP_unzipped"},
        {"/data/Reports/report.html.zip", "/data/Reports/report.html"},
        {"/data/Reports/r.z", "/data/Reports/r"},
        {"/data/Reports/.zip", "/data/Reports/.zip_unzipped"},
    };
    // A name without an extension gets _unzipped, so that the folder never has the archive's own
    // path. Only the last extension is cut, so report.html.zip gives report.html. The name .zip
    // begins with its dot and counts as having no extension.
    for (const auto& n : names) EXPECT_EQ(UnzipFolderName(n.archive), n.folder) << n.archive;
}

TEST_F(View, EachKindGoesWhereItBelongsAndEverySelectedRowIsMarked) {
    // An X12 interchange whose GS segment starts with HP, the functional code of claim payments
    // (835).
    const std::string era = "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261214*0800*U*00401*000000888*0*P*:~GS*HP*004010X091A1~";
    addReport("plain.txt", "some report text");
    addReport("remit.835", era);
    addReport("skipped.txt", "not selected", false);
    ViewReports(context(), list);
    // The remittance appears only among the eras and the plain text only in the viewer. The row
    // that was not selected reaches neither.
    EXPECT_EQ(handOvers.eras, std::vector<std::string>{(folder.path() / "Reports" / "remit.835").string()});
    EXPECT_EQ(handOvers.notepad, std::vector<std::string>{(folder.path() / "Reports" / "plain.txt").string()});
    EXPECT_EQ(shared.NotepadFile, (folder.path() / "Reports" / "plain.txt").string());
    EXPECT_EQ(viewed("plain.txt"), "12/13/2026");
    EXPECT_EQ(viewed("remit.835"), "12/13/2026");
    EXPECT_EQ(viewed("skipped.txt"), "");
    // The mark must reach the list row as well as the register, or the screen would still show the
    // report as unread.
    EXPECT_EQ(list.rows[0].viewed, "12/13/2026");

    // In AltaPoint mode a remittance goes to the viewer like any other file.
    shared.IsAltaPoint = true;
    // Cleared so that the count below covers the second run alone. eras is kept, and its unchanged
    // size of 1 shows that no further remittance went there.
    handOvers.notepad.clear();
    // One flag for each listed row, in list order: only remit.835 is viewed again.
    list.selected = {false, true, false};
    ViewReports(context(), list);
    EXPECT_EQ(handOvers.eras.size(), 1u);
    EXPECT_EQ(handOvers.notepad.size(), 1u);
}

TEST_F(View, EmptyFilesAndFailedTransmissions) {
    // Two bytes already count as an empty file: the user is told, nothing is opened and the report
    // stays unread.
    addReport("tiny.txt", "ab");
    prompter.reply(dlg::UserReply::OK);
    ViewReports(context(), list);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("(empty file)"), std::string::npos);
    EXPECT_EQ(viewed("tiny.txt"), "");

    // Drops the row of tiny.txt, which would otherwise be viewed again and ask a question that has
    // no answer queued.
    list = {};
    addReport("MAIL.***", "*** TRANSMIT FAILED. NO BATCHES FOR TRANSMISSION ***");
    addReport("other.***", "*** something else");
    ViewReports(context(), list);
    // The explanation replaces the report's own bytes on disk. Asterisks at the start are not
    // enough for that: other.*** has them too and keeps its text.
    EXPECT_EQ(readBytes(folder.path() / "Reports" / "MAIL.***"), failedTransmissionNote());
    EXPECT_EQ(readBytes(folder.path() / "Reports" / "other.***"), "*** something else");
    // Both reports are still shown, the rewritten one included.
    EXPECT_EQ(handOvers.notepad.size(), 2u);
}

TEST_F(View, AMissingFileCanBeFoundAndTheRegisterFollowsIt) {
    addReport("moved.txt", "text of the report");
    const fs::path moved = folder.path() / "elsewhere.txt";
    fs::rename(folder.path() / "Reports" / "moved.txt", moved);
    // The question comes first and the file dialog follows only on Yes, so both answers are needed
    // here.
    prompter.reply(dlg::UserReply::Yes);
    chooser.choose(moved.string());
    ViewReports(context(), list);
    EXPECT_EQ(list.rows[0].fileWithPath, moved.string());
    EXPECT_EQ(list.rows[0].reportFile, "elsewhere.txt");
    // Still one row: the path in the register was changed in place, not added as a second report
    // beside a dead one.
    EXPECT_EQ(db::Database(folder.path()).queryAll("SELECT * FROM RPTS").rows.size(), 1u);
    db::Rows rows = db::Database(folder.path()).query("SELECT VIEWED FROM RPTS WHERE FILE = ?", {moved.string()});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(0), "12/13/2026");

    // No: the command ends with nothing marked.
    list = {};
    addReport("gone.txt", "x");
    fs::remove(folder.path() / "Reports" / "gone.txt");
    // No file choice is queued this time, because the command must end at the question.
    prompter.reply(dlg::UserReply::No);
    ViewReports(context(), list);
    EXPECT_EQ(viewed("gone.txt"), "");
}

TEST_F(View, ZipArchivesUnpackRegisterTheirFilesAndReplaceTheirRow) {
    const fs::path archive = folder.path() / "Reports" / "MAIL.zip";
    testsupport::buildZip(archive, {{"r1.txt", "first report"}, {"r2.txt", "second report"}});
    AddReportByHand(folder.path(), archive);
    list.append(listRowOfFile(archive));
    list.selected.back() = true;
    // When the archive's row is taken out, this row moves from index 1 to 0. A loop that just went
    // on to the next index would pass over it.
    addReport("after.txt", "the row after the archive");
    ViewReports(context(), list);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].reportFile, "after.txt");
    // The unpacked members go to the end of the list, after the rows that were already there.
    EXPECT_EQ(list.rows[1].fileWithPath, (folder.path() / "Reports" / "MAIL" / "r1.txt").string());
    // The row after the archive is still viewed.
    EXPECT_EQ(handOvers.notepad, std::vector<std::string>{(folder.path() / "Reports" / "after.txt").string()});
    const auto rows = db::Database(folder.path()).queryAll("SELECT FILE FROM RPTS");
    // Three rows are after.txt, r1.txt and r2.txt: the archive's own row is gone from the
    // register, though the archive stays on disk.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_TRUE(fs::exists(archive));
}

TEST_F(View, PasswordArchivesAskMaskedAndFailuresRegisterNothing) {
    const fs::path archive = folder.path() / "Reports" / "LOCKED.zip";
    writeBytes(folder.path() / "inside.txt", "locked report");
    // Uses the system's zip program to make an encrypted archive, so the test needs it at this
    // path. -j stores the member without its folders, and waiting for the end makes the exit code
    // available.
    const auto zipped = proc::start("/usr/bin/zip", {"-q", "-j", "-P", "s3cret", archive.string(),
                                                     (folder.path() / "inside.txt").string()},
                                    proc::Wait::Yes);
    ASSERT_TRUE(zipped.started);
    ASSERT_EQ(zipped.exitCode, 0);
    AddReportByHand(folder.path(), archive);
    list.append(listRowOfFile(archive));
    list.selected.back() = true;

    // A wrong password: the failure message, nothing registered.
    prompter.input("wrong").reply(dlg::UserReply::OK);
    ViewReports(context(), list);
    ASSERT_EQ(prompter.calls().size(), 2u);
    // The password prompt must hide what is typed.
    EXPECT_TRUE(prompter.calls()[0].masked);
    EXPECT_EQ(prompter.calls()[0].title, "Password required to decrypt zip file");
    EXPECT_EQ(prompter.calls()[1].title, "Error 83 unzipping the report file.");
    // The one row left is the archive itself, still selected, so the next two calls try the same
    // archive again.
    EXPECT_EQ(list.rows.size(), 1u);

    // An empty answer ends the command.
    prompter.input("");
    ViewReports(context(), list);
    EXPECT_EQ(list.rows.size(), 1u);

    // The right one: a failed try leaves no folder, so it unpacks into LOCKED.
    prompter.input("s3cret");
    ViewReports(context(), list);
    // Still one row, but now it is the single member, which took the archive's place.
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(fs::path(list.rows[0].fileWithPath).parent_path().filename(), "LOCKED");
    EXPECT_FALSE(fs::exists(folder.path() / "Reports" / "LOCKED(0)"));
    EXPECT_EQ(readBytes(list.rows[0].fileWithPath), "locked report");
}

// The Reports setting limits what a member may unpack to: a member of
// 1.5 MB passes the default limit and is refused under a limit of 1 MB.
TEST_F(View, TheUnpackLimitIsASetting) {
    // 3 << 19 is 1,572,864 bytes, or one and a half times 1,048,576, which puts it just between
    // the two outcomes.
    std::string noise(3 << 19, '\0');
    std::uint32_t seed = 7;
    // A fixed seed gives the same bytes in every run. The unsigned product wraps at 32 bits, which
    // is well defined, and the shift keeps the top byte. Unlike a run of one repeated byte, such
    // noise hardly compresses.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    // 0 means that the setting is not written at all, so the default applies. It has to come
    // first, because a value once written stays in the store for the next pass.
    for (const int limit : {0, 1}) {
        SCOPED_TRACE(limit);
        if (limit > 0) {
            ASSERT_TRUE(common::RegistryRoutines::at(settings, common::kReports)
                            .SetRegistryValue(kMaxUnpackedSetting, std::int32_t{limit}, reg::ValueType::DWord));
        }
        list = {};
        // The limit is part of the name, so the second pass gets an archive and a folder of its
        // own and cannot find the noise.bin of the first.
        const fs::path archive = folder.path() / "Reports" / ("NOISE" + std::to_string(limit) + ".zip");
        testsupport::buildZip(archive, {{"noise.bin", noise}});
        AddReportByHand(folder.path(), archive);
        list.append(listRowOfFile(archive));
        list.selected.back() = true;
        if (limit > 0) prompter.reply(dlg::UserReply::OK);
        ViewReports(context(), list);
        const bool refused = limit > 0;
        // A refused member must not be left behind under its final name.
        EXPECT_EQ(fs::exists(folder.path() / "Reports" / ("NOISE" + std::to_string(limit)) / "noise.bin"), !refused);
        // After a refusal the first row is still the archive. After a success the unpacked member
        // has replaced it.
        EXPECT_EQ(list.rows[0].fileWithPath == archive.string(), refused);
        if (refused) {
            EXPECT_EQ(prompter.calls().back().title, "Error 6 unzipping the report file.");
            EXPECT_NE(prompter.calls().back().text.find("more than the limit of 1 MB"), std::string::npos)
                << prompter.calls().back().text;
        }
    }
}

TEST_F(View, HostileMembersFailTheUnpack) {
    // One member climbs out of its folder and one has an absolute path. Both must fail the whole
    // unpack.
    for (const char* name : {"../x.txt", "/abs.txt"}) {
        list = {};
        const fs::path archive = folder.path() / "Reports" / "EVIL.zip";
        testsupport::buildZip(archive, {{name, "x"}});
        // Both passes use the same archive path, and adding by hand refuses a path that is already
        // registered, so the row of the first pass is removed first.
        db::Database(folder.path()).exec("DELETE FROM RPTS WHERE FILE = ?", {archive.string()});
        AddReportByHand(folder.path(), archive);
        list.append(listRowOfFile(archive));
        list.selected.back() = true;
        prompter.reply(dlg::UserReply::OK);
        ViewReports(context(), list);
        EXPECT_EQ(prompter.calls().back().title, "Error 2 unzipping the report file.") << name;
        EXPECT_EQ(list.rows.size(), 1u);
        // ../x.txt taken from the folder EVIL would land here, in Reports.
        EXPECT_FALSE(fs::exists(folder.path() / "Reports" / "x.txt"));
        // The failed unpack leaves no folder either, so the second name starts from the same state
        // as the first.
        EXPECT_FALSE(fs::exists(folder.path() / "Reports" / "EVIL"));
    }
}

TEST_F(View, AnotherViewerGetsThePathAsOneArgument) {
    const fs::path script = folder.path() / "my viewer.sh";
    const fs::path out = folder.path() / "args.out";
    // The script writes its argument count and first argument to a .tmp file and then renames it.
    // The wait below therefore cannot see the answer half written.
    writeBytes(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out.string() + ".tmp'\nmv '" + out.string() +
                           ".tmp' '" + out.string() + "'\n");
    // The script is started as a program, so it needs the execute permission.
    fs::permissions(script, fs::perms::owner_all);
    ASSERT_TRUE(common::RegistryRoutines::at(settings, common::kReports)
                    .SetRegistryValue("OpenWith", script.string(), reg::ValueType::String));
    // Blanks and both kinds of quotes would split or change the name if it passed through a shell
    // command line unquoted. One argument with the exact path gives 1| and that path.
    addReport("it's \"quoted\" name.txt", "report text");
    ViewReports(context(), list);
    // The viewer runs on its own: wait for the answer it writes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(out)) << "the viewer wrote no answer to " << out << " within 30 s";
    EXPECT_EQ(readBytes(out), "1|" + (folder.path() / "Reports" / "it's \"quoted\" name.txt").string());
}

TEST_F(View, ClaimBatchFromAnAcknowledgment) {
    writeBytes(folder.path() / "ClaimFiles" / "1.txt", "claim file");
    addReport("ack.997", readBytes(kFixtures / "responses" / "ta1_accepted.997"));
    ViewClaimBatch(context(), list);
    // The batch number read from the acknowledgment is kept in the list row, and it names the
    // claim file opened next: 1 gives ClaimFiles/1.txt.
    EXPECT_EQ(list.rows[0].batch, "1");
    EXPECT_EQ(handOvers.notepad, std::vector<std::string>{(folder.path() / "ClaimFiles" / "1.txt").string()});

    // A batch that is not all digits names no file: the not-found message and the dialog.
    list.rows[0].batch = "../secret";
    prompter.reply(dlg::UserReply::OK);
    // Cancelling the dialog ends the command, so the viewer count below stays at 1.
    chooser.cancel();
    ViewClaimBatch(context(), list);
    EXPECT_EQ(prompter.calls().back().title, "File Not Found!");
    EXPECT_EQ(handOvers.notepad.size(), 1u);

    // No batch and no acknowledgment: the question.
    list = {};
    addReport("note.txt", "plain");
    // The plain note yields no batch number, so the user is asked. No ends the command there.
    prompter.reply(dlg::UserReply::No);
    ViewClaimBatch(context(), list);
    EXPECT_EQ(prompter.calls().back().title, "Batch Number Unknown!");
    // For this file with two groups the answer is one batch number, not a list.
    EXPECT_EQ(acknowledgedBatch(readBytes(kFixtures / "responses" / "ack_two_groups.997")), "2");
}

// An acknowledgment answering a batch of the number this folder's claim file
// has, but sent to another submitter (or by another payer), answers another
// office's batch: View Claim Batch says so, naming both pairs of ids, and
// opens this folder's claim file only on Yes. The ids compared are those of
// the interchange that names the batch, with the claim file wrapped or one
// segment per line; a claim file that names no ids (not X12) is opened as before.
TEST_F(View, ClaimBatchOfAnotherSubmitterIsToldBeforeItIsOpened) {
    const std::string claim = readBytes(kFixtures / "claims" / "prof_small.837");
    std::string wrapped = claim;
    // Without line breaks the segments are separated by their ~ alone, which is the wrapped form.
    std::erase(wrapped, '\n');
    std::erase(wrapped, '\r');
    const std::string ack = readBytes(kFixtures / "responses" / "ack_errors.997");
    // Changes the first match only and works on a copy, so ack stays usable for the other cases.
    // If the fixture no longer holds the text, find gives npos and replace throws, so the test
    // cannot go on with unchanged data.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The ids of an ISA segment are 15 characters wide, padded with blanks. Each replacement has
    // the same width, so the segment keeps its fixed layout.
    const std::string ours = "QMSUBMIT01     ";
    const std::string toOther = replaced(ack, ours, "SUBMIT02       ");
    const std::string fromOther = replaced(ack, "12345          ", "99999          ");
    // Two interchanges: batch 7 of another submitter, then batch 1 of ours.
    const std::string twoInterchanges =
        replaced(replaced(ack, ours, "SUBMIT02       "), "AK1*HC*1~", "AK1*HC*7~") + ack;
    // In the case with two interchanges the first goes to SUBMIT02 but names batch 7, while batch
    // 1 stands in the second, which is ours. Comparing with the ids of the first would bring up a
    // box that is not due.
    const struct {
        const char* name;
        std::string ack, claim;
        const char* other;  // the id the box names, or none: opened without a box
    } cases[] = {
        {"ours", ack, claim, nullptr},
        {"ours, wrapped claim file", ack, wrapped, nullptr},
        {"to SUBMIT02", toOther, claim, "SUBMIT02"},
        {"to SUBMIT02, wrapped claim file", toOther, wrapped, "SUBMIT02"},
        {"from another payer", fromOther, claim, "99999"},
        {"batch 1 in the second interchange", twoInterchanges, claim, nullptr},
        {"a claim file that is not X12", toOther, "claim file", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Both answers run for each case. Where no box is due nothing is queued, and the two
        // passes must end alike.
        for (const dlg::UserReply answer : {dlg::UserReply::No, dlg::UserReply::Yes}) {
            SCOPED_TRACE(std::string(c.name) + (answer == dlg::UserReply::Yes ? ", Yes" : ", No"));
            const fs::path claimFile = folder.path() / "ClaimFiles" / "1.txt";
            writeBytes(claimFile, c.claim);
            list = {};
            // A new name for each pass, so every run starts from a newly registered report whose
            // batch is not yet filled in.
            addReport("ack" + std::to_string(++n) + ".997", c.ack);
            handOvers.notepad.clear();
            // The prompter keeps its calls across the passes, so boxes are counted from here and
            // not from zero.
            const std::size_t boxes = prompter.calls().size();
            if (c.other) prompter.reply(answer);
            ViewClaimBatch(context(), list);
            // The batch is filled in even when the user then answers No.
            EXPECT_EQ(list.rows[0].batch, "1");
            if (!c.other) {
                EXPECT_EQ(prompter.calls().size(), boxes);
                EXPECT_EQ(handOvers.notepad, std::vector<std::string>{claimFile.string()});
                continue;
            }
            // Stops the test here if no box came up, so the checks below do not read an earlier
            // pass's box.
            ASSERT_EQ(prompter.calls().size(), boxes + 1);
            const dlg::PromptCall& box = prompter.calls().back();
            EXPECT_EQ(box.title, kAnotherSubmittersBatchTitle);
            EXPECT_NE(box.text.find(c.other), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("QMSUBMIT01"), std::string::npos) << box.text;
            // The blank after the number keeps batch 10 or 12 from matching.
            EXPECT_NE(box.text.find("batch 1 "), std::string::npos) << box.text;
            EXPECT_EQ(box.buttons, dlg::Buttons::YesNo);
            EXPECT_EQ(handOvers.notepad,
                      answer == dlg::UserReply::Yes ? std::vector<std::string>{claimFile.string()}
                                                    : std::vector<std::string>{});
        }
    }
}

TEST(Unwrap, OneSegmentPerLineBesideTheFile) {
    testsupport::TempFolder folder;
    const fs::path claim = folder.path() / "AB100607.F00";
    // Two segments become two lines: each keeps its ~ and gets a carriage return and line feed,
    // and one more pair ends the copy.
    writeBytes(claim, "ISA*1~GS*2~");
    const fs::path copy = writeUnwrappedCopy(claim);
    // The ending is added to the whole name, so the extension F00 stays in it.
    EXPECT_EQ(copy, folder.path() / "AB100607.F00_unwrapped.txt");
    EXPECT_EQ(readBytes(copy), "ISA*1~\r\nGS*2~\r\n\r\n");
}

}  // namespace
}  // namespace qm::responses
