// What both error dialogs work with while one error is shown: the shared run
// values (the error descriptor, ErrorDecision, the valid values, the
// rendering provider's identifier, the carrier and the modes), the settings
// store, the message-box port, and the data folder's tables (HIST_TMP,
// ERRORS, RENDPROV, ANSIMSGS, APMSGS).
#pragma once

#include <cstdint>
#include <string>

#include "common/shared_values.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::errordialogs {

struct DialogEnvironment {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    db::Database& dataDb;
};

// The rule matrix row being applied when the error was raised.
struct RuleInFocus {
    std::int64_t segIndex = 0;  // SEGINDEX
    std::string elementId;      // ELEMENT_ID
    // The CARRIER column a rule of Type "C" fills the value from; empty for
    // a value that comes from the practice's claim.
    std::string carrierColumn = {};
};

// The replies the dialogs leave in ErrorDecision.
inline constexpr const char* kStopReply = "{Stop}";
inline constexpr const char* kIgnoreReply = "{Ignore}";
inline constexpr const char* kExcludeReply = "{Exclude}";

}  // namespace qm::errordialogs
