// The AltaPoint 7 server settings: PGServer, PGPort, PGUser, PGPassword and
// PGLastDatabase of SharedValues, kept in section [Alta] of Quillmark.INI
// (LAST_PGDB, PG_Port, PG_Server, PG_User) and, for the password, in the
// owner-only settings store (Application Settings, AP7Password), never in
// the INI file. A PG_PW left in the INI file by an older version is taken
// over into the store once and removed from the file.
//
// The user name and password used when none is set are settings too
// (AP7DefaultUser, AP7DefaultPassword), with the long-standing defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/shared_values.h"
#include "platform/registry/registry.h"

namespace qm::altapoint::ap7 {

inline constexpr std::string_view kAltaSection = "Alta";
inline constexpr std::int32_t kDefaultPort = 5432;
inline constexpr std::string_view kDefaultServer = "localhost";

inline constexpr std::string_view kInvalidPortTitle = "Invalid Port Value";
inline constexpr std::string_view kInvalidPortText =
    "The value for port does not appear to be valid. You must choose a value between 1 and 49151. We recommend "
    "the default port of 5432!";

// LoadAP7ServerInfo. A PG_Port beyond the 32-bit range throws NumberedError
// 6 (Overflow) after LAST_PGDB is read; the later settings keep their values.
void LoadAP7ServerInfo(common::SharedValues& shared, reg::Store& store);
// SaveAP7ServerInfo. The shared values are not changed.
void SaveAP7ServerInfo(const common::SharedValues& shared, reg::Store& store);

// The user name and password that stand for an empty one.
std::string defaultUser(reg::Store& store);
std::string defaultPassword(reg::Store& store);

// The port typed in the server settings dialog: a number that, rounded to a
// whole number (halves to the even neighbour), lies in 1..49151.
std::optional<std::int32_t> acceptedPort(std::string_view text);

// How long a statement may wait for a row another user holds on the practice
// server (and twice that, how long it may run) before it fails with the
// server's reason:
// PG_TIMEOUT in section [Alta] of Quillmark.INI, in seconds (default 30; a
// value that is not a whole number from 1 to 3600 reads as the default).
inline constexpr int kDefaultServerTimeoutSeconds = 30;
int serverTimeoutSeconds(const common::SharedValues& shared);

// "server=" + PGServer + "; port=" + PGPort, the openers' server line.
std::string serverLine(const common::SharedValues& shared);

}  // namespace qm::altapoint::ap7
