// The summary the ERA window shows of an 835 file: its checks, payer,
// patients and totals, and the label texts made from them.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/prompter.h"

namespace qm::responses {

// Design-time captions of the summary labels.
inline constexpr const char* kEraCheckNumberCaption = "EOB for Check Number: ";
inline constexpr const char* kEraPayerCaption = "For Payer: ";
inline constexpr const char* kEraCountCaption = "There are x EOBs in this file";
inline constexpr const char* kEraPaymentsCaption = "Total Payments: ";
inline constexpr const char* kEraAdjustmentsCaption = "Total Adjustments:";

struct EraSummary {
    // The file's text after the window's line-break rule; "" for an empty
    // or unreadable file (the labels then keep their captions).
    std::string ERAText;
    // Element 0 is "", elements 1..n the distinct TRN02 values in order.
    std::vector<std::string> ERACheckNumbers{""};
    // Element 0 is "", then the distinct NM1*QC segment texts.
    std::vector<std::string> patients{""};
    std::string checkListText;  // the check numbers joined by "; "
    double totalPayments = 0;
    double totalAdjustments = 0;

    std::string lblCheckNumbers = kEraCheckNumberCaption;
    std::string lblPayerName = kEraPayerCaption;
    std::string lblEOBCount = kEraCountCaption;
    std::string lblTotalPmts = kEraPaymentsCaption;
    std::string lblTotalWO = kEraAdjustmentsCaption;
    // False for a file of one check (or none): the "multiple" choices go.
    bool multipleAllowed = true;
    // Why the file is not a whole remittance (a transaction set, group or
    // interchange not closed, or an SE count that does not match); "" when
    // it is whole or empty.
    std::string incomplete;

    std::size_t checkCount() const { return ERACheckNumbers.size() - 1; }
};

// Summarises the bytes of an 835 file. A BPR02 or CAS03 that is not a number
// shows the error box "in DisplayERAStatistics"; Ignore goes on with the next
// segment.
EraSummary DisplayERAStatistics(const std::string& fileText, dlg::Prompter& prompter);

// The single-file name proposed at OK: the path without the extension of its
// file name (a name without one is kept whole), "_", the check list text and
// ".era". Path separators and ".." in the check list become "_".
std::string singleEraFileName(const std::string& reportPath, const std::string& checkListText);

// A check number as it may stand in a file name: "/", "\" and ".." become "_".
std::string checkNumberForFileName(const std::string& check);
// The path without the extension of its file name.
std::string pathWithoutExtension(const std::string& path);

}  // namespace qm::responses
