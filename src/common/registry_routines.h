// RegistryRoutines: the program's access object for its settings in the
// settings store (qm::reg::Store, the stand-in for the system registry).
//
// An object names one key: a root (hKey, HKEY_LOCAL_MACHINE unless set) and
// a key path below it (SubKey). An empty or never-set sub-key means the
// Application Settings key, "SOFTWARE\ZARARUDORU RIRIVO\Application Settings"
// (names are case-blind, so that is the program's usual key).
//
// Shared use: there is no shared registry object in this program. Where a
// procedure of the old design replaced the one shared object and set its root
// and sub-key before reading, it now makes its own RegistryRoutines on the
// application's Store, naming the key on every use:
//
//     auto settings = RegistryRoutines::at(store, kTransmission);
//     int retries = settings.getNumber("Retries", 3);
//
// A reader that relied on the key another procedure left set names that key
// itself. Nothing is held between calls but the Store, which re-reads the file
// when another object or process changed it.
//
// Values come back as RegistryValue: text for String and ExpandString (with
// its %VARIABLES% expanded), a signed 32-bit number for DWord (a stored True,
// -1, reads as -1), bytes for Binary, a list for MultiString. The typed
// getters convert as the old variant did: a number read as text gives its
// decimal text; a text read as a number is converted ("12" gives 12, "2.5"
// gives 2, halves to the even neighbour), and a text that is no number, or
// does not fit 32 bits, throws NumberedError 13 (Type mismatch) or 6
// (Overflow) so that the caller's error box reports it.
//
// Errors of the store itself (a damaged file, an I/O failure) pass through as
// qm::reg::Error, except where a call below says it answers false.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/registry/registry.h"

namespace qm::common {

// Where every program setting lives: HKEY_LOCAL_MACHINE, below this path.
inline constexpr std::string_view kSettingsPath = "SOFTWARE\\Zararudoru Ririvo\\";

// The five settings keys below kSettingsPath.
inline constexpr std::string_view kApplicationSettings = "Application Settings";
inline constexpr std::string_view kTransmission = "Transmission";
inline constexpr std::string_view kReports = "Reports";
inline constexpr std::string_view kTroubleshooting = "Troubleshooting";
inline constexpr std::string_view kQmail = "QMAIL";
inline constexpr std::array<std::string_view, 5> kSettingsKeys = {
    kApplicationSettings, kTransmission, kReports, kTroubleshooting, kQmail};

// The key an empty sub-key stands for.
inline constexpr std::string_view kDefaultSubKey = "SOFTWARE\\ZARARUDORU RIRIVO\\Application Settings";

// kSettingsPath followed by the key name: "SOFTWARE\Zararudoru Ririvo\Reports".
std::string settingsSubKey(std::string_view keyName);

using RegistryBytes = std::vector<std::uint8_t>;
using RegistryValue = std::variant<std::string, std::int32_t, RegistryBytes, std::vector<std::string>>;

// The variant's conversions, usable on a value from any source (for
// instance a default). toNumber throws as described above.
std::string toText(const RegistryValue& value);
std::int32_t toNumber(const RegistryValue& value);

class RegistryRoutines {
public:
    explicit RegistryRoutines(reg::Store& store);

    // An object on HKEY_LOCAL_MACHINE "SOFTWARE\Zararudoru Ririvo\<keyName>".
    static RegistryRoutines at(reg::Store& store, std::string_view keyName);

    // The root key by name (qm::reg::kLocalMachine, kUsers, ...); "" means
    // HKEY_LOCAL_MACHINE.
    void setHKey(std::string_view root);
    const std::string& hKey() const { return root_; }

    // The key path below the root used by the calls below.
    void setSubKey(std::string_view subKey);
    // The path in use: the sub-key, or kDefaultSubKey when it is empty.
    std::string subKey() const;
    // Root and sub-key joined: "HKEY_LOCAL_MACHINE\SOFTWARE\...".
    std::string keyPath() const;

    // True when the object's key exists. Changes nothing.
    bool KeyExists() const;

    // Creates the named key below the root (with any missing parents), or
    // the object's own key when no name is given; an existing key is left as
    // it is. True when the key exists afterwards; never throws (the old
    // routine answered "0" or nothing and raised no error).
    bool CreateKey(std::optional<std::string_view> keyName = std::nullopt) const;

    // Deletes the key at that path below the root (not below the sub-key)
    // when it has no sub-keys; a missing key, or one with sub-keys, is left
    // unchanged. Reports nothing.
    void DeleteKey(std::string_view path) const;

    // Deletes the named value of the object's key: 0 when deleted, 2 (file
    // not found) when the key or the value is absent.
    int DeleteValue(std::string_view name) const;

    // The stored value, or nullopt when the key or the value is absent.
    std::optional<RegistryValue> find(std::string_view name) const;

    // The stored value, or the default when the key or the value is absent.
    RegistryValue GetRegistryValue(std::string_view name, const RegistryValue& defaultValue = std::string()) const;
    std::string getText(std::string_view name, std::string_view defaultValue = {}) const;
    std::int32_t getNumber(std::string_view name, std::int32_t defaultValue = 0) const;

    // Writes the value with the type given, replacing any stored value:
    //   String, ExpandString  the text (a number as its decimal text)
    //   Binary                the bytes (a text as its bytes)
    //   DWord                 the value as a signed 32-bit number (a text is
    //                         converted, see above; -1 is stored 0xFFFFFFFF)
    //   MultiString           the list (a text as a one-item list)
    // The key is never created: false, with nothing written, when it does not
    // exist or the store cannot be written. A DWord value that does not
    // convert throws (NumberedError 13 or 6) before anything is written.
    bool SetRegistryValue(std::string_view name, const RegistryValue& value, reg::ValueType type) const;

    // As SetRegistryValue, for a value a caller cannot go on without: the
    // key is created when it does not exist, and a store that cannot be
    // written throws its qm::reg::Error (which names the file and why).
    void StoreRegistryValue(std::string_view name, const RegistryValue& value, reg::ValueType type) const;

private:
    reg::Store* store_;
    std::string root_;
    std::string subKey_;
};

}  // namespace qm::common
