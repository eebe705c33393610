#include "validation/work_table_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

#include "platform/db/field_values.h"
#include "platform/db/text_field.h"
#include "platform/dbf/dbf.h"
#include "validation/lookup_keys.h"
#include "validation/value_text.h"

namespace qm::validation {
namespace {

// A whole number as the finishing holds it (32 bits, beyond them the nearest).
std::int32_t to32(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// The columns the walk reads, in the order the statement and the re-read
// take them.
constexpr std::uint32_t kRecordsPerRead = 256;
constexpr std::size_t kTextChunk = 4096;

constexpr const char* kColumns[] = {"SEGINDEX", "CLAIM", "PRVHL", "SBRHL", "PATHL", "EXCLUDED", "RAWDATA", "RAWDATA2"};

bool numberField(const dbf::Table& table, std::string_view name) {
    const int i = table.fieldIndex(name);
    if (i < 0) return false;
    const auto type = table.fields()[static_cast<std::size_t>(i)].type;
    return type == dbf::FieldType::Numeric || type == dbf::FieldType::Float;
}

}  // namespace

void WorkTableRows::clear() {
    open_ = false;
    rows_.clear();
    rows_.shrink_to_fit();
    wideKeys_.clear();
    text_.clear();
    text_.shrink_to_fit();  // frees the pieces' vector; the pieces went with clear()
    claimRuns_.clear();
    claimRuns_.shrink_to_fit();
    reader_.reset();
    records_.reset();
    logged_ = false;
    device_ = inode_ = fileMark_ = 0;
    carrierDb_ = nullptr;
    table_.clear();
    generation_ = 1;
    knownChanges_ = 0;
}

void WorkTableRows::store(std::size_t position, Row& row, const Keys& keys, std::string_view first,
                          std::string_view rest, bool raw2Null) {
    row.seg = to32(keys.seg);
    row.claim = to32(keys.claim);
    row.prv = to32(keys.prv);
    row.sbr = to32(keys.sbr);
    row.pat = to32(keys.pat);
    row.wide = row.seg != keys.seg || row.claim != keys.claim || row.prv != keys.prv || row.sbr != keys.sbr ||
               row.pat != keys.pat;
    if (row.wide)
        wideKeys_[position] = keys;
    else if (!wideKeys_.empty())
        wideKeys_.erase(position);
    row.claimNull = keys.claimNull;
    row.excluded = keys.excluded;
    row.raw2Null = raw2Null;
    // A row read again keeps its place in the text when its text is the same.
    if (row.generation == 0 && row.rawLength == first.size() && row.raw2Length == rest.size() &&
        raw(row) == first && raw2(row) == rest)
        return;
    const std::size_t length = first.size() + rest.size();
    if (text_.empty() || text_.back().size() + length > text_.back().capacity()) {
        text_.emplace_back();
        text_.back().reserve(std::max(kTextChunk, length));
    }
    std::string& piece = text_.back();
    row.chunk = static_cast<std::uint32_t>(text_.size() - 1);
    row.textAt = static_cast<std::uint32_t>(piece.size());
    row.rawLength = static_cast<std::uint32_t>(first.size());
    row.raw2Length = static_cast<std::uint32_t>(rest.size());
    piece += first;
    piece += rest;
}

// One field of a record image as the walk's cursor reads it. Text fields and
// whole numbers in their plain form are read straight from the bytes, the
// way the table codec reads them; anything else goes through the codec.
class WorkTableRows::RecordFields {
    struct Column {
        int field = 0;
        std::size_t at = 0, width = 0;
        bool text = false, wholeNumber = false, logical = false;
    };

public:
    explicit RecordFields(const dbf::Table& file) : file_(file) {}

    bool find(const char* const* names, std::size_t count) {
        for (std::size_t c = 0; c < count; ++c) {
            const int i = file_.fieldIndex(names[c]);
            if (i < 0) return false;
            const dbf::FieldDef& f = file_.fields()[static_cast<std::size_t>(i)];
            columns_.push_back({i, static_cast<std::size_t>(file_.fieldOffset(i)), static_cast<std::size_t>(f.length),
                                f.type == dbf::FieldType::Character,
                                (f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float) &&
                                    f.decimals == 0,
                                f.type == dbf::FieldType::Logical});
        }
        return true;
    }

    // Only for a text field: its bytes without the blanks and NULs that end
    // them (empty: the field is Null).
    bool isText(std::size_t c) const { return columns_[c].text; }
    std::string_view text(std::string_view record, std::size_t c) const {
        return db::detail::storedText(record.data() + columns_[c].at, static_cast<int>(columns_[c].width));
    }
    // Only for a text field: its bytes whole, as stored.
    std::string_view whole(std::string_view record, std::size_t c) const {
        return record.substr(columns_[c].at, columns_[c].width);
    }

    // A whole number field read straight from its bytes: Number (in `n`),
    // Blank (Null), or Other when the codec must read it. `asFinishing`
    // tells whether a Number is in the plain form the finishing reads the
    // same way (PlainWholeNumber).
    enum class Read { Number, Blank, Other };
    Read number(std::string_view record, std::size_t c, std::int64_t& n, bool& asFinishing) const {
        return numberIn(columns_[c], record, n, asFinishing);
    }
    static Read numberIn(const Column& col, std::string_view record, std::int64_t& n, bool& asFinishing) {
        asFinishing = false;
        if (col.wholeNumber) {
            std::string_view bytes = record.substr(col.at, col.width);
            // Numbers stand at the right: the blanks before them go eight at
            // a time first.
            constexpr std::uint64_t kEightBlanks = 0x2020202020202020ull;
            for (std::uint64_t word = 0; bytes.size() >= 8; bytes.remove_prefix(8)) {
                std::memcpy(&word, bytes.data(), 8);
                if (word != kEightBlanks) break;
            }
            bool blanksOnly = true;  // no NUL around the number
            while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\0')) {
                blanksOnly = blanksOnly && bytes.front() == ' ';
                bytes.remove_prefix(1);
            }
            while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
                blanksOnly = blanksOnly && bytes.back() == ' ';
                bytes.remove_suffix(1);
            }
            if (bytes.empty()) return Read::Blank;
            const bool negative = bytes.front() == '-';
            std::string_view digits = bytes;
            if (negative || digits.front() == '+') digits.remove_prefix(1);
            if (digits.empty() || digits.size() > 18) return Read::Other;
            std::int64_t whole = 0;
            for (char ch : digits) {
                if (ch < '0' || ch > '9') return Read::Other;
                whole = whole * 10 + (ch - '0');
            }
            asFinishing = blanksOnly && bytes.front() != '+';
            n = negative ? -whole : whole;
            return Read::Number;
        }
        return Read::Other;
    }

    // The field as the cursor reads it.
    db::Value value(std::string_view record, std::size_t c) const {
        const Column& col = columns_[c];
        if (col.text) {
            const std::string_view t = text(record, c);
            if (t.empty()) return std::monostate{};
            return std::string(t);
        }
        std::int64_t n = 0;
        bool plain = false;
        switch (number(record, c, n, plain)) {
        case Read::Number: return n;
        case Read::Blank: return std::monostate{};
        case Read::Other: break;
        }
        return db::fromField(file_.fields()[static_cast<std::size_t>(col.field)], file_.decodeField(record, col.field),
                             true);
    }

    // The table's layout is one the finishing reads as the walk does:
    // RAWDATA and RAWDATA2 text fields of its width, the keys whole numbers,
    // EXCLUDED a logical field, RCVHL and DETAIL whole numbers too.
    bool findFinishingForm() {
        const int rcv = file_.fieldIndex("RCVHL"), detail = file_.fieldIndex("DETAIL");
        if (rcv < 0 || detail < 0) return false;
        for (std::size_t c = 0; c < 5; ++c)
            if (!columns_[c].wholeNumber) return false;
        for (std::size_t c : {std::size_t{6}, std::size_t{7}})
            if (!columns_[c].text || columns_[c].width != finishing::kRawDataWidth) return false;
        if (file_.fields()[static_cast<std::size_t>(columns_[5].field)].type != dbf::FieldType::Logical) return false;
        for (int f : {rcv, detail}) {
            const dbf::FieldDef& def = file_.fields()[static_cast<std::size_t>(f)];
            if ((def.type != dbf::FieldType::Numeric && def.type != dbf::FieldType::Float) || def.decimals != 0)
                return false;
            extra_.push_back({f, static_cast<std::size_t>(file_.fieldOffset(f)), static_cast<std::size_t>(def.length),
                              false, true, false});
        }
        return true;
    }
    bool finishingForm() const { return !extra_.empty(); }

    // RCVHL (0) or DETAIL (1) as the finishing reads it; nullopt when it is
    // not in the plain form (as PlainWholeNumber reads it).
    std::optional<std::int64_t> plainExtra(std::string_view record, std::size_t c) const {
        std::int64_t n = 0;
        bool plain = false;
        if (numberIn(extra_[c], record, n, plain) == Read::Number && plain) return n;
        return std::nullopt;
    }
    // RAWDATA holds `length` bytes of text followed by blanks only.
    bool paddedWithBlanks(std::string_view record, std::size_t length) const {
        const std::string_view pad = record.substr(columns_[6].at + length, columns_[6].width - length);
        return pad.find_first_not_of(' ') == std::string_view::npos;
    }
    char flag(std::string_view record) const { return record[columns_[5].at]; }
    // EXCLUDED is a logical field: its flag is read as the codec reads it.
    bool logicalFlag() const { return columns_[5].logical; }

private:
    const dbf::Table& file_;
    std::vector<Column> columns_;
    std::vector<Column> extra_;  // RCVHL and DETAIL, when the finishing's form is read
};

bool WorkTableRows::read(db::Database& carrierDb, const std::string& table, std::optional<db::Recordset>& walk) {
    // The live records straight from the file, in stored order, each field
    // read as the walk's cursor reads it.
    dbf::Table file = dbf::Table::open(carrierDb.tablePath(table), dbf::Table::Mode::ReadOnly);
    if (!numberField(file, "SEGINDEX") || !numberField(file, "CLAIM")) return false;
    RecordFields fields(file);
    if (!fields.find(kColumns, std::size(kColumns))) return false;
    fields.findFinishingForm();
    knownChanges_ = dbf::changeCount();
    struct stat st {};
    logged_ = ::stat(file.path().c_str(), &st) == 0;
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    fileMark_ = dbf::changeCountOf(device_, inode_);
    rows_.reserve(file.recordCount());
    std::size_t run = 0;  // the run of the row before, when there is one
    const std::size_t length = static_cast<std::size_t>(file.recordLength());
    const std::size_t bufferBytes = length * kRecordsPerRead;
    auto block = std::make_unique_for_overwrite<char[]>(bufferBytes);
    for (std::uint32_t first = 0;; first += kRecordsPerRead) {
        const std::size_t got = file.readRecords(first, kRecordsPerRead, block.get(), bufferBytes);
        for (std::size_t r = 0; r < got; ++r) {
            const std::string_view record(block.get() + r * length, length);
            if (record[0] == '*') continue;
            const std::size_t at = rows_.size();
            Row& row = rows_.emplace_back();
            const bool claimKeyed = take(at, row, fields, record, first + static_cast<std::uint32_t>(r));
            const long position = static_cast<long>(at);
            if (claimKeyed) {
                const std::int64_t claim = row.wide ? wideKeys_.at(at).claim : row.claim;
                if (claimRuns_.empty() || claimRuns_[run].claim != claim || claimRuns_[run].end != position) {
                    run = claimRuns_.size();
                    claimRuns_.push_back(ClaimRun{claim, position, position});
                }
                claimRuns_[run].end = position + 1;
            }
        }
        if (got < kRecordsPerRead) break;
    }
    // By claim, each claim's runs in stored order.
    std::stable_sort(claimRuns_.begin(), claimRuns_.end(),
                     [](const ClaimRun& a, const ClaimRun& b) { return a.claim < b.claim; });
    carrierDb_ = &carrierDb;
    table_ = table;
    file_ = file.path();
    // The walk's cursor over the records just read.
    std::vector<std::uint32_t> live;
    live.reserve(rows_.size());
    for (const Row& row : rows_) live.push_back(row.recno);
    walk.emplace(db::Recordset::openListedTable(carrierDb, table, std::move(file), std::move(live), knownChanges_));
    // The file holds the rows the cursor holds, in its order.
    return static_cast<long>(rows_.size()) == walk->recordCount();
}

bool WorkTableRows::take(std::size_t position, Row& row, const RecordFields& fields, std::string_view record,
                         std::uint32_t recno) {
    bool plain[5] = {};  // SEGINDEX, CLAIM, PRVHL, SBRHL, PATHL as the finishing reads them
    Keys keys;
    std::int64_t* const into[5] = {&keys.seg, &keys.claim, &keys.prv, &keys.sbr, &keys.pat};
    bool keyed[2] = {};  // SEGINDEX and CLAIM as bound whole numbers find them
    for (std::size_t c = 0; c < 5; ++c) {
        bool null = false;
        switch (fields.number(record, c, *into[c], plain[c])) {
        case RecordFields::Read::Number:
            if (c < 2) keyed[c] = true;
            break;
        case RecordFields::Read::Blank:
            *into[c] = 0;
            null = true;
            break;
        case RecordFields::Read::Other: {
            const db::Value v = fields.value(record, c);
            *into[c] = wholeNumber(v);
            null = dbf::isNull(v);
            std::int64_t key = 0;
            if (c < 2) keyed[c] = wholeNumberKey(v, false, key);
            break;
        }
        }
        if (c == 1) keys.claimNull = null;
    }
    if (fields.logicalFlag()) {
        const char flag = fields.flag(record);
        keys.excluded = flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
    } else {
        keys.excluded = truthOf(fields.value(record, 5));
    }
    std::string firstHeld, restHeld;  // RAWDATA and RAWDATA2 when they are not text fields
    std::string_view rawData, rawData2;
    bool raw2Null = false;
    if (fields.isText(6)) {
        rawData = fields.text(record, 6);
    } else {
        firstHeld = db::asText(fields.value(record, 6));
        rawData = firstHeld;
    }
    if (fields.isText(7)) {
        rawData2 = fields.text(record, 7);
        raw2Null = rawData2.empty();
    } else {
        const db::Value v = fields.value(record, 7);
        raw2Null = dbf::isNull(v);
        restHeld = db::asText(v);
        rawData2 = restHeld;
    }
    // A text with a second part fills RAWDATA: the blanks and NULs that end
    // the field are the text's own.
    if (!rawData2.empty() && fields.isText(6)) rawData = fields.whole(record, 6);
    store(position, row, keys, rawData, rawData2, raw2Null);
    row.generation = generation_;
    row.hasSegKey = keyed[0];
    row.recno = recno;

    // The same row as the finishing reads it.
    row.finishingForm = false;
    if (!fields.finishingForm()) return keyed[1];
    for (bool p : plain)
        if (!p) return keyed[1];
    const auto rcv = fields.plainExtra(record, 0), detail = fields.plainExtra(record, 1);
    if (!rcv || !detail) return keyed[1];
    const char flag = fields.flag(record);
    const bool flagged = flag == 'T' || flag == 't' || flag == 'Y' || flag == 'y';
    if (flagged != row.excluded) return keyed[1];
    if (row.raw2Length > 0 && !fields.paddedWithBlanks(record, row.rawLength)) return keyed[1];
    row.rcv = to32(*rcv);
    row.detail = to32(*detail);
    row.finishingForm = true;
    return keyed[1];
}

std::optional<finishing::WorkRowsRead> WorkTableRows::handOver() {
    if (!open_) return std::nullopt;
    catchUp();
    // Rows changed since they were read, or read through the cursor, are
    // read again from their records.
    std::vector<std::size_t> again;
    for (std::size_t p = 0; p < rows_.size(); ++p)
        if (rows_[p].generation != generation_ || !rows_[p].finishingForm) again.push_back(p);
    if (!again.empty()) {
        const dbf::Table file = dbf::Table::open(file_, dbf::Table::Mode::ReadOnly);
        RecordFields fields(file);
        if (!fields.find(kColumns, std::size(kColumns)) || !fields.findFinishingForm()) return std::nullopt;
        if (!readRows(file, fields, again)) return std::nullopt;
        for (std::size_t p : again)
            if (!rows_[p].finishingForm) return std::nullopt;
    }

    // Each piece of the text goes once the last row that reads it is handed
    // over, so the two forms of the rows are never held whole at once.
    std::vector<std::size_t> lastReader(text_.size(), 0);
    for (std::size_t i = 0; i < rows_.size(); ++i) lastReader[rows_[i].chunk] = i;
    std::vector<std::uint32_t> pieces(text_.size());
    for (std::uint32_t c = 0; c < pieces.size(); ++c) pieces[c] = c;
    std::sort(pieces.begin(), pieces.end(),
              [&](std::uint32_t a, std::uint32_t b) { return lastReader[a] < lastReader[b]; });
    std::size_t nextPiece = 0;

    finishing::WorkRowsRead out;
    out.file = file_;
    out.changes = dbf::changeCount();
    out.rows.reserve(rows_.size());
    open_ = false;  // the rows go with the hand-over
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        finishing::WorkRow& w = out.rows.emplace_back();
        w.recno = row.recno;
        w.segindex = row.seg;  // a wide row's keys are held as the finishing holds them
        w.rcvhl = row.rcv;
        w.prvhl = row.prv;
        w.sbrhl = row.sbr;
        w.pathl = row.pat;
        w.claim = row.claim;
        w.detail = row.detail;
        w.excluded = row.excluded;
        // With a second part the first is a whole RAWDATA, its blanks kept.
        const std::string_view first = raw(row), rest = raw2(row);
        w.text.reserve(rest.empty() ? first.size() : finishing::kRawDataWidth + rest.size());
        w.text.assign(first);
        if (!rest.empty()) {
            w.text.append(finishing::kRawDataWidth - first.size(), ' ');
            w.text.append(rest);
        }
        for (; nextPiece < pieces.size() && lastReader[pieces[nextPiece]] == i; ++nextPiece)
            std::string().swap(text_[pieces[nextPiece]]);
    }
    return out;
}

bool WorkTableRows::open(db::Database& carrierDb, const std::string& table, std::optional<db::Recordset>& walk) {
    clear();
    walk.reset();
    try {
        open_ = read(carrierDb, table, walk);
    } catch (const std::exception&) {
        open_ = false;
    }
    if (!open_) clear();
    // Without the rows the cursor lists the table itself (and reports what
    // keeps it from opening).
    if (!walk) walk.emplace(db::Recordset::openTable(carrierDb, table));
    return open_;
}

bool WorkTableRows::readRows(const dbf::Table& file, const RecordFields& fields,
                             const std::vector<std::size_t>& positions) {
    const std::size_t length = static_cast<std::size_t>(file.recordLength());
    std::vector<char> block;
    for (std::size_t i = 0; i < positions.size();) {
        // A run of rows whose records stand side by side.
        const std::uint32_t first = rows_[positions[i]].recno;
        std::size_t n = 1;
        while (i + n < positions.size() && n < kRecordsPerRead && rows_[positions[i + n]].recno == first + n) ++n;
        block.resize(n * length);
        if (file.readRecords(first, static_cast<std::uint32_t>(n), block.data(), block.size()) != n) return false;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string_view record(block.data() + k * length, length);
            if (record[0] == '*') return false;
            Row& row = rows_[positions[i + k]];
            row.generation = 0;
            take(positions[i + k], row, fields, record, row.recno);
        }
        i += n;
    }
    return true;
}

bool WorkTableRows::readChanged() {
    if (!logged_) return false;
    const auto changed = dbf::recordsChangedSince(device_, inode_, fileMark_);
    logged_ = changed.has_value();
    if (!logged_) return false;
    if (changed->empty()) return true;
    try {
        // The rows of those records (the engine adds and removes none).
        std::vector<std::size_t> positions;
        positions.reserve(changed->size());
        auto from = rows_.begin();
        for (std::uint32_t recno : *changed) {
            from = std::lower_bound(from, rows_.end(), recno,
                                    [](const Row& row, std::uint32_t r) { return row.recno < r; });
            if (from == rows_.end() || from->recno != recno) throw std::runtime_error("not a row");
            positions.push_back(static_cast<std::size_t>(from - rows_.begin()));
        }
        if (!records_) {
            struct stat st {};
            if (::stat(file_.c_str(), &st) != 0 || std::uint64_t(st.st_dev) != device_ ||
                std::uint64_t(st.st_ino) != inode_)
                throw std::runtime_error("another file");
            records_.emplace(dbf::Table::open(file_, dbf::Table::Mode::ReadOnly));
        }
        RecordFields fields(*records_);
        if (!fields.find(kColumns, std::size(kColumns))) throw std::runtime_error("another layout");
        fields.findFinishingForm();
        if (readRows(*records_, fields, positions)) return true;
    } catch (const std::exception&) {
    }
    logged_ = false;
    return false;
}

void WorkTableRows::catchUp() {
    const std::uint64_t changes = dbf::changeCount();
    if (changes == knownChanges_) return;
    knownChanges_ = changes;
    if (!readChanged()) staleAll();
}

void WorkTableRows::staleAll() {
    if (++generation_ == 0) {
        // Wrapped: every row's mark is old.
        for (std::size_t p = 0; p < rows_.size(); ++p) rows_[p].generation = 0;
        generation_ = 1;
    }
}

void WorkTableRows::readAgain(long position) {
    if (!reader_) {
        // Opened at the first row read again: a check without writes needs none.
        db::Recordset reader = db::Recordset::openTable(*carrierDb_, table_);
        if (reader.recordCount() != static_cast<long>(rows_.size()))
            throw db::DbError(db::ErrorKind::Io, "The rows of table " + table_ + " changed while it was checked.",
                              table_);
        reader_.emplace(std::move(reader));
    }
    db::Recordset& r = *reader_;
    r.moveFirst();
    if (position > 0) r.move(position);
    Row& row = rows_[static_cast<std::size_t>(position)];
    row.generation = 0;
    row.finishingForm = false;  // read through the cursor, not from its record
    const db::Value claim = r.get(kColumns[1]);
    Keys keys;
    keys.seg = wholeNumber(r.get(kColumns[0]));
    keys.claim = wholeNumber(claim);
    keys.claimNull = dbf::isNull(claim);
    keys.prv = wholeNumber(r.get(kColumns[2]));
    keys.sbr = wholeNumber(r.get(kColumns[3]));
    keys.pat = wholeNumber(r.get(kColumns[4]));
    keys.excluded = truthOf(r.get(kColumns[5]));
    const db::Value rest = r.get(kColumns[7]);
    const std::string first = dbf::isNull(rest) ? db::asText(r.get(kColumns[6])) : r.storedText(kColumns[6]);
    store(static_cast<std::size_t>(position), row, keys, first, db::asText(rest), dbf::isNull(rest));
    row.generation = generation_;
}

inline const WorkTableRows::Row& WorkTableRows::fresh(long position) {
    Row& row = rows_[static_cast<std::size_t>(position)];
    // Nothing written since the row was read: it is as the file holds it.
    if (row.generation == generation_ && dbf::changeCount() == knownChanges_) return row;
    catchUp();
    if (row.generation != generation_) readAgain(position);
    return row;
}

RecordKeys WorkTableRows::keys(long position) {
    const Row& r = fresh(position);
    RecordKeys keys;
    keys.claimNull = r.claimNull;
    keys.excluded = r.excluded;
    const auto numbers = [&keys](const auto& k) {
        keys.SEGINDEX = static_cast<long>(k.seg);
        keys.CLAIM = static_cast<long>(k.claim);
        keys.PRVHL = static_cast<long>(k.prv);
        keys.SBRHL = static_cast<long>(k.sbr);
        keys.PATHL = static_cast<long>(k.pat);
    };
    if (r.wide)
        numbers(wideKeys_.at(static_cast<std::size_t>(position)));
    else
        numbers(r);
    return keys;
}

std::string WorkTableRows::text(long position) {
    const Row& r = fresh(position);
    std::string out(raw(r));
    out += raw2(r);
    return out;
}

SegmentText WorkTableRows::segmentText(long position) {
    const Row& r = fresh(position);
    SegmentText out;
    out.rawData = std::string(raw(r));
    if (!r.raw2Null) out.rawData2 = std::string(raw2(r));
    return out;
}

bool WorkTableRows::holds(long position, std::string_view text, std::size_t splitAt) {
    const Row& r = fresh(position);
    const std::string_view first = text.substr(0, std::min(text.size(), splitAt));
    const std::string_view rest = text.size() > splitAt ? text.substr(splitAt) : std::string_view();
    return first == raw(r) && rest == raw2(r) && r.raw2Null == rest.empty();
}

std::optional<long> WorkTableRows::firstOf(long segIndex, long claim) const {
    const auto byClaim = [](const ClaimRun& run, std::int64_t c) { return run.claim < c; };
    for (auto it = std::lower_bound(claimRuns_.begin(), claimRuns_.end(), std::int64_t{claim}, byClaim);
         it != claimRuns_.end() && it->claim == claim; ++it)
        for (long p = it->first; p < it->end; ++p) {
            const Row& r = rows_[static_cast<std::size_t>(p)];
            if (r.hasSegKey && (r.wide ? wideKeys_.at(static_cast<std::size_t>(p)).seg : r.seg) == segIndex) return p;
        }
    return std::nullopt;
}

WorkRowsWrite::WorkRowsWrite(WorkTableRows& rows, long position) : rows_(rows), position_(position) {
    if (rows_.open_) rows_.catchUp();
}

WorkRowsWrite::~WorkRowsWrite() {
    if (!rows_.open_) return;
    if (rows_.logged_) {
        // The table layer tells which records the write changed: those rows
        // are read again (every earlier write was accounted for already).
        const std::uint64_t changes = dbf::changeCount();
        if (changes == rows_.knownChanges_) return;
        rows_.knownChanges_ = changes;
        if (rows_.readChanged()) return;
    }
    if (position_ == kAnyRow) {
        rows_.staleAll();  // every row is read again
    } else if (position_ >= 0 && position_ < static_cast<long>(rows_.rows_.size())) {
        rows_.rows_[static_cast<std::size_t>(position_)].generation = 0;
    }
    rows_.knownChanges_ = dbf::changeCount();
}

}  // namespace qm::validation
