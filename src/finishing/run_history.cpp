#include "finishing/run_history.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/db/db_error.h"
#include "platform/db/field_values.h"
#include "platform/db/text_field.h"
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
    const std::vector<dbf::FieldDef>& fields = table_->fields();
    const std::size_t fieldCount = fields.size();
    const bool memo = std::any_of(fields.begin(), fields.end(),
                                  [](const dbf::FieldDef& f) { return f.type == dbf::FieldType::Memo; });
    const std::size_t length = static_cast<std::size_t>(table_->recordLength());
    // A text field's value straight from the record image, as decodeField
    // gives it (blank: no value); other kinds go through the codec.
    struct Text {
        bool null = true;
        std::string_view text;
        std::string held;  // the decoded text of a field of another kind
    };
    const auto textAt = [&](std::string_view record, int f, Text& out) {
        const dbf::FieldDef& def = fields[static_cast<std::size_t>(f)];
        if (def.type == dbf::FieldType::Character) {
            out.text = db::detail::storedText(record.data() + table_->fieldOffset(f), def.length);
            out.null = out.text.empty();
            return;
        }
        const dbf::Value v = table_->decodeField(record, f);
        out.null = dbf::isNull(v);
        out.held = textOf(v);
        out.text = out.held;
    };

    // The stamped records, each as putRecord would write it: the stamps in
    // their fields, every other field as its decoded value encodes.
    // The images are written a block at a time as the scan goes, so what is
    // held stays the same whatever the table's size. The stamps are the same
    // for every row: one that cannot be written fails on the first row,
    // before anything is written.
    std::vector<std::uint32_t> recnos;  // of the images in `images`
    std::string images;                 // up to kRecordsPerRead images, one after the other
    std::size_t written = 0;
    std::vector<std::pair<std::uint32_t, std::vector<dbf::Value>>> stamped;  // a table with memo fields
    std::optional<dbf::HeldWrites<dbf::Table>> writes;
    const auto writeImages = [&] {
        if (recnos.empty()) return;
        if (!writes) writes.emplace(*table_);
        for (std::size_t r = 0; r < recnos.size(); ++r)
            table_->putImage(recnos[r], std::string_view(images).substr(r * length, length));
        written += recnos.size();
        recnos.clear();
        images.clear();
    };
    images.reserve(kRecordsPerRead * length);
    Text held, abbr, path;
    scan([&](std::uint32_t recno, std::string_view record) {
        textAt(record, elexfxd, held);
        // A blank CAR_ABBR equals no carrier.
        bool named = false;
        if (held.null && !carrierAbbr.empty()) {
            textAt(record, carAbbr, abbr);
            named = db::equalsCaseBlind(abbr.text, carrierAbbr);
        }
        const std::string_view nowNamed = named ? name : held.text;
        // A blank ELEXFXD equals no name.
        bool placed = false;
        if (!name.empty() && db::equalsCaseBlind(nowNamed, name)) {
            textAt(record, carPath, path);
            placed = path.text != folder;
        }
        if (!named && !placed) return;
        if (memo) {
            std::vector<dbf::Value> values;
            values.reserve(fieldCount);
            for (std::size_t i = 0; i < fieldCount; ++i)
                values.push_back(table_->decodeField(record, static_cast<int>(i)));
            if (named) {
                values[static_cast<std::size_t>(elexfxd)] = std::string(name);
                values[static_cast<std::size_t>(batchField)] = std::string(batch);
            }
            if (placed) values[static_cast<std::size_t>(carPath)] = std::string(folder);
            stamped.emplace_back(recno, std::move(values));
            return;
        }
        if (recnos.size() == kRecordsPerRead) writeImages();
        const std::size_t at = images.size();
        images.append(record);
        char* image = images.data() + at;
        for (std::size_t i = 0; i < fieldCount; ++i) {
            const int f = static_cast<int>(i);
            if ((named && (f == elexfxd || f == batchField)) || (placed && f == carPath)) continue;
            char* bytes = image + table_->fieldOffset(f);
            if (fields[i].type == dbf::FieldType::Character) {
                // Its text, then blanks: the padding of a decoded and encoded text.
                const std::size_t kept = db::detail::storedText(bytes, fields[i].length).size();
                std::fill(bytes + kept, bytes + fields[i].length, ' ');
            } else {
                table_->encodeFieldInto(f, table_->decodeField(record, f), image);
            }
        }
        if (named) {
            table_->encodeFieldInto(elexfxd, dbf::Value(std::string(name)), image);
            table_->encodeFieldInto(batchField, dbf::Value(std::string(batch)), image);
        }
        if (placed) table_->encodeFieldInto(carPath, dbf::Value(std::string(folder)), image);
        recnos.push_back(recno);
    });
    writeImages();
    if (stamped.empty()) return written;
    if (!writes) writes.emplace(*table_);
    for (const auto& [recno, values] : stamped) table_->putRecord(recno, values);
    return written + stamped.size();
}

}  // namespace qm::finishing
