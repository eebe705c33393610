/*
 * Copies chosen columns of one CARRIER row into another, and supplies the list texts, refusals and
 * question that go before the copy. CopyColumns turns the ticked groups into the column list that
 * both the separator check and the copy work from, so the two agree on what changes. CopyEntries
 * builds the texts that SplitCopyEntry takes apart again for CopyRefusal and CopyQuestion.
 * CopyCarrierSettings runs none of these checks itself, so a caller has to ask for the refusals
 * first. No state is kept between calls: each function that needs the data opens the database
 * anew.
 */
#include "carriers/copy_settings.h"

#include <algorithm>

#include "carriers/claim_values.h"
#include "common/carrier_abbr.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/numbered_error.h"

namespace qm::carriers {

// The names go straight into SQL text in CopyCarrierSettings, so they must stay literals. The
// three fixed columns keep that list from ever being empty.
std::vector<std::string> CopyColumns(const CopyGroups& groups) {
    std::vector<std::string> columns = {"PROG_PATH", "LASTFILE", "SYS_TITLE"};
    auto add = [&](bool ticked, std::initializer_list<const char*> names) {
        if (ticked) columns.insert(columns.end(), names.begin(), names.end());
    };
    add(groups.testProd, {"TEST_PROD"});
    add(groups.submitterId, {"SUB_ID", "PASSWORD"});
    add(groups.contact, {"CONTACT_NM", "CONTACT_PH", "SUB_LSNM", "SUB_FSNM", "EMAIL"});
    add(groups.transmission, {"BBSPHONE", "BBSUSERID", "BBSUSERPW", "AUTOAVAIL", "AUTOSEND", "READY2SEND",
                              "PROTOCOL", "EMULATION", "MODEM_NAME", "BBSIDISSID", "WEB_ADDR"});
    // SEGMENT, ELEMENT and SUBEL travel in this group, which is why CopySeparatorRefusal chooses
    // its separators by groups.output.
    add(groups.output, {"SEGMENT", "ELEMENT", "SUBEL", "UNWRAP", "BLOCK", "ZIPFILE", "ZIPPW", "OUTPUT_NM"});
    return columns;
}

std::optional<std::string> CopySeparatorRefusal(const std::filesystem::path& dataFolder, const std::string& fromAbbr,
                                                const std::string& toAbbr, const CopyGroups& groups) {
    db::Database db(dataFolder);
    const std::vector<std::string> copied = CopyColumns(groups);
    // The separators the target's claim files carry after the copy.
    const std::string separators = CarrierSeparators(db, groups.output ? fromAbbr : toAbbr);
    std::vector<std::string> named;
    // Without the output group the target keeps its separators, so only the incoming values need a
    // check.
    if (groups.output) {
        // The target's own values, which the copy keeps.
        auto target = db.queryAll("SELECT CAR_PATH FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                  {toAbbr, toAbbr});
        const std::string folder = target.rows.empty() ? std::string() : db::valueText(target.at(0, "CAR_PATH"));
        named = StoredValuesHolding(db, toAbbr, folder, separators, copied);
    }
    // The values the copy brings from the source.
    std::vector<std::string> kept;
    // Inverts the copy list: claim columns that are not copied are passed as skipped, which leaves
    // just the copied ones to be checked in the source row.
    for (const ClaimColumn& c : ClaimColumns())
        if (std::find(copied.begin(), copied.end(), std::string(c.column)) == copied.end()) kept.push_back(c.column);
    // Equal sizes mean that no claim column is copied. The folder is left empty because the copy
    // does not bring the source's rule matrices.
    if (kept.size() < ClaimColumns().size())
        for (std::string& value : StoredValuesHolding(db, fromAbbr, {}, separators, kept))
            named.push_back("the copied " + value);
    if (named.empty()) return std::nullopt;
    std::string text = "After the copy, these values would hold separators of the claim files of carrier " + toAbbr +
                       ", which would then split them:";
    for (const std::string& n : named) text += "\r\n    " + n;
    return text + "\r\nPlease change these values first, or copy the output format with them.";
}

std::vector<std::string> CopyEntries(const std::filesystem::path& dataFolder) {
    db::Database db(dataFolder);
    std::vector<std::string> entries;
    for (auto rows = db.query("SELECT CAR_ABBR, CAR_NAME, SUB_ID FROM CARRIER"); rows.next();) {
        if (rows.text(0) == "ZZ") continue;
        entries.push_back(rows.text(0) + "     " + rows.text(1) + "     Submitter ID: " + rows.text(2));
    }
    return entries;
}

CopyEntry SplitCopyEntry(std::string_view text) {
    CopyEntry entry;
    // "AB     Acme     Submitter ID: 7" has its first run at 2, so the rest starts at 7 and gives
    // the name "Acme". A text without a run becomes the abbreviation whole, with an empty name.
    const auto first = text.find("     ");
    entry.abbr = std::string(text.substr(0, first));
    if (first == std::string_view::npos) return entry;
    const std::string_view rest = text.substr(first + 5);
    entry.name = std::string(rest.substr(0, rest.find("     ")));
    return entry;
}

namespace {

bool carrierExists(const std::filesystem::path& dataFolder, const std::string& abbr) {
    if (!common::IsUsableCarrierAbbr(abbr)) return false;
    db::Database db(dataFolder);
    return !db.queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = ?", {abbr}).rows.empty();
}

}  // namespace

std::optional<std::string> CopyRefusal(const std::filesystem::path& dataFolder, const CopyEntry& from,
                                       const CopyEntry& to) {
    // Existence is tested before equality, so two empty choices are told to choose a carrier, not
    // that both are the same.
    if (!carrierExists(dataFolder, from.abbr)) return std::string(kCopyFromMissing);
    if (!carrierExists(dataFolder, to.abbr)) return std::string(kCopyToMissing);
    if (from.abbr == to.abbr) return std::string(kCopySame);
    return std::nullopt;
}

std::string CopyQuestion(const CopyEntry& from, const CopyEntry& to) {
    return "Are you sure you want to copy the information from " + from.name + " into the carrier " + to.name;
}

void CopyCarrierSettings(const std::filesystem::path& dataFolder, const std::string& fromAbbr,
                         const std::string& toAbbr, const CopyGroups& groups) {
    db::Database db(dataFolder);
    const std::vector<std::string> columns = CopyColumns(groups);
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) select += (i ? ", " : "") + columns[i];
    auto source = db.queryAll(select + " FROM CARRIER WHERE CAR_ABBR = ?", {fromAbbr});
    if (source.rows.empty()) throw NumberedError(3021, "No current record.");
    std::string update = "UPDATE CARRIER SET ";
    db::Params params;
    // Values are bound in the order of the SELECT, so source.rows[0][i] belongs to columns[i]; the
    // target's abbreviation must come last, for the WHERE.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        update += (i ? ", " : "") + columns[i] + " = ?";
        params.push_back(source.rows[0][i]);
    }
    update += " WHERE CAR_ABBR = ?";
    params.emplace_back(toAbbr);
    // An update that touches no row means the target is missing, and is reported like a missing
    // source.
    if (db.exec(update, params) == 0) throw NumberedError(3021, "No current record.");
}

}  // namespace qm::carriers
