// Making the carrier work tables from the raw table of a loaded claim file.
// A carrier's work table holds the rows without a carrier (the file's header
// and trailer rows) and the carrier's own rows, copied unchanged into a new
// table of the raw table's layout and stored in key order:
//   X12 (RAW_ANSI): RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX
//   NSF (RAW_NSF):  PRVHL, CLAIM, DETAIL, the first five characters of RAWDATA
// Rows equal in all keys keep their order in the raw table.
//
// The load writes the raw table in one pass over the file, so a carrier's
// rows stand in a few stretches that are each in key order already (one per
// interchange, say, and the trailer rows). The raw table is read once to find
// them; each work table is then written by merging its stretches as they are
// read. Time grows linearly with the table, memory not at all. Where the
// rows are too scattered, or the raw table holds something this reading does
// not take as SQL would (other fields, numbers stored in another form), the
// work table is made by the ordered SELECT ... INTO instead, with the same
// result.
//
// The X12 load knows each row's carrier and keys as it writes them: it makes
// the plan on the way (RawTablePlanBuilder) and hands it over, so the split
// need not read the raw table once more to find the stretches. The plan is
// taken only while the raw table is still as the load left it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::dbf {
class Table;
}

namespace qm::intake {

enum class RawFormat { X12, Nsf };

// The raw table of a format: RAW_ANSI or RAW_NSF.
std::string_view RawTableOf(RawFormat format);

// What one reading of the raw table found.
class RawTablePlan {
public:
    struct Stretches;  // internal
    struct Collector;  // internal

    // Reads the format's raw table in the database's folder (db::DbError
    // TableMissing when there is none).
    RawTablePlan(db::Database& db, RawFormat format);
    // The plan the load handed over for the format's raw table in the
    // database's folder when the table is still as the load left it
    // (fromLoad() is then true); else the plan of a reading, as above.
    static RawTablePlan forTable(db::Database& db, RawFormat format);
    ~RawTablePlan();
    RawTablePlan(RawTablePlan&&) noexcept;
    RawTablePlan& operator=(RawTablePlan&&) noexcept;

    RawFormat format() const { return format_; }
    // False when the raw table holds other fields than the reading takes;
    // carriers() is then empty and every table is made by SQL.
    bool readable() const { return readable_; }
    // The carrier abbreviations of the live rows other than blank and "XC",
    // each once without regard to letter case (as first spelled), in the
    // order they first appear: what SELECT DISTINCT CARRIER ... WHERE CARRIER
    // IS NOT NULL AND CARRIER <> 'XC' answers.
    const std::vector<std::string>& carriers() const { return carriers_; }
    // True when the plan is the one the load handed over.
    bool fromLoad() const { return fromLoad_; }
    // Plans that find the same carriers and the same stretches for each.
    friend bool operator==(const RawTablePlan& a, const RawTablePlan& b);

private:
    friend class RawTablePlanBuilder;
    explicit RawTablePlan(RawFormat format);
    friend std::int64_t MakeCarrierWorkTable(db::Database&, const RawTablePlan&, std::string_view, std::string_view);
    const Stretches* stretchesOf(std::string_view abbr) const;

    RawFormat format_;
    bool readable_ = false;
    bool fromLoad_ = false;
    std::uint32_t recordCount_ = 0;
    std::vector<std::string> carriers_;
    std::vector<std::unique_ptr<Stretches>> stretches_;  // by carrier, as carriers_
};

// The plan of the X12 raw table made while the load appends its rows, as the
// reading would find it.
class RawTablePlanBuilder {
public:
    // RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX
    using Keys = std::array<std::int64_t, 7>;

    // For the rows about to be appended to `raw`, the X12 raw table, empty
    // now. A table of another layout gets no plan.
    explicit RawTablePlanBuilder(const dbf::Table& raw);
    ~RawTablePlanBuilder();
    RawTablePlanBuilder(const RawTablePlanBuilder&) = delete;
    RawTablePlanBuilder& operator=(const RawTablePlanBuilder&) = delete;

    // The row just appended as record `recno`, with the CARRIER and the
    // number keys it was written with.
    void add(std::uint32_t recno, std::string_view carrier, const Keys& keys);
    // The table may hold rows add() did not see: no plan is handed over.
    void spoil();
    // Hands the plan over to the next RawTablePlan::forTable() of this
    // table, which takes it while no table has been written in this process
    // since and the file is the same, of the same length and time of change;
    // a plan handed over earlier goes. Nothing is handed over when the table
    // does not hold exactly the rows added.
    void handOver(const dbf::Table& raw);

private:
    std::unique_ptr<RawTablePlan> plan_;
    std::unique_ptr<RawTablePlan::Collector> rows_;
    std::uint32_t next_ = 0;  // the record number the next row must have
};

// Makes `table` (a new .dbf in the database's folder) for carrier `abbr`
// from the plan's raw table: every live row whose CARRIER is blank or equals
// `abbr` without regard to letter case, as the statement
//   SELECT * INTO <table> FROM <raw> WHERE CARRIER IS NULL OR CARRIER = <abbr>
//   ORDER BY <keys>, rowid
// makes it. Returns the rows written. db::DbError BadName for a name that is
// not letters, digits and '_', Exists when the table is there already;
// nothing is left behind when it fails.
//
// The plan stays good while the raw table keeps its rows; changing other
// carriers' rows to "XC" does not disturb it.
std::int64_t MakeCarrierWorkTable(db::Database& db, const RawTablePlan& plan, std::string_view abbr,
                                  std::string_view table);

}  // namespace qm::intake
