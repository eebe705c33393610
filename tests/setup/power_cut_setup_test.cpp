// A power cut that keeps names but loses what was not flushed (delayed
// allocation), right after a setup's Finish: the carrier table keeps its
// rows beside the carriers' files.
#include <gtest/gtest.h>

#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/technician_login.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "setup/wizard_carrier_row.h"
#include "support/fixture_tables.h"
#include "support/power_cut_child.h"
#include "support/support_archive.h"
#include "support/temp_folder.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;

// Runs a setup in a child process, cuts the power on what it wrote, and checks that the CARRIER
// rows outlive the cut along with the unpacked files. One test body plays both parts: a non-empty
// powerCutChildRoot means it is the child, which installs AB and exits, while the parent lays out
// the folders beforehand and inspects them afterwards. The two share only the disk, so both derive
// the registry, forms and boxes.txt paths from the parent of the data folder.
TEST(SetupPowerCut, TheCarrierTableKeepsItsRowsBesideTheCarriersFiles) {
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        const stdfs::path data(root);
        bool finished = false;
        try {
            reg::Store store(data.parent_path() / "registry");
            common::SharedValues shared;
            shared.DataFolder = data.string();
            dlg::ScriptedPrompter prompter;
            InstallPorts ports;
            InstallChoices c;
            c.formPath = (data.parent_path() / "forms").string();
            c.openCarrierScreen = false;
            // The chosen row is picked from the list as the wizard would do it, which needs the
            // temporary carrier table first.
            prepareTempCarrierTable(data, false, "");
            {
                db::Database db(data);
                std::vector<WizardCarrierRow> none;
                for (const WizardCarrierRow& row : FillMCarrierListbox(db, false, none))
                    if (row.abbr() == "AB") c.chosen.push_back(row);
            }
            // Exit code 0 needs exactly one AB row as well as a finished run, so an empty choice
            // cannot pass for an installation.
            finished = c.chosen.size() == 1 && runInstallation(store, shared, prompter, ports, c) == InstallEnd::Finished;
        } catch (const std::exception& e) {
            // The exception text is left beside the data folder, where the parent looks for it and
            // prints it.
            testsupport::writeBytes(data.parent_path() / "boxes.txt", e.what());
        }
        ::_exit(finished ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-setup-power");
    const stdfs::path data = folder.path() / "data";
    stdfs::create_directories(data);
    stdfs::create_directories(folder.path() / "forms");
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data);
    {
        reg::Store store(folder.path() / "registry");
        // The password comes from the same registry folder the child opens later, so both sides
        // work with one password.
        ASSERT_TRUE(testsupport::makeSupportArchive(data, common::supportArchivePassword(store),
                                                    {{"ABVALID.dbf.AB", "valid"}, {"ABFORM.lns.AB", "form"}, {"Extra.txt.app", "x"}}));
    }
    testsupport::runJournaledChild(data, folder.path() / "side", folder.path() / "steps");
    for (const std::string& rename : testsupport::renamesBeforeFlush(folder.path() / "steps"))
        if (rename.find("Carrier") != std::string::npos)
            ADD_FAILURE() << "the carrier table renamed before its rows were flushed: " << rename;
    ASSERT_FALSE(stdfs::exists(folder.path() / "boxes.txt")) << testsupport::readBytes(folder.path() / "boxes.txt");
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {data});
    // The adjacent literals join into ABPAYER, the carrier's folder. Its file must be there, or
    // the row check below would prove nothing about rows beside files.
    ASSERT_TRUE(stdfs::exists(data / "AB" "PAYER" / "ABVALID.dbf")) << changed;
    db::Database db(data);
    const db::RowSet rows = db.queryAll("SELECT CAR_ABBR FROM CARRIER ORDER BY CAR_ABBR");
    // Two rows from one chosen carrier: AB, and ZZ, which the run adds by itself.
    ASSERT_EQ(rows.rows.size(), 2u) << changed;
    EXPECT_EQ(rows.at(0, "CAR_ABBR"), db::Value(std::string("AB")));
    EXPECT_EQ(rows.at(1, "CAR_ABBR"), db::Value(std::string("ZZ")));
}

}  // namespace
}  // namespace qm::setup
