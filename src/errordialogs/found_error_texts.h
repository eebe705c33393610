// What the plain error dialog (frmFoundError) shows besides the data: its
// caption and the suffix an error kind adds, the default explanation lines,
// the extra line some kinds add, the current value, and the chart number
// split into chart and invoice (billing) number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::errordialogs {

inline constexpr const char* kFoundErrorCaption = "We found an error in this claim file...";
inline constexpr const char* kNotApplicable = "Not Applicable";
inline constexpr const char* kBlankValue = "{BLANK}";
inline constexpr const char* kMayNotBeBlank = "This Field May Not Be Blank";

// The lines listed when no explanation row matches, chosen by the first
// character of the error code ("N", "V", "F", else the one blank-field line).
std::vector<std::string> defaultExplanationLines(std::string_view errorCode);

// The lines listed for a value that a rule fills from the carrier's CARRIER
// row (`column`): it is corrected in the carrier's setup, not in the practice.
std::vector<std::string> carrierValueLines(std::string_view column);

// What the first two characters of the error code add: a suffix joined
// directly to the caption and, for some kinds, one more explanation line.
// Other codes add nothing.
struct ErrorKindTexts {
    std::string captionSuffix;
    std::optional<std::string> extraLine;
};
ErrorKindTexts errorKindTexts(std::string_view errorCode);

// The current value as shown: "{BLANK}" for the empty text.
std::string shownCurrentValue(std::string_view value);

// The focus timer's date display: for field type "D8" or "D" a shown value of
// exactly 8 characters (CCYYMMDD) becomes MM/DD/CCYY; anything else is
// returned unchanged.
std::string shownDateValue(std::string_view shown, std::string_view fieldType);

// The chart-number boxes of the claim identity.
struct ChartNumberDisplay {
    std::string heading;       // lblChartNBill, as displayed (one "&")
    std::string account;       // lblAccountNumberIs
    int accountWidthTwips;     // lblAccountNumberIs width
    bool invoiceVisible;       // lblInvoice shown
    std::string invoice;       // lblInvoice
};
// The heading before any claim is shown ("Chart  && Bill #:" in the design).
inline constexpr const char* kChartAndBillHeading = "Chart  & Bill #:";
inline constexpr int kAccountWidthInitial = 975;
inline constexpr int kAccountWidthChart = 1095;
inline constexpr int kAccountWidthAccount = 3015;

// A chart number holding "-" splits at its last "-": the account box shows
// what precedes it, the invoice box what follows plus one blank, under the
// heading "Invoice:" in AltaPoint mode and "Billing:" otherwise. Without "-"
// the whole number stands in a wider box under " Account:". A Null chart
// number (nullopt) shows "Not Applicable" under the initial heading.
ChartNumberDisplay chartNumberDisplay(const std::optional<std::string>& chartNo, bool isAltaPoint);

}  // namespace qm::errordialogs
