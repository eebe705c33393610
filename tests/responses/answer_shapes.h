// Payers' answers of known shapes, and the oracle their readers are held
// to: every amount shown comes from its own claim's or check's segment, or
// is shown as not read. The remittances are built with amounts that no two
// claims or checks share, so an amount carried over from another claim or
// check shows as a value its own segment never held. Used by the tests and
// by the fuzz targets of the answers' readers.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "responses/era_parser.h"

namespace qm::answers {

struct EraClaimShape {
    std::string chart;
    std::string billed, paid, patientShare;  // CLP03, CLP04, CLP05
    bool serviceLine = false;                 // one SVC with its own amounts
    std::string lineBilled, linePaid;         // SVC02, SVC03
};

struct EraCheckShape {
    std::string number;  // TRN02
    std::string payer, payerId;
    std::string payee, payeeId;
    std::string amount;  // BPR02
    std::string date = "20240105";
    std::vector<EraClaimShape> claims;
};

// Where an amount stands in the text built: its bytes, what it is, and whose.
struct AmountSpot {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string element;  // "BPR02", "CLP03", ...
    std::size_t check = 0;
    std::optional<std::size_t> claim;  // nullopt for the check's own amount
};

struct EraShape {
    std::vector<EraCheckShape> checks;
    std::string text;
    std::vector<AmountSpot> spots;
};

// `checks` checks (each a transaction set), `claims` claims each; with
// `interchangePerCheck` every check in an interchange of its own (two
// batches of one file), else all in one; `sharedNumber` gives every check
// the same number, payer and date, told apart by their payees alone. Every
// amount is distinct from every other.
inline EraShape eraShape(std::size_t checks, std::size_t claims, bool interchangePerCheck, bool sharedNumber,
                         bool serviceLines) {
    EraShape shape;
    for (std::size_t k = 0; k < checks; ++k) {
        EraCheckShape c;
        c.number = sharedNumber ? "CHK1001" : "CHK10" + std::to_string(k + 1);
        c.payer = sharedNumber ? "ACME HEALTH" : "PAYER " + std::to_string(k + 1);
        c.payerId = sharedNumber ? "1999999999" : "19999999" + std::to_string(k + 1);
        c.payee = k % 2 == 0 ? "RIVERSIDE CLINIC" : "WESTSIDE PEDIATRICS";
        if (k > 1) c.payee += " " + std::to_string(k);
        c.payeeId = "12345678" + std::to_string(k);
        // The check pays its claims: BPR02 is the sum of their CLP04.
        double total = 0;
        for (std::size_t j = 0; j < claims; ++j) {
            EraClaimShape claim;
            const std::string n = std::to_string(10 * k + j);
            claim.chart = "PT" + std::string(4 - std::min<std::size_t>(4, n.size()), '0') + n;
            claim.billed = std::to_string(100 + 10 * (10 * k + j)) + ".25";
            claim.paid = std::to_string(1000 + 10 * (10 * k + j)) + ".5";
            claim.patientShare = std::to_string(2000 + 10 * (10 * k + j)) + ".05";
            claim.serviceLine = serviceLines;
            claim.lineBilled = std::to_string(3000 + 10 * (10 * k + j)) + ".1";
            claim.linePaid = std::to_string(4000 + 10 * (10 * k + j)) + ".2";
            c.claims.push_back(claim);
            total += std::stod(claim.paid);
        }
        const long cents = std::lround(total * 100);
        c.amount = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
        shape.checks.push_back(c);
    }
    std::string& t = shape.text;
    auto isa = [&](std::size_t control) {
        std::string n = std::to_string(control);
        n = std::string(9 - n.size(), '0') + n;
        t += "ISA*00*          *00*          *ZZ*PAYERSENDER    *ZZ*RECEIVER       *240105*1200*U*00401*" + n +
             "*0*P*:~";
    };
    auto amount = [&](const std::string& element, const std::string& value, std::size_t check,
                      std::optional<std::size_t> claim) {
        shape.spots.push_back({t.size(), value.size(), element, check, claim});
        t += value;
    };
    std::size_t sets = 0, segmentsInSet = 0;
    auto seg = [&](const std::string& body) {
        t += body + "~";
        ++segmentsInSet;
    };
    auto openGroup = [&](std::size_t control) { t += "GS*HP*PAYERSENDER*RECEIVER*20240105*1200*" + std::to_string(control) + "*X*004010X091A1~"; };
    auto closeGroup = [&](std::size_t setsInGroup, std::size_t control) {
        t += "GE*" + std::to_string(setsInGroup) + "*" + std::to_string(control) + "~";
    };
    auto closeInterchange = [&](std::size_t control) {
        std::string n = std::to_string(control);
        n = std::string(9 - n.size(), '0') + n;
        t += "IEA*1*" + n + "~";
    };
    if (!interchangePerCheck) {
        isa(1);
        openGroup(1);
    }
    for (std::size_t k = 0; k < shape.checks.size(); ++k) {
        const EraCheckShape& c = shape.checks[k];
        if (interchangePerCheck) {
            isa(k + 1);
            openGroup(k + 1);
        }
        ++sets;
        const std::string control = std::to_string(1000 + sets);
        segmentsInSet = 0;
        seg("ST*835*" + control);
        t += "BPR*I*";
        amount("BPR02", c.amount, k, std::nullopt);
        seg("*C*CHK************" + c.date);
        seg("TRN*1*" + c.number + "*" + c.payerId);
        seg("DTM*405*" + c.date);
        seg("N1*PR*" + c.payer);
        seg("N3*1 PAYER WAY");
        seg("N4*DALLAS*TX*75001");
        seg("N1*PE*" + c.payee + "*XX*" + c.payeeId);
        seg("N3*2 CLINIC ROAD");
        seg("N4*AUSTIN*TX*78701");
        seg("LX*1");
        for (std::size_t j = 0; j < c.claims.size(); ++j) {
            const EraClaimShape& claim = c.claims[j];
            t += "CLP*" + claim.chart + "*1*";
            amount("CLP03", claim.billed, k, j);
            t += "*";
            amount("CLP04", claim.paid, k, j);
            t += "*";
            amount("CLP05", claim.patientShare, k, j);
            seg("*12*ICN" + claim.chart);
            seg("NM1*QC*1*DOE*JANE****MI*" + claim.chart);
            if (claim.serviceLine) {
                t += "SVC*HC:99213*";
                amount("SVC02", claim.lineBilled, k, j);
                t += "*";
                amount("SVC03", claim.linePaid, k, j);
                seg("");
                seg("DTM*472*20240102");
            }
        }
        seg("SE*" + std::to_string(segmentsInSet + 1) + "*" + control);
        if (interchangePerCheck) {
            closeGroup(1, k + 1);
            closeInterchange(k + 1);
        }
    }
    if (!interchangePerCheck) {
        closeGroup(sets, 1);
        closeInterchange(1);
    }
    return shape;
}

// The shape's text with the amount at `spot` written `misformed` (the
// spots after it move with it).
inline std::string withAmount(const EraShape& shape, const AmountSpot& spot, const std::string& misformed) {
    return shape.text.substr(0, spot.offset) + misformed + shape.text.substr(spot.offset + spot.length);
}

// Every way the oracle found a row wrong; empty when it holds.
inline std::vector<std::string> eraOracleFaults(const EraShape& shape, const responses::EraParser& parser,
                                                const AmountSpot* misformedSpot = nullptr) {
    std::vector<std::string> faults;
    auto fromText = [](const std::string& text) { return std::stod(text); };
    auto check = [&](const char* what, const responses::EraAmount& shown, const std::string& own,
                     const std::string& row, bool mustBeUnread) {
        if (!shown) return;
        if (mustBeUnread) faults.push_back(row + ": " + what + " shows " + std::to_string(*shown) + " for a misformed value");
        else if (*shown != fromText(own))
            faults.push_back(row + ": " + what + " shows " + std::to_string(*shown) + ", its own segment holds " + own);
    };
    auto isSpot = [&](const char* element, std::size_t k, std::optional<std::size_t> j) {
        return misformedSpot && misformedSpot->element == element && misformedSpot->check == k &&
               misformedSpot->claim == j;
    };
    for (const responses::EraRow& row : parser.rows()) {
        // The claim the row is of, and its check.
        std::optional<std::size_t> k, j;
        for (std::size_t a = 0; a < shape.checks.size() && !j; ++a)
            for (std::size_t b = 0; b < shape.checks[a].claims.size(); ++b)
                if (!row.PAT_CHART.empty() && shape.checks[a].claims[b].chart == row.PAT_CHART) {
                    k = a;
                    j = b;
                    break;
                }
        if (!row.PAT_CHART.empty() && !j) {
            faults.push_back("a row of an unknown claim " + row.PAT_CHART);
            continue;
        }
        if (!k) {
            // A check's own row: its number and payee name it.
            for (std::size_t a = 0; a < shape.checks.size(); ++a)
                if (shape.checks[a].number == row.CHECKNUM && shape.checks[a].payee == row.PRAC_NAME) k = a;
            if (!k) {
                if (row.CHK_AMT && *row.CHK_AMT != 0)
                    faults.push_back("a row of no check shows the check amount " + std::to_string(*row.CHK_AMT));
                continue;
            }
        }
        const EraCheckShape& c = shape.checks[*k];
        const std::string name = j ? "claim " + row.PAT_CHART : "check " + c.number + " to " + c.payee;
        if (!row.CHECKNUM.empty() && row.CHECKNUM != c.number)
            faults.push_back(name + " is under check " + row.CHECKNUM);
        if (!row.PRAC_NAME.empty() && row.PRAC_NAME != c.payee)
            faults.push_back(name + " is under payee " + row.PRAC_NAME);
        check("the check amount", row.CHK_AMT, c.amount, name, isSpot("BPR02", *k, std::nullopt));
        if (!j) continue;
        const EraClaimShape& claim = c.claims[*j];
        check("the claim's charge", row.CLM_BILLED, claim.billed, name, isSpot("CLP03", *k, j));
        check("the claim's payment", row.CLM_PAID, claim.paid, name, isSpot("CLP04", *k, j));
        check("the patient's share", row.CLM_PTRESP, claim.patientShare, name, isSpot("CLP05", *k, j));
        if (claim.serviceLine && !row.CPT.empty()) {
            check("the line's charge", row.Billed, claim.lineBilled, name, isSpot("SVC02", *k, j));
            check("the line's payment", row.PRV_PAID, claim.linePaid, name, isSpot("SVC03", *k, j));
        } else if (row.CPT.empty()) {
            // A claim's own row carries the claim's amounts as its line's.
            if (row.Billed && !(claim.serviceLine && *row.Billed == 0))
                check("the claim row's charge", row.Billed, claim.billed, name, isSpot("CLP03", *k, j));
            if (row.PRV_PAID && !(claim.serviceLine && *row.PRV_PAID == 0))
                check("the claim row's payment", row.PRV_PAID, claim.paid, name, isSpot("CLP04", *k, j));
        }
    }
    // A misformed value is named among what was not read.
    if (misformedSpot) {
        bool named = false;
        for (const std::string& note : parser.unread())
            if (note.find(misformedSpot->element) != std::string::npos) named = true;
        if (!named) faults.push_back(misformedSpot->element + " misformed is not named among the values not read");
    }
    return faults;
}

}  // namespace qm::answers
