/*
 * Carries a claim selection from the chosen practice to a query waiting for the preview.
 * SelectionNext checks the practice's 01 table, saves the choices, checks RCVIDS and builds the
 * statement; the first check that fails shows a message and returns false. The query reaches the
 * preview through the shared values and is copied there last, once it is complete. PracticeChoice
 * copies those same shared fields, with the data folder, prefix and database, out and back in.
 */
#include "altapoint/selection_next.h"

#include "common/registry_routines.h"
#include "platform/db/database.h"

#include <filesystem>

namespace qm::altapoint {

namespace {

// A database error, whether from opening the folder or asking for the table, counts as a missing
// table, so the caller shows its message.
bool tableThere(const std::string& folder, const std::string& table) {
    try {
        return db::Database(folder).tableExists(table);
    } catch (const db::DbError&) {
        return false;
    }
}

}  // namespace

bool SelectionNext(const SelectionChoices& choices, common::SharedValues& shared, reg::Store& settings,
                   dlg::Prompter& prompter) {
    const std::string prefix = PracticePrefix(choices.criteria.practiceEntry);
    // Table types other than ADS_CDX look for a plain file: prefix "ABC" needs ABC01.adt in the
    // folder. With ADS_CDX the database layer is asked for table ABC01.
    const bool adt = shared.APTableType != "ADS_CDX";
    const bool there = adt ? std::filesystem::exists(std::filesystem::path(shared.APDataFolder) / (prefix + "01.adt"))
                           : tableThere(shared.APDataFolder, prefix + "01");
    if (!there) {
        prompter.messageBox("The data file: '" + prefix + (adt ? "01.adt" : "01.dbf") +
                                "' for the practice you selected could not be found in the specified data directory "
                                "of: '" +
                                shared.APDataFolder +
                                "'. Please either specify another practice, or hit cancel and change your AltaPoint "
                                "Data path to the correct one by choosing 'Settings\\Carrier Setup Options' from the "
                                "main menu.",
                            "", dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    StoreSelectionChoices(choices, prefix, settings);
    // Set before RCVIDS is checked and the query built, so a false return after this point leaves
    // the new prefix and the saved choices in place.
    shared.APPracticePrefix = prefix;

    if (!tableThere(shared.APDataFolder, "RCVIDS")) {
        prompter.messageBox(
            "A necessary support file: 'RCVIDS.dbf' was not found in your specified AltaPoint Data Directory of: '" +
                shared.APDataFolder +
                "' . This table is used to determine which claims go to which carriers, and is required. Please "
                "contact your Quillmark support representative or visit your support web site to obtain a copy of "
                "this important support file.",
            "Required Support File Missing", dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }

    SelectionQuery q;
    try {
        // Built into a local first: when a typed value is rejected, the shared query fields keep
        // what they held.
        q = BuildSelectionQuery(choices.criteria, apdb::Dialect::LocalTables);
    } catch (const SelectionError& e) {
        prompter.messageBox(e.what(), "Quillmark", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return false;
    }
    LeaveQueryForPreview(q, shared);
    return true;
}

void StoreSelectionChoices(const SelectionChoices& choices, const std::string& prefix, reg::Store& settings) {
    const auto routines = common::RegistryRoutines::at(settings, common::kApplicationSettings);
    routines.CreateKey();
    routines.SetRegistryValue("PRACTICE", choices.criteria.practiceEntry, reg::ValueType::String);
    routines.SetRegistryValue("PREFIX", prefix, reg::ValueType::String);
    routines.SetRegistryValue("CK_PAYER_ID", std::int32_t{choices.criteria.electronicOnly ? 1 : 0},
                              reg::ValueType::DWord);
    routines.SetRegistryValue("CK_INS_PMTS", std::int32_t{choices.showInsurancePayments ? 1 : 0},
                              reg::ValueType::DWord);
    routines.SetRegistryValue("CK_PAT_PMTS", std::int32_t{choices.showPatientPayments ? 1 : 0},
                              reg::ValueType::DWord);
}

PracticeChoice PracticeChoice::of(const common::SharedValues& shared) {
    // Filled by position, in the order the struct declares its members. Nearly all are strings, so
    // a swapped pair would still compile.
    return {shared.APDataFolder, shared.APPracticePrefix, shared.PGLastDatabase, shared.APLineSelect,
            shared.APLineWhere,  shared.APOrderBy,        shared.APLineParams,   shared.ClaimType};
}

void PracticeChoice::restore(common::SharedValues& shared) const {
    // Has to cover the same fields as of(). The where text and the params belong together, since
    // values are matched to the '?' marks by position.
    shared.APDataFolder = apDataFolder;
    shared.APPracticePrefix = practicePrefix;
    shared.PGLastDatabase = pgDatabase;
    shared.APLineSelect = lineSelect;
    shared.APLineWhere = lineWhere;
    shared.APOrderBy = orderBy;
    shared.APLineParams = lineParams;
    shared.ClaimType = claimType;
}

void LeaveQueryForPreview(const SelectionQuery& q, common::SharedValues& shared) {
    shared.APLineSelect = q.select;
    shared.APLineWhere = q.where;
    shared.APOrderBy = q.orderBy;
    shared.APLineParams = q.params;
    shared.ClaimType = q.claimType;
}

}  // namespace qm::altapoint
