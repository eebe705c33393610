// Where the start-up finds its data folder.
#include <gtest/gtest.h>

#include "shell/carrier_upgrade.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

// The cases follow the order of preference: DataPath wins even when the program's folder holds a
// carrier table too, that folder comes next, and the user is asked when neither serves.
TEST_F(StartupTest, DataFolderFromDataPathTheProgramFolderOrTheUser) {
    struct Case {
        std::string name;
        bool dataPath;            // DataPath names the data folder
        bool programFolderHolds;  // the program's folder holds Carrier.dbf
        std::optional<bool> ask;  // nullopt: not asked; true: the user picks; false: cancels
    };
    const std::vector<Case> cases = {
        {"DataPath", true, true, std::nullopt},
        {"program folder", false, true, std::nullopt},
        {"asked", false, false, true},
        {"asked, cancelled", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const stdfs::path programFolder = root_ / "program";
        stdfs::create_directories(programFolder);
        writeFile(programFolder / "quillmark", "");
        environment_.programFile = programFolder / "quillmark";
        setNumber(kSplashValue, 0);
        common::tables::CreateCarrierTable(data_);
        if (c.programFolderHolds)
            common::tables::CreateCarrierTable(programFolder);
        if (c.dataPath)
            setText(kDataPathValue, data_.string());
        // A recorded date far beyond the program file's time keeps the carrier upgrade from seeing
        // a newer program.
        app().SetRegistryValue(kProgramDateValue, std::string("99999999999"), reg::ValueType::String);
        // A new window, so that the exact event list below holds this case's events alone.
        window_ = RecordingWindow{};
        if (c.ask && *c.ask)
            window_.dataFolderAnswer = data_.string();
        // Emptied so that the folder checked below can only come from the run.
        shared_.DataFolder.clear();

        const StartupEnd end = run();

        EXPECT_EQ(window_.saw("askDataFolder"), c.ask.has_value());
        if (c.ask && !*c.ask) {
            EXPECT_EQ(end, StartupEnd::ProgramEnds);
            // Cancelling ends the program right after the question, and DataPath stays unset, so
            // getText returns its default "none".
            EXPECT_EQ(window_.events, (std::vector<std::string>{"askDataFolder", "quit"}));
            EXPECT_EQ(app().getText(kDataPathValue, "none"), "none");
            continue;
        }
        EXPECT_EQ(end, StartupEnd::Finished);
        const stdfs::path expected = c.dataPath || !c.programFolderHolds ? data_ : programFolder;
        EXPECT_EQ(shared_.DataFolder, expected.string());
        // Only the user's choice is stored.
        EXPECT_EQ(app().getText(kDataPathValue, "none"), c.dataPath || c.ask ? data_.string() : "none");
    }
}

}  // namespace
}  // namespace qm::shell::testing
