// A data folder and an AltaPoint folder made from the error-dialog fixtures
// in a temporary folder, a settings store, the shared values and a scripted
// message-box port: what every error-dialog test starts from.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/tables/run_tables.h"
#include "errordialogs/altapoint_data.h"
#include "errordialogs/dialog_environment.h"
#include "platform/apdb/dbf_connection.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::errordialogs::testing {

// The constructor creates this key and setting() writes below it, so a value set in a test lands
// where the dialogs look for it.
inline constexpr const char* kAppSettingsKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// QM_FIXTURES_DIR must come from the build as a string literal. The name is a subfolder such as
// "data" or "altapoint".
inline std::filesystem::path fixtureFolder(const std::string& name) {
    return std::filesystem::path(QM_FIXTURES_DIR) / "errordialogs" / name;
}

// AltaPoint data that records every changing statement and can be told to
// fail them; reads go to the fixture folder.
class RecordingAltaPointData : public AltaPointData {
public:
    // The two lists belong to the caller and are held by reference, so they must outlive this
    // object. That lets a test read them after the dialog has let go of its AltaPoint data.
    RecordingAltaPointData(const std::filesystem::path& folder, std::vector<apdb::Command>& executed,
                           std::vector<apdb::ErrorKind>& failures)
        : executed(executed), failures(failures), db_(folder) {}

    // A table that does not exist gives an empty list instead of an exception.
    std::vector<std::string> columns(std::string_view table) override {
        std::vector<std::string> names;
        if (db_.tableExists(table))
            for (const auto& field : db_.fields(table))
                names.push_back(field.name);
        return names;
    }
    db::RowSet select(const apdb::Command& command) override { return db_.queryAll(command.text, command.params); }
    // The command is recorded before a failure is thrown, so the list counts attempts: one failure
    // and one retry leave two entries. Nothing is written to the fixture tables, even on success.
    void execute(const apdb::Command& command) override {
        executed.push_back(command);
        if (!failures.empty()) {
            // The kind is copied before the erase, because erasing shifts the list and a reference
            // to its front would then name the next failure.
            const apdb::ErrorKind kind = failures.front();
            failures.erase(failures.begin());
            throw apdb::ApdbError(kind, kind == apdb::ErrorKind::RecordInUse ? apdb::kRecordInUseNumber : 3075,
                                  kind == apdb::ErrorKind::RecordInUse ? "record in use" : "syntax error");
        }
    }

    std::vector<apdb::Command>& executed;
    std::vector<apdb::ErrorKind>& failures;  // thrown by the next executions, in order

private:
    db::Database db_;
};

struct DialogFixture {
    DialogFixture()
        : data(tmp.path() / "data"), altapoint(tmp.path() / "altapoint"), store(tmp.path() / "registry") {
        // The folders must exist before tables are made in them, and the database is opened last,
        // when the tables are in place.
        std::filesystem::create_directories(data);
        std::filesystem::create_directories(altapoint);
        testsupport::makeTablesFromFolder(fixtureFolder("data"), data);
        testsupport::makeTablesFromFolder(fixtureFolder("altapoint"), altapoint);
        common::tables::CreateErrorTable(data);
        store.createKey(kAppSettingsKey);
        shared.DataFolder = data.string();
        // MC selects the carrier's own rows in the message tables, so the tests expect the
        // Medicare texts unless they remove those rows.
        shared.CurrentCarrierAbbr = "MC";
        shared.ClaimType = "PROF";
        shared.APDataFolder = altapoint.string();
        shared.APTableType = "ADS_CDX";
        dataDb = std::make_unique<db::Database>(data);
    }

    // The dialogs work on the fixture's own objects, which is why tests can read their replies
    // from shared afterwards. The fixture must therefore outlive each dialog built from it.
    DialogEnvironment env() { return DialogEnvironment{shared, store, prompter, *dataDb}; }

    void setting(const std::string& name, const reg::Value& value) { store.set(kAppSettingsKey, name, value); }

    // Slot 1 etc. in one call.
    void describe(const std::vector<std::pair<int, std::string>>& filled) {
        // Clearing first makes slots that the call does not name empty, so a second call in one
        // test inherits nothing from the first, not even the claim number.
        shared.ErrorDescriptor.clear();
        for (const auto& [index, text] : filled)
            shared.ErrorDescriptor[static_cast<std::size_t>(index)] = text;
    }

    // The ERRORS rows written so far, in order.
    db::RowSet errorRows() {
        return dataDb->queryAll("SELECT PTNAME, CHARTNO, DOS1, PROCMOD, CHARGE, PROVIDER, R_CODE, REASON, ACTION "
                                "FROM ERRORS");
    }
    // Gives markers for values that are not text, so a null column can be told from an empty
    // string.
    static std::string text(const db::RowSet& rows, std::size_t row, const char* column) {
        const db::Value& v = rows.at(row, column);
        if (const auto* s = std::get_if<std::string>(&v))
            return *s;
        return dbf::isNull(v) ? "<null>" : "<value>";
    }

    // Accepts integer and floating columns alike. Null or text gives -1, so an expected 0.0 proves
    // that a real zero was stored.
    static double number(const db::RowSet& rows, std::size_t row, const char* column) {
        const db::Value& v = rows.at(row, column);
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&v))
            return *d;
        return -1;
    }

    // AltaPoint data over the fixture folder that records into `executed`
    // and fails as `failNext` says.
    AltaPointOpener recordingAltaPoint() {
        // Each call makes a new object, but all of them share the fixture's two lists. The lambda
        // captures the fixture by pointer and must not be used after it is gone.
        return [this](const common::SharedValues&) -> std::unique_ptr<AltaPointData> {
            return std::make_unique<RecordingAltaPointData>(altapoint, executed, failNext);
        };
    }

    // Must stay the first member: the paths and the store below are initialised from it, and
    // members are destroyed in reverse order, so the folder outlives the open database.
    testsupport::TempFolder tmp;
    std::filesystem::path data;
    std::filesystem::path altapoint;
    reg::Store store;
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    std::unique_ptr<db::Database> dataDb;
    std::vector<apdb::Command> executed;
    std::vector<apdb::ErrorKind> failNext;
};

}  // namespace qm::errordialogs::testing
