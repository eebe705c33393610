// Values the carrier windows store that go into a claim file: none may hold
// an X12 separator, neither the standard ones nor the carrier's own, since a
// separator inside a value would add an element, a component or a segment.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::carriers {

// One value and the caption of the field it was typed into.
struct ClaimValue {
    std::string_view field;
    std::string_view value;
};

// The carrier's own separators as characters: the codes stored in
// SEGMENT, ELEMENT and SUBEL (0 or missing: none). "" when the carrier or
// the columns are missing.
std::string CarrierSeparators(db::Database& data, std::string_view abbr);

// The character a separator code stands for ("" for 0 or a code outside
// 1 to 255), for use as `extra` below.
std::string SeparatorChar(long long code);

// The message for the first value holding a separator (the standard ones or
// one of `extra`), naming its field and the characters; nullopt when none
// does.
std::optional<std::string> SeparatorRefusal(const std::vector<ClaimValue>& values, std::string_view extra = {});

// The message for the first value holding a character that has no form in
// the X12 character set (printable ASCII), naming its field and the
// characters; nullopt when every value folds (a letter with an accent goes
// out as its plain letter).
std::optional<std::string> LetterRefusal(const std::vector<ClaimValue>& values);

// The message for the first value that holds something other than plain
// spaces and yet folds to blanks alone (no-break spaces, tabs, line breaks):
// in a claim file it would stand for a value and go out empty. nullopt when
// none does.
std::optional<std::string> BlankValueRefusal(const std::vector<ClaimValue>& values);

// The message for the first value holding a separator or a character with no
// X12 form, or folding to blanks alone (SeparatorRefusal, LetterRefusal, then
// BlankValueRefusal).
std::optional<std::string> ClaimValueRefusal(const std::vector<ClaimValue>& values, std::string_view extra = {});

// The CARRIER columns a claim file carries, with the captions the setup
// window gives them.
struct ClaimColumn {
    const char* column;
    const char* caption;
};
const std::vector<ClaimColumn>& ClaimColumns();

// The narrowest X12 element a CARRIER column's value fills in the carrier's
// rule matrices (rows of Type "C" whose Format names the column), by column
// name in capitals: its maximum (SIZE) and "ISA06 (segment 10) of
// SUMATRIX". A column no row takes, or a folder that cannot be read, has none.
struct ElementLimit {
    std::size_t size = 0;
    std::string element;
};
std::map<std::string, ElementLimit> CarrierValueElementLimits(const std::filesystem::path& carrierFolder,
                                                              std::string_view abbr);

// How many characters the value takes in a claim file: its length folded to
// the X12 character set ("Æ" as "AE"), never less than it was typed.
std::size_t X12Length(std::string_view value);

// One typed value bound for a CARRIER column: the caption of its field, the
// column (in capitals) and the value as it is stored.
struct TypedColumnValue {
    std::string caption;
    std::string column;
    std::string value;
};

// The message for the first value longer than its CARRIER column (as
// stored) or, folded to the X12 character set, than the narrowest X12
// element the carrier's rule matrices fill with that column (`limits`, from
// CarrierValueElementLimits); the narrower place is named. nullopt when
// every value fits.
std::optional<std::string> CarrierValueLengthRefusal(const std::vector<TypedColumnValue>& values,
                                                     const std::map<std::string, ElementLimit>& limits);

// The message for a value longer than `width`: "The <field> has <n>
// characters; <holder> holds <width>. Please shorten it and try again."
// `length` (when not 0) is the length counted, the folded one for an X12
// element.
std::string TooLongText(std::string_view field, std::string_view value, std::size_t width, std::string_view holder,
                        std::size_t length = 0);

// The carrier's stored values that go into a claim file and hold one of
// `separators` (characters; NULs passed over), each named with its value:
// the claim values of its CARRIER row, then the fixed values (Type "F") of
// its X12 rule matrices in `carrierFolder`. For a check before the
// separators change. CARRIER columns in `skipped` are passed over (a copy
// replaces them).
std::vector<std::string> StoredValuesHolding(db::Database& data, std::string_view abbr,
                                             const std::filesystem::path& carrierFolder, std::string_view separators,
                                             const std::vector<std::string>& skipped = {});

// The message naming those values, for the separators being chosen.
std::string StoredValuesHoldingText(const std::vector<std::string>& named);

// The refusal of a rule row's Format when the row gives a fixed value (Type
// "F", blanks around it and letter case aside) that holds a separator;
// nullopt for any other row.
std::optional<std::string> FixedValueRefusal(std::string_view type, std::string_view format,
                                             std::string_view extra = {});

// True for a rule row's Type "F" (blanks around it and letter case aside).
bool IsFixedValueType(std::string_view type);

// The refusal of a rule row's fixed value (Type "F") longer than the
// element takes: the row's maximum (`maximum`, as typed; a text that is no
// number sets none) and, for the envelope elements whose widths X12 fixes
// (ISA01 to ISA16, GS02, GS03), that width. nullopt for any other row.
std::optional<std::string> FixedValueLengthRefusal(std::string_view type, std::string_view elementId,
                                                   std::string_view format, std::string_view maximum);

}  // namespace qm::carriers
