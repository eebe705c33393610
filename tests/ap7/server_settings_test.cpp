/*
 * Checks how the server settings are loaded and saved and which ports the dialog accepts. Server,
 * port, user and last database live in the INI file of the data folder, while the password lives
 * in the registry store; the shared values are the copy in memory. A load fills that copy key by
 * key, using defaults for what is missing, and a save writes defaults for empty values without
 * touching the copy.
 */
#include "altapoint/ap7/server_settings.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "support/temp_folder.h"

namespace qm::altapoint::ap7 {
namespace {

class ServerSettings : public ::testing::Test {
protected:
    ServerSettings() { shared.DataFolder = tmp.path().string(); }
    common::cIniFile ini() const { return common::cIniFile::forDataFolder(tmp.path()); }
    std::string storedPassword() {
        return common::RegistryRoutines::at(store, common::kApplicationSettings).getText("AP7Password");
    }

    testsupport::TempFolder tmp;
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
};

TEST_F(ServerSettings, LoadReadsEachKeyOrItsDefault) {
    struct Case {
        const char* port;  // nullptr: key absent
        std::int32_t expected;
    };
    // Blanks inside the number are ignored and text after its digits is dropped. A half goes to
    // the even neighbour, so 5432.5 gives 5432 but 5433.5 gives 5434. Text without a number reads
    // as 0, not as the default, which is for an absent or empty entry.
    for (const Case& c : {Case{nullptr, 5432}, Case{"", 5432}, Case{" 5 4 3 2", 5432}, Case{"5432.5", 5432},
                          Case{"5433.5", 5434}, Case{"abc", 0}, Case{"6000xyz", 6000}}) {
        // Clears the port of the case before, and leaves the other keys missing for the checks
        // after the loop.
        ini().deleteSection(kAltaSection);
        if (c.port)
            ini().setValue(kAltaSection, "PG_Port", c.port);
        LoadAP7ServerInfo(shared, store);
        EXPECT_EQ(shared.PGPort, c.expected) << (c.port ? c.port : "(absent)");
    }
    // Nothing else in the file: the defaults.
    EXPECT_EQ(shared.PGServer, "localhost");
    EXPECT_EQ(shared.PGUser, "var");
    EXPECT_EQ(shared.PGPassword, "harborfinchly");

    // The defaults are settings of their own.
    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.CreateKey();
    // With no user or password in the file or the store, these entries take the place of the
    // built-in defaults.
    app.SetRegistryValue("AP7DefaultUser", std::string("biller"), reg::ValueType::String);
    app.SetRegistryValue("AP7DefaultPassword", std::string("site-secret"), reg::ValueType::String);
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGUser, "biller");
    EXPECT_EQ(shared.PGPassword, "site-secret");

    ini().setValue(kAltaSection, "PG_Server", "db.practice.lan");
    // A user in the file goes before the default user stored above.
    ini().setValue(kAltaSection, "PG_User", "clerk");
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGServer, "db.practice.lan");
    EXPECT_EQ(shared.PGUser, "clerk");
}

TEST_F(ServerSettings, AnEmptyOrMissingLastDatabaseLeavesTheSettingAlone) {
    shared.PGLastDatabase = "harbor";
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGLastDatabase, "harbor");
    // A key that is present but empty is treated like a missing one.
    ini().setValue(kAltaSection, "LAST_PGDB", "");
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGLastDatabase, "harbor");
    ini().setValue(kAltaSection, "LAST_PGDB", "north");
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGLastDatabase, "north");

    // A save with no practice chosen leaves the file's value.
    shared.PGLastDatabase.clear();
    // Writing the empty name would lose the practice remembered in the file.
    SaveAP7ServerInfo(shared, store);
    EXPECT_EQ(ini().getValue(kAltaSection, "LAST_PGDB"), "north");
}

TEST_F(ServerSettings, SaveWritesDefaultsForEmptyValuesAndKeepsThePasswordOutOfTheIniFile) {
    shared.PGServer = "";
    // A negative port cannot be used, so the file is to get the default instead.
    shared.PGPort = -3;
    shared.PGUser = "";
    shared.PGPassword = "s3cret pass";
    SaveAP7ServerInfo(shared, store);
    EXPECT_EQ(ini().getValue(kAltaSection, "PG_Server"), "localhost");
    EXPECT_EQ(ini().getValue(kAltaSection, "PG_Port"), "5432");
    EXPECT_EQ(ini().getValue(kAltaSection, "PG_User"), "var");
    EXPECT_EQ(ini().getValue(kAltaSection, "PG_PW"), "");
    // The raw bytes are searched, so the password may not turn up under some other key or in a
    // comment either.
    EXPECT_EQ(testsupport::readBytes(ini().file()).find("s3cret"), std::string::npos);
    EXPECT_EQ(storedPassword(), "s3cret pass");
    EXPECT_EQ(shared.PGServer, "");  // the values themselves are not changed
    EXPECT_EQ(shared.PGPort, -3);

    // Loading into new values shows what the file and the store really hold, not what is still in
    // memory.
    common::SharedValues loaded;
    loaded.DataFolder = shared.DataFolder;
    LoadAP7ServerInfo(loaded, store);
    EXPECT_EQ(loaded.PGServer, "localhost");
    EXPECT_EQ(loaded.PGPort, 5432);
    EXPECT_EQ(loaded.PGPassword, "s3cret pass");
}

TEST_F(ServerSettings, APasswordLeftInTheIniFileMovesToTheStoreOnce) {
    // Puts the password where a load finds it but a save no longer writes it.
    ini().setValue(kAltaSection, "PG_PW", "from-old-version");
    LoadAP7ServerInfo(shared, store);
    EXPECT_EQ(shared.PGPassword, "from-old-version");
    // The entry is emptied once the password has been taken over, so from then on the store is the
    // single place that holds it.
    EXPECT_EQ(ini().getValue(kAltaSection, "PG_PW"), "");
    EXPECT_EQ(testsupport::readBytes(ini().file()).find("from-old-version"), std::string::npos);
    EXPECT_EQ(storedPassword(), "from-old-version");
    // The file holding the password can be read and written by its owner alone.
    EXPECT_EQ(testsupport::fileMode(tmp.path() / "registry"), 0600u);
}

TEST_F(ServerSettings, APortBeyondTheWholeNumberRangeStopsTheLoadAtThatKey) {
    ini().setValue(kAltaSection, "LAST_PGDB", "north");
    // Larger than 2147483647, the greatest 32-bit whole number.
    ini().setValue(kAltaSection, "PG_Port", "99999999999");
    ini().setValue(kAltaSection, "PG_Server", "db.practice.lan");
    shared.PGServer = "before";
    EXPECT_THROW(LoadAP7ServerInfo(shared, store), NumberedError);
    // The last database is read before the port and the server after it, so the first is already
    // new and the second still old when the load stops. A changed reading order would break these
    // two checks.
    EXPECT_EQ(shared.PGLastDatabase, "north");
    EXPECT_EQ(shared.PGServer, "before");
}

TEST(ServerPort, TheDialogAcceptsWholePortsFrom1To49151) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> port;
    };
    // The range is tested after rounding: 49151.5 becomes 49152 and is refused, and 0.5 becomes 0.
    // Unlike the load from the file, the dialog refuses text without a number instead of reading
    // it as 0, and 1e400, too large for a double, is refused too.
    for (const Case& c : {Case{"5432", 5432}, Case{"1", 1}, Case{"49151", 49151}, Case{"5432.5", 5432},
                          Case{" 5433.5 ", 5434}, Case{"0", std::nullopt}, Case{"0.5", std::nullopt},
                          Case{"49152", std::nullopt}, Case{"49151.5", std::nullopt}, Case{"abc", std::nullopt},
                          Case{"", std::nullopt}, Case{"-5", std::nullopt}, Case{"1e400", std::nullopt}}) {
        EXPECT_EQ(acceptedPort(c.text), c.port) << c.text;
    }
}

}  // namespace
}  // namespace qm::altapoint::ap7
