#include "responses/era_summary.h"

#include <algorithm>

#include "common/error_guard.h"
#include "common/vbformat.h"
#include "responses/era_parser.h"
#include "responses/era_text.h"
#include "responses/x12_envelope.h"

namespace qm::responses {

EraSummary DisplayERAStatistics(const std::string& fileText, dlg::Prompter& prompter) {
    EraSummary s;
    if (fileText.empty()) return s;
    s.ERAText = normaliseForSummary(fileText);
    const EraSeparators seps = EraSeparators::of(s.ERAText);
    if (s.ERAText.empty()) return s;

    std::vector<std::string> pieces;
    if (seps.terminator.empty()) {
        pieces.push_back(s.ERAText);
    } else {
        const char t = seps.terminator[0];
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = s.ERAText.find(t, start);
            pieces.push_back(s.ERAText.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + 1;
        }
    }
    const std::string e = seps.element;
    common::ErrorGuard guard(prompter, "DisplayERAStatistics");
    bool payerSet = false;
    std::string payer;
    for (std::size_t i = 0; i < pieces.size() && !guard.aborted(); ++i) {
        const std::string& p = pieces[i];
        const auto starts = [&](const std::string& prefix) { return p.compare(0, prefix.size(), prefix) == 0; };
        guard.step(static_cast<int>(std::min<std::size_t>(i + 1, 1000000)), [&] {
            if (starts("BPR")) {
                s.totalPayments += eraAmount(GetANSIValue(p, 2, 0, seps));
            } else if (starts("TRN")) {
                const std::string check = GetANSIValue(p, 2, 0, seps);
                if (std::find(s.ERACheckNumbers.begin(), s.ERACheckNumbers.end(), check) == s.ERACheckNumbers.end()) {
                    s.ERACheckNumbers.push_back(check);
                    s.checkListText += (s.checkListText.empty() ? "" : "; ") + check;
                }
            } else if (starts("N1" + e + "PR")) {
                if (!payerSet) {
                    payerSet = true;
                    payer = GetANSIValue(p, 2, 0, seps);
                }
            } else if (starts("NM1" + e + "QC")) {
                if (std::find(s.patients.begin(), s.patients.end(), p) == s.patients.end()) s.patients.push_back(p);
            } else if (starts("CAS")) {
                s.totalAdjustments += eraAmount(GetANSIValue(p, 3, 0, seps));
            }
        });
    }
    s.incomplete = checkEnvelope(pieces, e.empty() ? '\0' : e[0], seps.terminator.empty() ? '\0' : seps.terminator[0])
                       .problem;
    if (payerSet) s.lblPayerName = std::string(kEraPayerCaption) + payer;
    s.lblTotalPmts = "Total Payments: $" + common::GeneralNumber(s.totalPayments);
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
    const std::size_t m = s.patients.size() - 1;
    s.lblEOBCount += m > 1 ? " and " + std::to_string(m) + " patients" : std::string(" and only 1 patient");
    return s;
}

std::string checkNumberForFileName(const std::string& check) {
    std::string out = replaceAll(check, "..", "_");
    std::replace(out.begin(), out.end(), '/', '_');
    std::replace(out.begin(), out.end(), '\\', '_');
    return out;
}

std::string pathWithoutExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string singleEraFileName(const std::string& reportPath, const std::string& checkListText) {
    return pathWithoutExtension(reportPath) + "_" + checkNumberForFileName(checkListText) + ".era";
}

}  // namespace qm::responses
