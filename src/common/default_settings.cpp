/*
 * Holds the table of default settings and writes the absent ones to the registry store.
 * FillDefaultRegistryValues walks the table once, opening or creating a key whenever the row's key
 * changes, then tests each value before writing it. A second run therefore leaves earlier values
 * alone. EnsureSettingsKeys works apart from the table and creates keys only, without values.
 */
#include "common/default_settings.h"

#include <array>

#include "common/registry_routines.h"

namespace qm::common {
namespace {

constexpr DefaultSetting number(std::string_view key, std::string_view name, std::int32_t value) {
    return {key, name, reg::ValueType::DWord, {}, value};
}
constexpr DefaultSetting text(std::string_view key, std::string_view name, std::string_view value) {
    return {key, name, reg::ValueType::String, value, 0};
}

// Rows of one key stand together, so that the fill opens each key once. The texts are views, so
// they must point at literals or other constants that live as long as the program.
constexpr std::array kDefaults = {
    number(kApplicationSettings, "AutoSearch", 0),
    number(kApplicationSettings, "AutoHCFA", 0),
    number(kApplicationSettings, "AutoAllNew", 0),
    number(kApplicationSettings, "AutoXmit", 0),
    number(kApplicationSettings, "QuickKeys", 0),
    number(kApplicationSettings, "RecheckValues", 0),
    number(kApplicationSettings, "ELEMENT", 0),
    number(kApplicationSettings, "SUBELEMENT", 0),
    number(kApplicationSettings, "SEGMENT", 0),
    number(kApplicationSettings, "BATCHID", 0),
    number(kApplicationSettings, "DisableMultipleFileSending", 1),

    number(kTroubleshooting, "SegmentLogOn", 0),
    number(kTroubleshooting, "SegmentLogSize", 100),

    number(kReports, "SumSelected", 0),
    number(kReports, "SumUseText", 0),
    text(kReports, "SumOutput", "PREVIEW"),
    number(kReports, "ErrSelected", 0),
    number(kReports, "ErrUseText", 0),
    text(kReports, "ErrOutput", "PREVIEW"),
    number(kReports, "HxSelected", 0),
    number(kReports, "HxUseText", 0),
    text(kReports, "HxOutput", "PREVIEW"),

    text(kTransmission, "Modem", ""),
    number(kTransmission, "Retries", 3),
    number(kTransmission, "Interval", 30),
    number(kTransmission, "AutoXmit", 0),
    number(kTransmission, "DisableMultipleFileSending", 1),
};

}  // namespace

std::span<const DefaultSetting> defaultSettings() { return kDefaults; }

void FillDefaultRegistryValues(reg::Store& store, std::int32_t batchIdDefault, bool mustWrite) {
    std::string_view currentKey;
    RegistryRoutines settings(store);
    for (const DefaultSetting& setting : kDefaults) {
        if (setting.key != currentKey) {
            currentKey = setting.key;
            // The same object is pointed at the new key, and the finds and writes below act on
            // that key until the next change.
            settings = RegistryRoutines::at(store, currentKey);
            if (!settings.KeyExists()) settings.CreateKey();
        }
        // Presence alone decides, so a value the user has emptied or set to 0 stays as it is.
        if (settings.find(setting.name)) continue;
        // BATCHID takes the caller's number instead of the table's 0: with batchIdDefault 2000, an
        // absent BATCHID is written as 2000.
        const RegistryValue value = setting.type == reg::ValueType::DWord
                                        ? RegistryValue(setting.name == "BATCHID" ? batchIdDefault : setting.number)
                                        : RegistryValue(std::string(setting.text));
        // The two calls differ on failure: the first throws when the store cannot write, the
        // second passes the value over.
        if (mustWrite)
            settings.StoreRegistryValue(setting.name, value, setting.type);
        else
            settings.SetRegistryValue(setting.name, value, setting.type);
    }
}

bool EnsureSettingsKeys(reg::Store& store) {
    bool all = true;
    for (std::string_view key : kSettingsKeys) {
        RegistryRoutines settings = RegistryRoutines::at(store, key);
        // A failed creation is noted but does not end the loop, so the remaining keys still get
        // their chance.
        if (!settings.KeyExists() && !settings.CreateKey()) all = false;
    }
    return all;
}

}  // namespace qm::common
