// The out-box over a real data folder: the list and its STATUS rows both
// ways, the viewer command, marking rows, the transmission walk with its
// hand-overs (a recording port and a stand-in BRSFT.exe that writes down
// its arguments), discarding, the countdown driven by hand, and the slide.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <locale>
#include <thread>

#include "batch/outbox.h"
#include "batch/outbox_controller.h"
#include "batch/outbox_slide.h"
#include "batch/sent_marks.h"
#include "common/tables/carrier_table.h"
#include "common/tables/outbox_table.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/temp_folder.h"
#include "transmission/web/web_upload.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;
using dlg::UserReply;
using intake::OutboxRow;

// The fixture makes this key with no values under it, so the default viewer applies until a test
// stores OpenWith here.
const std::string kReportsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Reports";
// Tests store AutoXmit here; settle() starts the countdown when it is 1, and does not when it is 0
// or absent.
const std::string kTransmissionKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";

// One STATUS row as a test seeds it. An empty sent reads back as null from the SENT column, which
// is what makes the row count as waiting.
struct StatusRow {
    std::string file, abbr, payer, batch, status, sent;
    std::int64_t count = 0;
    double amount = 0;
};

// The STATUS table must exist already, so a test first creates it or lets OutBoxFillList do so.
// The insert goes through a database object of its own, straight to the folder, so a list that was
// filled earlier does not learn of the row.
void addStatus(const stdfs::path& folder, const StatusRow& r) {
    db::Database(folder).exec(
        "INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, SENT, CLMCNT, CLMAMT) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {r.file, r.abbr, r.payer, r.batch, r.status, r.sent, r.count, r.amount});
}

// A shell script standing in for a program: it writes its arguments, one a
// line, to <name>.args beside itself.
stdfs::path recordingProgram(const stdfs::path& path) {
    // The script writes to a temporary name and renames it at the end, because argumentsOf takes
    // the mere existence of the .args file as the sign that it is complete. Quoting "$@" and "$a"
    // keeps an argument with spaces or quotes on one line. The stream is a temporary, closed at
    // the end of this statement, so the script is no longer open for writing when something starts
    // it.
    std::ofstream(path)
        << "#!/bin/sh\nout=\"$0.args\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
           "mv \"$out.tmp\" \"$out\"\n";
    ::chmod(path.c_str(), 0755);
    return path;
}

// Waits for the script's .args file by polling, since the started program may still be running
// when the out-box call returns. The result has one element per argument, in order. If the file
// does not appear in time, the test is marked failed and the result is empty.
std::vector<std::string> argumentsOf(const stdfs::path& program) {
    const stdfs::path args = program.string() + ".args";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stdfs::exists(args) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // This has to be an EXPECT: a fatal ASSERT returns without a value, which does not compile in
    // a function that returns a vector.
    EXPECT_TRUE(stdfs::exists(args)) << program << " was not started (no " << args << " within 30 s)";
    std::vector<std::string> lines;
    std::ifstream in(args);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The main window's side of the hand-overs. The terminal and the web window
// may stamp the carrier's file sent, as theirs do.
class RecordingPort : public OutBoxPort {
public:
    explicit RecordingPort(common::SharedValues& shared) : shared_(shared) {}
    void showTerminal() override { handOver("terminal"); }
    void showWebUpload() override { handOver("web"); }
    void showReportList() override { calls.push_back("reports"); }
    void openInNotepad(const std::string& file) override { calls.push_back("notepad " + file); }

    // All hand-overs go into one list, so comparing it whole checks the order across windows as
    // well as what was opened.
    std::vector<std::string> calls;
    std::set<std::string> sendsFor;  // abbreviations whose window sends the file

private:
    // Logs the window, the carrier and the file format as the session holds them at that moment,
    // for example "web CC []" when the format is empty. For a carrier in sendsFor it then stamps
    // the STATUS rows by abbreviation, so two rows of that carrier are both sent by one hand-over.
    // Other carriers stay unstamped, like a window closed without sending.
    void handOver(const std::string& window) {
        calls.push_back(window + " " + shared_.TermCarrierAbbr + " [" + shared_.CarrierFileFormat + "]");
        if (sendsFor.count(shared_.TermCarrierAbbr))
            db::Database(shared_.DataFolder)
                .exec("UPDATE STATUS SET STATUS = 'SENT 1/5/2026', SENT = '1/5/2026' WHERE ABBR = ?",
                      {shared_.TermCarrierAbbr});
    }
    common::SharedValues& shared_;
};

// Gives each test an empty data folder, a registry and a controller wired to scripted answers and
// the recording port. Nothing is listed until a test seeds rows and loads them, or adds rows to
// the list itself.
class OutBoxTest : public ::testing::Test {
protected:
    OutBoxTest() : store(temp / "registry"), port(shared), box(shared, store, prompter, port, memory) {
        shared.DataFolder = temp.path().string();
        store.createKey(kReportsKey);
        store.createKey(kTransmissionKey);
    }
    stdfs::path data() const { return temp.path(); }
    std::string file(const std::string& name) const { return (temp / name).string(); }

    // One carrier for each way MODEM_NAME can lead: blank goes to the terminal, the exact secure
    // FTP name to the companion program, "Web" to the web window. DD has the secure FTP name in
    // lower case and therefore goes to the terminal. The password holds a space and a quote to
    // show that it reaches the companion program as one unbroken argument.
    void carriers() {
        common::tables::CreateCarrierTable(data());
        const std::vector<std::vector<std::string>> rows = {
            {"AA", "Alpha", ""},
            {"BB", "Beta", std::string(kSecureFtpMethod)},
            {"CC", "Gamma", "Web"},
            {"DD", "Delta", "brellin secure ftp"},
        };
        for (const auto& r : rows)
            db::Database(data()).exec(
                "INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, MODEM_NAME, BBSPHONE, BBSUSERID, BBSUSERPW) "
                "VALUES (?, ?, ?, '555 0100', 'sub id', 'p w\"d')",
                {r[0], r[1], r[2]});
    }
    // A pending STATUS row per abbreviation, loaded into the list.
    void pending(const std::vector<std::string>& abbrs) {
        // Creating the table only when it is missing lets a test add pending rows to a folder that
        // already has some.
        if (!fs::exists(data() / "STATUS.dbf")) common::tables::OutBoxCreateStatusTable(data());
        int batch = 1;
        // The path is built from the abbreviation, so a repeated abbreviation gives two rows with
        // the same FILE but different batch numbers. The claim files themselves are not written to
        // disk.
        for (const std::string& abbr : abbrs)
            addStatus(data(), {file(abbr + ".837"), abbr, abbr + " Payer", std::to_string(batch++), "Ready to Send!",
                               "", 1, 10.5});
        box.load();
    }
    // Changes the list in memory and leaves STATUS alone. Every row of a named carrier is marked,
    // so a test that wants one row of several sets field 3 by index instead.
    void mark(const std::vector<std::string>& abbrs) {
        for (OutboxRow& row : box.list().rows())
            for (const std::string& abbr : abbrs)
                if (row.field(2) == abbr) row.field(3) = std::string(kStatusSelected);
    }
    // Returns the first row of the carrier, or null when none is listed; the tests dereference it
    // directly, so the row must be known to be there. The pointer leads into the live list, so
    // don't keep it across a load or a transmission, which reload the rows.
    OutboxRow* row(const std::string& abbr) {
        for (OutboxRow& r : box.list().rows())
            if (r.field(2) == abbr) return &r;
        return nullptr;
    }
    // Reads the table afresh from the folder, so a test sees what was really stored and not what
    // the list in memory says.
    db::RowSet status() { return db::Database(data()).queryAll("SELECT * FROM STATUS"); }

    testsupport::TempFolder temp;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    RecordingPort port;
    OutBoxMemory memory;
    OutBoxController box;
};

// ---- the list and STATUS ----

TEST_F(OutBoxTest, FillingCreatesTheTableAndListsOnlyPendingRows) {
    // The first fill meets a folder without a STATUS table. It has to create the table and give an
    // empty list, without a question to the user.
    intake::OutboxList list;
    OutBoxFillList(list, shared.DataFolder, prompter);
    EXPECT_TRUE(fs::exists(data() / "STATUS.dbf"));
    EXPECT_TRUE(list.empty());

    addStatus(data(), {"/f/a.837", "AA", "Payer A", "12", "Ready to Send!", "", 3, 125.5});
    addStatus(data(), {"/f/b.837", "BB", "Payer B", "13", "SELECTED", "", 0, 10});
    addStatus(data(), {"/f/c.837", "CC", "Payer C", "14", "SENT 1/5/2026", "1/5/2026", 1, 1});
    OutBoxFillList(list, shared.DataFolder, prompter);
    ASSERT_EQ(list.size(), 2u);
    // This row spells out how STATUS maps to the list: the text is the batch, then come payer,
    // abbreviation, status, file, claim count and amount in fields 1 to 6. The amount 125.5
    // becomes "$125.5", with no padding to two decimals.
    OutboxRow expected;
    expected.text() = "12";
    expected.field(1) = "Payer A";
    expected.field(2) = "AA";
    expected.field(3) = "Ready to Send!";
    expected.field(4) = "/f/a.837";
    expected.field(5) = "3";
    expected.field(6) = "$125.5";
    EXPECT_EQ(list.rows()[0], expected);
    EXPECT_EQ(list.rows()[1].field(3), "SELECTED");  // comes back marked
}

// A list read before another program sent one of its files, stored after:
// the file stays sent, and is not offered again.
TEST_F(OutBoxTest, AListReadBeforeAnotherProgramsSendNeverTakesTheSendBack) {
    common::tables::OutBoxCreateStatusTable(data());
    addStatus(data(), {"/f/a.837", "AA", "Payer A", "12", "Ready to Send!", "", 3, 125.5});
    addStatus(data(), {"/f/b.837", "BB", "Payer B", "13", "Ready to Send!", "", 1, 10});
    intake::OutboxList list;
    OutBoxFillList(list, shared.DataFolder, prompter);
    ASSERT_EQ(list.size(), 2u);
    // The stamp goes into STATUS behind the list's back, so the list still shows the file as
    // "Ready to Send!" when it is saved. Saving must leave that row alone without a message, yet
    // still store the mark set on the other row.
    db::Database(data()).exec("UPDATE STATUS SET STATUS = 'SENT 12/15/2026', SENT = '12/15/2026' WHERE FILE = ?",
                              {std::string("/f/a.837")});
    list.rows()[1].field(3) = "SELECTED";
    OutBoxSaveList(list, shared.DataFolder, prompter);
    EXPECT_TRUE(prompter.calls().empty());
    OutBoxFillList(list, shared.DataFolder, prompter);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.rows()[0].field(4), "/f/b.837");
    EXPECT_EQ(list.rows()[0].field(3), "SELECTED");
}

// Amounts keep '.' whatever numeric form the program's locale would use.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Covers what saving does with an amount. With a readable amount a new path is inserted and a
// known one overwritten. With a blank or unreadable amount a known path keeps the stored figure,
// and a new path is not stored at all.
TEST_F(OutBoxTest, StoringAddsOnlyRowsWithAnAmountAndUpdatesRowsFoundByFile) {
    common::tables::OutBoxCreateStatusTable(data());
    addStatus(data(), {"/f/p1", "AA", "P1", "1", "Ready to Send!", "", 5, 99});
    addStatus(data(), {"/f/p2", "AA", "P2", "2", "Ready to Send!", "", 5, 77});
    addStatus(data(), {"/f/sent", "AA", "S", "3", "SENT 1/2/2020", "1/2/2020", 2, 20});

    auto make = [](std::string path, std::string count, std::string amount, std::string status = "Ready to Send!") {
        OutboxRow r;
        r.text() = "9";
        r.field(1) = "Payer";
        r.field(2) = "AA";
        r.field(3) = std::move(status);
        r.field(4) = std::move(path);
        r.field(5) = std::move(count);
        r.field(6) = std::move(amount);
        return r;
    };
    intake::OutboxList list;
    list.add(make("/f/new1", "4", "$250.75"));
    list.add(make("/f/new2", "", "", "Pre-Formatting"));  // no amount, not in STATUS
    list.add(make("/f/p1", "", "", "SELECTED"));          // in STATUS: updated, amount kept
    list.add(make("/f/new3", "1", "250.75"));
    list.add(make("/f/p2", "2", "abc"));
    list.add(make("/f/sent", "6", "$60"));  // the path of a file sent long ago

    // With this locale, number formatting that follows the global locale would give 250,75 and
    // spoil the stored amount. The locale object owns the facet, so the bare new needs no delete.
    // The old locale is put back right after the save, before the first assertion that could leave
    // the test early.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    OutBoxSaveList(list, shared.DataFolder, prompter);
    std::locale::global(before);
    EXPECT_TRUE(prompter.calls().empty());

    const db::RowSet rows = status();
    // Finds a row by its path, so the checks don't depend on the order of the table. The row count
    // serves as the answer for "not found", which is how new2 is shown to be missing.
    auto find = [&](const std::string& path) -> std::size_t {
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            if (std::get<std::string>(rows.at(i, "FILE")) == path) return i;
        return rows.rows.size();
    };
    // The three seeded rows plus new1 and new3 make five.
    ASSERT_EQ(rows.rows.size(), 5u);  // new2 left out, nothing deleted
    EXPECT_EQ(find("/f/new2"), rows.rows.size());
    const std::size_t n1 = find("/f/new1"), p1 = find("/f/p1"), n3 = find("/f/new3"), p2 = find("/f/p2"),
                      sent = find("/f/sent");
    EXPECT_EQ(std::get<double>(rows.at(n1, "CLMAMT")), 250.75);
    EXPECT_EQ(std::get<std::int64_t>(rows.at(n1, "CLMCNT")), 4);
    EXPECT_EQ(std::get<double>(rows.at(p1, "CLMAMT")), 99);
    // A blank count is stored as 0, replacing the 5, while the blank amount beside it leaves the
    // 99 untouched.
    EXPECT_EQ(std::get<std::int64_t>(rows.at(p1, "CLMCNT")), 0);
    EXPECT_EQ(std::get<std::string>(rows.at(p1, "STATUS")), "SELECTED");
    EXPECT_EQ(std::get<double>(rows.at(n3, "CLMAMT")), 250.75);
    EXPECT_EQ(std::get<double>(rows.at(p2, "CLMAMT")), 77);
    // This row was built by hand with a path that was already stamped, so saving it reopens the
    // file. In the stale-list tests the rows were filled from STATUS while the file still waited,
    // and there the stamp wins.
    EXPECT_TRUE(dbf::isNull(rows.at(sent, "SENT")));  // pending again
    EXPECT_EQ(std::get<double>(rows.at(sent, "CLMAMT")), 60);

    intake::OutboxList again;
    OutBoxFillList(again, shared.DataFolder, prompter);
    // The first seeded row comes first, and a whole amount is shown without decimals. All five
    // rows are listed, as the file that was sent long ago waits again.
    EXPECT_EQ(again.rows().at(0).field(6), "$99");
    EXPECT_EQ(again.size(), 5u);
}

// A list read while a file waited, stored after another workstation sent
// that file and stamped it: the stamp stays, and the file is not offered
// again. The other rows of the list are stored as ever.
TEST_F(OutBoxTest, AStaleListNeverTakesBackAnotherWorkstationsStamp) {
    common::tables::OutBoxCreateStatusTable(data());
    addStatus(data(), {"/f/mc", "MC", "Medicare", "7", "Ready to Send!", "", 3, 30});
    addStatus(data(), {"/f/aa", "AA", "Payer", "8", "Ready to Send!", "", 2, 20});
    intake::OutboxList list;
    OutBoxFillList(list, shared.DataFolder, prompter);
    ASSERT_EQ(list.size(), 2u);
    db::Database(data()).exec("UPDATE STATUS SET STATUS = 'SENT 1/3/2005', SENT = '1/3/2005' WHERE FILE = '/f/mc'");
    // The rows are copied into a second list before the save, so the protection must also hold for
    // rows that have left the list they were filled into.
    intake::OutboxList stale;
    for (intake::OutboxRow row : list.rows()) {
        if (row.field(4) == "/f/aa") row.field(3) = "SELECTED";
        stale.add(std::move(row));
    }
    OutBoxSaveList(stale, shared.DataFolder, prompter);
    EXPECT_TRUE(prompter.calls().empty());
    const db::RowSet rows = status();
    ASSERT_EQ(rows.rows.size(), 2u);
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        if (std::get<std::string>(rows.at(i, "FILE")) == "/f/mc") {
            EXPECT_EQ(std::get<std::string>(rows.at(i, "SENT")), "1/3/2005");
            EXPECT_EQ(std::get<std::string>(rows.at(i, "STATUS")), "SENT 1/3/2005");
        } else {
            EXPECT_EQ(std::get<std::string>(rows.at(i, "STATUS")), "SELECTED");
        }
    }
    intake::OutboxList again;
    OutBoxFillList(again, shared.DataFolder, prompter);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.rows()[0].field(4), "/f/aa");
}

// The dollar sign and surrounding blanks are optional, but the rest must be a whole number text
// with a point: "1,5", "12abc" and "inf" give no value instead of a partial one. No value differs
// from zero, because saving then keeps the stored amount.
TEST(OutBoxAmounts, FieldSixReadsAndWritesWithAPoint) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"$250.75", 250.75},   {"250.75", 250.75},    {" 250.75 ", 250.75},    {"-3", -3.0},
        {"$.5", 0.5},          {"", std::nullopt},    {"$", std::nullopt},     {"abc", std::nullopt},
        {"1,5", std::nullopt}, {"inf", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const auto& [text, amount] : cases) EXPECT_EQ(AmountFromField(text), amount) << text;
    EXPECT_EQ(AmountField(1234.5), "$1234.5");
    EXPECT_EQ(AmountField(125), "$125");
}

TEST_F(OutBoxTest, TheViewerCommandComesFromOpenWith) {
    struct Case {
        std::optional<std::string> openWith;
        bool ownNotepad;
        std::string program;
    };
    const Case cases[] = {
        {std::nullopt, true, ""},  // the default Qnote.exe: the program's own notepad
        {"NotePad.EXE", true, ""},
        {"viewer", false, file("viewer")},
        {"/usr/bin/my viewer", false, "/usr/bin/my viewer"},
    };
    // The cases share one registry and run in order. The one without OpenWith must come first,
    // since later cases overwrite the value and none removes it. A bare name is looked up in the
    // data folder, while a full path is kept as it stands, spaces included.
    for (const Case& c : cases) {
        if (c.openWith) store.set(kReportsKey, "OpenWith", reg::Value::string(*c.openWith));
        const ViewerCommand command = OutBoxViewFile(store, shared.DataFolder);
        EXPECT_EQ(command.ownNotepad, c.ownNotepad) << c.openWith.value_or("(none)");
        EXPECT_EQ(command.program, c.program) << c.openWith.value_or("(none)");
    }
}

// ---- marking and viewing ----

TEST_F(OutBoxTest, AClickTogglesTheMarkAndAltClickOpensTheFile) {
    OutboxRow run;
    run.key = "BATCH 1";
    run.field(3) = "Pre-Formatting";
    run.field(4) = file("a b.837");
    box.list().add(run);
    box.click({0});
    EXPECT_EQ(box.list().rows()[0].field(3), "SELECTED");
    // Unmarking gives "Ready to Send!", not the "Pre-Formatting" the row had before the first
    // click.
    box.click({0});
    EXPECT_EQ(box.list().rows()[0].field(3), "Ready to Send!");

    const stdfs::path viewer = recordingProgram(temp / "viewer");
    store.set(kReportsKey, "OpenWith", reg::Value::string("viewer"));
    box.keyDown(false);  // Ctrl or Shift with it: not Alt alone
    EXPECT_FALSE(box.altKeyDown());
    box.keyDown(true);
    box.click({0});
    // With Alt held, the click opens the file and leaves the mark as it was. The space in the file
    // name checks that the path reaches the viewer as a single argument.
    EXPECT_EQ(box.list().rows()[0].field(3), "Ready to Send!");
    EXPECT_EQ(argumentsOf(viewer), (std::vector<std::string>{file("a b.837")}));

    store.set(kReportsKey, "OpenWith", reg::Value::string("notepad.exe"));
    box.click({0});
    EXPECT_EQ(port.calls, (std::vector<std::string>{"notepad " + file("a b.837")}));
    box.keyUp();
    EXPECT_FALSE(box.altKeyDown());
}

// "Web" is matched in either case shown, but the secure FTP name must match exactly. A blank name
// or that of a real modem falls back to the terminal.
TEST(OutBoxMethods, TheCarrierMethodComesFromModemName) {
    const std::pair<const char*, TransmitMethod> cases[] = {
        {"web", TransmitMethod::Web},
        {"Web", TransmitMethod::Web},
        {"Brellin Secure FTP", TransmitMethod::SecureFtp},
        {"brellin secure ftp", TransmitMethod::Terminal},
        {"", TransmitMethod::Terminal},
        {"US Robotics 56K", TransmitMethod::Terminal},
    };
    for (const auto& [name, method] : cases) EXPECT_EQ(TransmitMethodFor(name), method) << name;
}

// ---- transmission ----

TEST_F(OutBoxTest, TransmitSelectedHandsEveryMarkedRowOverOnceInAbbreviationOrder) {
    carriers();
    pending({"DD", "CC", "AA", "AA"});
    row("AA")->field(4) = file("AA.837");
    mark({"DD", "CC"});
    // Rows are listed in the order they were added, DD, CC, AA, AA, so index 2 is the first AA row
    // and the second stays unmarked.
    box.list().rows()[2].field(3) = std::string(kStatusSelected);  // the first AA row only
    port.sendsFor = {"AA"};  // the terminal sends AA's file; DD's window closes unsent

    EXPECT_TRUE(box.transmitSelected());
    // AA goes first although it was added last. DD remains marked after its window closes unsent,
    // yet appears here once: a pass must not pick up the same row again after a reload.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal AA []", "web CC []", "terminal DD []", "reports"}));
    EXPECT_EQ(box.sort().column, 2);
    for (const OutboxRow& r : box.list().rows()) EXPECT_NE(r.field(2), "AA");  // sent: gone after the reload
    EXPECT_EQ(row("DD")->field(3), "SELECTED");  // not sent: still marked, not handed twice
}

// The web window as it loads and marks: it offers the session's claim file
// and marks that file sent.
class WebWindowPort : public OutBoxPort {
public:
    WebWindowPort(common::SharedValues& shared, dlg::Prompter& prompter) : shared_(shared), prompter_(prompter) {}
    void showTerminal() override {}
    void showWebUpload() override {
        // The order matters: the window is loaded from the session first, the session's file is
        // noted next, and the stamp comes last. An empty string stands for a window that did not
        // load, which keeps offered and sent the same length.
        const auto window = transmission::loadWebUpload(shared_, prompter_);
        offered.push_back(window ? window->claimFileBox : "");
        sent.push_back(shared_.gloTermSendFile);
        transmission::markClaimFileSent(shared_);
    }
    void showReportList() override {}
    void openInNotepad(const std::string&) override {}
    std::vector<std::string> offered, sent;

private:
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
};

// With an older pending file of the same carrier, the row the user selected
// is the file that goes out and is marked sent; the older one stays waiting.
TEST_F(OutBoxTest, TheSelectedFileIsTheOneSentNotAnOlderOneOfTheCarrier) {
    carriers();
    common::tables::OutBoxCreateStatusTable(data());
    for (const char* name : {"CC-old.837", "CC-new.837"}) {
        ASSERT_TRUE(fs::writeFile(file(name), "ISA*"));
        // The fourth letter tells the names apart: 'o' in "CC-old" gives batch 1, and 'n' in
        // "CC-new" gives batch 2. The older file therefore comes first, both in the list and in
        // the ORDER BY BATCH query below.
        addStatus(data(), {file(name), "CC", "Gamma", name[3] == 'o' ? "1" : "2", "Ready to Send!", "", 1, 10.5});
    }
    WebWindowPort web(shared, prompter);
    // The fixture's box is tied to the recording port, so this test builds its own controller
    // around the web window port.
    OutBoxController controller(shared, store, prompter, web, memory);
    controller.load();
    for (OutboxRow& r : controller.list().rows())
        if (r.field(4) == file("CC-new.837")) r.field(3) = std::string(kStatusSelected);

    EXPECT_TRUE(controller.transmitSelected());
    EXPECT_EQ(web.offered, (std::vector<std::string>{file("CC-new.837")}));
    EXPECT_EQ(web.sent, (std::vector<std::string>{file("CC-new.837")}));
    const db::RowSet rows = db::Database(data()).queryAll("SELECT FILE, SENT FROM STATUS ORDER BY BATCH");
    EXPECT_TRUE(dbf::isNull(rows.at(0, "SENT")));
    EXPECT_FALSE(dbf::isNull(rows.at(1, "SENT")));
    ASSERT_EQ(controller.list().size(), 1u);
    EXPECT_EQ(controller.list().rows()[0].field(4), file("CC-old.837"));
    EXPECT_EQ(controller.list().rows()[0].field(3), "Ready to Send!");
    EXPECT_EQ(shared.TermFirstFile, "");  // a later session starts from the carrier's first pending file
}

TEST_F(OutBoxTest, TheCompanionProgramTakesItsRowAndEndsThePass) {
    carriers();
    pending({"AA", "BB", "CC"});
    mark({"AA", "BB", "CC"});
    const stdfs::path brsft = recordingProgram(temp / "BRSFT.exe");

    // AA is handed to the terminal, then BB starts the companion program and the pass stops there.
    // CC, which comes after it, keeps its mark for a later pass.
    EXPECT_TRUE(box.transmitSelected());
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal AA []"}));  // no web window, no report list
    EXPECT_EQ(argumentsOf(brsft), (std::vector<std::string>{"555 0100", "U", file("BB.837"), "sub id", "p w\"d"}));
    EXPECT_EQ(row("CC")->field(3), "SELECTED");

    // The recorded arguments are removed with the program, so nothing of the first pass is left
    // when the second one finds no program to start.
    stdfs::remove(brsft);
    stdfs::remove(brsft.string() + ".args");
    mark({"BB"});
    port.calls.clear();
    prompter.reply(UserReply::Abort);  // no BRSFT.exe: the error box; Abort keeps the out-box open
    EXPECT_FALSE(box.transmitSelected());
    EXPECT_NE(prompter.calls().at(0).text.find("in cmdNext_Click"), std::string::npos);
}

// Programs stopped while they sent three files: the out-box tells of them
// once, and the files show "May Have Been Sent" on every workstation until
// the user settles them. Transmit All (here the countdown's) asks of each
// first: "Send again" (Yes) hands it over, "Mark as sent" (No) stamps it and
// starts nothing (not even the companion program), Cancel keeps the doubt.
TEST_F(OutBoxTest, AFileThatMayHaveBeenSentShowsSoAndEverySendOfItAsksFirst) {
    carriers();
    common::tables::OutBoxCreateStatusTable(data());
    int batch = 1;
    for (const std::string abbr : {"AA", "BB", "CC"}) {
        addStatus(data(), {file(abbr + ".837"), abbr, abbr + " Payer", std::to_string(batch++), "Ready to Send!", "",
                           1, 10.5});
        // The mark has to come from a process that has since ended, so a child makes it and exits.
        // Its exit code reports whether the mark was stored. ::_exit skips the destructors and
        // exit handlers the child copied from the test, which could otherwise remove the folder
        // the parent still uses. waitpid makes sure the child is gone before the out-box loads.
        const pid_t child = ::fork();
        if (child == 0) ::_exit(markSendUnderWay(db::Database(data()), file(abbr + ".837"), abbr,
                                                 common::DateTime::now()) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The companion program is really there, so the missing .args file at the end shows that
    // answering No kept it from being started.
    const stdfs::path brsft = recordingProgram(temp / "BRSFT.exe");
    prompter.reply(UserReply::OK);
    box.load();
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, kMayHaveBeenSentTitle);
    for (const std::string abbr : {"AA", "BB", "CC"}) EXPECT_EQ(row(abbr)->field(3), "May Have Been Sent") << abbr;

    // Another workstation's out-box: not told again, the same status.
    dlg::ScriptedPrompter otherPrompter;
    // Separate shared values, memory, prompter and port make this a second workstation; what it
    // has in common with the first is the data folder and the registry store.
    common::SharedValues otherShared;
    otherShared.DataFolder = shared.DataFolder;
    RecordingPort otherPort(otherShared);
    OutBoxMemory otherMemory;
    OutBoxController other(otherShared, store, otherPrompter, otherPort, otherMemory);
    other.load();
    EXPECT_TRUE(otherPrompter.calls().empty());
    ASSERT_EQ(other.list().size(), 3u);
    for (const OutboxRow& r : other.list().rows()) EXPECT_EQ(r.field(3), "May Have Been Sent") << r.field(2);
    // A click chooses it; a second one shows the doubt again.
    other.click({0});
    EXPECT_EQ(other.list().rows()[0].field(3), "SELECTED");
    other.click({0});
    // An ordinary row goes back to "Ready to Send!" here; a row in doubt must return to its doubt,
    // or two clicks would hide the warning.
    EXPECT_EQ(other.list().rows()[0].field(3), "May Have Been Sent");

    store.set(kTransmissionKey, std::string(kAutoXmitValue), reg::Value::dword(1));
    ASSERT_TRUE(other.settle());
    // The questions come in abbreviation order, so Yes is for AA, No for BB and Cancel for CC.
    otherPrompter.reply(UserReply::Yes).reply(UserReply::No).reply(UserReply::Cancel);
    OutBoxController::Tick last;
    for (int i = 0; i < 15; ++i) last = other.countdownTick();
    ASSERT_TRUE(last.reachedZero);
    ASSERT_EQ(otherPrompter.calls().size(), 3u);
    for (const auto& call : otherPrompter.calls()) {
        EXPECT_EQ(call.title, kMayHaveBeenSentTitle);
        EXPECT_EQ(call.buttons, dlg::Buttons::YesNoCancel);
    }
    EXPECT_NE(otherPrompter.calls()[0].text.find("AA.837"), std::string::npos);
    EXPECT_NE(otherPrompter.calls()[1].text.find("BB.837"), std::string::npos);
    // AA alone reaches a window. BB was settled by its answer and CC was left out, and the pass
    // still goes on to the report list.
    EXPECT_EQ(otherPort.calls, (std::vector<std::string>{"terminal AA []", "reports"}));
    EXPECT_FALSE(stdfs::exists(brsft.string() + ".args")) << "the companion program was started";
    const auto bb = db::Database(data()).queryAll("SELECT STATUS FROM STATUS WHERE ABBR = 'BB' AND SENT IS NOT NULL");
    EXPECT_EQ(bb.rows.size(), 1u) << "marked as sent";

    // The next opening: AA was sent again (its doubt settled), BB is marked
    // sent, CC is still in doubt.
    box.load();
    // AA is still listed because the recording port stamped nothing; being handed over again was
    // enough to clear its doubt.
    ASSERT_EQ(box.list().size(), 2u);
    EXPECT_NE(row("AA")->field(3), "May Have Been Sent");
    EXPECT_EQ(row("CC")->field(3), "May Have Been Sent");
}

TEST_F(OutBoxTest, NothingMarkedOrAnUnknownCarrierIsSaid) {
    carriers();
    pending({"AA", "ZZ"});
    prompter.reply(UserReply::OK);
    // With nothing marked, the user gets a message, no window opens and the result is false.
    EXPECT_FALSE(box.transmitSelected());
    EXPECT_EQ(prompter.calls().at(0).text, kNothingToTransmitText);

    mark({"ZZ"});
    prompter.reply(UserReply::OK);
    // ZZ has a pending row but no CARRIER row. The message names it, the row is passed over, and
    // the pass still ends with the report list and true.
    EXPECT_TRUE(box.transmitSelected());
    EXPECT_NE(prompter.calls().at(1).text.find("\"ZZ\""), std::string::npos);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"reports"}));
}

TEST_F(OutBoxTest, TransmitAllMarksRowsStillBeingProcessed) {
    carriers();
    pending({"CC"});
    OutboxRow run;  // no file and no amount yet: never stored, gone at the first reload
    run.key = "BATCH 7";
    run.field(2) = "AA";
    run.field(3) = "Pre-Formatting";
    // Field 12 is the format that reaches the session: it shows up as "[ANSI]" in the hand-over,
    // while the row loaded from STATUS gives "[]".
    run.field(12) = "ANSI";
    box.list().add(run);

    EXPECT_TRUE(box.transmitAll());
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal AA [ANSI]", "web CC []", "reports"}));
    ASSERT_EQ(box.list().size(), 1u);
    EXPECT_EQ(box.list().rows()[0].field(2), "CC");
}

TEST_F(OutBoxTest, DiscardMarksStoredRowsAndDropsTheOthers) {
    pending({"AA", "BB", "CC"});
    OutboxRow run;  // no amount: never stored
    run.key = "BATCH 7";
    run.field(2) = "DD";
    run.field(3) = std::string(kStatusSelected);
    box.list().add(run);
    mark({"AA"});

    prompter.reply(UserReply::No);
    box.discardSelected();
    // No at the question leaves all four rows in the list, the marked ones included.
    EXPECT_EQ(box.list().size(), 4u);

    prompter.reply(UserReply::Yes);
    box.discardSelected();
    EXPECT_EQ(prompter.calls().at(1).title, kDiscardTitle);
    // AA and DD are gone from the list in different ways. AA stays in STATUS, stamped as
    // discarded, and so no longer counts as pending. DD was not in STATUS and is simply dropped.
    ASSERT_EQ(box.list().size(), 2u);
    EXPECT_EQ(box.list().rows()[0].field(2), "BB");
    const db::RowSet rows = status();
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "STATUS")), "Discarded");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "SENT")), "Discarded " + common::ShortDate(common::DateTime::now()));

    // Two replies are needed because the question is asked before the check for marked rows: the
    // Yes is answered with the message that there is nothing to discard.
    prompter.reply(UserReply::Yes).reply(UserReply::OK);
    box.discardSelected();
    EXPECT_EQ(prompter.calls().at(3).text, kNothingToDiscardText);
}

// ---- the countdown and the slide ----

TEST_F(OutBoxTest, WithoutAutoXmitTheSlideEndsWithoutACountdown) {
    // A missing AutoXmit value and a value of 0 both mean no countdown.
    EXPECT_FALSE(box.settle());
    EXPECT_FALSE(box.countdownRunning());
    EXPECT_FALSE(box.labels().autoXmitVisible || box.labels().secondsVisible || box.labels().stopVisible);
    store.set(kTransmissionKey, "AutoXmit", reg::Value::dword(0));
    EXPECT_FALSE(box.settle());
}

TEST_F(OutBoxTest, TheCountdownRunsTransmitAllAtZero) {
    carriers();
    pending({"CC", "AA"});
    store.set(kTransmissionKey, std::string(kAutoXmitValue), reg::Value::dword(1));
    ASSERT_TRUE(box.settle());
    EXPECT_EQ(box.labels().seconds, "15");
    EXPECT_EQ(box.labels().autoXmitCaption, kAutoXmitCaption);
    box.columnClick(1);  // a header click does not stop it
    // Fourteen ticks take the label from 15 to 1 with nothing sent yet; the fifteenth reaches
    // zero.
    for (int i = 0; i < 14; ++i) EXPECT_FALSE(box.countdownTick().reachedZero);
    EXPECT_EQ(box.labels().seconds, "1");
    EXPECT_TRUE(port.calls.empty());

    const OutBoxController::Tick last = box.countdownTick();
    EXPECT_TRUE(last.reachedZero);
    EXPECT_TRUE(last.close);
    EXPECT_FALSE(box.countdownRunning());
    // No row was marked beforehand, so this is Transmit All at work, and it has run to its end by
    // the time the last tick returns.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"terminal AA []", "web CC []", "reports"}));
}

TEST_F(OutBoxTest, AClickStopsTheCountdownForGood) {
    pending({"AA"});
    store.set(kTransmissionKey, std::string(kAutoXmitValue), reg::Value::dword(1));
    box.settle();
    box.countdownTick();
    // Besides stopping the countdown, the click marks the row. The test later sets the row back to
    // "Ready to Send!", so that transmitSelected finds nothing marked and just shows its message.
    box.click({0});
    EXPECT_FALSE(box.countdownRunning());
    EXPECT_EQ(box.labels().autoXmitCaption, kTimerStoppedCaption);
    EXPECT_FALSE(box.labels().secondsVisible);
    EXPECT_FALSE(box.labels().stopVisible);
    EXPECT_FALSE(box.countdownTick().reachedZero);
    prompter.reply(UserReply::OK);
    mark({});
    box.list().rows()[0].field(3) = "Ready to Send!";
    box.transmitSelected();
    EXPECT_EQ(box.labels().autoXmitCaption, kTimerStoppedCaption);
}

TEST(OutBoxSlide, MovesFortyTwipsATickUntilWithinAHundredOfTheTarget) {
    // Target: ((12000 - 7870) / 2, (9000 - 2985) / 3) = (2065, 2005).
    int left = 2065 - 3000, top = 2005, ticks = 0;
    SlidePlace place;
    do {
        // The window starts at the target height, so only its left edge moves and the top must
        // stay at 2005.
        place = SlideStep(left, top, 7870, 2985, 12000, 9000);
        EXPECT_EQ(place.left, left + 40);
        EXPECT_EQ(place.top, 2005);
        left = place.left;
        top = place.top;
        ++ticks;
    } while (!place.arrived);
    EXPECT_EQ(left, 1985);
    // From -935, 73 steps of 40 reach 1985, which is 80 short of 2065 and close enough. One step
    // earlier, at 1945, 120 were still left. The window stops there and does not jump to the exact
    // target.
    EXPECT_EQ(ticks, 73);
    // Each axis moves toward its own target: left is beyond 2065 and goes down by 40, while top is
    // above 2005 and goes up by 40.
    const SlidePlace downLeft = SlideStep(5000, 0, 7870, 2985, 12000, 9000);
    EXPECT_EQ(downLeft.left, 4960);
    EXPECT_EQ(downLeft.top, 40);
}

}  // namespace
}  // namespace qm::batch
