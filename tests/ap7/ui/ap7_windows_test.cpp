/*
 * Drives the windows as a user would, from the server dialog through selection and preview to the
 * generator and the batch run. The windows share one set of shared values, a registry store and an
 * INI file, and the fixture puts the server's settings into the last two so that the windows have
 * to load them. Outside effects come in through ports and callbacks: the network search, the
 * lookup, the preview, the generator and the batch run can each be replaced by a test. No event
 * loop is running, so queued work is done when a test calls processEvents(). Replies to message
 * boxes must be scripted before the click that brings the box up.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "altapoint/ap7/server_settings.h"
#include "altapoint/ap7/ui/ap7_preview.h"
#include "altapoint/ap7/ui/frmAP7GenClaims.h"
#include "altapoint/ap7/ui/frmAP7GetClaims.h"
#include "altapoint/ap7/ui/frmAP7Lookup.h"
#include "altapoint/ap7/ui/frmAP7ServerInfo.h"
#include "batch/run_completion.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/pipeline_ports.h"
#include "support/sample_data_folder.h"
#include "support/temp_folder.h"

namespace qm::altapoint::ap7 {
namespace {

// Two servers on the network, found under one domain.
class TwoServers : public net::ResourceEnumPort {
public:
    // The search from the top gets a handle; a search below any entry finds nothing, so the
    // servers are not searched further.
    std::optional<std::intptr_t> open(std::int32_t, std::int32_t, std::int32_t, const net::NetResource* parent) override {
        return parent ? std::nullopt : std::optional<std::intptr_t>(1);
    }
    // The first read hands out both servers at once and later ones a result without entries. One
    // object therefore serves a single search.
    Read read(std::intptr_t, std::int32_t, std::int32_t) override {
        Read r;
        if (done_)
            return r;
        done_ = true;
        for (const char* name : {"\\\\ALPHA", "\\\\BETA"}) {
            net::NetResource server;
            server.remoteName = name;
            server.displayType = 2;
            r.entries.push_back(server);
        }
        r.result = net::kResultSuccess;
        return r;
    }
    void close(std::intptr_t) override {}
    std::optional<std::string> userName() override { return "clerk"; }
    std::optional<std::string> machineName() override { return "FRONT"; }

private:
    bool done_ = false;
};

class AP7Windows : public ::testing::Test {
protected:
    // The server's data goes to the INI file and the store rather than into the shared values,
    // which know just the data folder at first. A test that opens no selection window has to load
    // the settings itself.
    AP7Windows() {
        testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "data", tmp.path());
        shared.DataFolder = tmp.path().string();
        const auto s = practice.settings();
        const common::cIniFile ini = common::cIniFile::forDataFolder(tmp.path());
        ini.setValue(kAltaSection, "PG_Server", s.server);
        ini.setValue(kAltaSection, "PG_Port", std::to_string(s.port));
        ini.setValue(kAltaSection, "PG_User", s.user);
        ini.setValue(kAltaSection, "LAST_DB", practice.name());
        const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
        app.CreateKey();
        // The password is put in the registry store, where a load expects it.
        app.SetRegistryValue("AP7Password", s.password, reg::ValueType::String);
    }
    testsupport::TempFolder tmp;
    testsupport::PgDatabase practice{"qm_window"};
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
};

TEST_F(AP7Windows, TheServerDialogOffersTheNetworkAndStoresOnlyAUsablePort) {
    TwoServers network;
    frmAP7ServerInfo dialog(shared, store, prompter, network);
    dialog.fillIn();
    QStringList servers;
    for (int i = 0; i < dialog.servers()->count(); ++i)
        servers << dialog.servers()->itemText(i);
    // The local machine comes first, then the servers found, without their leading backslashes.
    EXPECT_EQ(servers, (QStringList{"localhost", "ALPHA", "BETA"}));
    EXPECT_EQ(dialog.servers()->currentText().toStdString(), practice.settings().server);
    EXPECT_EQ(dialog.password()->echoMode(), QLineEdit::Password);

    dialog.servers()->setEditText("db.typed.by.hand");
    // One above the highest port the dialog accepts.
    dialog.port()->setText("49152");
    prompter.reply(dlg::UserReply::OK);
    dialog.okButton()->click();
    EXPECT_EQ(prompter.calls().back().title, kInvalidPortTitle);
    // The port is checked before anything is taken over, so a refused port leaves the typed server
    // out as well.
    EXPECT_NE(shared.PGServer, "db.typed.by.hand");  // nothing stored

    // The half is rounded to the even neighbour, which gives 5432.
    dialog.port()->setText("5432.5");
    dialog.user()->setText("");
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shared.PGServer, "db.typed.by.hand");
    EXPECT_EQ(shared.PGPort, 5432);
    EXPECT_EQ(shared.PGUser, "");  // kept empty; the file gets the default
    const common::cIniFile ini = common::cIniFile::forDataFolder(tmp.path());
    EXPECT_EQ(ini.getValue(kAltaSection, "PG_Server"), "db.typed.by.hand");
    EXPECT_EQ(ini.getValue(kAltaSection, "PG_User"), "var");
    EXPECT_EQ(ini.getValue(kAltaSection, "PG_PW"), "");
}

// A preview that cannot open (no connection) leaves the selection open
// with the choices made.
TEST_F(AP7Windows, TheSelectionStaysOpenWhenThePreviewCannotOpen) {
    // The lookup is left unset, as this test does not open one.
    frmAP7GetClaims::Services services;
    services.open = apdb::openConnection;
    int tries = 0;
    // Answers as a preview that failed to open, and counts the attempts.
    services.openPreview = [&] {
        ++tries;
        return false;
    };
    // The pointer turns null when the window is deleted, which is how the tests tell a closed
    // selection from one still open.
    QPointer<frmAP7GetClaims> selection = new frmAP7GetClaims(shared, store, prompter, services);
    selection->show();
    QApplication::processEvents();
    selection->range(2)->setText("SMI001");
    selection->nextButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(tries, 1);
    // Has to hold before the window is used again below.
    ASSERT_TRUE(selection);
    EXPECT_TRUE(selection->isVisible());
    EXPECT_EQ(selection->range(2)->text(), "SMI001");
    // The window has stayed open, so the test itself has to delete it.
    delete selection.data();
}

TEST_F(AP7Windows, SelectionPreviewAndNextWriteTheBatchAndStartTheGeneratorAndTheRun) {
    struct Generator : GeneratorPort {
        int runs = 0;
        // Counts the run and reports success, as the count is above zero from the first call on.
        bool run() override { return ++runs > 0; }
    };
    auto generator = std::make_shared<Generator>();
    int batchRuns = 0;
    QPointer<frmAPPreviewClaims> preview;
    frmAP7GetClaims::Services services;
    services.open = apdb::openConnection;
    int lookedUp = -1;
    services.lookup = [&](int index) {
        lookedUp = index;
        // An empty answer means that the user cancelled, and the field must then stay as it was.
        return std::string();  // cancelled
    };
    services.openPreview = [&] {
        // Opens the real preview, but with the counting generator and a callback that counts batch
        // runs. A null result tells the selection to stay open.
        preview = openAP7Preview(shared, store, prompter, apdb::openConnection, generator, [&] { ++batchRuns; });
        return preview != nullptr;
    };
    QPointer<frmAP7GetClaims> selection = new frmAP7GetClaims(shared, store, prompter, services);
    selection->show();
    QApplication::processEvents();
    EXPECT_EQ(selection->practices()->currentText().toStdString(), practice.name());  // the INI's LAST_DB
    // Opening the selection window also records which kind of server the later steps connect to.
    EXPECT_EQ(shared.APConnectKind, "postgres");
    EXPECT_EQ(selection->serverLabel()->text().toStdString(), serverLine(shared));
    EXPECT_TRUE(selection->electronicOnly()->isChecked());  // no stored choice: checked

    // F3 in a code field opens its lookup; a From code fills an empty To.
    selection->tabs()->setCurrentIndex(1);
    selection->range(0)->setFocus();
    QApplication::processEvents();
    QTest::keyClick(selection->range(0), Qt::Key_F3);
    EXPECT_EQ(lookedUp, 0);
    EXPECT_EQ(selection->range(0)->text(), "");  // cancelled: no change
    // Text set by the program keeps its case; the upper-casing hangs on a letter key.
    selection->range(2)->setText("smi001");
    QTest::keyClick(selection->range(2), Qt::Key_1);  // a digit key leaves the case
    EXPECT_EQ(selection->range(2)->text(), "smi0011");
    QTest::keyClick(selection->range(2), Qt::Key_A);  // a letter key upper-cases
    EXPECT_EQ(selection->range(2)->text(), "SMI0011A");
    selection->range(2)->setText("SMI001");
    // Field 9 is the To side of field 2, seven places on. Entering it while it is empty copies the
    // From code.
    selection->range(9)->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(selection->range(9)->text(), "SMI001");

    selection->nextButton()->click();
    QApplication::processEvents();
    // The window deletes itself once the preview is open, so the selection must not be used after
    // this point.
    EXPECT_FALSE(selection);  // closed after the hand-over
    ASSERT_TRUE(preview);
    // Lets the preview finish its queued work before its label is read.
    QApplication::processEvents();
    EXPECT_EQ(preview->objectName(), "frmAP7PreviewClaims");
    // Patient SMI001 has four lines, two of them on 1001, which makes three claims.
    EXPECT_EQ(preview->claimCountLabel()->text(), "Total Claims Selected: 3");  // 1001, 1002, 1007

    preview->nextButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(generator->runs, 1);
    // The counting generator reported success, so the batch run follows once.
    EXPECT_EQ(batchRuns, 1);
    EXPECT_EQ(shared.ClaimFileQueue.count(), 1);
    const auto rows = db::Database(tmp.path()).queryAll("SELECT INVOICE, CAR_ABBR FROM ECLAIMS");
    ASSERT_EQ(rows.rows.size(), 3u);
    // One patient is selected, so the rows are in invoice order: 1001 first and 1007, the
    // unmatched payer, last.
    EXPECT_EQ(std::get<std::string>(rows.at(0, "CAR_ABBR")), "MC");
    EXPECT_EQ(std::get<std::string>(rows.at(2, "CAR_ABBR")), "QQ");

    // The run's marks on the practice: the bill updated and a history row.
    auto connection = practice.connect();
    // The batch run is just a counter in this test, so its statements are run here by hand to show
    // that they fit the practice's tables.
    const auto marks = batch::MarkStatements(connection->dialect(), "postgres", "");
    connection->execute({marks.billingUpdate, {std::int64_t{1002}}});
    // The parameters go by position: the invoice first, then the batch number.
    connection->execute({marks.billingHistory, {std::int64_t{1002}, std::int64_t{17}}});
    const auto bill = connection->query({"SELECT ins1_stat, ins1_resub, pending FROM billing WHERE invoice = 1002", {}});
    EXPECT_EQ(std::get<std::string>(bill.at(0, "ins1_stat")), "S");
    EXPECT_EQ(std::get<bool>(bill.at(0, "ins1_resub")), false);
    const auto history = connection->query({"SELECT batch, method FROM billing_history WHERE invoice = 1002", {}});
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(history.at(0, "batch")), 17);
}

TEST_F(AP7Windows, NoServerShowsTheReasonAndListsNoPractice) {
    const common::cIniFile ini = common::cIniFile::forDataFolder(tmp.path());
    // Nothing is expected to listen on this port, so the connection is refused at once.
    ini.setValue(kAltaSection, "PG_Port", "1");
    frmAP7GetClaims::Services services;
    services.open = apdb::openConnection;
    // Answers the error box that comes up while the window loads its list.
    prompter.reply(dlg::UserReply::Abort);
    QPointer<frmAP7GetClaims> selection = new frmAP7GetClaims(shared, store, prompter, services);
    selection->show();
    QApplication::processEvents();
    ASSERT_FALSE(prompter.calls().empty());
    // The box names the routine that failed as well as the client library's reason.
    EXPECT_NE(prompter.calls()[0].text.find("GetAP7PracticeList"), std::string::npos);
    EXPECT_NE(prompter.calls()[0].text.find("refused"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_EQ(selection->practices()->count(), 0);
    prompter.reply(dlg::UserReply::OK);
    // With an empty list Next behaves as if no practice had been chosen, and the window is still
    // there to be closed.
    selection->nextButton()->click();
    EXPECT_EQ(prompter.calls().back().title, kNoPracticeTitle);
    selection->close();
    QApplication::processEvents();
}

TEST_F(AP7Windows, TheLookupAnswersTheChosenCodeAndStoresTheSortChoice) {
    shared.PGLastDatabase = practice.name();
    // The practice set above survives the load, since the INI file has no LAST_PGDB entry.
    LoadAP7ServerInfo(shared, store);
    frmAP7Lookup dialog(*lookupKind("PAT"), shared, store, prompter, apdb::openConnection);
    dialog.load();
    EXPECT_EQ(dialog.windowTitle(), "Patient List");
    ASSERT_EQ(dialog.grid()->rowCount(), 3);
    EXPECT_EQ(dialog.grid()->item(0, 0)->text(), "MUL001");
    dialog.sortBy()->setCurrentIndex(1);
    // Qt sends this signal for a choice made by the user, not for setCurrentIndex(), so the test
    // has to emit it.
    emit dialog.sortBy()->activated(1);
    QApplication::processEvents();
    // The sort choice is stored under the name of the lookup kind.
    EXPECT_EQ(common::RegistryRoutines::at(store, common::kApplicationSettings).getNumber("PAT", -1), 1);
    // The name reaches the grid as proper Unicode, although the program's own text is in
    // Windows-1252.
    EXPECT_EQ(dialog.grid()->item(0, 1)->text(), QString::fromUtf8("Müller, José"));
    QTest::keyClicks(dialog.findBox(), "sm");
    // Sorted by name now, so the search starts at sm in the names and Smith alone is left.
    ASSERT_EQ(dialog.grid()->rowCount(), 1);
    // Return takes the current row, here the single one left.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.answer(), "SMI001");
}

// The code lookup dialog in PostgreSQL mode: a statement written with
// upper-case names runs with its names lower-cased and its quoted texts kept.
TEST_F(AP7Windows, TheCodeLookupDialogReadsTheServerWithItsNamesLowerCased) {
    shared.PGLastDatabase = practice.name();
    LoadAP7ServerInfo(shared, store);
    // A decoy row: if the quoted 'S' were lower-cased along with the names, the list would show
    // this patient and lose the other three.
    practice.connect()->execute(
        {"INSERT INTO patient (code, fullname, clienttype) VALUES ('LOW001', 'Lower, Case', 's')", {}});
    frmAPLookup1 dialog("PAT", "SELECT CODE, FULLNAME FROM PATIENT WHERE PATIENT.CLIENTTYPE = 'S'",
                        PostgresSource{shared, apdb::openConnection}, store, prompter);
    dialog.runList();
    ASSERT_EQ(dialog.grid()->rowCount(), 3);  // the 'S' rows, not the 's' one
    EXPECT_EQ(dialog.grid()->item(0, 0)->text(), "MUL001");
    EXPECT_EQ(dialog.grid()->item(0, 1)->text(), QString::fromUtf8("Müller, José"));
    QTest::keyClicks(dialog.searchBox(), "o'");
    // The list starts at the typed text, so SMI001 stays below O'NE01.
    ASSERT_EQ(dialog.grid()->rowCount(), 2);
    EXPECT_EQ(dialog.grid()->item(0, 0)->text(), "O'NE01");
    // The double click lands on the name column, yet the answer is the code of that row.
    emit dialog.grid()->cellDoubleClicked(0, 1);
    EXPECT_EQ(dialog.answer(), "O'NE01");
    EXPECT_TRUE(prompter.calls().empty());
}

// The preview's Next with the real generator: the carriers' claim files,
// then the batch run.
TEST_F(AP7Windows, NextRunsTheGeneratorWindowAndThenTheBatchRun) {
    // The sample carriers MC and BS, with this practice's routing table.
    std::filesystem::remove(tmp.path() / "RCVIDS.dbf");
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, tmp.path());
    // The sample folder's routing table has to go before the next call puts this practice's own in
    // its place.
    std::filesystem::remove(tmp.path() / "RCVIDS.dbf");
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "data", tmp.path());
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "templates", tmp.path());
    testsupport::ListOutbox outbox;
    // The generator works on the same shared values as the windows, so it reads the practice and
    // the claims they leave there.
    auto generator =
        std::make_shared<GeneratorWindow>(shared, store, prompter, outbox, apdb::openConnection, nullptr);
    int batchRuns = 0;
    QPointer<frmAPPreviewClaims> preview;
    frmAP7GetClaims::Services services;
    services.open = apdb::openConnection;
    services.openPreview = [&] {
        preview = openAP7Preview(shared, store, prompter, apdb::openConnection, generator, [&] { ++batchRuns; });
        return preview != nullptr;
    };
    QPointer<frmAP7GetClaims> selection = new frmAP7GetClaims(shared, store, prompter, services);
    selection->show();
    QApplication::processEvents();
    // Both ends are set by hand, as no focus change fills the To field here.
    selection->range(2)->setText("SMI001");  // 1001 (MC), 1002 (BS), 1007 (QQ)
    selection->range(9)->setText("SMI001");
    selection->nextButton()->click();
    QApplication::processEvents();
    ASSERT_TRUE(preview);
    QApplication::processEvents();
    // The reply has to be waiting before the click, because the box comes up while Next is still
    // running.
    prompter.reply(dlg::UserReply::OK);  // QQ, the unmatched payer's carrier, is not installed
    preview->nextButton()->click();
    QApplication::processEvents();
    // A carrier that is not installed is reported but does not stop the run, so the batch run
    // still follows.
    EXPECT_EQ(batchRuns, 1);
    // Three claims for three carriers, less the one that is not installed.
    EXPECT_EQ(shared.CarriersToCheck.count(), 2);
    EXPECT_TRUE(shared.ClaimsReadyToCheck);
    EXPECT_EQ(outbox.rows.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "carriers" / "MC" / "MCANSI.dbf"));
}

// No server: the run's error box before any carrier; after Abort no batch run.
TEST_F(AP7Windows, AGeneratorWithoutItsServerStopsBeforeAnyCarrier) {
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "templates", tmp.path());
    // No selection window loads the settings in this test, so the unreachable server is set
    // directly.
    shared.PGServer = "127.0.0.1";
    shared.PGPort = 1;
    shared.PGLastDatabase = practice.name();
    testsupport::ListOutbox outbox;
    GeneratorWindow generator(shared, store, prompter, outbox, apdb::openConnection, nullptr);
    prompter.reply(dlg::UserReply::Abort);
    int batchRuns = 0;
    // The window goes through the same hand-over as the preview's Next; after Abort it must report
    // no finished run.
    RunGeneratorThenBatch(generator, [&] { ++batchRuns; });
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, common::kErrorBoxTitle);
    EXPECT_NE(prompter.calls()[0].text.find("DizuVIDERuvid"), std::string::npos);
    EXPECT_EQ(batchRuns, 0);
    // The connection failed before the first carrier, so nothing was sent out and nothing is
    // waiting to be checked.
    EXPECT_EQ(outbox.rows.size(), 0u);
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
}

}  // namespace
}  // namespace qm::altapoint::ap7
