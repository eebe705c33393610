// The start-up on an empty data folder with the installation run as the
// setup wizard: the run's own defaults (BATCHID 2000 on an upgrade) are not
// overwritten by the start-up's.
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "shell/startup_fixture.h"
#include "support/fixture_tables.h"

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

}  // namespace
}  // namespace qm::shell::testing
