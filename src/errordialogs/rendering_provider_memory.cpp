/*
 * Reads and stores corrected rendering provider values in RENDPROV, one column per remembered
 * element and looked up by SSN. Both directions go through renderingProviderColumn, so a value is
 * read from the column it was stored in. Reading leaves a missing table alone, while storing
 * creates it.
 */
#include "errordialogs/rendering_provider_memory.h"

#include "common/tables/run_tables.h"
#include "platform/db/database.h"
#include "platform/db/recordset.h"

namespace qm::errordialogs {

namespace {

constexpr const char* kTable = "RENDPROV";

// The text cut to the width of the cursor's field.
std::string fittedTo(const db::Recordset& rs, std::string_view column, std::string_view text) {
    const int index = rs.fieldIndex(column);
    // A negative index means the cursor has no such field; the text then passes through uncut, as
    // it does for a field that is not of Character type.
    if (index >= 0) {
        const dbf::FieldDef& field = rs.fields()[static_cast<std::size_t>(index)];
        // In a field of length 3, "ABCDE" is cut to "ABC".
        if (field.type == dbf::FieldType::Character && static_cast<int>(text.size()) > field.length)
            return std::string(text.substr(0, static_cast<std::size_t>(field.length)));
    }
    return std::string(text);
}

}  // namespace

bool isRenderingProviderSegment(std::int64_t segIndex) {
    return segIndex == kRenderingProviderNameSegment || segIndex == kRenderingProviderSpecialtySegment;
}

std::optional<std::string> renderingProviderColumn(std::string_view elementId) {
    if (elementId == "NM103")
        return "LASTNAME";
    if (elementId == "NM104")
        return "FIRSTNAME";
    if (elementId == "PRV03")
        return "TAXONOMY";
    return std::nullopt;
}

std::optional<std::string> rememberedRenderingProviderValue(db::Database& dataDb, std::string_view providerId,
                                                            std::string_view elementId) {
    if (!dataDb.tableExists(kTable))
        return std::nullopt;
    const std::optional<std::string> column = renderingProviderColumn(elementId);
    db::Rows rows = dataDb.query("SELECT * FROM RENDPROV WHERE SSN = ?", {std::string(providerId)});
    // next() has to run first, as it moves to the row that isNull reads, and the column must be
    // known before it is dereferenced.
    if (!rows.next() || !column || rows.isNull(*column))
        return std::nullopt;
    return rows.text(*column);
}

void rememberRenderingProvider(db::Database& dataDb, std::string_view providerId, std::string_view elementId,
                               std::string_view value) {
    // The table must exist before the recordset below is opened on it.
    if (!dataDb.tableExists(kTable))
        common::tables::CreateRENDPROVTable(dataDb.folder());
    // The filter limits the cursor to this provider, so eof right after opening means there is no
    // row yet and one is added; otherwise the row it stands on is edited.
    db::Recordset providers = db::Recordset::openTable(dataDb, kTable, "SSN = ?", {}, {std::string(providerId)});
    if (providers.eof())
        providers.addNew();
    else
        providers.edit();
    if (const std::optional<std::string> column = renderingProviderColumn(elementId)) {
        // addNew or edit must come before the fields are set, and update() below then saves them.
        providers.set(*column, fittedTo(providers, *column, value));
        providers.set("SSN", fittedTo(providers, "SSN", providerId));
    }
    providers.update();
}

}  // namespace qm::errordialogs
