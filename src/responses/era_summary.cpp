/*
 * Reduces the text of an 835 file to its distinct checks, payer, patients and totals, and builds
 * label texts and file names from them. DisplayERAStatistics normalises the text, cuts it into
 * segments, checks the envelope and then walks the segments once, closing a transaction set at
 * each ST and at the end. checkOfSet reads the check of a closed set, and distinctionOf later
 * finds what separates checks that share a number. The lists of checks, numbers and patients start
 * with a placeholder, so real entries begin at index 1.
 */
#include "responses/era_summary.h"

#include <algorithm>
#include <utility>

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "platform/numbered_error.h"
#include "responses/era_parser.h"
#include "responses/era_text.h"
#include "responses/x12_envelope.h"

namespace qm::responses {

EraCheck checkOfSet(const std::vector<std::string>& segments, std::size_t first, std::size_t end,
                    const EraSeparators& seps) {
    EraCheck check;
    const std::string e = seps.element;
    for (std::size_t i = first; i < end && i < segments.size(); ++i) {
        const std::string& p = segments[i];
        const auto starts = [&](const std::string& prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
        // BPR and TRN overwrite, so the last one in the set counts, while the payer and payee
        // branches keep the first that has a value.
        if (starts("BPR")) {
            check.date = GetANSIValue(p, 16, 0, seps);
        } else if (starts("TRN")) {
            check.number = GetANSIValue(p, 2, 0, seps);
            check.payerId = GetANSIValue(p, 3, 0, seps);
        } else if (starts("N1" + e + "PR")) {
            if (check.payer.empty()) check.payer = GetANSIValue(p, 2, 0, seps);
        } else if (starts("N1" + e + "PE")) {
            if (check.payee.empty() && check.payeeId.empty()) {
                check.payee = GetANSIValue(p, 2, 0, seps);
                check.payeeId = GetANSIValue(p, 4, 0, seps);
            }
        }
    }
    return check;
}

CheckDistinction distinctionOf(const std::vector<EraCheck>& checks, std::size_t k) {
    CheckDistinction d;
    const EraCheck& c = checks[k];
    for (std::size_t j = 1; j < checks.size(); ++j) {
        const EraCheck& o = checks[j];
        if (j == k || o.number != c.number) continue;
        // Each other check of this number sets at most one field, the first that differs, and the
        // fields add up over the loop. Against one check of another payer and one of the same
        // payer on another date, both payer and date end up filled. A payer without a name is
        // given by its identifier.
        if (o.payer != c.payer) d.payer = c.payer.empty() ? c.payerId : c.payer;
        else if (o.payerId != c.payerId) d.payerId = c.payerId;
        else if (o.date != c.date) d.date = c.date;
        else if (o.payee != c.payee) d.payee = c.payee.empty() ? c.payeeId : c.payee;
        else if (o.payeeId != c.payeeId) d.payeeId = c.payeeId;
    }
    return d;
}

namespace {

// CCYYMMDD as m/d/yyyy; anything else as it is.
std::string shownDate(const std::string& ccyymmdd) {
    // The digit test comes first because std::stoi throws on text it cannot read as a number. The
    // conversion also drops leading zeros: "20100105" gives 1/5/2010.
    if (ccyymmdd.size() != 8 || !std::all_of(ccyymmdd.begin(), ccyymmdd.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return ccyymmdd;
    return std::to_string(std::stoi(ccyymmdd.substr(4, 2))) + "/" + std::to_string(std::stoi(ccyymmdd.substr(6, 2))) +
           "/" + ccyymmdd.substr(0, 4);
}

}  // namespace

EraSummary DisplayERAStatistics(const std::string& fileText, dlg::Prompter& prompter) {
    EraSummary s;
    if (fileText.empty()) return s;
    s.ERAText = normaliseForSummary(fileText);
    // Read from the normalised text, because normalising may have put "~" where a line break stood
    // as terminator.
    const EraSeparators seps = EraSeparators::of(s.ERAText);
    if (s.ERAText.empty()) return s;

    // The segments, each with its terminator; the last is what follows the
    // last terminator.
    std::vector<std::string> pieces;
    // A text of fewer than 106 characters has no terminator and stays one piece.
    if (seps.terminator.empty()) pieces.push_back(s.ERAText);
    else pieces = era_pieces::cutAfter(s.ERAText, seps.terminator[0]);
    const std::string e = seps.element;
    const EnvelopeCheck envelope =
        checkEnvelope(pieces, e.empty() ? '\0' : e[0], seps.terminator.empty() ? '\0' : seps.terminator[0]);
    s.incomplete = envelope.problem;
    common::ErrorGuard guard(prompter, "DisplayERAStatistics");
    bool payerSet = false;
    std::string payer;
    // The amounts of the transaction set being read: they count towards
    // the totals only when its check is listed (a total sums only what the
    // summary lists).
    double setPayments = 0, setAdjustments = 0;
    // Each transaction set (and what stands before the first) names its check.
    auto addCheck = [&](std::size_t first, std::size_t end) {
        // Both amounts are taken and reset before the early return, so those of a set that is not
        // listed cannot run on into the next one.
        const double payments = std::exchange(setPayments, 0.0);
        const double adjustments = std::exchange(setAdjustments, 0.0);
        const EraCheck check = checkOfSet(pieces, first, end, seps);
        bool hasTrn = false;
        for (std::size_t i = first; i < end && !hasTrn; ++i) hasTrn = pieces[i].compare(0, 3, "TRN") == 0;
        // A stretch without a TRN, such as the ISA and GS before the first ST, adds nothing. Nor
        // does a set whose check is already listed, and its amounts go uncounted too.
        if (!hasTrn || std::find(s.ERAChecks.begin() + 1, s.ERAChecks.end(), check) != s.ERAChecks.end()) return;
        s.ERAChecks.push_back(check);
        s.ERACheckNumbers.push_back(check.number);
        s.totalPayments += payments;
        s.totalAdjustments += adjustments;
    };
    std::size_t setStart = 0;
    for (std::size_t i = 0; i < pieces.size() && !guard.aborted(); ++i) {
        if (i == envelope.cutSegment) {
            // Emptied rather than erased, so the indexes hold and addCheck finds no TRN in it
            // either.
            pieces[i].clear();  // cut short: not read
            continue;
        }
        const std::string& p = pieces[i];
        const auto starts = [&](const std::string& prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
        if (starts("ST" + e)) {
            // The set before this ST is closed first, while setStart still points at its
            // beginning.
            addCheck(setStart, i);
            setStart = i;
        }
        // The segment's place, capped at 1000000 before the cast to int, serves as the step
        // number.
        guard.step(static_cast<int>(std::min<std::size_t>(i + 1, 1000000)), [&] {
            // A number the payer misformed is named, never an error.
            const auto count = [&](double& total, int element, const char* what) {
                const std::string text = GetANSIValue(p, element, 0, seps);
                try {
                    // When eraAmount throws, the addition has not happened and the total stays as
                    // it was.
                    total += eraAmount(text);
                } catch (const NumberedError&) {
                    s.unread.push_back(std::string(what) + " \"" + text + "\" (segment " + std::to_string(i + 1) +
                                       ") is not an amount: not counted.");
                }
            };
            if (starts("BPR")) {
                count(setPayments, 2, "The check amount BPR02");
            } else if (starts("N1" + e + "PR")) {
                if (!payerSet) {
                    payerSet = true;
                    payer = GetANSIValue(p, 2, 0, seps);
                }
            } else if (starts("NM1" + e + "QC")) {
                // Patients are told apart by the whole segment text, so two segments that differ
                // in one element count as two.
                if (std::find(s.patients.begin(), s.patients.end(), p) == s.patients.end()) s.patients.push_back(p);
            } else if (starts("CAS")) {
                count(setAdjustments, 3, "The adjustment amount CAS03");
            }
        });
    }
    // The last set has no ST after it to close it. After an abort it is left out, as it may be
    // only partly read.
    if (!guard.aborted()) addCheck(setStart, pieces.size());
    for (std::size_t k = 1; k < s.ERAChecks.size(); ++k) {
        const EraCheck& check = s.ERAChecks[k];
        const bool shared = std::count(s.ERACheckNumbers.begin() + 1, s.ERACheckNumbers.end(), check.number) > 1;
        s.checkListText += (k > 1 ? "; " : "") + check.number;
        if (!shared) continue;
        // Two checks of one number: what tells this one apart (its payer, its
        // payer's identifier, its date, its payee or its payee's identifier).
        const CheckDistinction d = distinctionOf(s.ERAChecks, k);
        std::string apart;
        for (const std::string& part : {d.payer, d.payerId, d.date.empty() ? d.date : shownDate(d.date), d.payee, d.payeeId})
            if (!part.empty()) apart += (apart.empty() ? "" : ", ") + part;
        // Nothing was found to show when the differing value is empty on this side, for instance
        // when only the other check has a date; the payer then stands in.
        if (apart.empty()) apart = check.payer.empty() ? check.payerId : check.payer;
        if (!apart.empty()) s.checkListText += " (" + apart + ")";
    }
    if (payerSet) s.lblPayerName = std::string(kEraPayerCaption) + payer;
    s.lblTotalPmts = "Total Payments: $" + common::FormatNumber(s.totalPayments, "0.00");
    s.lblTotalWO = "Total Adjustments: $" + common::FormatNumber(s.totalAdjustments, "0.00");
    const std::size_t n = s.checkCount();
    if (n > 1) {
        s.lblEOBCount = "This ERA file contains " + std::to_string(n) + " EOBs";
        s.lblCheckNumbers = "EOB for Check Numbers: " + s.checkListText;
    } else {
        s.lblEOBCount = "This ERA file contains only 1 EOB";
        s.lblCheckNumbers = "EOB for Check Number: " + s.checkListText;
        s.multipleAllowed = false;
    }
    // The placeholder keeps this subtraction from going below zero; 0 and 1 give the same wording.
    const std::size_t m = s.patients.size() - 1;
    s.lblEOBCount += m > 1 ? " and " + std::to_string(m) + " patients" : std::string(" and only 1 patient");
    return s;
}

std::string unreadAmountsWarning(const std::vector<std::string>& unread) {
    std::string text = "WARNING: NOT EVERY AMOUNT OF THIS FILE COULD BE READ.";
    for (const std::string& note : unread) text += " " + note;
    return text;
}

std::string checkNumberForFileName(const std::string& check) {
    std::string out = replaceAll(check, "..", "_");
    // Slashes also come from dates in the check list: "7 (1/5/2010)" becomes "7 (1_5_2010)".
    std::replace(out.begin(), out.end(), '/', '_');
    std::replace(out.begin(), out.end(), '\\', '_');
    return out;
}

std::string pathWithoutExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/file" is returned whole, while
    // "/a.b/file.835" gives "/a.b/file".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string singleEraFileName(const std::string& reportPath, const std::string& checkListText) {
    return pathWithoutExtension(reportPath) + "_" + checkNumberForFileName(checkListText) + ".era";
}

}  // namespace qm::responses
