/*
 * Connects the selection window's choices to the server and to the preview. GetAP7PracticeList
 * reads the database names, practiceToShow picks the one to select, and PracticeChosen records a
 * change. AP7SelectionNext then stores the choices, checks for the routing table and leaves the
 * finished query in the shared values. PGLastDatabase is the state they share: it names the
 * practice that a later connection opens.
 */
#include "altapoint/ap7/selection.h"

#include <filesystem>

#include "altapoint/ap7/selection_query.h"
#include "altapoint/ap7/server_settings.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "platform/db/database.h"

namespace qm::altapoint::ap7 {

apdb::ConnectionSettings serverSettings(const common::SharedValues& shared, const std::string& database) {
    apdb::ConnectionSettings s;
    s.tableType = "postgres";
    s.server = shared.PGServer;
    s.port = shared.PGPort;
    s.database = database;
    s.user = shared.PGUser;
    s.password = shared.PGPassword;
    // A locked row or a statement that never ends fails with the server's
    // reason instead of holding the program (a wait for a lock is told as
    // such: the statement's own limit is the longer).
    s.lockTimeoutSeconds = serverTimeoutSeconds(shared);
    // A server time-out of 30 gives 30 seconds for a lock and 60 for the whole statement.
    s.statementTimeoutSeconds = 2 * s.lockTimeoutSeconds;
    return s;
}

PracticeList GetAP7PracticeList(common::SharedValues& shared, reg::Store& settings, const ConnectionOpener& open) {
    const auto routines = common::RegistryRoutines::at(settings, common::kApplicationSettings);
    const std::string preselect = routines.getText("PRACTICE");
    // No practice need be known yet: pg_database lists the databases of the whole server,
    // whichever one the connection is made to.
    auto connection = open(serverSettings(shared, "template1"));
    const db::RowSet rows = connection->query(
        {"select datname from pg_catalog.pg_database where datistemplate = 'FALSE' order by datname", {}});
    connection->close();
    PracticeList list;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto* name = std::get_if<std::string>(&rows.at(r, "datname"));
        if (!name || *name == "postgres")
            continue;
        list.names.push_back(*name);
        if (*name == preselect) {
            // The index counts the names kept, not the rows read. With alpha, postgres and zeta,
            // zeta is row 2 but index 1.
            list.preselected = static_cast<int>(list.names.size()) - 1;
            shared.PGLastDatabase = *name;
        }
    }
    return list;
}

int practiceToShow(const PracticeList& list, const std::string& lastDb) {
    if (list.names.empty())
        return -1;
    if (list.preselected >= 0)
        return list.preselected;
    // With alpha and beta listed and nothing preselected, "beta" gives 1, while "Beta" finds no
    // match and falls to 0.
    for (std::size_t i = 0; !lastDb.empty() && i < list.names.size(); ++i)
        if (list.names[i] == lastDb)
            return static_cast<int>(i);
    return 0;
}

void PracticeChosen(common::SharedValues& shared, const std::string& practice) {
    common::cIniFile::forDataFolder(shared.DataFolder).setValue(kAltaSection, "LAST_DB", practice);
    shared.PGLastDatabase = practice;
}

bool AP7SelectionNext(const SelectionChoices& choices, common::SharedValues& shared, reg::Store& settings,
                      dlg::Prompter& prompter) {
    const std::string& practice = choices.criteria.practiceEntry;
    if (practice.empty()) {
        prompter.messageBox(kNoPracticeText, kNoPracticeTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    shared.PGLastDatabase = practice;  // the chosen practice, saved as LAST_PGDB
    // Saved before the checks below, so the settings and choices are kept even when Next is
    // refused.
    SaveAP7ServerInfo(shared, settings);
    const std::string prefix = PracticePrefix(practice);
    StoreSelectionChoices(choices, prefix, settings);
    shared.APPracticePrefix = prefix;

    bool rcvids = false;
    try {
        rcvids = db::Database(shared.DataFolder).tableExists("RCVIDS");
    } catch (const db::DbError&) {
    }
    if (!rcvids) {
        prompter.messageBox(
            "A necessary support file: 'RCVIDS.dbf' was not found in the expected location. This table is used to "
            "determine which claims go to which carriers, and is thus required. Please contact your Quillmark "
            "support representative or visit your support web site to obtain a copy of this important support file.",
            "Required Support File Missing", dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }

    // Built apart from the shared values: when a field is refused, LeaveQueryForPreview is not
    // reached and no half-built query gets to the preview.
    SelectionQuery q;
    try {
        q = BuildAP7SelectionQuery(choices.criteria);
    } catch (const SelectionError& e) {
        prompter.messageBox(e.what(), "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return false;
    }
    LeaveQueryForPreview(q, shared);
    return true;
}

}  // namespace qm::altapoint::ap7
