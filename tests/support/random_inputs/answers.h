// Payers' answers drawn at random: 997s answering 1 to 60 batches (each
// accepted or rejected), 835 remittances in which one check number pays
// several payees, and received reports whose names hold line feeds and whose
// lines look like the labels of a report (its file, its source, its batch).
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "responses/report_register.h"
#include "support/random_inputs/random_seed.h"

namespace qm::random_inputs {

inline std::string padded(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
}

inline std::string zeroPadded(long long n, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, n);
    return buf;
}

struct AnsweredBatch {
    std::string batch;  // AK102: the group control number of the claim file answered
    bool accepted;
    std::string element = {};  // a rejected one's: the element its AK3/AK4 names ("NM103", "CLM")
};

struct DrawnAck {
    std::string text;
    std::vector<AnsweredBatch> batches;
    std::string sender, receiver;  // ISA06 and ISA08
};

// A 997 from `sender` to `receiver` answering `count` batches (0: 1 to 60,
// drawn) numbered from `firstBatch`, one transaction set each; each batch
// accepted or rejected (a rejected one names an element of its first claim).
inline DrawnAck drawAck(Draw& d, int firstBatch, int count = 0, const std::string& sender = "12345",
                        const std::string& receiver = "QMSUBMIT01") {
    if (count <= 0) count = d.between(1, 60);
    DrawnAck ack;
    ack.sender = sender;
    ack.receiver = receiver;
    const std::string control = zeroPadded(d.between(1, 999999999), 9);
    const std::string group = std::to_string(d.between(1, 99999));
    ack.text = "ISA*00*          *00*          *ZZ*" + padded(sender, 15) + "*ZZ*" + padded(receiver, 15) +
               "*261213*1015*U*00401*" + control + "*0*P*:~GS*FA*" + sender + "*" + receiver + "*20261213*1015*" +
               group + "*X*004010~";
    for (int i = 0; i < count; ++i) {
        const std::string batch = std::to_string(firstBatch + i);
        const bool accepted = d.chance(0.6);
        const std::string st = zeroPadded(i + 1, 4);
        std::string set = "ST*997*" + st + "~AK1*HC*" + batch + "~AK2*837*0001~";
        int segments = 4;  // ST, AK1, AK2, SE
        std::string element;
        if (!accepted) {
            const bool name = d.chance(0.5);
            set += name ? "AK3*NM1*15*2010BA*8~AK4*3*66*1~" : "AK3*CLM*20**8~";
            segments += name ? 2 : 1;
            element = name ? "NM103" : "CLM";
        }
        set += accepted ? "AK5*A~AK9*A*1*1*1~" : "AK5*R*5~AK9*R*1*1*0~";
        segments += 2;
        set += "SE*" + std::to_string(segments) + "*" + st + "~";
        ack.text += set;
        ack.batches.push_back({batch, accepted, element});
    }
    ack.text += "GE*" + std::to_string(count) + "*" + group + "~IEA*1*" + control + "~";
    return ack;
}

struct DrawnPayee {
    std::string name, npi;
    std::string paid;  // the check's amount for this payee
    int claims;
    std::string set;  // its transaction set, ST to SE
};

struct DrawnRemittance {
    std::string text;
    std::string check;  // TRN02, one for every payee
    std::vector<DrawnPayee> payees;
};

inline std::string amountText(long long cents) {
    std::string s = std::to_string(cents / 100);
    if (cents % 100) s += "." + zeroPadded(cents % 100, 2);
    return s;
}

// An 835 in which the check `check` pays 2 to 5 payees (names that share a
// long beginning, each with its own NPI), one transaction set each, all in
// one interchange; each payee's claims and service lines drawn.
inline DrawnRemittance drawRemittance(Draw& d, const std::string& check = "CHK7001") {
    DrawnRemittance r;
    r.check = check;
    const int payees = d.between(2, 5);
    const std::string control = zeroPadded(d.between(1, 999999999), 9);
    const std::string group = std::to_string(d.between(1, 9999));
    r.text = "ISA*00*          *00*          *ZZ*PAYERSUBMIT01  *ZZ*QMRECEIVER01   *261212*0930*U*00401*" + control +
             "*0*P*:~GS*HP*PAYER01*QMRCV*20261212*0930*" + group + "*X*004010X091A1~";
    static const std::vector<std::string> lasts{"DOE", "ROE", "POE", "MOE", "LOE", "VAN DER BERG", "O'NEIL"};
    static const std::vector<std::string> cpts{"99211", "99212", "99213", "99214", "85025", "36415"};
    for (int p = 0; p < payees; ++p) {
        DrawnPayee payee;
        payee.name = "RIVERSIDE FAMILY MEDICAL CLINIC " + std::string(1, static_cast<char>('A' + p));
        payee.npi = "12345678" + zeroPadded(10 + p * 7 + d.between(0, 6), 2);
        payee.claims = d.between(1, 4);
        std::string body;
        int segments = 0;
        long long total = 0;
        for (int c = 0; c < payee.claims; ++c) {
            const int lines = d.between(1, 3);
            long long charge = 0, paid = 0;
            std::string services;
            int serviceSegments = 0;
            for (int l = 0; l < lines; ++l) {
                const long long lineCharge = d.between(20, 400) * 100 + d.between(0, 99);
                const long long linePaid = lineCharge * d.between(0, 100) / 100;
                charge += lineCharge;
                paid += linePaid;
                services += "SVC*HC:" + d.pick(cpts) + "*" + amountText(lineCharge) + "*" + amountText(linePaid) +
                            "**1~DTM*472*202611" + zeroPadded(d.between(1, 28), 2) + "~";
                serviceSegments += 2;
                if (linePaid < lineCharge) {
                    services += "CAS*CO*45*" + amountText(lineCharge - linePaid) + "~";
                    ++serviceSegments;
                }
            }
            total += paid;
            body += "CLP*" + std::to_string(1000 + p * 100 + c) + "*1*" + amountText(charge) + "*" + amountText(paid) +
                    "*0*MB*ICN" + std::to_string(p) + std::to_string(c) + "~NM1*QC*1*" + d.pick(lasts) + "*PAT" +
                    std::to_string(p) + std::to_string(c) + "****MI*HIC" + std::to_string(p) + std::to_string(c) +
                    "~" + services;
            segments += 2 + serviceSegments;
        }
        payee.paid = amountText(total);
        const std::string st = zeroPadded(p + 1, 4);
        const std::string head = "ST*835*" + st + "~BPR*I*" + payee.paid +
                                 "*C*CHK************20261212~TRN*1*" + check + "*1512345678~DTM*405*20261210~"
                                 "N1*PR*ACME HEALTH PLAN~N1*PE*" + payee.name + "*XX*" + payee.npi + "~LX*1~";
        segments += 7 + 1;  // the head and SE
        payee.set = head + body + "SE*" + std::to_string(segments) + "*" + st + "~";
        r.text += payee.set;
        r.payees.push_back(payee);
    }
    r.text += "GE*" + std::to_string(payees) + "*" + group + "~IEA*1*" + control + "~";
    return r;
}

// The name of a received report as a payer's archive may give it: line
// feeds, carriage returns, label-like words, blanks at its ends, upper- and
// lower-case extensions; `index` keeps every name of an archive apart.
inline std::string drawReceivedName(Draw& d, int index) {
    const std::string n = std::to_string(index);
    static const std::vector<std::string> extensions{".txt", ".TXT", ".997", ".835", "", ".rpt"};
    switch (d.between(0, 6)) {
    case 0: return "R" + n + "\nFrom: BLUE SHIELD" + d.pick(extensions);
    case 1: return "Report File: R" + n + "\r\n" + d.pick(extensions);
    case 2: return " R" + n + " " + d.pick(extensions);
    case 3: return "Batch: " + n + "\n" + d.pick(extensions);
    case 4: return "R" + n + "\n\n" + d.pick(extensions);
    case 5: return "R" + n + ".." + d.pick(extensions);
    default: return "R" + n + d.pick(extensions);
    }
}

// A received text report whose lines look like a report's labels ("From:",
// "Batch:", "Type:", "Note:", "Report File:"), and the payer's own words;
// `index` keeps every report's text apart.
inline std::string drawLabelledReport(Draw& d, int index) {
    static const std::vector<std::string> labels{
        "Report File: R999.txt", "From: BLUE SHIELD",         "Batch: 1014",
        "Type: 997 Acknowledgement", "Note: Errors Reported on Batch 1014!", "Received: 12/13/2026",
        "First Viewed: 12/14/2026",  "Size: File Not Found",      "FILE\tTYPE\tFROM\tNOTE"};
    std::string text;
    for (int i = d.between(1, 6); i > 0; --i) text += d.pick(labels) + (d.chance(0.5) ? "\r\n" : "\n");
    text += "report " + std::to_string(index) + " of the payer\r\n";
    return text;
}

// What a drawn 997 answers, for the line a test prints: its ids, its
// batches and the rejected ones.
inline std::string describeAck(const DrawnAck& ack) {
    std::string rejected;
    int count = 0;
    for (const auto& b : ack.batches)
        if (!b.accepted) rejected += (count++ ? "," : "") + b.batch;
    return "997 from " + ack.sender + " to " + ack.receiver + ", " + std::to_string(ack.batches.size()) +
           " batches " + (ack.batches.empty() ? "" : ack.batches.front().batch + "-" + ack.batches.back().batch) +
           ", " + std::to_string(count) + " rejected" + (count ? " (" + rejected + ")" : "");
}

// What a drawn 835 pays, for the line a test prints: its check and each payee.
inline std::string describeRemittance(const DrawnRemittance& r) {
    std::string out = "835 check " + r.check + " to " + std::to_string(r.payees.size()) + " payees:";
    for (const auto& p : r.payees)
        out += " [" + p.name.substr(p.name.size() - 1) + " " + p.npi + " " + std::to_string(p.claims) + " claims $" +
               p.paid + "]";
    return out;
}

// A received name as a line of a test's output: its line ends shown.
inline std::string shownName(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return "'" + out + "'";
}

// The reports of a payer's mailbox that a user files into folders: `count`
// reports under received names as the mailbox keeps them (keptReportName),
// each a text whose lines look like a report's labels, drawn from `stream`
// (the test that lays them out and the program that files them draw the
// same).
inline std::vector<std::pair<std::string, std::string>> drawMailboxReports(const std::string& stream, int count) {
    Draw d(stream);
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 1; i <= count; ++i) {
        std::string name = responses::keptReportName(drawReceivedName(d, i));
        out.emplace_back(std::move(name), drawLabelledReport(d, i));
    }
    return out;
}

}  // namespace qm::random_inputs
