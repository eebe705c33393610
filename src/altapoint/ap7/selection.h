// The AltaPoint 7 selection window's work without its window: the practice
// databases of the server, the practice shown at opening, and Next (stored
// choices, the RCVIDS check and the service-line query in the shared
// values).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "altapoint/selection_next.h"
#include "common/shared_values.h"
#include "platform/apdb/connection.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::altapoint::ap7 {

using ConnectionOpener = std::function<std::unique_ptr<apdb::Connection>(const apdb::ConnectionSettings&)>;

// The connection settings for `database` from the shared server settings.
// (with the statement and lock time-out of serverTimeoutSeconds).
apdb::ConnectionSettings serverSettings(const common::SharedValues& shared, const std::string& database);

struct PracticeList {
    std::vector<std::string> names;  // the server's databases but "postgres" and the templates, by name
    int preselected = -1;            // the registry's PRACTICE when the server has it
};

// Reads the practice databases through the database "template1". When the
// registry's PRACTICE is among them, PGLastDatabase becomes it. Throws
// ApdbError (no server, a refused login) with the client library's reason.
PracticeList GetAP7PracticeList(common::SharedValues& shared, reg::Store& settings, const ConnectionOpener& open);

// The practice to select at opening: the preselected one, else the INI's
// LAST_DB when listed (exact), else the first; -1 for an empty list.
int practiceToShow(const PracticeList& list, const std::string& lastDb);

// A practice chosen: LAST_DB in the INI file and PGLastDatabase.
void PracticeChosen(common::SharedValues& shared, const std::string& practice);

inline constexpr const char* kNoPracticeTitle = "No Practice Selected!";
inline constexpr const char* kNoPracticeText = "You must select a practice to pull claims from before you may continue...";

// Next: true when the query is built (APLineSelect, APLineWhere, APOrderBy,
// APLineParams, APPracticePrefix, ClaimType set) and the preview may open;
// false after a message, the window to stay open. choices.criteria's
// practiceEntry is the practice database chosen.
bool AP7SelectionNext(const SelectionChoices& choices, common::SharedValues& shared, reg::Store& settings,
                      dlg::Prompter& prompter);

}  // namespace qm::altapoint::ap7
