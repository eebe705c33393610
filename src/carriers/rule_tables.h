// The carrier rule tables as every reader and editor names them: table names
// built from a carrier abbreviation (checked before they reach a statement),
// and the codes of the matrices with the texts that say what each means.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qm::carriers {

// A table name built from a carrier abbreviation, checked to be letters,
// digits and '_' only before it goes into a statement (NumberedError 3125
// otherwise; std::invalid_argument for an empty name).
std::string checkedTableName(const std::string& name);

// The NSF matrix's table name; any other matrix name is an X12 matrix.
inline constexpr std::string_view kNsfMatrixTable = "MATRIX";

// The codes the matrix editors offer, in their lists' order.
inline constexpr std::array<std::string_view, 4> kTypeCodes{"C", "F", "P", "Z"};
inline constexpr std::array<std::string_view, 3> kX12RequiredCodes{"R", "O", "N"};
inline constexpr std::array<std::string_view, 2> kNsfRequiredCodes{"R", "O"};

// What a code means, as the X12 matrix editor shows it ("" for any other
// text; codes compare exactly, with case).
std::string_view x12TypeMeaning(std::string_view code);
std::string_view x12RequiredMeaning(std::string_view code);
// The same for the NSF matrix editor ("C Means this is a Carrier Filled Field").
std::string_view nsfTypeMeaning(std::string_view code);
std::string_view nsfRequiredMeaning(std::string_view code);

}  // namespace qm::carriers
