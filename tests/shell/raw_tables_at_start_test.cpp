// Get Claims makes a carrier's raw table (RAW_ANSI.dbf, RAW_NSF.dbf) in the
// carrier's folder, then gives it the work table's name: a power failure
// that keeps the name but not the bytes leaves it empty. It is the run's own
// table, never a carrier cut short: the start names no carrier for it, and
// removes it.
#include "startup_fixture.h"

#include "installation/carrier_files.h"
#include "support/sample_data_folder.h"

namespace qm::shell::testing {
namespace {

TEST_F(StartupTest, ARawTableGetClaimsLeftEmptyInACarriersFolderIsNoIncompleteCarrier) {
    for (const char* name : {"RAW_ANSI.dbf", "RAW_NSF.dbf", "raw_ansi.DBF"}) {
        SCOPED_TRACE(name);
        installSample();
        testsupport::writeBytes(mc() / name, "");
        EXPECT_EQ(run(), StartupEnd::Finished);
        for (const dlg::PromptCall& call : prompter_.calls())
            EXPECT_NE(call.title, installation::kIncompleteCarriersTitle) << call.text;
        EXPECT_FALSE(stdfs::exists(mc() / name)) << "a raw table cut short is the run's to make again";
        TearDown();
        prompter_ = dlg::ScriptedPrompter();
        SetUp();
    }
}

}  // namespace
}  // namespace qm::shell::testing
