/*
 * Reads a carrier's valid values, conditional rules and procedure codes, and an ICD9 list, whole
 * into keyed memory, so that repeated lookups need no statement each. A lookup first reads its
 * table if another one, or none, is held. It then searches the map, or runs its own statement when
 * the columns do not suit a map or the read failed. The Held state of each table carries that
 * choice from one call to the next. Results are references into this object, so a caller must not
 * count on them after a later lookup or clear().
 */
#include "validation/carrier_rule_tables.h"

#include "platform/db/recordset.h"
#include "validation/lookup_keys.h"
#include "platform/ascii.h"

namespace qm::validation {
namespace {

// The pointer leads into the caller's vector and lasts only as long as that does; null when no
// name matches.
const dbf::FieldDef* fieldNamed(const std::vector<dbf::FieldDef>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (ascii::equalsCaseBlind(f.name, name)) return &f;
    return nullptr;
}

// Null counts as no number field, so a missing column can be passed straight in from fieldNamed
// and fails the test like one of the wrong type.
bool isNumberField(const dbf::FieldDef* f) {
    return f && (f->type == dbf::FieldType::Numeric || f->type == dbf::FieldType::Float);
}

bool isTextField(const dbf::FieldDef* f) {
    return f && (f->type == dbf::FieldType::Character || f->type == dbf::FieldType::Memo);
}

// Every named column is in the table.
bool hasColumns(const std::vector<dbf::FieldDef>& fields, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (!fieldNamed(fields, n)) return false;
    return true;
}

// The fields of a table that is there; false when it is not (the lookup's
// own statement then raises the error).
bool fieldsOf(db::Database& db, const std::string& table, std::vector<dbf::FieldDef>& fields) {
    if (!db.tableExists(table)) return false;
    fields = db.fields(table);
    return true;
}

// Runs a table read; false when it failed (the table is not there, or could
// not be read): the lookup then runs its own statement, which raises the
// table's error as it always did.
template <class Read>
bool readOrNot(Read&& read) {
    try {
        // Rows gathered before the failure may still lie in the map; the callers set Held::NotRead
        // on false, which keeps the lookup away from them.
        return read();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Rows changed in the database after a read are not noticed, so this must run before they can be
// seen. The ICD9 list also compares its folder, but the other tables are known by name alone:
// moving to another database with the same table name needs this call too.
void CarrierRuleTables::clear() {
    valid_.reset();
    condit_.reset();
    cpt_.reset();
    icd9_.reset();
    // -1 means not asked yet; 0 and 1 are remembered answers.
    cptExists_ = -1;
    cptExistsTable_.clear();
}

// ---- valid values ----

bool CarrierRuleTables::readValid(db::Database& carrierDb, const std::string& table) {
    valid_.reset();
    valid_.table = table;
    std::vector<dbf::FieldDef> fields;
    if (!fieldsOf(carrierDb, table, fields)) return false;
    // The map is keyed by whole numbers, so it can stand in for the statement only when the
    // address columns are numeric. Otherwise ByStatement is kept and true returned, which spares
    // later lookups of this table another look at its fields.
    if (!isNumberField(fieldNamed(fields, "SEGINDEX")) || !isNumberField(fieldNamed(fields, "ELEMENT")) ||
        !isNumberField(fieldNamed(fields, "SUBELEMENT")) || !hasColumns(fields, {"SEQ", "Value"})) {
        valid_.held = Held::ByStatement;
        return true;
    }
    // The same SEQ order as the statement in validValues, so both ways list the values alike.
    auto rows = carrierDb.query("SELECT SEGINDEX, ELEMENT, SUBELEMENT, Value FROM " + table + " ORDER BY SEQ");
    while (rows.next()) {
        Address a;
        // Lookups ask by three integers; a row lacking a whole-number key in one of them is left
        // out.
        if (!wholeNumberKey(rows.get(0), false, a.seg) || !wholeNumberKey(rows.get(1), false, a.el) ||
            !wholeNumberKey(rows.get(2), false, a.sub)) continue;
        ValidValueRows& r = valid_.rows[a];
        // A null Value is flagged and still added below, so the list keeps one entry per row.
        if (rows.isNull(3)) r.anyBlank = true;
        r.values.push_back(rows.text(3));
    }
    valid_.held = Held::InMemory;
    return true;
}

// With rows "A" and null both at address 12, 3, 0, asking for 12, 3, 0 gives two values and
// anyBlank true; asking for 12, 3, 1 gives the shared empty result.
const ValidValueRows& CarrierRuleTables::validValues(db::Database& carrierDb, const std::string& table,
                                                     std::int64_t segIndex, std::int64_t element,
                                                     std::int64_t subElement) {
    if (valid_.held == Held::NotRead || valid_.table != table) {
        // After a failed read this call goes on to the statement, and the next call tries the read
        // again.
        if (!readOrNot([&] { return readValid(carrierDb, table); })) valid_.held = Held::NotRead;
    }
    if (valid_.held == Held::InMemory) {
        auto it = valid_.rows.find(Address{segIndex, element, subElement});
        return it == valid_.rows.end() ? noValidValues_ : it->second;
    }
    ValidValueRows& out = valid_.scratch;
    // A fresh value also drops the anyBlank left by the previous statement lookup.
    out = ValidValueRows{};
    db::Recordset rows = db::Recordset::openTable(carrierDb, table, "SEGINDEX = ? AND ELEMENT = ? AND SUBELEMENT = ?",
                                                  "SEQ", {segIndex, element, subElement});
    for (; !rows.eof(); rows.moveNext()) {
        if (rows.isNull("Value")) out.anyBlank = true;
        out.values.push_back(rows.text("Value"));
    }
    return out;
}

// ---- conditional rules ----

namespace {

// The columns of a conditional rule row, by name, from any row source.
template <class Source>
void readConditionalRow(const Source& rs, ConditionalRows& out) {
    // Serves both the whole-table read and the single statement, so a rule comes out the same
    // either way.
    ConditionalRule r;
    bool blank = false;
    auto number = [&](std::string_view column) -> long {
        // A null number becomes 0 but marks the row: SEGINDEX2 7, ELEMENT2 null, SUBEL2 0 gives 7,
        // 0, 0 with blank true, which tells it from a stored 0.
        if (rs.isNull(column)) {
            blank = true;
            return 0;
        }
        return static_cast<long>(rs.integer(column));
    };
    r.SEQ = static_cast<long>(rs.integer("SEQ"));
    if (!rs.isNull("REQ_BY")) r.REQ_BY = rs.text("REQ_BY");
    r.SEGINDEX2 = number("SEGINDEX2");
    r.ELEMENT2 = number("ELEMENT2");
    r.SUBEL2 = number("SUBEL2");
    if (!rs.isNull("Valid")) r.Valid = rs.text("Valid");
    r.msg = rs.text("msg");
    r.REC_FLD1 = rs.text("REC_FLD1");
    r.REC_FLD2 = rs.text("REC_FLD2");
    out.rows.push_back(std::move(r));
    // Pushed together with the rule, so one index serves both lists.
    out.blankAddress.push_back(blank);
}

}  // namespace

bool CarrierRuleTables::readCondit(db::Database& carrierDb, const std::string& table) {
    condit_.reset();
    condit_.table = table;
    std::vector<dbf::FieldDef> fields;
    if (!fieldsOf(carrierDb, table, fields)) return false;
    // Only the first address is the key and must be numeric; the second is merely read from the
    // row, so its columns need only be present.
    if (!isNumberField(fieldNamed(fields, "SEGINDEX1")) || !isNumberField(fieldNamed(fields, "ELEMENT1")) ||
        !isNumberField(fieldNamed(fields, "SUBEL1")) ||
        !hasColumns(fields, {"SEQ", "REQ_BY", "SEGINDEX2", "ELEMENT2", "SUBEL2", "Valid", "msg", "REC_FLD1",
                             "REC_FLD2"})) {
        condit_.held = Held::ByStatement;
        return true;
    }
    auto rows = carrierDb.query(
        "SELECT SEGINDEX1, ELEMENT1, SUBEL1, SEQ, REQ_BY, SEGINDEX2, ELEMENT2, SUBEL2, Valid, msg, REC_FLD1, "
        "REC_FLD2 FROM " +
        table + " ORDER BY SEQ");
    while (rows.next()) {
        Address a;
        if (!wholeNumberKey(rows.get(0), false, a.seg) || !wholeNumberKey(rows.get(1), false, a.el) ||
            !wholeNumberKey(rows.get(2), false, a.sub)) continue;
        // The first row of an address creates its entry; later ones append in SEQ order.
        readConditionalRow(rows, condit_.rows[a]);
    }
    condit_.held = Held::InMemory;
    return true;
}

const ConditionalRows& CarrierRuleTables::conditionalRules(db::Database& carrierDb, const std::string& table,
                                                           std::int64_t segIndex, std::int64_t element,
                                                           std::int64_t subElement) {
    if (condit_.held == Held::NotRead || condit_.table != table) {
        if (!readOrNot([&] { return readCondit(carrierDb, table); })) condit_.held = Held::NotRead;
    }
    if (condit_.held == Held::InMemory) {
        auto it = condit_.rows.find(Address{segIndex, element, subElement});
        return it == condit_.rows.end() ? noConditionalRules_ : it->second;
    }
    ConditionalRows& out = condit_.scratch;
    out = ConditionalRows{};
    db::Recordset rs = db::Recordset::openTable(carrierDb, table, "SEGINDEX1 = ? AND ELEMENT1 = ? AND SUBEL1 = ?",
                                                "SEQ", {segIndex, element, subElement});
    for (; !rs.eof(); rs.moveNext()) readConditionalRow(rs, out);
    return out;
}

// ---- procedure codes ----

bool CarrierRuleTables::cptTableExists(db::Database& carrierDb, const std::string& table) {
    // The answer, a no included, is kept for this table name until clear() or another name.
    if (cptExists_ < 0 || cptExistsTable_ != table) {
        cptExists_ = carrierDb.tableExists(table) ? 1 : 0;
        cptExistsTable_ = table;
    }
    return cptExists_ == 1;
}

bool CarrierRuleTables::readCpt(db::Database& carrierDb, const std::string& table) {
    cpt_.reset();
    cpt_.table = table;
    std::vector<dbf::FieldDef> fields;
    if (!fieldsOf(carrierDb, table, fields)) return false;
    if (!isTextField(fieldNamed(fields, "CPT")) || !hasColumns(fields, {"ICD9"})) {
        cpt_.held = Held::ByStatement;
        return true;
    }
    auto rows = carrierDb.query("SELECT CPT, ICD9 FROM " + table);
    while (rows.next()) {
        if (rows.isNull(0)) continue;
        // Codes differing only in case share one list, and a procedure with several rows collects
        // the ICD9 text of each.
        cpt_.rows[caseBlindKey(rows.text(0))].push_back(rows.text(1));
    }
    cpt_.held = Held::InMemory;
    return true;
}

const std::vector<std::string>& CarrierRuleTables::cptICD9(db::Database& carrierDb, const std::string& table,
                                                           const std::string& procedure) {
    if (cpt_.held == Held::NotRead || cpt_.table != table) {
        if (!readOrNot([&] { return readCpt(carrierDb, table); })) cpt_.held = Held::NotRead;
    }
    if (cpt_.held == Held::InMemory) {
        if (procedure.empty()) return noCodes_;  // blank CPT fields are never ''
        auto it = cpt_.rows.find(caseBlindKey(procedure));
        return it == cpt_.rows.end() ? noCodes_ : it->second;
    }
    std::vector<std::string>& out = cpt_.scratch;
    out.clear();
    db::Recordset rows = db::Recordset::openTable(carrierDb, table, "CPT = ?", {}, {procedure});
    for (; !rows.eof(); rows.moveNext()) out.push_back(rows.text("ICD9"));
    return out;
}

// ---- the ICD9 list ----

bool CarrierRuleTables::readIcd9(db::Database& db, const std::string& table) {
    icd9_.reset();
    icd9_.table = table;
    // The folder is part of what identifies this list, since the same table name may be asked for
    // in another database.
    icd9_.folder = db.folder().native();
    std::vector<dbf::FieldDef> fields;
    if (!fieldsOf(db, table, fields)) return false;
    if (!isTextField(fieldNamed(fields, "ICD9"))) {
        icd9_.held = Held::ByStatement;
        return true;
    }
    auto rows = db.query("SELECT ICD9 FROM " + table);
    // Only membership is asked, so duplicates collapse in the set.
    while (rows.next())
        if (!rows.isNull(0)) icd9_.keys.insert(caseBlindKey(rows.text(0)));
    icd9_.held = Held::InMemory;
    return true;
}

bool CarrierRuleTables::icd9Listed(db::Database& db, const std::string& table, std::string_view code) {
    if (icd9_.held == Held::NotRead || icd9_.table != table || icd9_.folder != db.folder().native()) {
        if (!readOrNot([&] { return readIcd9(db, table); })) icd9_.held = Held::NotRead;
    }
    // An empty code is answered as not listed without searching the keys.
    if (icd9_.held == Held::InMemory) return !code.empty() && icd9_.keys.count(caseBlindKey(code)) > 0;
    // One row is enough to prove the code is there.
    auto rows = db.query("SELECT ICD9 FROM " + table + " WHERE ICD9 = ? LIMIT 1", {std::string(code)});
    return rows.next();
}

}  // namespace qm::validation
