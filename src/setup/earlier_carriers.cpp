/*
 * Carries the carriers of an earlier installation into the setup wizard. prepareTempCarrierTable
 * puts TEMPCAR.dbf into the data folder and has to run before FillCarriersList, which queries that
 * table joined to MCARRIER. Each joined row becomes one WizardCarrierRow, with the folder,
 * separators and unwrap setting settled by small functions that weigh the master's value against
 * the earlier one. Null and empty master values both fall back to the earlier value.
 */
#include "setup/earlier_carriers.h"

#include <array>
#include <set>

#include "carriers/carrier_install_master.h"
#include "common/tables/carrier_table.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "validation/value_text.h"

namespace qm::setup {
namespace {

std::optional<std::string> nonEmpty(const std::optional<std::string>& v) {
    if (v && !v->empty()) return v;
    return std::nullopt;
}

// The column's value as text, nullopt for Null. Throws for a missing column.
std::optional<std::string> required(const db::Rows& rows, std::string_view column) {
    return validation::optionalText(rows.get(column));
}

// As above; a column the table lacks reads as Null.
std::optional<std::string> optional(const db::Rows& rows, std::string_view column) {
    // A negative index means the table has no such column, so it is tested before the value is
    // read.
    const int index = rows.columnIndex(column);
    if (index < 0) return std::nullopt;
    return validation::optionalText(rows.get(index));
}

// Null leaves the sub-item as the new row has it, while an empty string is still written.
void setText(WizardCarrierRow& row, int sub, const std::optional<std::string>& value) {
    if (value) row[sub] = *value;
}

}  // namespace

bool prepareTempCarrierTable(const std::filesystem::path& dataFolder, bool upgrade,
                             const std::string& earlierFolder) {
    if (upgrade) {
        const std::filesystem::path earlier = fs::EndingSlash(earlierFolder) + "Carrier.dbf";
        // This return comes before the removal below, so a wrong folder costs nothing already in
        // TEMPCAR.dbf.
        if (!fs::exists(earlier)) return false;
        std::string error;
        const std::filesystem::path temp = dataFolder / kTempCarrierFile;
        // The old file is removed under the spelling it has on the disk; a copy alone could leave
        // a differently cased one beside the new file.
        if (fs::exists(temp) && !fs::removeFile(fs::resolveCaseBlind(temp), &error))
            throw std::runtime_error(error);
        if (!fs::copyFile(fs::resolveCaseBlind(earlier), temp, true, &error)) throw std::runtime_error(error);
    }
    // After an upgrade's copy the file is there and this is passed over. For a new installation a
    // TEMPCAR.dbf already present is kept with its rows.
    if (!fs::exists(dataFolder / kTempCarrierFile)) {
        try {
            common::tables::CreateTempCarrierTable(dataFolder);
        } catch (const dbf::DbfError& e) {
            // Another setup window made it meanwhile: the same empty table.
            if (e.kind() != dbf::ErrorKind::Exists) throw;
        }
    }
    return true;
}

bool isCarrierFolderName(std::string_view name) {
    // Both kinds of slash are refused on every platform: "a/b" and "a\b" fail.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

std::string earlierCarrierFolder(const std::string& dataFolder, const std::optional<std::string>& defaultPath,
                                 const std::optional<std::string>& carPath) {
    const std::optional<std::string> path = nonEmpty(defaultPath) ? defaultPath : carPath;
    // Only Null ends here; an empty carPath goes on to MasterFolderName.
    if (!path) return "";
    return fs::EndingSlash(dataFolder) + carriers::MasterFolderName(*path);
}

std::string earlierSeparator(const std::optional<std::string>& masterValue,
                             const std::optional<std::string>& earlierValue) {
    if (nonEmpty(masterValue)) return *masterValue;
    return earlierValue.value_or("");
}

std::string earlierUnwrap(const std::optional<std::string>& masterValue,
                          const std::optional<std::string>& earlierValue) {
    // A master value of "0" becomes "1", but an earlier "0" with no master value stays "0".
    if (nonEmpty(masterValue)) return *masterValue == "-1" ? "-1" : "1";
    return earlierValue.value_or("");
}

std::string earlierEmulation(const std::optional<std::string>& value) {
    if (!value) return "4";
    // The cast keeps bytes above 127 from counting as negative and passing the test. "3" stays;
    // "A" and the empty string fall through to "2".
    if (value->size() == 1 && static_cast<unsigned char>((*value)[0]) <= '9') return *value;
    static const std::array<std::pair<const char*, const char*>, 5> names{
        {{"NONE", "0"}, {"TTY", "1"}, {"ANSI", "2"}, {"VT52", "3"}, {"VT100", "4"}}};
    // The names match in upper case only, so "tty" gives "2", not "1".
    for (const auto& [name, code] : names)
        if (*value == name) return code;
    return "2";
}

std::vector<WizardCarrierRow> FillCarriersList(db::Database& dataDb, const std::string& dataFolder) {
    std::vector<WizardCarrierRow> chosen;
    std::set<std::string> seen;  // a carrier the master list holds twice joins twice: one row each
    // The left join keeps carriers the master list lacks, with Null in the Default columns. Those
    // aliases keep the master's ELEMENT, SUBEL, SEGMENT and UNWRAP apart from TEMPCAR's own.
    auto rows = dataDb.query(
        "SELECT MCARRIER.CAR_PATH AS DefaultPath, MCARRIER.ELEMENT AS DefaultElement, MCARRIER.SUBEL AS "
        "DefaultSubEL, MCARRIER.SEGMENT AS DefaultSegment, MCARRIER.UNWRAP AS DefaultUnwrap, TEMPCAR.* "
        "FROM TEMPCAR LEFT JOIN MCARRIER ON MCARRIER.CAR_ABBR = TEMPCAR.CAR_ABBR");
    while (rows.next()) {
        const std::optional<std::string> abbr = required(rows, "CAR_ABBR");
        // The installation run inserts its own "ZZ" row, so an earlier one is not offered here.
        if (!abbr || *abbr == "ZZ" || *abbr == "TM" || *abbr == "TH") continue;
        if (!seen.insert(*abbr).second) continue;
        WizardCarrierRow row;
        row.text = required(rows, "CAR_NAME").value_or("");
        setText(row, kCarFullName, required(rows, "CONTRACTOR"));
        row[kAbbr] = *abbr;
        setText(row, kSubId, required(rows, "SUB_ID"));
        setText(row, kTestProd, required(rows, "TEST_PROD"));
        setText(row, kContactName, required(rows, "CONTACT_NM"));
        setText(row, kContactPhone, required(rows, "CONTACT_PH"));
        const std::optional<std::string> defaultPath = required(rows, "DefaultPath");
        // CAR_PATH is read only when the master gives no path, so its absence throws only then.
        row[kCarPath] = earlierCarrierFolder(
            dataFolder, defaultPath, nonEmpty(defaultPath) ? std::nullopt : required(rows, "CAR_PATH"));
        setText(row, kFileIn, required(rows, "FILE_IN"));
        setText(row, kFileInExt, required(rows, "FILE_IN_EX"));
        setText(row, kMedPath, required(rows, "MED_PATH"));
        setText(row, kFilePassword, required(rows, "PASSWORD"));
        setText(row, kSysTitle, required(rows, "SYS_TITLE"));

        setText(row, kBbsPhone, optional(rows, "BBSPHONE"));
        setText(row, kAutoSend, optional(rows, "AUTOSEND"));
        setText(row, kBbsId, optional(rows, "BBSUSERID"));
        setText(row, kBbsPassword, optional(rows, "BBSUSERPW"));
        setText(row, kProtocol, optional(rows, "PROTOCOL"));
        // A missing column gives "2" but a Null in an existing one gives "4", so the column is
        // tested first, as optional() reads both as Null.
        row[kEmulation] = rows.columnIndex("EMULATION") < 0 ? "2" : earlierEmulation(optional(rows, "EMULATION"));
        setText(row, kModem, optional(rows, "MODEM_NAME"));
        setText(row, kBbsIdIsSubId, optional(rows, "BBSIDISSID"));
        setText(row, kSubLastName, optional(rows, "SUB_LSNM"));
        setText(row, kSubFirstName, optional(rows, "SUB_FSNM"));
        row[kElement] = earlierSeparator(optional(rows, "DefaultElement"), optional(rows, "ELEMENT"));
        row[kSubElement] = earlierSeparator(optional(rows, "DefaultSubEL"), optional(rows, "SUBEL"));
        row[kSegment] = earlierSeparator(optional(rows, "DefaultSegment"), optional(rows, "SEGMENT"));
        row[kUnwrap] = earlierUnwrap(optional(rows, "DefaultUnwrap"), optional(rows, "UNWRAP"));
        setText(row, kEmail, optional(rows, "EMAIL"));
        chosen.push_back(std::move(row));
    }
    return chosen;
}

}  // namespace qm::setup
