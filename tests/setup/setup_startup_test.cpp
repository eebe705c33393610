// The start-up on an empty data folder with the installation run as the
// setup wizard: the run's own defaults (BATCHID 2000 on an upgrade) are not
// overwritten by the start-up's.
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "setup/wizard_carrier_row.h"
#include "shell/startup_fixture.h"
#include "support/fixture_tables.h"

#include <fstream>

namespace qm::shell::testing {
namespace {

class SetupStartupTest : public StartupTest {};

TEST_F(SetupStartupTest, EmptyDataFolderRunsTheInstallationThenGoesOn) {
    const struct {
        bool upgrade;
        std::int32_t batchId;
    } cases[] = {{false, 0}, {true, 2000}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upgrade ? "upgrade" : "new");
        if (!first) {
            TearDown();
            SetUp();
            window_ = RecordingWindow();
            prompter_ = dlg::ScriptedPrompter();
        }
        first = false;
        setText(kDataPathValue, data_.string());
        setNumber(kSplashValue, 0);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data_);
        const stdfs::path earlier = root_ / "OA";
        stdfs::create_directories(earlier);
        window_.setupWizard = [&] {
            setup::InstallChoices choices;
            choices.upgrade = c.upgrade;
            choices.existingFolder = c.upgrade ? earlier.string() : "";
            choices.openCarrierScreen = false;
            setup::prepareTempCarrierTable(data_, false, "");
            setup::InstallPorts ports;
            prompter_.reply(dlg::UserReply::OK);  // no Support.zip
            setup::runInstallation(store(), shared_, prompter_, ports, choices);
        };
        EXPECT_EQ(run(), StartupEnd::Finished);
        EXPECT_TRUE(window_.saw("setupWizard"));
        EXPECT_FALSE(window_.saw("quit"));
        EXPECT_EQ(app().getNumber("BATCHID", -1), c.batchId);
    }
}

// The wizard's run failing (a file where a carrier folder goes, Abort), then
// Cancel and Yes: no carrier table is there, so the program ends instead of
// opening on a half installation, and the next start offers the wizard again.
TEST_F(SetupStartupTest, AFailedInstallationEndsTheProgramAndTheNextStartOffersTheWizard) {
    setText(kDataPathValue, data_.string());
    setNumber(kSplashValue, 0);
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "data", data_);
    std::ofstream(data_ / "ABPAYER") << "a file where a carrier folder goes";
    int runs = 0;
    window_.setupWizard = [&] {
        ++runs;
        setup::InstallChoices choices;
        choices.openCarrierScreen = false;
        setup::prepareTempCarrierTable(data_, false, "");
        {
            db::Database db(data_);
            std::vector<setup::WizardCarrierRow> none;
            for (const setup::WizardCarrierRow& row : setup::FillMCarrierListbox(db, false, none))
                if (row.abbr() == "AB") choices.chosen.push_back(row);
        }
        setup::InstallPorts ports;
        prompter_.reply(dlg::UserReply::OK);     // no Support.zip
        prompter_.reply(dlg::UserReply::Abort);  // the folder cannot be made
        EXPECT_EQ(setup::runInstallation(store(), shared_, prompter_, ports, choices), setup::InstallEnd::Aborted);
    };
    EXPECT_EQ(run(), StartupEnd::ProgramEnds);
    EXPECT_TRUE(window_.saw("quit"));
    EXPECT_FALSE(stdfs::exists(data_ / "Carrier.dbf"));

    window_ = RecordingWindow();
    window_.setupWizard = [&] { ++runs; };
    EXPECT_EQ(run(), StartupEnd::ProgramEnds);
    EXPECT_TRUE(window_.saw("setupWizard"));
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qm::shell::testing
