/*
 * Turns the text of an ini-like file into planned registry and CARRIER writes, and carries them
 * out only when every section has passed its checks. parseSettingsImport splits the text into
 * sections; importSettings hands each one to planRegistryWrites or planCarrierWrite, which fill
 * two lists and throw ImportError at the first bad entry. The carrier rows are then updated under
 * a CarrierBackup and the registry values follow in a single setAll, so a failure there leaves
 * only the table to put back. Errors in this work come back as text in ImportOutcome, not as
 * exceptions.
 */
#include "shell/settings_import.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/db/sql_text.h"
#include "platform/fs/fs.h"

namespace qm::shell {

namespace stdfs = std::filesystem;

namespace {

inline constexpr std::string_view kCarrierTable = "CARRIER";
inline constexpr std::string_view kCarrierFile = "Carrier.dbf";

// The result is a view into the caller's text, so it must not outlive it. Text of nothing but
// blanks gives an empty view.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lineText(int line) { return "line " + std::to_string(line); }

bool sameNameCaseBlind(std::string_view a, std::string_view b) {
    return common::UCase(a) == common::UCase(b);
}

// from_chars takes a leading '-' but no '+', so a plus is dropped first. The number must use up
// the whole text: "+5" gives 5, while "5x", an empty text and a number too large for 64 bits give
// nullopt.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// Reads in 64 bits first, so that a number outside the signed 32-bit range is refused and not
// wrapped: 2147483647 passes, 2147483648 does not.
std::optional<std::int32_t> number32(std::string_view text) {
    auto n = wholeNumber(text);
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

// ---- registry values -----------------------------------------------------

struct RegistryWrite {
    std::string keyPath;  // HKEY_LOCAL_MACHINE\SOFTWARE\...\<key>
    std::string name;
    reg::Value value;
};

// Returns the key as kSettingsKeys spells it, not as the file does, so the registry path built
// from it is the same whatever letter case the section header uses.
std::optional<std::string_view> settingsKeyNamed(std::string_view section) {
    for (std::string_view key : common::kSettingsKeys)
        if (sameNameCaseBlind(key, section))
            return key;
    return std::nullopt;
}

// Adds one planned write for each entry, in file order, and leaves the writing itself to
// importSettings.
void planRegistryWrites(reg::Store& store, std::string_view keyName, const ImportSection& section,
                        std::vector<RegistryWrite>& writes) {
    const auto settings = common::RegistryRoutines::at(store, keyName);
    for (const ImportEntry& entry : section.entries) {
        if (entry.name.empty())
            throw ImportError(lineText(entry.line) + ": a value needs a name.");
        RegistryWrite write{settings.keyPath(), entry.name, {}};
        const std::string upper = common::UCase(entry.value);
        // The prefix is looked for in the upper-case copy, but the number is cut from the value as
        // written, after the six characters of "dword:". Blanks may follow the colon: "DWORD: 12"
        // gives 12.
        if (upper.rfind("DWORD:", 0) == 0) {
            auto n = number32(trimBlanks(std::string_view(entry.value).substr(6)));
            if (!n)
                throw ImportError(lineText(entry.line) + ": \"" + entry.value + "\" is not a 32-bit whole number.");
            // A negative number is stored as its two's complement bits: -1 becomes 4294967295.
            write.value = reg::Value::dword(static_cast<std::uint32_t>(*n));
        } else if (auto old = store.getRaw(write.keyPath, entry.name); old && old->type == reg::ValueType::DWord) {
            // The type comes from the value the store holds now, before the import. An earlier
            // line of the same file that sets this name does not count, since it is only planned
            // so far.
            auto n = number32(entry.value);
            if (!n)
                throw ImportError(lineText(entry.line) + ": " + entry.name + " holds a number, and \"" +
                                  entry.value + "\" is not a 32-bit whole number.");
            write.value = reg::Value::dword(static_cast<std::uint32_t>(*n));
        } else {
            write.value = reg::Value::string(entry.value);
        }
        writes.push_back(std::move(write));
    }
}

// ---- CARRIER fields ------------------------------------------------------

struct CarrierWrite {
    std::string abbr;
    std::vector<std::string> fields;  // as the table spells them
    // Runs parallel to fields: values[i] belongs to fields[i], and runCarrierWrite binds them in
    // that order.
    db::Params values;
};

// Converts an entry's text to the value type its table field needs, or throws an ImportError that
// names the line, the text and the field.
db::Value fieldValue(const dbf::FieldDef& field, const ImportEntry& entry) {
    const std::string_view text = entry.value;
    // Comes before the switch, so an empty text clears a field of any type and is not refused as a
    // bad number or date.
    if (text.empty())
        return std::monostate{};
    auto bad = [&](const std::string& what) {
        return ImportError(lineText(entry.line) + ": \"" + entry.value + "\" is not " + what + " for " + field.name + ".");
    };
    switch (field.type) {
    case dbf::FieldType::Character:
        return std::string(text.substr(0, static_cast<std::size_t>(field.length)));
    case dbf::FieldType::Memo:
        return std::string(text);
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        // The width is checked on the number as it will be written, sign included. For a field of
        // length 3, "0100" becomes 100 and fits, while "-100" needs four characters and is
        // refused.
        if (field.decimals == 0) {
            auto n = wholeNumber(text);
            if (!n || std::to_string(*n).size() > static_cast<std::size_t>(field.length))
                throw bad("a whole number of at most " + std::to_string(field.length) + " characters");
            return *n;
        }
        double d = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (ec != std::errc() || end != text.data() + text.size())
            throw bad("a number");
        return d;
    }
    case dbf::FieldType::Date: {
        // Dropping the dashes lets both spellings share one check: "2024-03-15" and "20240315"
        // both become eight digits and are returned as "2024-03-15".
        std::string digits;
        for (char c : text)
            if (c != '-')
                digits += c;
        if (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos ||
            common::DateFromString(digits).isZero())
            throw bad("a date (YYYYMMDD)");
        return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
    }
    case dbf::FieldType::Logical: {
        const std::string upper = common::UCase(text);
        if (upper == "Y" || upper == "T" || upper == "1" || upper == "YES" || upper == "TRUE")
            return true;
        if (upper == "N" || upper == "F" || upper == "0" || upper == "NO" || upper == "FALSE")
            return false;
        throw bad("yes or no");
    }
    }
    // Reached only by a field type that has no case above; such a field cannot be set by an
    // import.
    throw bad("a value");
}

void planCarrierWrite(db::Database& db, const std::vector<dbf::FieldDef>& fields, const ImportSection& section,
                      std::string_view abbr, std::vector<CarrierWrite>& writes) {
    db::Rows found = db.query("SELECT COUNT(*) AS N FROM CARRIER WHERE CAR_ABBR = ?", {std::string(abbr)});
    // An UPDATE that matches no row is no error in SQL, so an unknown carrier has to be caught
    // here or its section would be lost without a word.
    if (!found.next() || found.integer(0) == 0)
        throw ImportError(lineText(section.line) + ": the carrier table has no carrier \"" + std::string(abbr) + "\".");
    CarrierWrite write{std::string(abbr), {}, {}};
    for (const ImportEntry& entry : section.entries) {
        const dbf::FieldDef* field = nullptr;
        for (const dbf::FieldDef& f : fields)
            if (sameNameCaseBlind(f.name, entry.name))
                field = &f;
        if (field == nullptr)
            throw ImportError(lineText(entry.line) + ": the carrier table has no field \"" + entry.name + "\".");
        // The table's own spelling is kept for the UPDATE; the entry may have used another letter
        // case.
        write.fields.push_back(field->name);
        write.values.push_back(fieldValue(*field, entry));
    }
    // A section without entries still has its carrier checked, but plans nothing: an UPDATE with
    // an empty SET list is not valid SQL.
    if (!write.fields.empty())
        writes.push_back(std::move(write));
}

// Builds one UPDATE with a placeholder for each field. Two fields give two "= ?" in the SET list
// and a third for CAR_ABBR, so the abbreviation must be the last parameter.
void runCarrierWrite(db::Database& db, const CarrierWrite& write) {
    std::string sql = "UPDATE CARRIER SET ";
    for (std::size_t i = 0; i < write.fields.size(); ++i) {
        if (i > 0)
            sql += ", ";
        // A column name cannot be a bound parameter, so it goes into the text as a quoted
        // identifier.
        sql += db::quoteIdent(write.fields[i]) + " = ?";
    }
    sql += " WHERE CAR_ABBR = ?";
    db::Params params = write.values;
    params.emplace_back(write.abbr);
    db.exec(sql, params);
}

// A copy of the carrier table beside it, put back on failure and removed
// once the import is whole.
class CarrierBackup {
public:
    explicit CarrierBackup(stdfs::path table) : table_(std::move(table)), copy_(copyOf(table_)) {
        std::string error;
        if (!fs::copyFile(table_, copy_, true, &error))
            throw ImportError("the carrier table could not be copied aside: " + error);
        // Set only after the copy has succeeded. While it is true the destructor removes the copy;
        // restore and discard both clear it.
        armed_ = true;
    }
    CarrierBackup(const CarrierBackup&) = delete;
    CarrierBackup& operator=(const CarrierBackup&) = delete;
    ~CarrierBackup() {
        if (armed_) {
            std::error_code ec;
            stdfs::remove(copy_, ec);
        }
    }
    // The copy lies in the table's own folder, so that restore can rename it over the table
    // without crossing file systems. "Carrier.dbf" gives ".Carrier.dbf.import-backup".
    static stdfs::path copyOf(const stdfs::path& table) {
        return table.parent_path() / ("." + table.filename().string() + ".import-backup");
    }
    // Puts the copy back in the table's place; "" or why it could not be.
    std::string restore() noexcept {
        std::error_code ec;
        stdfs::rename(copy_, table_, ec);
        if (!ec) {
            armed_ = false;
            fs::syncFolder(table_.parent_path());
            return {};
        }
        armed_ = false;  // the copy holds the table as it was: it stays
        return "the carrier table could not be put back from its copy " + copy_.string() + ": " + ec.message() +
               ". Some carrier fields of the file may have been changed; the copy holds them as they were.";
    }
    // Removes the copy; "" or why it could not be.
    std::string discard() {
        // Cleared before the attempt, so the destructor does not try again after a failure that
        // the returned text already reports.
        armed_ = false;
        std::string error;
        if (fs::removeFile(copy_, &error)) return {};
        return "the copy of the carrier table " + copy_.string() + " could not be deleted: " + error;
    }

private:
    // Must stay declared before copy_: members are initialised in declaration order, and copy_ is
    // worked out from table_.
    stdfs::path table_;
    stdfs::path copy_;
    bool armed_ = false;
};

}  // namespace

std::vector<ImportSection> parseSettingsImport(std::string_view text) {
    std::vector<ImportSection> sections;
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        // The last line may lack its line feed; it then ends with the text, and the step past it
        // ends the loop.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A UTF-8 byte order mark has to go before the first character is looked at, or a header
        // on the first line would not be seen as one.
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        line = trimBlanks(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // This also refuses a line of just "[", so the substr below has at least two
            // characters to take off.
            if (line.back() != ']')
                throw ImportError(lineText(lineNumber) + ": a section header must end with ']'.");
            std::string name(trimBlanks(line.substr(1, line.size() - 2)));
            if (name.empty())
                throw ImportError(lineText(lineNumber) + ": the section has no name.");
            // Sections of the same name are not merged. Each is planned by itself in file order,
            // so for a name set twice the later write comes last.
            sections.push_back({std::move(name), lineNumber, {}});
            continue;
        }
        // Only the first '=' divides the line: "A=b=c" gives the name "A" and the value "b=c".
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            throw ImportError(lineText(lineNumber) + ": \"" + std::string(line) + "\" is neither a section nor name=value.");
        if (sections.empty())
            throw ImportError(lineText(lineNumber) + ": a value comes before the first section.");
        std::string_view value = trimBlanks(line.substr(eq + 1));
        // Blanks were trimmed outside the quotes only, so quoting keeps those inside. The length
        // test stops a single quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        sections.back().entries.push_back({std::string(trimBlanks(line.substr(0, eq))), std::string(value), lineNumber});
    }
    return sections;
}

ImportOutcome importSettings(reg::Store& store, const stdfs::path& dataFolder) {
    ImportOutcome outcome;
    auto file = fs::findCaseBlind(dataFolder, kSettingsImportName);
    if (!file || fs::isFolder(*file))
        return outcome;
    outcome.found = true;
    outcome.file = *file;

    std::vector<RegistryWrite> registryWrites;
    std::vector<CarrierWrite> carrierWrites;
    // Opened at the first CARRIER section, so a file with registry values only does not need a
    // carrier table.
    std::optional<db::Database> db;
    std::optional<stdfs::path> carrierTable;
    // Declared outside the try block because the copy must last until the import is whole and
    // discard is called below.
    std::optional<CarrierBackup> backup;
    try {
        std::string readError;
        auto text = fs::readFile(*file, &readError);
        if (!text)
            throw ImportError("it could not be read: " + readError);
        const std::vector<ImportSection> sections = parseSettingsImport(*text);

        std::vector<dbf::FieldDef> carrierFields;
        for (const ImportSection& section : sections) {
            if (auto key = settingsKeyNamed(section.name)) {
                planRegistryWrites(store, *key, section, registryWrites);
                continue;
            }
            const std::string upper = common::UCase(section.name);
            if (upper.rfind("CARRIER ", 0) == 0) {
                // Skips the eight characters of "CARRIER " with its blank: "CARRIER MC" gives
                // "MC".
                const std::string_view abbr = trimBlanks(std::string_view(section.name).substr(8));
                if (abbr.empty())
                    throw ImportError(lineText(section.line) + ": the section names no carrier.");
                if (!db) {
                    carrierTable = fs::findCaseBlind(dataFolder, kCarrierFile);
                    if (!carrierTable)
                        throw ImportError(lineText(section.line) + ": the data folder holds no carrier table (" +
                                          std::string(kCarrierFile) + ").");
                    db.emplace(dataFolder);
                    carrierFields = db->fields(kCarrierTable);
                }
                planCarrierWrite(*db, carrierFields, section, abbr, carrierWrites);
                continue;
            }
            throw ImportError(lineText(section.line) + ": [" + section.name + "] is not a section of this file.");
        }

        // Everything checked: write, carrier table first.
        if (!carrierWrites.empty())
            backup.emplace(*carrierTable);
        try {
            for (const CarrierWrite& write : carrierWrites) {
                runCarrierWrite(*db, write);
                outcome.carrierFields += static_cast<int>(write.fields.size());
            }
            // The registry values in one change of the settings file: all of
            // them or none.
            std::vector<reg::Store::Setting> settings;
            // The registry comes last because setAll takes effect as a whole or not at all. If it
            // fails, restoring the carrier table is all the undoing there is.
            for (const RegistryWrite& write : registryWrites)
                settings.push_back({write.keyPath, write.name, write.value});
            if (!settings.empty() && !store.setAll(settings))
                throw ImportError("the settings could not be written.");
            outcome.registryValues = static_cast<int>(settings.size());
        } catch (const std::exception& e) {
            // The carrier count may have grown before the failure, so both counts go back to 0.
            outcome.registryValues = outcome.carrierFields = 0;
            std::string notPutBack;
            if (backup)
                notPutBack = backup->restore();
            if (!notPutBack.empty())
                throw ImportError(std::string(e.what()) + "\r\nThen " + notPutBack);
            // Passes the first error on unchanged to the outer handler, which puts its text in the
            // outcome.
            throw;
        }
    } catch (const std::exception& e) {
        outcome.error = e.what();
        return outcome;
    }
    // Every write is done by now. What fails below is only the tidying up, so it adds to error and
    // leaves imported true.
    outcome.imported = true;
    std::vector<std::string> left;
    if (backup)
        if (std::string notDeleted = backup->discard(); !notDeleted.empty())
            left.push_back(std::move(notDeleted));
    std::string error;
    if (!fs::removeFile(*file, &error))
        left.push_back(file->string() + " could not be deleted: " + error);
    // Joins the failures into one message: the first follows "The settings were imported, but ", a
    // second starts a new line with "And ".
    for (const std::string& what : left)
        outcome.error += (outcome.error.empty() ? "The settings were imported, but " : "\r\nAnd ") + what;
    return outcome;
}

// After an import the error is already a full message; after a failure it is only the reason, so
// the file's name and the outcome are put before it.
std::string importFailureText(const ImportOutcome& outcome) {
    if (outcome.imported)
        return outcome.error;
    return "The settings import file " + outcome.file.string() +
           " could not be imported, so it was left in place and no setting was changed:\r\n" + outcome.error;
}

}  // namespace qm::shell
