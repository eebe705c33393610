// The carrier's rule tables as the element checks look them up: the valid
// values (<abbr>VALID / <abbr>UBVALD), the conditional rules (<abbr>CONDIT),
// the procedure codes with their diagnosis codes (<abbr>CPT) and the ICD9
// list. Each table is read once, at its first lookup in a carrier's check,
// into an index keyed the way the checks ask; the lookups are answered from
// memory after that. Rule tables do not change while a carrier is checked
// (corrections go to the work table and the run tables), so what was read
// stays true until clear() at the next carrier.
//
// A lookup answers exactly what the table's own statement would:
// - numbers compare by value (10 finds 10 and 10.0; blanks find nothing);
// - text compares without regard to ASCII letter case, blank never equals;
// - rows come in the statement's order (SEQ order, or stored order).
// A table whose layout is not the usual one (a key column of another type, a
// column the lookup reads missing) is not held: every lookup then runs the
// table's statement, so its errors are raised where they always were. A
// missing table is looked for again at each lookup (and raises the same
// error each time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/db/database.h"
#include "validation/engine_context.h"

namespace qm::validation {

// The Value column of an element's valid-value rows, in SEQ order (a blank
// Value as "").
struct ValidValueRows {
    std::vector<std::string> values;
    bool anyBlank = false;  // some row's Value is blank
};

// An element's conditional rules, in SEQ order, and per row whether one of
// its second-element address columns (SEGINDEX2, ELEMENT2, SUBEL2) is blank.
struct ConditionalRows {
    std::vector<ConditionalRule> rows;
    std::vector<bool> blankAddress;
};

class CarrierRuleTables {
public:
    // Forgets every table read (a new carrier's check begins).
    void clear();

    // Rows of `table` (<abbr>VALID or <abbr>UBVALD) with SEGINDEX, ELEMENT,
    // SUBELEMENT equal to the address.
    const ValidValueRows& validValues(db::Database& carrierDb, const std::string& table, std::int64_t segIndex,
                                      std::int64_t element, std::int64_t subElement);

    // Rows of `table` (<abbr>CONDIT) with SEGINDEX1, ELEMENT1, SUBEL1 equal to
    // the address.
    const ConditionalRows& conditionalRules(db::Database& carrierDb, const std::string& table, std::int64_t segIndex,
                                            std::int64_t element, std::int64_t subElement);

    // Whether the valid-value (conditional) table is held in memory, and a
    // count that changes whenever that table is read again or forgotten: an
    // answer given while the table was held stays its answer as long as the
    // count is the same.
    bool validValuesHeld() const { return valid_.held == Held::InMemory; }
    std::uint64_t validValuesGeneration() const { return valid_.generation; }
    bool conditionalRulesHeld() const { return condit_.held == Held::InMemory; }
    std::uint64_t conditionalRulesGeneration() const { return condit_.generation; }

    // Whether the carrier folder has `table` (<abbr>CPT); asked of the folder
    // once per carrier.
    bool cptTableExists(db::Database& carrierDb, const std::string& table);
    // The ICD9 column of the rows of `table` whose CPT is the procedure code,
    // in stored order.
    const std::vector<std::string>& cptICD9(db::Database& carrierDb, const std::string& table,
                                            const std::string& procedure);

    // Whether `table` (the ICD9 list, in `db`'s folder) has a row whose ICD9
    // is the code.
    bool icd9Listed(db::Database& db, const std::string& table, std::string_view code);

private:
    enum class Held { NotRead, InMemory, ByStatement };

    struct Address {
        std::int64_t seg = 0, el = 0, sub = 0;
        bool operator==(const Address&) const = default;
    };
    struct AddressHash {
        std::size_t operator()(const Address& a) const noexcept {
            std::uint64_t h = static_cast<std::uint64_t>(a.seg) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<std::uint64_t>(a.el) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
            h ^= static_cast<std::uint64_t>(a.sub) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };

    template <class Rows>
    struct ByAddress {
        Held held = Held::NotRead;
        std::string table;
        std::unordered_map<Address, Rows, AddressHash> rows;
        Rows scratch;  // a lookup answered by the statement
        std::uint64_t generation = 1;
        void reset() {
            ++generation;
            held = Held::NotRead;
            table.clear();
            rows.clear();
            scratch = Rows{};
        }
    };

    struct ByText {
        Held held = Held::NotRead;
        std::string table;
        std::string folder;  // the ICD9 list: the folder it is in
        std::unordered_map<std::string, std::vector<std::string>> rows;
        std::unordered_set<std::string> keys;
        std::vector<std::string> scratch;
        void reset() {
            held = Held::NotRead;
            table.clear();
            folder.clear();
            rows.clear();
            keys.clear();
            scratch.clear();
        }
    };

    bool readValid(db::Database& carrierDb, const std::string& table);
    bool readCondit(db::Database& carrierDb, const std::string& table);
    bool readCpt(db::Database& carrierDb, const std::string& table);
    bool readIcd9(db::Database& db, const std::string& table);

    ByAddress<ValidValueRows> valid_;
    ByAddress<ConditionalRows> condit_;
    ByText cpt_;
    ByText icd9_;
    int cptExists_ = -1;  // -1 not asked yet
    std::string cptExistsTable_;
    const ValidValueRows noValidValues_{};
    const ConditionalRows noConditionalRules_{};
    const std::vector<std::string> noCodes_{};
};

}  // namespace qm::validation
