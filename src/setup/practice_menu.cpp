/*
 * Lists the practice databases of a PostgreSQL server and enters the program into a practice's
 * menu. The two functions at the end are the setup's entry points: they take connection settings
 * from the shared values, open the connection through the caller's opener and do the database work
 * in a guarded step. Entering the program reads the ten menu texts, picks a slot and updates the
 * row just read; on PostgreSQL this is one transaction.
 */
#include "setup/practice_menu.h"

#include "common/routines.h"
#include "platform/ini/profile_lines.h"
#include <algorithm>
#include <cctype>
#include "validation/value_text.h"

namespace qm::setup {
namespace {

std::string trimmed(const std::string& text) { return std::string(ini::trimBlanks(text)); }

}  // namespace

std::vector<std::string> practiceDatabases(apdb::Connection& connection) {
    const db::RowSet rows = connection.query(
        {"select datname from pg_catalog.pg_database where datistemplate = 'FALSE' order by datname", {}});
    std::vector<std::string> names;
    for (const auto& row : rows.rows) {
        const std::string name = validation::textOf(row.at(0));
        if (name != "postgres") names.push_back(name);
    }
    return names;
}

int menuSlot(const std::vector<std::optional<std::string>>& menuTexts) {
    // Slots count from 1, which leaves 0 to mean none. If the first text is another program's and
    // the second has no value, the loop stops at index 1 and returns 2. Texts past the tenth are
    // ignored.
    for (std::size_t i = 0; i < menuTexts.size() && i < 10; ++i) {
        const std::string text = trimmed(menuTexts[i].value_or(""));
        if (text.empty() || text == kMenuText) return static_cast<int>(i) + 1;
    }
    return 0;
}

MenuEntry addProgramToPracticeMenu(apdb::Connection& connection, const std::string& prefix,
                                   const std::string& programPath) {
    const bool pg = connection.dialect() == apdb::Dialect::PostgreSql;
    std::string table = pg ? "practice" : trimmed(prefix) + "01";
    // A table name cannot be a bound parameter and goes into the SQL as text, hence the limit to
    // letters, digits and underscores. The prefix DATA gives DATA01, which passes; a prefix with a
    // blank or a quote inside is refused.
    const bool plainName = !table.empty() && std::all_of(table.begin(), table.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_';
    });
    if (!plainName)
        throw apdb::ApdbError(apdb::ErrorKind::Failed, 3078, "The practice table " + table + " cannot be named.");
    const char* name = pg ? "prg_name" : "PRG_NAME";
    const char* file = pg ? "prg_file" : "PRG_FILE";
    // The row's own address is read as column 0, so that the UPDATE can hit exactly the row that
    // was read without knowing a key. The ten menu texts follow as columns 1 to 10.
    std::string columns = pg ? "ctid::text" : "rowid";
    for (int n = 1; n <= 10; ++n) columns += std::string(", ") + name + std::to_string(n);

    if (pg) connection.execute({"BEGIN", {}});
    try {
        // FOR UPDATE locks the row until the transaction ends, so the ctid just read stays valid
        // and nobody else can take the slot between reading and writing.
        const db::RowSet rows = connection.query(
            {"SELECT " + columns + " FROM " + table + (pg ? " LIMIT 1 FOR UPDATE" : " LIMIT 1"), {}});
        if (rows.rows.empty())
            throw apdb::ApdbError(apdb::ErrorKind::Failed, 3021, "The practice table " + table + " has no row.");
        std::vector<std::optional<std::string>> texts;
        for (int n = 1; n <= 10; ++n) texts.push_back(validation::optionalText(rows.rows[0].at(n)));
        const int slot = menuSlot(texts);
        MenuEntry entry = MenuEntry::NoFreeSlot;
        if (slot) {
            const std::string n = std::to_string(slot);
            const bool own = trimmed(texts[slot - 1].value_or("")) == kMenuText;
            // A new entry in slot 3 on PostgreSQL sets "prg_name3 = ?, prg_file3 = ?" with the
            // menu text, the path and the row address as parameters, in that order. An entry that
            // is the program's own gets just its path replaced.
            std::string set = std::string(file) + n + " = ?";
            db::Params params{programPath};
            if (!own) {
                set = std::string(name) + n + " = ?, " + set;
                params.insert(params.begin(), std::string(kMenuText));
            }
            params.push_back(rows.rows[0].at(0));
            connection.execute({"UPDATE " + table + " SET " + set + (pg ? " WHERE ctid = ?::tid" : " WHERE rowid = ?"),
                                params});
            entry = own ? MenuEntry::PathRenewed : MenuEntry::Added;
        }
        // The commit also runs when no slot was free, which releases the row lock.
        if (pg) connection.execute({"COMMIT", {}});
        return entry;
    } catch (...) {
        // A failure of the rollback is swallowed so that the first error is the one passed on.
        if (pg) {
            try {
                connection.execute({"ROLLBACK", {}});
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace qm::setup

#include "common/error_guard.h"
#include "common/practice_login.h"
#include "common/registry_routines.h"

namespace qm::setup {

std::optional<PracticeList> GetAP7PracticeList(common::SharedValues& shared, reg::Store& store,
                                               dlg::Prompter& prompter, const ConnectionOpener& open) {
    auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    if (!app.KeyExists()) app.CreateKey();
    const std::string practice = app.getText("PRACTICE", "");
    apdb::ConnectionSettings settings;
    settings.tableType = "postgres";
    settings.server = shared.PGServer;
    settings.port = shared.PGPort;
    // A standard PostgreSQL server has this database, so the list can be read before any practice
    // is chosen.
    settings.database = "template1";
    settings.user = shared.PGUser;
    settings.password = shared.PGPassword;

    common::ErrorGuard guard(prompter, "GetAP7PracticeList");
    std::optional<PracticeList> list;
    bool wrongPassword = false;
    guard.step(3, [&] {
        try {
            auto connection = open(settings);
            PracticeList result;
            result.names = practiceDatabases(*connection);
            connection->close();
            // Set last, after the close: an error earlier in the step leaves `list` empty, and the
            // function then returns nullopt.
            list = std::move(result);
        } catch (const std::exception& e) {
            // A wrong password is recognised by the wording of the error. It is only noted here
            // and explained after the step, so that the user gets that advice and not the general
            // error box.
            if (std::string(e.what()).find("password authentication") == std::string::npos) throw;
            wrongPassword = true;
        }
    });
    if (wrongPassword) {
        prompter.messageBox(kWrongPasswordText, "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::None);
        return std::nullopt;
    }
    if (!list) return std::nullopt;
    for (std::size_t i = 0; i < list->names.size(); ++i)
        if (list->names[i] == practice) {
            list->preselected = static_cast<int>(i);
            shared.PGLastDatabase = practice;
        }
    return list;
}

void AddQ5ToAPMenu(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                   const ConnectionOpener& open, const std::string& programPath) {
    apdb::ConnectionSettings settings = common::PracticeConnectionSettings(shared);
    // Another user may hold the lock on the practice row; the limit keeps the setup from waiting
    // for it without end.
    settings.lockTimeoutSeconds = 10;
    const std::string prefix =
        trimmed(common::RegistryRoutines::at(store, common::kApplicationSettings).getText("APDataPrefix", "DATA"));

    common::ErrorGuard guard(prompter, "AddQ5ToAPMenu");
    guard.step(1, [&] {
        std::unique_ptr<apdb::Connection> connection;
        try {
            connection = open(settings);
        } catch (const apdb::ApdbError& e) {
            // Data that cannot be reached gets a message of its own and ends the step normally;
            // other kinds of error go on to the guard.
            if (e.kind() != apdb::ErrorKind::NotAvailable) throw;
            prompter.messageBox("Quillmark could not add itself to the program menu of your AltaPoint practice: " +
                                    std::string(e.what()) +
                                    "\r\n\r\nYou can add it in AltaPoint yourself; the setup goes on.",
                                "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Information);
            return;
        }
        const MenuEntry entry = addProgramToPracticeMenu(*connection, prefix, programPath);
        connection->close();
        if (entry == MenuEntry::NoFreeSlot)
            prompter.messageBox("All ten places of your AltaPoint practice's program menu are taken by other "
                                "programs, so Quillmark was not added to it. You can free a place in AltaPoint and "
                                "add Quillmark yourself; the setup goes on.",
                                "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Information);
    });
}

}  // namespace qm::setup
