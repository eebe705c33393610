/*
 * Exercises the INI file kept in the data folder, from finding or creating it to reading, writing
 * and deleting entries. Each test works in a temporary folder, opens the file through
 * forDataFolder() and checks either the values read back or the bytes on disk.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace qm::common {
namespace {

class IniFileTest : public testsupport::TempFolderTest {
protected:
    std::string slurp(const std::string& name) const { return testsupport::readBytes(dir_ / name); }
    // Lists what is really in the folder, so a second INI file in another spelling would be
    // noticed.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(IniFileTest, RoundTripInTheDataFolder) {
    auto ini = cIniFile::forDataFolder(dir_);
    EXPECT_EQ(ini.getValue("Alta", "PG_Server", "none"), "none");  // no file yet

    EXPECT_TRUE(ini.setValue("Alta", "PG_Server", "db.local"));
    // The length 9 takes in the NUL in the middle and the literal's closing one as well. Both must
    // be dropped, leaving the seven characters of C:\Drop.
    EXPECT_TRUE(ini.setValue("Downloads", "DropFolder", std::string("C:\\D\0rop", 9)));
    EXPECT_EQ(files(), std::vector<std::string>{"Quillmark.INI"});
    // Section and key are found whatever their case.
    EXPECT_EQ(ini.getValue("ALTA", "pg_server"), "db.local");
    EXPECT_EQ(ini.getValue("Downloads", "DropFolder"), "C:\\Drop");  // NUL removed
    EXPECT_EQ(ini.getValue("Alta", "PG_Port"), "");

    EXPECT_TRUE(ini.deleteKey("Alta", "PG_Server"));
    EXPECT_EQ(ini.getValue("Alta", "PG_Server", "gone"), "gone");
    EXPECT_TRUE(ini.deleteSection("Downloads"));
    EXPECT_EQ(ini.getValue("Downloads", "DropFolder", "gone"), "gone");

    EXPECT_FALSE(ini.setValue("Alta", "Bad", "two\nlines"));  // refused, nothing written
    EXPECT_EQ(ini.getValue("Alta", "Bad", "none"), "none");
}

// On a file system that tells case apart, opening the standard name would miss this file and start
// a second one beside it.
TEST_F(IniFileTest, FindsTheFileWhateverItsCase) {
    put("QUILLMARK.ini", "[ERAs]\r\nAutoPrint=Y\r\n");
    auto ini = cIniFile::forDataFolder(dir_);
    EXPECT_EQ(ini.file().filename(), "QUILLMARK.ini");
    EXPECT_EQ(ini.getValue("ERAs", "AutoPrint"), "Y");

    EXPECT_TRUE(ini.setValue("ERAs", "AutoSave", "N"));
    EXPECT_EQ(files(), std::vector<std::string>{"QUILLMARK.ini"});
    // The new key joins its section with the file's own CRLF line ends, and the old lines keep
    // their bytes.
    EXPECT_EQ(slurp("QUILLMARK.ini"), "[ERAs]\r\nAutoPrint=Y\r\nAutoSave=N\r\n");
}

// The limit applies to reading only: of 300 characters written, 254 come back.
TEST_F(IniFileTest, ReadsAtMost254Characters) {
    auto ini = cIniFile::forDataFolder(dir_);
    ASSERT_TRUE(ini.setValue("Notepad", "Long", std::string(300, 'x')));
    EXPECT_EQ(ini.getValue("Notepad", "Long"), std::string(254, 'x'));
    EXPECT_NE(slurp("Quillmark.INI").find(std::string(300, 'x')), std::string::npos);  // stored whole
}

}  // namespace
}  // namespace qm::common
