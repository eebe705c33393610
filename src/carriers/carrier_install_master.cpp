/*
 * Reads the master carrier table into MasterCarrier values, whole or for one abbreviation. Both
 * public readers go through readWhere, which finds the column positions once per query and then
 * fills a struct from each row it reads. Null cells and absent columns are handled in the two cell
 * helpers, so a table with fewer columns gives empty values instead of an error.
 */
#include "carriers/carrier_install_master.h"

#include "platform/db/field_values.h"

namespace qm::carriers {
namespace {

// A column the table lacks (index -1) reads as Null.
std::optional<std::string> textAt(const db::Rows& rows, int index) {
    if (index < 0 || rows.isNull(index)) return std::nullopt;
    return db::valueText(rows.get(index));
}

std::optional<std::int64_t> numberAt(const db::Rows& rows, int index) {
    if (index < 0 || rows.isNull(index)) return std::nullopt;
    return rows.integer(index);
}

std::vector<MasterCarrier> readWhere(db::Database& db, std::optional<std::string_view> abbr) {
    std::vector<MasterCarrier> out;
    // Tested first, so a data folder without the table gives an empty list and not a query error.
    if (!db.tableExists(kMasterTable)) return out;
    // The second comparison uses the binary collation, so "ab" does not find a carrier stored as
    // "AB".
    db::Rows rows = abbr ? db.query("SELECT * FROM MCARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                    {std::string(*abbr), std::string(*abbr)})
                         : db.query("SELECT * FROM MCARRIER");
    const auto col = [&](const char* name) { return rows.columnIndex(name); };
    const int iAbbr = col("CAR_ABBR"), iShort = col("CAR_ABBRNM"), iFull = col("CAR_FULLNM"),
              iAvail = col("AVAIL_FOR"), iPhone = col("CAR_PHONE"), iBbs = col("BBSPHONE"), iBbs2 = col("BBSPHONE2"),
              iPath = col("CAR_PATH"), iIn = col("FILE_IN"), iInEx = col("FILE_IN_EX"), iTest = col("TEST_PROD"),
              iAuto = col("AUTOSEND"), iSid = col("BBSIDISSID"), iProt = col("PROTOCOL"), iEmu = col("EMULATION"),
              iEl = col("ELEMENT"), iSub = col("SUBEL"), iSeg = col("SEGMENT"), iBlock = col("BLOCK"),
              iUnwrap = col("UNWRAP");
    while (rows.next()) {
        MasterCarrier m;
        const auto text = [&](int i) { return textAt(rows, i).value_or(std::string()); };
        m.abbr = text(iAbbr);
        m.shortName = text(iShort);
        m.fullName = text(iFull);
        m.availFor = text(iAvail);
        m.phone = text(iPhone);
        m.bbsPhone = text(iBbs);
        m.bbsPhone2 = text(iBbs2);
        // The path keeps Null apart from an empty text, while the other text columns turn Null
        // into "".
        m.path = textAt(rows, iPath);
        m.fileIn = text(iIn);
        m.fileInEx = text(iInEx);
        m.testProd = text(iTest);
        m.autoSend = text(iAuto);
        m.bbsIdIsSid = text(iSid);
        m.protocol = numberAt(rows, iProt);
        m.emulation = numberAt(rows, iEmu);
        m.element = numberAt(rows, iEl);
        m.subElement = numberAt(rows, iSub);
        m.segment = numberAt(rows, iSeg);
        m.block = numberAt(rows, iBlock);
        m.unwrap = numberAt(rows, iUnwrap);
        out.push_back(std::move(m));
        // With an abbreviation given, the first matching row wins over later duplicates.
        if (abbr) break;
    }
    return out;
}

}  // namespace

std::vector<MasterCarrier> ReadMasterCarriers(db::Database& db) { return readWhere(db, std::nullopt); }

std::optional<MasterCarrier> FindMasterCarrier(db::Database& db, std::string_view abbr) {
    auto rows = readWhere(db, abbr);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::string MasterFolderName(std::string_view carPath) {
    // Final separators go first, or nothing would be left behind the last one. "C:\OLD\PAYER1\"
    // loses its final backslash, the last separator is then at index 6, and dropping 7 characters
    // leaves "PAYER1".
    std::string_view path = carPath;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    const auto cut = path.find_last_of("\\/");
    if (cut != std::string_view::npos) path.remove_prefix(cut + 1);
    return std::string(path);
}

}  // namespace qm::carriers
