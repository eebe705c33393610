/*
 * Moves a carrier's output settings between its CARRIER row and the dialog state. LoadOutputFormat
 * fills an OutputFormatState, which UpdateOutputFileOptions and ResetToRecommended then alter in
 * memory, the latter from the MCARRIER values LoadRecommendedFormat read. CheckOutputFormat turns
 * the state into plain values or the first refusal. SeparatorsInStoredValues and StoreOutputFormat
 * take those values as they are, so both rely on that check having run first.
 */
#include "carriers/output_format.h"

#include "carriers/claim_values.h"
#include "carriers/typed_text.h"

#include <cctype>
#include <cmath>

#include "finishing/file_names.h"
#include "finishing/finished_text.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

// A whole text that reads as a number: blanks around, a sign, digits with a
// decimal point, an exponent.
std::optional<double> readNumber(std::string_view typed) {
    // The scan below decides what counts as a number, since std::stod alone would also take
    // "12abc", "inf" or "0x1F". "-.5", "5." and "1e3" pass; a blank text, "." and "1e" do not.
    const std::string text = TrimBlanks(typed);
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    try {
        return std::stod(text);
    } catch (...) {
        return std::nullopt;
    }
}

// A real is cut toward zero (42.9 gives 42), unlike typed text, which SeparatorCode rounds. Null
// and text give nullopt and leave the default to the caller.
std::optional<std::int64_t> numberOf(const db::Value& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return *whole;
    if (const auto* real = std::get_if<double>(&value)) return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

std::optional<std::string> textOf(const db::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::nullopt;
}

// Fills the box so that SeparatorCode can read it back: 42 selects entry 42, while 255 has no
// entry, so the position is cleared and the text "255" is later parsed as a number. A Null code
// shows as entry 0.
void showCode(SeparatorBox& box, const db::Value& value) {
    const std::int64_t code = numberOf(value).value_or(0);
    if (code >= 0 && code <= 254) {
        box.position = static_cast<int>(code);
        box.text = SeparatorEntry(static_cast<int>(code));
    } else {
        box.position.reset();
        box.text = std::to_string(code);
    }
}

// Cuts at the last slash of either kind: "out/a.clm" gives "out", "a.clm" gives "".
// CheckOutputFormat takes "" as no folder to look for.
std::string folderPart(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

constexpr std::string_view kInvalidValue = "Invalid Value";

}  // namespace

std::string SeparatorEntry(int code) {
    return std::to_string(code) + "=" + std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

const std::vector<std::string>& SeparatorEntries() {
    // Built on the first call and shared afterwards. Entry n has to stay at index n, because
    // SeparatorBox::position is used as the code itself.
    static const std::vector<std::string> entries = [] {
        std::vector<std::string> list;
        for (int code = 0; code <= 254; ++code) list.push_back(SeparatorEntry(code));
        return list;
    }();
    return entries;
}

std::optional<int> SeparatorCode(std::optional<int> listPosition, std::string_view typed) {
    // A chosen entry wins over the text, which then reads like "42=*" and would parse neither as a
    // number nor as a single character.
    if (listPosition && *listPosition >= 0 && *listPosition <= 254) return *listPosition;
    // Numbers are tried before single characters, so a typed "5" means code 5, not the digit's own
    // code 53; "*" is no number and falls through to 42. 255 is accepted although the list ends at
    // 254.
    if (auto number = readNumber(typed)) {
        const double whole = std::nearbyint(*number);  // halves to the even neighbour
        if (whole < 0 || whole > 255) return std::nullopt;
        return static_cast<int>(whole);
    }
    if (typed.size() == 1) return static_cast<unsigned char>(typed[0]);
    return std::nullopt;
}

void UpdateOutputFileOptions(OutputFormatState& s) {
    // Ticking zip or rename overrides dontRename, and both may be on together. dontRename is
    // cleared here but not set, so the caller has to set it, as LoadOutputFormat does.
    s.zipFieldsEnabled = s.zip;
    if (s.zip) s.dontRename = false;
    s.renameFieldsEnabled = s.rename;
    if (s.rename) s.dontRename = false;
    if (s.dontRename) {
        s.zipFieldsEnabled = false;
        s.renameFieldsEnabled = false;
    }
}

RecommendedFormat LoadRecommendedFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr) {
    RecommendedFormat r;
    db::Database db(dataFolder);
    if (!db.tableExists("MCARRIER")) return r;
    auto rows = db.queryAll("SELECT * FROM MCARRIER WHERE CAR_ABBR = ?", {carrierAbbr});
    if (rows.rows.empty()) return r;
    // A column that is absent or Null takes the default, so element is filled whenever a row was
    // found and present() can rely on it. With ELEMENT Null the caption becomes "42=*". The code
    // must stay in front, since ResetToRecommended reads it from there.
    auto code = [&](const char* column, int byDefault) {
        auto n = rows.columnIndex(column) >= 0 ? numberOf(rows.at(0, column)) : std::nullopt;
        const std::int64_t value = n.value_or(byDefault);
        return std::to_string(value) + "=" + std::string(1, static_cast<char>(static_cast<unsigned char>(value)));
    };
    auto number = [&](const char* column, int byDefault) {
        auto n = rows.columnIndex(column) >= 0 ? numberOf(rows.at(0, column)) : std::nullopt;
        return std::to_string(n.value_or(byDefault));
    };
    r.element = code("ELEMENT", 42);
    r.segment = code("SEGMENT", 126);
    r.subElement = code("SUBEL", 58);
    r.block = number("BLOCK", 0);
    r.crlf = number("UNWRAP", 1);
    return r;
}

OutputFormatState LoadOutputFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr) {
    db::Database db(dataFolder);
    auto rows = db.queryAll("SELECT ELEMENT, SUBEL, SEGMENT, UNWRAP, BLOCK, OUTPUT_NM, ZIPFILE, ZIPPW FROM CARRIER "
                            "WHERE CAR_ABBR = ?",
                            {carrierAbbr});
    if (rows.rows.empty()) throw NumberedError(3021, "No current record.");
    OutputFormatState s;
    showCode(s.element, rows.at(0, "ELEMENT"));
    showCode(s.subElement, rows.at(0, "SUBEL"));
    showCode(s.segment, rows.at(0, "SEGMENT"));
    const auto unwrap = numberOf(rows.at(0, "UNWRAP"));
    const auto block = numberOf(rows.at(0, "BLOCK"));
    // UNWRAP -1 outranks BLOCK: a row with -1 and 80 loads as Wrap with blockSize left empty.
    // Other UNWRAP values leave the choice to BLOCK, where Null and 0 both mean no line breaks.
    if (unwrap && *unwrap == -1) {
        s.layout = LineBreaks::Wrap;
    } else if (block && *block != 0) {
        s.blockSize = std::to_string(*block);
        s.layout = LineBreaks::Block;
    } else {
        s.layout = LineBreaks::None;
    }
    // Blank texts read as Null.
    const auto zipFile = textOf(rows.at(0, "ZIPFILE"));
    const auto outputName = textOf(rows.at(0, "OUTPUT_NM"));
    // ZIPPW is looked at just for a row with a zip name, and its presence alone ticks encrypt.
    // Whichever branches run, UpdateOutputFileOptions follows the last change of zip, rename or
    // dontRename, so the enabled flags match them.
    if (zipFile) {
        s.zipName = *zipFile;
        s.zip = true;
        UpdateOutputFileOptions(s);
        const auto password = textOf(rows.at(0, "ZIPPW"));
        s.encrypt = password.has_value();
        if (password) s.zipPassword = *password;
    }
    if (outputName) {
        s.renameText = *outputName;
        s.rename = true;
        UpdateOutputFileOptions(s);
    }
    if (!zipFile && !outputName) {
        s.dontRename = true;
        UpdateOutputFileOptions(s);
    }
    return s;
}

bool ResetToRecommended(OutputFormatState& s, const RecommendedFormat& r) {
    if (!r.present()) return false;
    auto code = [](const std::string& caption) {
        // std::atoi stops at the "=", so "42=*" gives 42. The box starts fresh, so a code with no
        // list entry cannot keep the position chosen before.
        const int value = std::atoi(caption.c_str());
        SeparatorBox box;
        if (value >= 0 && value <= 254) {
            box.position = value;
            box.text = SeparatorEntry(value);
        } else {
            box.text = std::to_string(value);
        }
        return box;
    };
    s.element = code(r.element);
    s.segment = code(r.segment);
    s.subElement = code(r.subElement);
    // For Wrap and None the old blockSize text stays in the state; CheckOutputFormat reads it for
    // Block alone.
    if (std::atoll(r.crlf.c_str()) == -1) {
        s.layout = LineBreaks::Wrap;
    } else if (std::atoll(r.block.c_str()) != 0) {
        s.layout = LineBreaks::Block;
        s.blockSize = r.block;
    } else {
        s.layout = LineBreaks::None;
    }
    return true;
}

std::variant<OutputFormatValues, OutputFormatRefusal> CheckOutputFormat(const OutputFormatState& s,
                                                                        const std::filesystem::path& carrierFolder,
                                                                        const std::filesystem::path& dataFolder) {
    OutputFormatValues v;
    auto separator = [&](const SeparatorBox& box, const char* which, int& code) -> std::optional<OutputFormatRefusal> {
        auto value = SeparatorCode(box.position, box.text);
        if (!value)
            return OutputFormatRefusal{
                std::string("Please select a valid value for ") + which + " separator from the list",
                std::string(kInvalidValue)};
        code = *value;
        return std::nullopt;
    };
    if (auto refusal = separator(s.element, "element", v.element)) return *refusal;
    if (auto refusal = separator(s.subElement, "sub-element", v.subElement)) return *refusal;
    if (auto refusal = separator(s.segment, "segment", v.segment)) return *refusal;
    // Runs on the resolved codes, so "42" typed in one box and the entry "42=*" chosen in another
    // are seen as the same separator.
    const finishing::SeparatorSwap swap(finishing::Separators{},
                                        finishing::CarrierSeparatorCodes{v.element, v.subElement, v.segment});
    if (!swap.usable())
        return OutputFormatRefusal{
            "The separators you chose cannot be used together: the three must differ from each other, and none may "
            "be a letter, a digit or a blank.",
            std::string(kInvalidValue)};
    if (s.layout == LineBreaks::Block) {
        auto number = readNumber(s.blockSize);
        // BLOCK holds a 32-bit whole number: a fraction ("1.4" would break
        // the file after every character) or what lies outside is no block size.
        if (number && !(std::isfinite(*number) && std::nearbyint(*number) == *number && *number >= -2147483648.0 &&
                         *number <= 2147483647.0))
            number.reset();
        if (!number)
            return OutputFormatRefusal{
                "Please enter a valid value for 'Add Carriage Return Line Feed values every ... characters. We are "
                "looking for a numeric value for this field.",
                std::string(kInvalidValue)};
        // Reached with a whole number within 32 bits, so the conversion is exact: "4096" and
        // "4.096e3" both give 4096. With another layout v.block stays 0, and a size left in the
        // box is not stored.
        v.block = static_cast<std::int64_t>(std::nearbyint(*number));
    }
    v.unwrap = s.layout == LineBreaks::Wrap ? -1 : 1;
    auto placed = [&](const std::string& name) -> std::optional<std::string> {
        const auto placement = finishing::PlaceCarrierFile(name, carrierFolder, dataFolder);
        if (placement.allowed()) return std::nullopt;
        return "The name you specified cannot be used for the claim file: " + placement.refusal;
    };
    if (s.rename) {
        if (s.renameText.empty())
            return OutputFormatRefusal{"If you want to rename the resulting claim 'SEND' file, you need to specify a name", ""};
        // The folder test comes before placed(), so a path that does not exist gets its own
        // message instead of the general placement refusal.
        const std::string folder = folderPart(s.renameText);
        if (!folder.empty() && !fs::isFolder(folder))
            return OutputFormatRefusal{
                "If you want to save the renamed claim file in a folder other than the carrier folder, you must "
                "specify a valid path that already exists. The Path you specified does not exist.",
                ""};
        if (auto refusal = placed(s.renameText)) return OutputFormatRefusal{*refusal, ""};
        v.outputName = s.renameText;
    }
    if (s.zip) {
        if (s.zipName.empty())
            return OutputFormatRefusal{"If you want to zip the resulting claim 'SEND' file, you need to specify a zip "
                                       "file name (and path if applicable)",
                                       ""};
        const std::string folder = folderPart(s.zipName);
        if (!folder.empty() && !fs::isFolder(folder))
            return OutputFormatRefusal{
                "If you want to zip your outgoing claim file in a folder other than the carrier folder, you must "
                "specify a valid path that already exists. The Path you specified does not exist.",
                ""};
        if (auto refusal = placed(s.zipName)) return OutputFormatRefusal{*refusal, ""};
        if (s.encrypt && s.zipPassword.empty())
            return OutputFormatRefusal{
                "If you want to encrypt your compressed (aka zipped) claim file, you must specify an encryption "
                "password. Either enter a password, or uncheck the 'Encrypt' checkbox.",
                ""};
        v.zipFile = s.zipName;
        // A password left in its field with encrypt unticked is dropped; if it were stored,
        // LoadOutputFormat would tick encrypt again.
        if (s.encrypt) v.zipPassword = s.zipPassword;
    }
    return v;
}

std::optional<OutputFormatRefusal> SeparatorsInStoredValues(const std::filesystem::path& dataFolder,
                                                            const std::string& carrierAbbr,
                                                            const std::filesystem::path& carrierFolder,
                                                            const OutputFormatValues& v) {
    db::Database db(dataFolder);
    const std::string chosen = SeparatorChar(v.element) + SeparatorChar(v.subElement) + SeparatorChar(v.segment);
    const auto named = StoredValuesHolding(db, carrierAbbr, carrierFolder, chosen);
    if (named.empty()) return std::nullopt;
    return OutputFormatRefusal{StoredValuesHoldingText(named), std::string(kInvalidValue)};
}

void StoreOutputFormat(const std::filesystem::path& dataFolder, const std::string& carrierAbbr,
                       const OutputFormatValues& v) {
    db::Database db(dataFolder);
    // The bound values must follow the order of the placeholders, with the carrier last for the
    // WHERE. The eight columns are written together, so a name or password left empty in v
    // replaces the one stored before.
    const auto changed = db.exec(
        "UPDATE CARRIER SET SUBEL = ?, SEGMENT = ?, ELEMENT = ?, BLOCK = ?, UNWRAP = ?, OUTPUT_NM = ?, ZIPPW = ?, "
        "ZIPFILE = ? WHERE CAR_ABBR = ?",
        {std::int64_t{v.subElement}, std::int64_t{v.segment}, std::int64_t{v.element}, v.block,
         std::int64_t{v.unwrap}, v.outputName, v.zipPassword, v.zipFile, carrierAbbr});
    // An UPDATE that matches no row is no SQL error, so without this test a vanished carrier row
    // would look like a successful save.
    if (changed == 0) throw NumberedError(3021, "No current record.");
}

}  // namespace qm::carriers
