// The text rules the finishing applies to single segments of a carrier work
// table: the conditional formatting of NM1, PER, PAT and DMG, the removal of
// empty trailing elements and components, the removal of all-zero decimals
// from amounts, and the text of a claim's total charge.
//
// Segments are texts with their terminator, split with the separators of the
// claim data being finished (intake::X12Separators).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/x12_codec.h"

namespace qm::finishing {

// Segment numbers of the segment catalogue (ANSI_SEG and UB92_SEG use the
// same ones) that the finishing relies on.
namespace segnum {
inline constexpr std::int64_t kTransactionHeader = 100;   // ST: the first segment SE01 counts
inline constexpr std::int64_t kProviderLevel = 900;       // HL of a billing provider
inline constexpr std::int64_t kSubscriberLevel = 2400;    // HL of a subscriber
inline constexpr std::int64_t kPatientLevel = 4600;       // HL of a patient
inline constexpr std::int64_t kClaim = 5500;              // CLM; element 2 is the total charge
inline constexpr std::int64_t kServiceLine = 16200;       // SV1 / SV2
inline constexpr std::int64_t kTransactionTrailer = 24000;  // SE: the last segment counted
}  // namespace segnum

// True for the segments whose amounts lose their all-zero decimals in the
// final pass: CLM, the service line, and the amount segments 7700, 7800,
// 7900, 12400 to 13300 (steps of 100), 20100, 20200 and 20300.
bool TakesZeroDecimalRemoval(std::int64_t segindex);

// NM1: element 2 becomes "2" when element 4 (a first name) is empty, else
// "1"; then element 8 is emptied when element 9 is empty.
// PER: element 3 is emptied when element 4 is empty; then element 5 when
// element 6 is empty.
// PAT: element 5 becomes "D8" when element 6 holds a date, else it is emptied.
// DMG: element 1 becomes "D8" when element 2 holds a date, else it is emptied.
// Other segments come back unchanged. The segment is chosen by its first
// three characters.
std::string ConditionalFormatting(const intake::X12Separators& seps, std::string segment);

// Removes empty trailing components and elements: sub-element separator +
// element separator becomes the element separator, sub-element separator +
// terminator the terminator, element separator + terminator the terminator,
// each replacement repeated until nothing changes. The ISA segment is
// returned unchanged.
std::string RemoveEmptyTrailing(const intake::X12Separators& seps, std::string segment);

// The segment pass: ConditionalFormatting, then RemoveEmptyTrailing.
std::string CleanSegment(const intake::X12Separators& seps, std::string segment);

// False when CleanSegment would certainly return the segment unchanged (it
// is none of NM1, PER, PAT, DMG and holds no empty trailing part): a cheap
// test that spares the pass a copy of every segment.
bool MayNeedCleaning(const intake::X12Separators& seps, std::string_view segment);

// True when PutFieldValue(seps, element, 0, segment, value) would give the
// segment back as it is, `value` being without blanks around it and in upper
// case: element `element` is there and its first component reads `value`.
// Known without making a text with one-character separators; false (not
// known) with others.
bool HoldsElementValue(const intake::X12Separators& seps, std::string_view segment, int element,
                       std::string_view value);

// Drops the decimals of every amount whose decimals are all zeros, at least
// two of them ("125.00" -> "125", "1.000" -> "1", "-5.00" -> "-5",
// ".00" -> "0"); "12.50" and "12.05" stay. Only simple elements from element
// 2 on are amounts: element 1 of these segments is an identifier or a
// qualifier (the claim number K.001 stays K.001), and a composite element is
// never an amount.
std::string RemoveZeroDecimals(const intake::X12Separators& seps, std::string segment);

// A claim total as text: decimal notation with '.', no grouping, no trailing
// zeros, at most 15 significant digits (125, 125.5, 125.25, 0.5). This is
// also the value HIST_TMP.CHARGE takes.
std::string TotalText(double total);

// The CLM02 text of a total: TotalText with one "0" appended when exactly
// one digit follows the decimal point (125.5 -> "125.50").
std::string ClaimChargeText(double total);

// An amount read from a segment as the classic runtime added it to a
// number: blanks around it are ignored, then an optional sign, digits with
// at most one '.', and an optional exponent. Anything else (the "{BLANK}"
// of an empty element included) is error 13, "Type mismatch".
double AmountValue(std::string_view text);

}  // namespace qm::finishing
