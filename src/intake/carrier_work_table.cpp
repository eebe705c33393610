#include "intake/carrier_work_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <sys/stat.h>

#include "platform/ascii.h"
#include "platform/dbf/dbf.h"

namespace qm::intake {
namespace {

constexpr std::size_t kScanBytes = 1 << 20;   // the reading of the whole raw table
constexpr std::size_t kMergeBytes = 2 << 20;  // all stretches of one merge together
constexpr std::size_t kWriteBytes = 1 << 20;

// Beyond these a carrier's rows are left to SQL: the merge reads one
// stretch per run at once, and the plan keeps every stretch.
constexpr std::size_t kMostRuns = 64;
constexpr std::size_t kMostStretches = 1024;

// A blank number reads as NULL, which sorts before every number.
constexpr std::int64_t kNullNumber = std::numeric_limits<std::int64_t>::min();

constexpr std::size_t kMostNumberKeys = 7;
constexpr std::size_t kTextKeyLength = 5;  // Left(RAWDATA, 5)

const char* const kX12Keys[] = {"RCVHL", "PRVHL", "SBRHL", "PATHL", "CLAIM", "DETAIL", "SEGINDEX"};
const char* const kNsfKeys[] = {"PRVHL", "CLAIM", "DETAIL"};

std::string orderByOf(RawFormat format) {
    return format == RawFormat::X12 ? "RCVHL, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX"
                                    : "PRVHL, CLAIM, DETAIL, Left(RAWDATA, 5)";
}

// Where the reading finds what it needs in a record image.
struct Layout {
    int carrierOffset = 0, carrierLength = 0;
    std::vector<std::pair<int, int>> numbers;  // offset and length of each number key
    int textOffset = -1, textLength = 0;       // RAWDATA (NSF)
};

// The layout when the raw table holds what the reading takes as SQL would:
// a text CARRIER, whole-number keys, (NSF) a text RAWDATA, and no memo field
// (whose text lives in another file).
std::optional<Layout> layoutOf(const dbf::Table& raw, RawFormat format) {
    const auto& fields = raw.fields();
    if (std::any_of(fields.begin(), fields.end(),
                    [](const dbf::FieldDef& f) { return f.type == dbf::FieldType::Memo; }))
        return std::nullopt;
    auto text = [&](const char* name, int& offset, int& length) {
        const int i = raw.fieldIndex(name);
        if (i < 0 || fields[std::size_t(i)].type != dbf::FieldType::Character) return false;
        offset = raw.fieldOffset(i);
        length = fields[std::size_t(i)].length;
        return true;
    };
    Layout layout;
    if (!text("CARRIER", layout.carrierOffset, layout.carrierLength)) return std::nullopt;
    if (format == RawFormat::Nsf && !text("RAWDATA", layout.textOffset, layout.textLength)) return std::nullopt;
    auto number = [&](const char* name) {
        const int i = raw.fieldIndex(name);
        if (i < 0) return false;
        const dbf::FieldDef& f = fields[std::size_t(i)];
        const bool numeric = f.type == dbf::FieldType::Numeric || f.type == dbf::FieldType::Float;
        if (!numeric || f.decimals != 0) return false;
        layout.numbers.emplace_back(raw.fieldOffset(i), f.length);
        return true;
    };
    if (format == RawFormat::X12) {
        for (const char* name : kX12Keys)
            if (!number(name)) return std::nullopt;
    } else {
        for (const char* name : kNsfKeys)
            if (!number(name)) return std::nullopt;
    }
    return layout;
}

// A text field as the table layer reads it: without the blanks (and NULs)
// that pad it; empty when blank (NULL).
std::string_view storedText(const char* p, int length) {
    std::size_t n = static_cast<std::size_t>(length);
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    return std::string_view(p, n);
}

// Text equality in SQL (NOCASE) sets letter case aside for A-Z only, as
// ascii::equalsCaseBlind does.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii::lower(c);
    return out;
}

// A whole number stored the way the table layer reads it directly: blanks,
// an optional sign, up to 18 digits, blanks. False for any other form, which
// is left to SQL.
bool wholeNumber(const char* p, int length, std::int64_t& out) {
    int begin = 0, end = length;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0')) ++begin;
    while (end > begin && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    if (begin == end) {
        out = kNullNumber;
        return true;
    }
    const bool negative = p[begin] == '-';
    if (negative || p[begin] == '+') ++begin;
    if (begin == end || end - begin > 18) return false;
    std::int64_t v = 0;
    for (int k = begin; k < end; ++k) {
        if (p[k] < '0' || p[k] > '9') return false;
        v = v * 10 + (p[k] - '0');
    }
    out = negative ? -v : v;
    return true;
}

// The sort key of one row, compared as ORDER BY compares it.
struct Key {
    std::array<std::int64_t, kMostNumberKeys> numbers{};
    std::size_t count = 0;
    bool hasText = false;  // NSF only
    bool textNull = true;  // a blank RAWDATA: NULL, first
    std::array<char, kTextKeyLength> text{};
    std::size_t textLength = 0;

    bool before(const Key& other) const {
        for (std::size_t i = 0; i < count; ++i)
            if (numbers[i] != other.numbers[i]) return numbers[i] < other.numbers[i];
        if (!hasText) return false;
        if (textNull || other.textNull) return textNull && !other.textNull;
        // The text of a function sorts by its bytes (BINARY), a shorter prefix first.
        const std::size_t n = std::min(textLength, other.textLength);
        if (const int c = std::memcmp(text.data(), other.text.data(), n); c != 0) return c < 0;
        return textLength < other.textLength;
    }
};

// False when a number is stored in a form left to SQL.
bool readKey(const char* record, const Layout& layout, Key& key) {
    key.count = layout.numbers.size();
    for (std::size_t i = 0; i < key.count; ++i)
        if (!wholeNumber(record + layout.numbers[i].first, layout.numbers[i].second, key.numbers[i])) return false;
    key.hasText = layout.textOffset >= 0;
    if (key.hasText) {
        const std::string_view text = storedText(record + layout.textOffset, layout.textLength);
        key.textNull = text.empty();
        key.textLength = std::min(text.size(), kTextKeyLength);
        std::memcpy(key.text.data(), text.data(), key.textLength);
    }
    return true;
}

// Record numbers first to last: a stretch of a run.
struct Stretch {
    std::uint32_t first = 0, last = 0;
};

}  // namespace

// A carrier's rows (with the rows without a carrier) in stored order, cut
// into runs that are each in key order; each run is the stretches of record
// numbers that hold its rows.
struct RawTablePlan::Stretches {
    std::vector<std::vector<Stretch>> runs;
    Key last;
    bool scattered = false;  // left to SQL
    std::size_t stretches = 0;

    void add(std::uint32_t recno, const Key* key) {
        if (scattered) return;
        if (!key) return giveUp();  // a number only SQL reads
        if (runs.empty() || key->before(last)) {
            if (runs.size() == kMostRuns) return giveUp();
            runs.emplace_back();
        }
        std::vector<Stretch>& run = runs.back();
        // Rows of others between two of this run are read and passed over
        // once the stretches are many.
        if (!run.empty() && (run.back().last + 1 == recno || stretches >= kMostStretches)) {
            run.back().last = recno;
        } else {
            run.push_back({recno, recno});
            ++stretches;
        }
        last = *key;
    }
    void giveUp() {
        scattered = true;
        runs.clear();
        runs.shrink_to_fit();
    }
};

namespace {

// Reads one run's rows of a carrier (and those without a carrier) in stored
// order, stretch by stretch.
class RunReader {
public:
    RunReader(const dbf::Table& raw, const Layout& layout, const std::vector<Stretch>& run, std::string_view abbr,
              std::size_t bufferBytes)
        : raw_(raw), layout_(layout), run_(run), abbr_(abbr), length_(std::size_t(raw.recordLength())) {
        perRead_ = static_cast<std::uint32_t>(std::max<std::size_t>(1, bufferBytes / length_));
        buffer_.resize(std::size_t(perRead_) * length_);
        if (!run_.empty()) recno_ = run_[0].first;
    }

    // Moves to the next row; false at the end, or when its key is stored in a
    // form left to SQL (then unreadable() is true).
    bool next() {
        for (;;) {
            if (stretch_ >= run_.size()) return false;
            if (recno_ > run_[stretch_].last) {
                if (++stretch_ < run_.size()) recno_ = run_[stretch_].first;
                continue;
            }
            if (recno_ < first_ || recno_ - first_ >= count_) {
                const std::uint32_t want = std::min(perRead_, run_[stretch_].last - recno_ + 1);
                count_ = static_cast<std::uint32_t>(raw_.readRecords(recno_, want, buffer_.data(), buffer_.size()));
                first_ = recno_;
                if (count_ == 0) {  // the table is shorter now
                    stretch_ = run_.size();
                    return false;
                }
            }
            const char* record = buffer_.data() + std::size_t(recno_ - first_) * length_;
            ++recno_;
            if (record[0] == '*') continue;  // deleted
            if (!taken(record + layout_.carrierOffset)) continue;
            if (!readKey(record, layout_, key_)) {
                unreadable_ = true;
                return false;
            }
            record_ = record;
            return true;
        }
    }
    const char* record() const { return record_; }
    const Key& key() const { return key_; }
    bool unreadable() const { return unreadable_; }

private:
    // Whether a row with this CARRIER is read: blank, or the carrier's
    // abbreviation. Rows come in long runs of one carrier, so the answer for
    // the same stored bytes as the row before is kept.
    bool taken(const char* carrierField) {
        const auto length = static_cast<std::size_t>(layout_.carrierLength);
        if (lastCarrier_.size() != length || std::memcmp(lastCarrier_.data(), carrierField, length) != 0) {
            const std::string_view carrier = storedText(carrierField, layout_.carrierLength);
            lastTaken_ = carrier.empty() || ascii::equalsCaseBlind(carrier, abbr_);
            lastCarrier_.assign(carrierField, length);
        }
        return lastTaken_;
    }

    const dbf::Table& raw_;
    const Layout& layout_;
    const std::vector<Stretch>& run_;
    std::string_view abbr_;
    std::size_t length_;
    std::uint32_t perRead_ = 1;
    std::string buffer_;
    std::uint32_t first_ = 0, count_ = 0;  // records in the buffer
    std::size_t stretch_ = 0;
    std::uint32_t recno_ = 0;
    const char* record_ = nullptr;
    Key key_;
    bool unreadable_ = false;
    std::string lastCarrier_;  // the stored CARRIER of the last row looked at
    bool lastTaken_ = false;
};

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

// Writes `table` by merging the carrier's runs; the rows written, or nothing
// (and no file) when the rows turn out not to be as the plan found them.
std::optional<std::int64_t> mergeRuns(db::Database& db, RawFormat format, std::uint32_t plannedCount,
                                      const std::vector<std::vector<Stretch>>& runs, std::string_view abbr,
                                      std::string_view table) {
    const dbf::Table raw = dbf::Table::open(db.tablePath(RawTableOf(format)), dbf::Table::Mode::ReadOnly);
    const std::optional<Layout> layout = layoutOf(raw, format);
    if (!layout || raw.recordCount() != plannedCount) return std::nullopt;

    const std::filesystem::path file = db.folder() / (std::string(table) + ".dbf");
    std::int64_t written = 0;
    bool inOrder = true;
    try {
        dbf::Table made = dbf::Table::create(file, raw.fields());
        dbf::Table::Appender rows(made, kWriteBytes);
        const auto length = static_cast<std::size_t>(raw.recordLength());
        std::vector<RunReader> readers;
        readers.reserve(runs.size());
        for (const auto& run : runs)
            readers.emplace_back(raw, *layout, run, abbr, kMergeBytes / std::max<std::size_t>(1, runs.size()));
        std::vector<std::size_t> open;  // readers standing on a row
        for (std::size_t i = 0; i < readers.size() && inOrder; ++i) {
            if (readers[i].next())
                open.push_back(i);
            else if (readers[i].unreadable())
                inOrder = false;
        }
        std::string image(length, ' ');
        Key previous;
        bool first = true;
        while (inOrder && !open.empty()) {
            // The smallest key; among equal keys the earliest run, whose rows come first.
            std::size_t best = 0;
            for (std::size_t k = 1; k < open.size(); ++k)
                if (readers[open[k]].key().before(readers[open[best]].key())) best = k;
            RunReader& reader = readers[open[best]];
            if (!first && reader.key().before(previous)) {
                inOrder = false;  // the rows are no longer as the plan found them
                break;
            }
            previous = reader.key();
            first = false;
            const char* record = reader.record();
            if (record[0] == ' ') {
                rows.appendRaw(std::string_view(record, length));
            } else {  // a live record whatever its flag says: written live
                std::memcpy(image.data(), record, length);
                image[0] = ' ';
                rows.appendRaw(image);
            }
            ++written;
            if (!reader.next()) {
                if (reader.unreadable()) inOrder = false;
                open.erase(open.begin() + std::ptrdiff_t(best));
            }
        }
        if (inOrder) rows.flush();
    } catch (...) {
        removeQuietly(file);
        throw;
    }
    if (!inOrder) {
        removeQuietly(file);
        return std::nullopt;
    }
    return written;
}

}  // namespace

std::string_view RawTableOf(RawFormat format) { return format == RawFormat::X12 ? "RAW_ANSI" : "RAW_NSF"; }

// Takes the rows of the raw table in stored order into the plan.
struct RawTablePlan::Collector {
    static constexpr std::size_t kNotSplit = std::numeric_limits<std::size_t>::max();  // "XC"

    explicit Collector(RawTablePlan& p) : plan(p) {}

    // A live row; `key` null when a number is stored in a form left to SQL.
    void add(std::uint32_t recno, std::string_view carrier, const Key* key) {
        if (carrier.empty()) {
            withoutCarrier.add(recno, key);
            for (auto& s : plan.stretches_) s->add(recno, key);
            return;
        }
        if (lastName.empty() || !ascii::equalsCaseBlind(carrier, lastName)) {  // rows come in long runs of one carrier
            std::string name = folded(carrier);
            auto found = byName.find(name);
            if (found == byName.end()) {
                const bool split = name != "xc";
                found = byName.emplace(name, split ? plan.carriers_.size() : kNotSplit).first;
                if (split) {
                    plan.carriers_.emplace_back(carrier);
                    plan.stretches_.push_back(std::make_unique<Stretches>(withoutCarrier));
                }
            }
            lastName = std::move(name);
            lastAt = found->second;
        }
        if (lastAt != kNotSplit) plan.stretches_[lastAt]->add(recno, key);
    }

    RawTablePlan& plan;
    Stretches withoutCarrier;  // what every carrier's rows begin with
    std::unordered_map<std::string, std::size_t> byName;  // folded abbreviation -> position
    std::string lastName;
    std::size_t lastAt = kNotSplit;
};

RawTablePlan::RawTablePlan(RawFormat format) : format_(format) {}

RawTablePlan::RawTablePlan(db::Database& db, RawFormat format) : format_(format) {
    const dbf::Table raw = dbf::Table::open(db.tablePath(RawTableOf(format)), dbf::Table::Mode::ReadOnly);
    const std::optional<Layout> layout = layoutOf(raw, format);
    if (!layout) return;
    readable_ = true;
    recordCount_ = raw.recordCount();

    Collector rows(*this);
    const auto length = static_cast<std::size_t>(raw.recordLength());
    const auto perRead = static_cast<std::uint32_t>(std::max<std::size_t>(1, kScanBytes / length));
    std::string buffer(std::size_t(perRead) * length, ' ');
    Key key;
    for (std::uint32_t at = 0; at < recordCount_;) {
        const std::size_t got = raw.readRecords(at, std::min(perRead, recordCount_ - at), buffer.data(), buffer.size());
        if (got == 0) {
            recordCount_ = at;  // the table is shorter now
            break;
        }
        for (std::size_t i = 0; i < got; ++i) {
            const char* record = buffer.data() + i * length;
            if (record[0] == '*') continue;  // deleted
            rows.add(at + static_cast<std::uint32_t>(i),
                     storedText(record + layout->carrierOffset, layout->carrierLength),
                     readKey(record, *layout, key) ? &key : nullptr);
        }
        at += static_cast<std::uint32_t>(got);
    }
}

namespace {

// What tells that a table file is still as it was.
struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    std::uint64_t writes = 0;  // dbf::changeCount()

    static std::optional<FileState> of(const std::filesystem::path& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return std::nullopt;
        FileState f;
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        f.size = st.st_size;
        f.modified = st.st_mtim;
        f.changed = st.st_ctim;
        f.writes = dbf::changeCount();
        return f;
    }
    bool operator==(const FileState& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && writes == o.writes;
    }
};

// The plan the last load handed over, with the state of its table then.
struct HandedPlan {
    FileState state;
    std::unique_ptr<RawTablePlan> plan;
};
std::mutex g_handedMutex;
std::optional<HandedPlan> g_handed;

}  // namespace

RawTablePlan RawTablePlan::forTable(db::Database& db, RawFormat format) {
    std::optional<HandedPlan> handed;
    {
        std::lock_guard<std::mutex> lock(g_handedMutex);
        handed.swap(g_handed);  // taken once
    }
    if (handed && handed->plan->format() == format) {
        const std::optional<FileState> now = FileState::of(db.tablePath(RawTableOf(format)));
        if (now && *now == handed->state) {
            RawTablePlan plan = std::move(*handed->plan);
            plan.fromLoad_ = true;
            return plan;
        }
    }
    return RawTablePlan(db, format);
}

RawTablePlanBuilder::RawTablePlanBuilder(const dbf::Table& raw) {
    {
        std::lock_guard<std::mutex> lock(g_handedMutex);
        g_handed.reset();  // the table it was for is being made anew
    }
    if (!layoutOf(raw, RawFormat::X12) || raw.recordCount() != 0) return;
    plan_.reset(new RawTablePlan(RawFormat::X12));
    plan_->readable_ = true;
    rows_ = std::make_unique<RawTablePlan::Collector>(*plan_);
}

RawTablePlanBuilder::~RawTablePlanBuilder() = default;

void RawTablePlanBuilder::add(std::uint32_t recno, std::string_view carrier, const Keys& keys) {
    if (!rows_) return;
    if (recno != next_) return spoil();
    ++next_;
    Key key;
    key.count = keys.size();
    std::copy(keys.begin(), keys.end(), key.numbers.begin());
    rows_->add(recno, storedText(carrier.data(), static_cast<int>(carrier.size())), &key);
}

void RawTablePlanBuilder::spoil() {
    rows_.reset();
    plan_.reset();
}

void RawTablePlanBuilder::handOver(const dbf::Table& raw) {
    std::lock_guard<std::mutex> lock(g_handedMutex);
    g_handed.reset();
    if (!rows_ || raw.recordCount() != next_) return;
    std::optional<FileState> state = FileState::of(raw.path());
    if (!state) return;
    rows_.reset();
    plan_->recordCount_ = next_;
    g_handed = HandedPlan{*state, std::move(plan_)};
}

bool operator==(const RawTablePlan& a, const RawTablePlan& b) {
    auto same = [](const RawTablePlan::Stretches& x, const RawTablePlan::Stretches& y) {
        if (x.scattered != y.scattered || x.runs.size() != y.runs.size()) return false;
        for (std::size_t r = 0; r < x.runs.size(); ++r) {
            if (x.runs[r].size() != y.runs[r].size()) return false;
            for (std::size_t i = 0; i < x.runs[r].size(); ++i)
                if (x.runs[r][i].first != y.runs[r][i].first || x.runs[r][i].last != y.runs[r][i].last) return false;
        }
        return true;
    };
    if (a.format_ != b.format_ || a.readable_ != b.readable_ || a.recordCount_ != b.recordCount_ ||
        a.carriers_ != b.carriers_ || a.stretches_.size() != b.stretches_.size())
        return false;
    for (std::size_t i = 0; i < a.stretches_.size(); ++i)
        if (!same(*a.stretches_[i], *b.stretches_[i])) return false;
    return true;
}

RawTablePlan::~RawTablePlan() = default;
RawTablePlan::RawTablePlan(RawTablePlan&&) noexcept = default;
RawTablePlan& RawTablePlan::operator=(RawTablePlan&&) noexcept = default;

const RawTablePlan::Stretches* RawTablePlan::stretchesOf(std::string_view abbr) const {
    for (std::size_t i = 0; i < carriers_.size(); ++i)
        if (ascii::equalsCaseBlind(carriers_[i], abbr)) return stretches_[i].get();
    return nullptr;
}

std::int64_t MakeCarrierWorkTable(db::Database& db, const RawTablePlan& plan, std::string_view abbr,
                                  std::string_view table) {
    // The name becomes a file name: letters, digits and '_' only.
    const bool usable = !table.empty() && std::all_of(table.begin(), table.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!usable)
        throw db::DbError(db::ErrorKind::BadName, "'" + std::string(table) + "' isn't a valid table name.",
                          std::string(table));
    if (db.tableExists(table))
        throw db::DbError(db::ErrorKind::Exists,
                          "Table '" + std::string(table) + "' already exists in " + db.folder().string() + ".",
                          std::string(table));
    std::optional<std::int64_t> written;
    if (plan.readable()) {
        if (const RawTablePlan::Stretches* s = plan.stretchesOf(abbr); s && !s->scattered)
            written = mergeRuns(db, plan.format(), plan.recordCount_, s->runs, abbr, table);
    }
    if (!written)
        written = db.selectInto(table,
                                "SELECT * FROM " + std::string(RawTableOf(plan.format())) +
                                    " WHERE CARRIER IS NULL OR CARRIER = ? ORDER BY " + orderByOf(plan.format()) +
                                    ", rowid",
                                {std::string(abbr)});
    return *written;
}

}  // namespace qm::intake
