// The program's default settings and the first-start creation of its
// settings keys.
//
// FillDefaultRegistryValues writes the default of every setting in the
// table below that is absent, creating the Application Settings,
// Troubleshooting, Reports and Transmission keys (in that order) when they
// are missing. A value that is present, whatever its type or text (an empty
// text too), is never overwritten. The options dialog runs it when it opens
// and finds no BATCHID; the setup wizard writes the same values.
//
// Two settings are read under Transmission by the out-box, the terminal and
// the options dialog but were written under Application Settings by the
// older routine: AutoXmit (0) and DisableMultipleFileSending (1). The table
// holds each under both keys, so every reader finds its default where it
// reads.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/registry/registry.h"

namespace qm::common {

struct DefaultSetting {
    std::string_view key;   // the key below kSettingsPath: "Reports"
    std::string_view name;  // the value name
    reg::ValueType type;    // String or DWord
    std::string_view text;  // the default of a String
    std::int32_t number;    // the default of a DWord
};

// Every default, grouped by key in the order the keys are filled.
std::span<const DefaultSetting> defaultSettings();

// See above. Errors of the store (a damaged file) pass through as
// qm::reg::Error. `batchIdDefault` is the default of BATCHID (the setup
// wizard gives 2000 on an upgrade). With `mustWrite` (a setup, which cannot
// finish without them) a key or value the store cannot write throws its
// qm::reg::Error too; without it the value is passed over.
void FillDefaultRegistryValues(reg::Store& store, std::int32_t batchIdDefault = 0, bool mustWrite = false);

// Creates HKEY_LOCAL_MACHINE "SOFTWARE\Zararudoru Ririvo\" with its five
// keys Application Settings, Transmission, Reports, Troubleshooting and
// QMAIL where they are missing (the program's first start). True when all
// five exist afterwards.
bool EnsureSettingsKeys(reg::Store& store);

}  // namespace qm::common
