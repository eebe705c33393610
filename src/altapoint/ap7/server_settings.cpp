/*
 * Moves the server settings between the shared values and their two stores: the INI file in the
 * data folder holds database, port, server and user, and the registry holds the password.
 * LoadAP7ServerInfo fills the shared values and SaveAP7ServerInfo writes them back, both putting
 * defaults in place of empty entries. The remaining functions check a typed port, describe the
 * server in a line and read the time-out.
 */
#include "altapoint/ap7/server_settings.h"

#include <cmath>

#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "common/vbformat.h"

namespace qm::altapoint::ap7 {

namespace {

constexpr std::string_view kPasswordValue = "AP7Password";
constexpr std::string_view kDefaultUserValue = "AP7DefaultUser";
constexpr std::string_view kDefaultPasswordValue = "AP7DefaultPassword";
constexpr std::string_view kBuiltInUser = "var";
constexpr std::string_view kBuiltInPassword = "harborfinchly";

common::cIniFile iniOf(const common::SharedValues& shared) {
    return common::cIniFile::forDataFolder(shared.DataFolder);
}

std::string orDefault(std::string value, std::string_view fallback) {
    return value.empty() ? std::string(fallback) : value;
}

}  // namespace

// The last two steps of the user's fallback: LoadAP7ServerInfo tries PG_User in the INI file
// first, then the registry's default, then the built-in name.
std::string defaultUser(reg::Store& store) {
    return orDefault(common::RegistryRoutines::at(store, common::kApplicationSettings).getText(kDefaultUserValue),
                     kBuiltInUser);
}

std::string defaultPassword(reg::Store& store) {
    return orDefault(
        common::RegistryRoutines::at(store, common::kApplicationSettings).getText(kDefaultPasswordValue),
        kBuiltInPassword);
}

void LoadAP7ServerInfo(common::SharedValues& shared, reg::Store& store) {
    const common::cIniFile ini = iniOf(shared);
    // Without a stored name, PGLastDatabase keeps the value it had.
    if (std::string last = ini.getValue(kAltaSection, "LAST_PGDB"); !last.empty())
        shared.PGLastDatabase = last;
    const std::string port = ini.getValue(kAltaSection, "PG_Port");
    shared.PGPort = port.empty() ? kDefaultPort : common::CLng(common::Val(port));
    shared.PGServer = orDefault(ini.getValue(kAltaSection, "PG_Server"), kDefaultServer);
    shared.PGUser = orDefault(ini.getValue(kAltaSection, "PG_User"), defaultUser(store));

    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.CreateKey();
    // A password an older version kept in the INI file moves to the store.
    if (std::string old = ini.getValue(kAltaSection, "PG_PW"); !old.empty()) {
        // The INI entry goes only once the registry has taken the value, so a failed write does
        // not lose the password. The move must come before the read below, which looks only in the
        // registry.
        if (app.SetRegistryValue(kPasswordValue, old, reg::ValueType::String))
            ini.deleteKey(kAltaSection, "PG_PW");
    }
    shared.PGPassword = orDefault(app.getText(kPasswordValue), defaultPassword(store));
}

void SaveAP7ServerInfo(const common::SharedValues& shared, reg::Store& store) {
    const common::cIniFile ini = iniOf(shared);
    // An empty name is not written, so the last stored database survives.
    if (!shared.PGLastDatabase.empty())
        ini.setValue(kAltaSection, "LAST_PGDB", shared.PGLastDatabase);
    ini.setValue(kAltaSection, "PG_Port", shared.PGPort <= 0 ? std::to_string(kDefaultPort)
                                                             : std::to_string(shared.PGPort));
    ini.setValue(kAltaSection, "PG_Server", orDefault(shared.PGServer, kDefaultServer));
    ini.setValue(kAltaSection, "PG_User", orDefault(shared.PGUser, defaultUser(store)));
    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.CreateKey();
    app.SetRegistryValue(kPasswordValue, orDefault(shared.PGPassword, defaultPassword(store)),
                          reg::ValueType::String);
}

std::optional<std::int32_t> acceptedPort(std::string_view text) {
    std::optional<double> number;
    try {
        number = common::NumericValue(text);
    } catch (const NumberedError&) {
        return std::nullopt;
    }
    // Written as a negated comparison so that NaN is refused too. The upper bound keeps huge
    // numbers away from the conversion to a 32-bit integer.
    if (!number || !(*number > 0.0) || *number > 49152.0)
        return std::nullopt;
    const std::int32_t port = common::CLng(*number);
    // Checked again as a whole number: 0.4 passes the test above but becomes 0 here and is
    // refused.
    if (port < 1 || port > 49151)
        return std::nullopt;
    return port;
}

std::string serverLine(const common::SharedValues& shared) {
    return "server=" + shared.PGServer + "; port=" + std::to_string(shared.PGPort);
}

int serverTimeoutSeconds(const common::SharedValues& shared) {
    std::string text;
    try {
        text = common::cIniFile::forDataFolder(shared.DataFolder).getValue(kAltaSection, "PG_TIMEOUT");
    } catch (const std::exception&) {
        // An INI file that cannot be read gives the default instead of stopping the connection.
        return kDefaultServerTimeoutSeconds;
    }
    // Digits only, four at most, so stoi can neither fail nor overflow. "0030" gives 30; "-5",
    // "2.5" and "12000" give the default, and so do "0" and "3601" by the range test below.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return kDefaultServerTimeoutSeconds;
    const int seconds = std::stoi(text);
    return seconds >= 1 && seconds <= 3600 ? seconds : kDefaultServerTimeoutSeconds;
}

}  // namespace qm::altapoint::ap7
