// The run tables the report tests read (HIST_TMP, ERRORS, PWK) made in a
// temporary data folder with the program's own layouts, and a settings store
// for the Reports key.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "common/tables/history_tables.h"
#include "common/tables/run_tables.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "support/temp_folder.h"

namespace qm::finishing::testing {

// One row for HIST_TMP. The optional members tell a missing value from an empty one: an unset
// carrier, dos or charge is bound as a default db::Value, while an empty chart or name is bound as
// empty text.
struct Claim {
    std::optional<std::string> carrier;
    std::string chart, last, first, middle;
    std::optional<std::string> dos;  // YYYY-MM-DD
    std::string procedure;
    std::optional<double> charge;
};

// One row for ERRORS. Only chart, dos and action can be left unset; the other members are always
// bound as text, even when empty.
struct LoggedError {
    std::optional<std::string> chart;
    std::string patient;
    std::optional<std::string> dos;
    std::string procedure, code, reason;
    std::optional<std::string> action;
};

struct Paperwork {
    std::string npi, submitter, subId, contact, phone, payer, acn, claim;
};

// Turns an unset optional into a default-constructed db::Value and a set one into a text value. A
// set but empty string takes the text branch, so a test can store both cases and compare them.
inline db::Value opt(const std::optional<std::string>& v) {
    return v ? db::Value(*v) : db::Value();
}

inline void addClaims(const std::filesystem::path& folder, const std::vector<Claim>& claims) {
    // The table is made only when no file of that name exists in any letter case, so a second call
    // appends to the rows of the first instead of creating the table again.
    if (!fs::findCaseBlind(folder, "HIST_TMP.dbf"))
        common::tables::CreateTempHXTable(folder);
    db::Database database(folder);
    // Values are bound by position, so the order in the braces must match the column list.
    // EXCLUDED is not bound: each row gets 0, and a test needing another value has to update the
    // row itself.
    for (const Claim& c : claims)
        database.exec(
            "INSERT INTO HIST_TMP (CARRIER, CHARTNO, LNAME, FNAME, MINIT, DOS1, PROCMOD, CHARGE, EXCLUDED) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
            {opt(c.carrier), c.chart, c.last, c.first, c.middle, opt(c.dos), c.procedure,
             c.charge ? db::Value(*c.charge) : db::Value()});
}

inline void addErrors(const std::filesystem::path& folder, const std::vector<LoggedError>& errors) {
    // As in addClaims, creation is skipped when the table is present, so calls add up. An empty
    // errors list still leaves an existing, empty table behind.
    if (!fs::findCaseBlind(folder, "Errors.dbf"))
        common::tables::CreateErrorTable(folder);
    db::Database database(folder);
    for (const LoggedError& e : errors)
        database.exec("INSERT INTO ERRORS (CHARTNO, PTNAME, DOS1, PROCMOD, R_CODE, REASON, ACTION) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {opt(e.chart), e.patient, opt(e.dos), e.procedure, e.code, e.reason, opt(e.action)});
}

inline void addPaperwork(const std::filesystem::path& folder, const std::vector<Paperwork>& rows) {
    if (!fs::findCaseBlind(folder, "PWK.dbf"))
        common::tables::CreatePWKTable(folder);
    db::Database database(folder);
    // These members are plain strings, so a row made here can hold empty text but not an unset
    // value.
    for (const Paperwork& p : rows)
        database.exec("INSERT INTO PWK (NPI, SUBMITTER, SUB_ID, CONTACT, PHONE, PAYER, ACN, CLM) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {p.npi, p.submitter, p.subId, p.contact, p.phone, p.payer, p.acn, p.claim});
}

// n errors, each with its own chart number "C<i>".
inline std::vector<LoggedError> numberedErrors(int n) {
    std::vector<LoggedError> out;
    // Counting starts at 1: numberedErrors(2) gives C1 and C2 with codes E1 and E2, all sharing
    // one date and procedure. An n of 0 or less gives an empty list. The braces fill LoggedError
    // by position, so reordering its members would silently shift these texts.
    for (int i = 1; i <= n; ++i)
        out.push_back({"C" + std::to_string(i), "PATIENT " + std::to_string(i), "2010-06-01", "99213", "E" +
                       std::to_string(i), "Reason " + std::to_string(i), "Action " + std::to_string(i)});
    return out;
}

// A settings store in its own file with the Reports key made.
class Settings {
public:
    explicit Settings(const std::filesystem::path& folder)
        : store_(std::make_unique<reg::Store>(folder / "registry")) {
        // The key is made here so that text() and number() can write their values straight away.
        store_->createKey(key());
    }
    reg::Store& store() { return *store_; }
    void text(const std::string& name, const std::string& value) { store_->set(key(), name, reg::Value::string(value)); }
    void number(const std::string& name, std::uint32_t value) { store_->set(key(), name, reg::Value::dword(value)); }

private:
    // Builds the full path, root and subkey joined by a backslash, in one place so that the
    // constructor and both setters address the same key.
    static std::string key() {
        return std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(common::kReports);
    }
    std::unique_ptr<reg::Store> store_;
};

}  // namespace qm::finishing::testing
