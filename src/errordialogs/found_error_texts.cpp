/*
 * Builds the texts of the plain error dialog from an error code, a value or a chart number. The
 * functions share no state and touch no data, so they can be called in any order. Two of them read
 * the error code differently: the default explanation goes by its first character, the caption
 * suffix by its first two.
 */
#include "errordialogs/found_error_texts.h"

namespace qm::errordialogs {

std::vector<std::string> carrierValueLines(std::string_view column) {
    return {"This value comes from the carrier's setup (" + std::string(column) + "), ",
            "not from the practice's claims. Enter it for this carrier ",
            "under Settings\\Carrier Setup Options, so that the next ",
            "claim files carry it."};
}

std::vector<std::string> defaultExplanationLines(std::string_view errorCode) {
    // front() is undefined on an empty view, so an empty code is mapped to a character that falls
    // to the default case.
    const char kind = errorCode.empty() ? '\0' : errorCode.front();
    switch (kind) {
    case 'N':
        return {"Future Date detected. Although there may be some exceptions, most insurance ",
                "carriers will be skeptical of any ability you may have to predict the future, ",
                "and will likely deny claims where the date of service, date last seen, date of ",
                "birth, etc. is a newer date (future date) than today's date."};
    case 'V':
        return {"The value for this field does not match one of the valid values for this field. ",
                "Please select a valid value from the dropdown menu."};
    case 'F':
        return {"The value for this field does not appear to be in the correct format. ",
                "For example, If this is a date field, you will want to make sure the date ",
                "is not a future date. If this is a UPIN number, it should be one alpha ",
                "character followed by 5 numbers."};
    // Codes beginning with "M", "D" or "I" have no case of their own and get the blank-field line
    // too.
    default:
        return {kMayNotBeBlank};
    }
}

ErrorKindTexts errorKindTexts(std::string_view errorCode) {
    // substr shortens itself to the text, so a code of one character or none is harmless and
    // matches no kind. A bare "V" therefore adds no suffix, though it does select the "V"
    // explanation above.
    const std::string_view kind = errorCode.substr(0, 2);
    if (kind == "V-")
        return {"(Invalid Entry)", std::nullopt};
    if (kind == "M-")
        return {"(Missing Entry)", std::nullopt};
    if (kind == "F-")
        return {"(Improper Format)", std::nullopt};
    if (kind == "D-")
        return {"(Not A Valid Date)", "This field was not recognized as a valid date"};
    if (kind == "N-")
        return {"(Future Date)", "The Date cannot be greater than the current date"};
    if (kind == "I-")
        return {"(Invalid ICD9 Code)", "The ICD9 Code was not in the list of Valid ICD9s"};
    return {};
}

std::string shownCurrentValue(std::string_view value) {
    return value.empty() ? std::string(kBlankValue) : std::string(value);
}

std::string shownDateValue(std::string_view shown, std::string_view fieldType) {
    // Type and length alone are tested; the eight characters need not be digits.
    if ((fieldType != "D8" && fieldType != "D") || shown.size() != 8)
        return std::string(shown);
    // "20240131" is cut into "01", "31" and "2024" and shown as "01/31/2024".
    return std::string(shown.substr(4, 2)) + "/" + std::string(shown.substr(6)) + "/" +
           std::string(shown.substr(0, 4));
}

ChartNumberDisplay chartNumberDisplay(const std::optional<std::string>& chartNo, bool isAltaPoint) {
    if (!chartNo)
        return {kChartAndBillHeading, kNotApplicable, kAccountWidthInitial, false, {}};
    const std::string& chart = *chartNo;
    // The last hyphen is the one that counts, since the chart part may hold hyphens itself.
    const std::size_t dash = chart.rfind('-');
    if (dash == std::string::npos)
        return {" Account:", chart, kAccountWidthAccount, false, {}};
    const std::string billing = chart.substr(dash + 1) + " ";
    const std::string heading = std::string(11, ' ') + "Chart:" + std::string(30, ' ') +
                                (isAltaPoint ? "Invoice:" : "Billing:");
    // The blank added to the billing text makes it as long as the number plus its hyphen, so
    // subtracting its size removes both. "ABC-12-345" gives "345 " of four characters, and ten
    // less four leaves "ABC-12". Without that blank the hyphen would stay on the account.
    return {heading, chart.substr(0, chart.size() - billing.size()), kAccountWidthChart, true, billing};
}

}  // namespace qm::errordialogs
