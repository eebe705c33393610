#include "finishing/run_history.h"

#include "platform/db/db_error.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"

namespace qm::finishing {
namespace {

constexpr std::uint32_t kRecordsPerRead = 256;

std::string textOf(const dbf::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace

RunHistory::RunHistory(const std::filesystem::path& dataFolder) {
    auto found = fs::findCaseBlind(dataFolder, "HIST_TMP.dbf");
    if (!found)
        throw db::DbError(db::ErrorKind::TableMissing,
                          "Cannot find the input table 'HIST_TMP' in " + dataFolder.string() + ".", "HIST_TMP");
    table_ = std::make_unique<dbf::Table>(dbf::Table::open(*found, dbf::Table::Mode::ReadWrite));
}

RunHistory::~RunHistory() = default;

int RunHistory::field(std::string_view name) const {
    const int i = table_->fieldIndex(name);
    if (i < 0)
        throw db::DbError(db::ErrorKind::ColumnMissing,
                          "Item not found in this collection: no field '" + std::string(name) + "' in table HIST_TMP.",
                          "HIST_TMP", table_->path());
    return i;
}

template <class Visit>
void RunHistory::scan(Visit visit) const {
    const std::size_t length = static_cast<std::size_t>(table_->recordLength());
    const std::size_t bufferBytes = length * kRecordsPerRead;
    auto block = std::make_unique_for_overwrite<char[]>(bufferBytes);
    for (std::uint32_t first = 0;; first += kRecordsPerRead) {
        const std::size_t got = table_->readRecords(first, kRecordsPerRead, block.get(), bufferBytes);
        for (std::size_t r = 0; r < got; ++r) {
            const std::string_view record(block.get() + r * length, length);
            if (record[0] != '*') visit(first + static_cast<std::uint32_t>(r), record);
        }
        if (got < kRecordsPerRead) break;
    }
}

void RunHistory::setCharge(std::int64_t claim, double charge) {
    const int chargeField = field("CHARGE");
    if (!indexed_) {
        const int ucn = field("UCN");
        scan([&](std::uint32_t recno, std::string_view record) {
            const dbf::Value v = table_->decodeField(record, ucn);
            std::int64_t number = 0;
            if (const auto* i = std::get_if<std::int64_t>(&v))
                number = *i;
            else if (const auto* d = std::get_if<double>(&v))
                number = static_cast<std::int64_t>(*d);
            else
                return;
            byClaim_[number].push_back({recno, table_->decodeField(record, chargeField)});
        });
        indexed_ = true;
    }
    const auto it = byClaim_.find(claim);
    if (it == byClaim_.end()) return;
    for (ChargeRow& row : it->second) {
        // A row that holds the charge already is left alone.
        const double* held = std::get_if<double>(&row.charge);
        const std::int64_t* whole = std::get_if<std::int64_t>(&row.charge);
        if ((held && *held == charge) || (whole && static_cast<double>(*whole) == charge)) continue;
        table_->put(row.recno, chargeField, dbf::Value(charge));
        row.charge = dbf::Value(charge);
    }
}

std::size_t RunHistory::stampFinishedFile(std::string_view name, std::string_view batch,
                                          std::string_view carrierAbbr, std::string_view folder) {
    const int elexfxd = field("ELEXFXD"), batchField = field("BATCH"), carAbbr = field("CAR_ABBR"),
              carPath = field("CAR_PATH");
    const std::size_t fieldCount = table_->fields().size();
    std::vector<std::pair<std::uint32_t, std::vector<dbf::Value>>> stamped;
    scan([&](std::uint32_t recno, std::string_view record) {
        const dbf::Value held = table_->decodeField(record, elexfxd);
        // A blank CAR_ABBR equals no carrier.
        const bool named = dbf::isNull(held) && !carrierAbbr.empty() &&
                           db::equalsCaseBlind(textOf(table_->decodeField(record, carAbbr)), carrierAbbr);
        const std::string heldName = textOf(held);
        const std::string_view nowNamed = named ? name : std::string_view(heldName);
        // A blank ELEXFXD equals no name.
        const bool placed = !name.empty() && db::equalsCaseBlind(nowNamed, name) &&
                            textOf(table_->decodeField(record, carPath)) != folder;
        if (!named && !placed) return;
        std::vector<dbf::Value> values;
        values.reserve(fieldCount);
        for (std::size_t i = 0; i < fieldCount; ++i) values.push_back(table_->decodeField(record, static_cast<int>(i)));
        if (named) {
            values[static_cast<std::size_t>(elexfxd)] = std::string(name);
            values[static_cast<std::size_t>(batchField)] = std::string(batch);
        }
        if (placed) values[static_cast<std::size_t>(carPath)] = std::string(folder);
        stamped.emplace_back(recno, std::move(values));
    });
    if (stamped.empty()) return 0;
    dbf::HeldWrites<dbf::Table> held(*table_);
    for (const auto& [recno, values] : stamped) table_->putRecord(recno, values);
    return stamped.size();
}

}  // namespace qm::finishing
