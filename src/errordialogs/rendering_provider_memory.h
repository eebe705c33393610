// The rendering providers the plain error dialog remembers (RENDPROV in the
// data folder, outside AltaPoint mode): when the user corrects a rendering
// provider's last name, first name or taxonomy, the value is stored under
// the provider's identifier, and later errors in the same field of the same
// provider are corrected from it without asking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::db {
class Database;
}

namespace qm::errordialogs {

// The rule matrix's segment numbers of the rendering provider's name and
// specialty segments.
inline constexpr std::int64_t kRenderingProviderNameSegment = 20900;
inline constexpr std::int64_t kRenderingProviderSpecialtySegment = 21000;

bool isRenderingProviderSegment(std::int64_t segIndex);

// The RENDPROV column that remembers an element: "NM103" LASTNAME, "NM104"
// FIRSTNAME, "PRV03" TAXONOMY; nullopt for any other element.
std::optional<std::string> renderingProviderColumn(std::string_view elementId);

// The remembered value for the provider and element; nullopt when the data
// folder has no RENDPROV table, the provider has no row, the element has no
// column or the column is blank.
std::optional<std::string> rememberedRenderingProviderValue(db::Database& dataDb, std::string_view providerId,
                                                            std::string_view elementId);

// Stores the value in the provider's row, or in a new row when there is none
// (creating the table first when the data folder lacks it). An element
// without a column sets nothing: the provider's row is stored unchanged, or
// an empty row is added. A value longer than its column is cut to it.
void rememberRenderingProvider(db::Database& dataDb, std::string_view providerId, std::string_view elementId,
                               std::string_view value);

}  // namespace qm::errordialogs
