// The summary the ERA window shows of an 835 file: its checks, payer,
// patients and totals, and the label texts made from them.
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/prompter.h"
#include "responses/era_text.h"

namespace qm::responses {

// Design-time captions of the summary labels.
inline constexpr const char* kEraCheckNumberCaption = "EOB for Check Number: ";
inline constexpr const char* kEraPayerCaption = "For Payer: ";
inline constexpr const char* kEraCountCaption = "There are x EOBs in this file";
inline constexpr const char* kEraPaymentsCaption = "Total Payments: ";
inline constexpr const char* kEraAdjustmentsCaption = "Total Adjustments:";

// A check of a remittance: its number (TRN02) with its payer (TRN03, the
// payer's identifier, and the name of N1*PR), its date (BPR16) and its payee
// (the name and identifier of N1*PE). Two payers' checks of one number, one
// payer's of two dates, or one payer's to two payees, are two checks.
struct EraCheck {
    std::string number;
    std::string payerId;
    std::string payer;
    std::string date;
    std::string payee;
    std::string payeeId;
    bool operator==(const EraCheck&) const = default;
};

// What tells check `k` of `checks` (the first entry is a placeholder) apart
// from the other checks of its number, for the summary, file names and
// dialog titles: against each of them, the first that differs of its payer's
// name, its payer's identifier, its date, its payee's name and its payee's
// identifier. All empty for a number no other check has.
struct CheckDistinction {
    std::string payer, payerId, date, payee, payeeId;
};
CheckDistinction distinctionOf(const std::vector<EraCheck>& checks, std::size_t k);

// The warning the window shows for amounts not counted.
std::string unreadAmountsWarning(const std::vector<std::string>& unread);

// The check of the transaction set in segments [first, end) (each may keep
// its terminator); its number is "" when the set has no TRN.
EraCheck checkOfSet(const std::vector<std::string>& segments, std::size_t first, std::size_t end,
                    const EraSeparators& separators);

struct EraSummary {
    // The file's text after the window's line-break rule; "" for an empty
    // or unreadable file (the labels then keep their captions).
    std::string ERAText;
    // Element 0 is "", elements 1..n the checks in order, each once (a check
    // is its number, payer and date: EraCheck), and their numbers.
    std::vector<EraCheck> ERAChecks{EraCheck{}};
    std::vector<std::string> ERACheckNumbers{""};
    // Element 0 is "", then the distinct NM1*QC segment texts.
    std::vector<std::string> patients{""};
    // The check numbers joined by "; "; a number that two checks share is
    // followed in brackets by what tells each apart (distinctionOf).
    std::string checkListText;
    // The check amounts and adjustments of the listed checks only.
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
    // The amounts not counted in the totals (a BPR02 or CAS03 that is no
    // number), each named with what the file holds; empty when all were read.
    std::vector<std::string> unread;

    std::size_t checkCount() const { return ERACheckNumbers.size() - 1; }
};

// Summarises the bytes of an 835 file. A BPR02 or CAS03 that is not a number
// is not counted and is named in `unread` (no error box: it is the payer's
// value). The segment a cut file ends inside is not counted: the warning
// (`incomplete`) stands for it.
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
