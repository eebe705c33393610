// The shared values come before any Qt header (a member is named like a Qt macro).
#include "common/shared_values.h"

#include "finishing/ui/frmAddCrystalTemplate.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "finishing/template_list_table.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/temp_folder.h"

namespace qm::finishing {
namespace {

// Remove refused on the last row plays the data folder's cantdo.wav, through
// the desktop's sound player (here a stand-in on PATH that notes what it was
// given); a missing player or file changes nothing else.
TEST(TemplateListSound, RemovingTheLastRowPlaysTheDataFoldersCantDoSound) {
    testsupport::TempFolder folder;
    const auto data = folder.path() / "data";
    const auto bin = folder.path() / "bin";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(bin);
    std::ofstream(data / "Error1.rpt") << "x";
    std::ofstream(data / "CANTDO.WAV") << "RIFF";
    testing::makeTemplateList(data, "ERR_RPTS", {{"%\\Error1.rpt", "Errors"}});
    const auto played = folder.path() / "played.txt";
    const auto player = bin / "aplay";
    ASSERT_TRUE(fs::writeFile(player, "#!/bin/sh\necho \"$@\" > '" + played.string() + ".part'\nmv '" +
                                          played.string() + ".part' '" + played.string() + "'\n"));
    ::chmod(player.c_str(), 0700);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);

    common::SharedValues shared;
    shared.DataFolder = data.string();
    dlg::ScriptedPrompter prompter;
    prompter.reply(dlg::UserReply::OK);
    frmAddCrystalTemplate editor(shared, prompter);
    editor.setReportType(QStringLiteral("Error Reports"));
    editor.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.list().kind().has_value(); }, 60000))
        << "the template list was never read";
    editor.findChild<QPushButton*>(QStringLiteral("cmdRemove"))->click();
    ::setenv("PATH", savedPath.c_str(), 1);

    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Only one report is left in the table!");
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(played), 60000);
    EXPECT_EQ(fs::readFile(played).value_or(""), "-q " + (data / "CANTDO.WAV").string() + "\n");
    EXPECT_TRUE(editor.isVisible());
    editor.close();
}

}  // namespace
}  // namespace qm::finishing
