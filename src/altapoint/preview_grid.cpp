/*
 * Builds the claim preview from query rows and keeps its exclusion marks, and reports claims whose
 * values cannot be read. Fill turns each invoice into one marked row, followed in detail mode by
 * unmarked line rows, then excludes unfit claims through the same toggle the user works with. A
 * claim therefore reaches from its marked row to just before the next one, and everything that
 * strikes or skips rows relies on that. The selected count moves only together with a mark, so the
 * two agree as long as marks are changed through toggle.
 */
#include "altapoint/preview_grid.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/vbformat.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::altapoint {

namespace {

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A null, or a value of a type not tested here, becomes an empty text; the payer ID test in fill
// relies on that to find a missing ID.
std::string cellText(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return trimmed(*s);
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v))
        return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    return {};
}

double numberOf(const db::Value& v, bool* ok) {
    *ok = true;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v)) {
        const std::string t = trimmed(*s);
        char* end = nullptr;
        const double value = std::strtod(t.c_str(), &end);
        // The whole text must be a number: " 12 " gives 12 but "12a" fails. The test for an empty
        // text is needed because strtod would otherwise let it through as 0.
        if (!t.empty() && end && *end == '\0')
            return value;
    }
    *ok = false;
    return 0;
}

}  // namespace

// A claim is dropped whole even when only one of its lines is unreadable, so no partly billed
// invoice remains. With row 4 of invoice 7 unreadable, all rows of 7 go and 7 is named once. The
// names are gathered before the kept rows are moved out of the set.
std::string LeaveOutUnreadableClaims(db::RowSet& lines, const std::vector<std::size_t>& unreadableRows) {
    if (unreadableRows.empty())
        return {};
    const auto invoiceOf = [&](std::size_t r) { return trimmed(cellText(lines.at(r, "INVOICE"))); };
    std::vector<std::string> invoices;
    std::string named;
    for (const std::size_t r : unreadableRows) {
        if (r >= lines.rows.size())
            continue;
        const std::string invoice = invoiceOf(r);
        if (std::find(invoices.begin(), invoices.end(), invoice) != invoices.end())
            continue;
        invoices.push_back(invoice);
        named += "\r\n  invoice " + invoice + ", chart " + trimmed(cellText(lines.at(r, "CHART"))) + ", " +
                 trimmed(cellText(lines.at(r, "FULLNAME")));
    }
    std::vector<std::vector<db::Value>> kept;
    for (std::size_t r = 0; r < lines.rows.size(); ++r)
        if (std::find(invoices.begin(), invoices.end(), invoiceOf(r)) == invoices.end())
            kept.push_back(std::move(lines.rows[r]));
    lines.rows = std::move(kept);
    return "These claims hold letters that cannot be written in a claim file (shown as '?') and were left out; "
           "correct them in AltaPoint and pull them again:" + named;
}

std::string BillsWithUnreadableLines(const std::filesystem::path& folder, const std::string& prefix) {
    std::string named;
    try {
        const auto file = fs::findCaseBlind(folder, prefix + "12.dbf");
        if (!file)
            return {};
        const dbf::Table lines = dbf::Table::open(*file, dbf::Table::Mode::ReadOnly);
        const int invoiceField = lines.fieldIndex("INVOICE");
        const std::uint32_t count = lines.recordCount();
        for (std::uint32_t r = 0; r < count; ++r) {
            if (lines.isDeleted(r))
                continue;
            for (int f = 0; f < static_cast<int>(lines.fields().size()); ++f) {
                try {
                    // The value is thrown away: reading it is the test, since a field that cannot
                    // hold its content throws. Catching it here, inside the field loop, lets the
                    // remaining fields and records still be checked.
                    lines.get(r, f);
                } catch (const dbf::DbfError& e) {
                    // The invoice is taken raw because it may itself be the field that failed to
                    // read. Without an INVOICE column the record number stands in, counted from 1.
                    const std::string invoice =
                        invoiceField >= 0 ? trimmed(lines.raw(r, invoiceField)) : std::to_string(r + 1);
                    named += "\r\n  invoice " + invoice + ": " + e.what();
                }
            }
        }
    } catch (const std::exception&) {
    }
    return named;
}

// The type may come as a number or as text, so 7 and "7" both give "1B". A missing type is not the
// same as 0: it gives "G2", not "1C".
std::string ProviderQualifier(const db::Value& insuranceType) {
    bool ok = false;
    const double type = numberOf(insuranceType, &ok);
    if (ok) {
        if (type == 0)
            return "1C";
        if (type == 1)
            return "1D";
        if (type == 2)
            return "1H";
        if (type == 7)
            return "1B";
    }
    return "G2";
}

// An amount that is missing or not a number shows as $0.00. The minus sign goes before the dollar
// sign: -12.5 gives "-$12.50".
std::string PreviewMoney(const db::Value& amount) {
    bool ok = false;
    const double value = numberOf(amount, &ok);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", ok ? value : 0.0);
    std::string text = buffer;
    if (text[0] == '-')
        return "-$" + text.substr(1);
    return "$" + text;
}

std::array<std::string, kPreviewColumns> PreviewGrid::headers(bool detail) {
    return {"Exclude", "Carrier", "Chart", "Patient Name", "Invoice", detail ? "Procedure" : "",
            detail ? "Line Charge" : "Claim Amount", "Provider", "", "", "", "", "", "", ""};
}

// The order is that of PreviewColumn, as in headers. A width of 1 leaves a column practically
// invisible while its cell still carries data, such as the payer ID that toggle reads.
std::array<int, kPreviewColumns> PreviewGrid::widths(bool detail) {
    return {750, 1, 1000, 2500, 1000, detail ? 1000 : 1, 1000, 1500, 1, 1, 1, 1, 1, 1, 1};
}

void PreviewGrid::clear() {
    rows_.clear();
    selected_ = 0;
    current_ = 0;
}

// The rows must come grouped by invoice, since a claim is recognised only by the number changing
// from the row before; an invoice that returned later would start a second claim.
bool PreviewGrid::fill(const db::RowSet& lines, bool detail, const CarrierLookup& carrierOf) {
    clear();
    auto col = [&](std::size_t r, const char* name) -> const db::Value& { return lines.at(r, name); };
    std::int64_t previousInvoice = 0;
    // The claim's provider ID row joins every line of the bill: a provider
    // with more than one ID row for the payer gives each line once per ID.
    // A claim lists its lines once, with the ID of its marked row.
    const int provIdColumn = lines.columnIndex("PROV_ID");
    const auto provIdOf = [&](std::size_t r) {
        return provIdColumn < 0 ? std::string() : cellText(lines.rows[r][static_cast<std::size_t>(provIdColumn)]);
    };
    std::string claimProvId;
    for (std::size_t r = 0; r < lines.rows.size(); ++r) {
        bool ok = false;
        const double invoiceNumber = numberOf(col(r, "INVOICE"), &ok);
        if (!ok)
            throw std::invalid_argument("The invoice number \"" + cellText(col(r, "INVOICE")) + "\" is not a number.");
        const auto invoice = static_cast<std::int64_t>(invoiceNumber);
        // The test for row 0 lets a first invoice numbered 0 begin a claim, although
        // previousInvoice also starts at 0.
        const bool begins = r == 0 || invoice != previousInvoice;
        if (!begins && (!detail || provIdOf(r) != claimProvId))
            continue;
        PreviewRow row;
        auto& c = row.cells;
        if (begins) {
            previousInvoice = invoice;
            claimProvId = provIdOf(r);
            ++selected_;
            c[ColExclude] = kKeptMark;
        }
        if (carrierOf) {
            const PayerCarrier carrier = carrierOf(cellText(col(r, "ZUZ_ID1")));
            c[ColCarrier] = carrier.name;
            c[ColCarrierAbbr] = carrier.abbreviation;
        } else {
            c[ColCarrier] = cellText(col(r, "CARRIER_NA"));
            c[ColCarrierAbbr] = cellText(col(r, "CARABBR"));
        }
        c[ColChart] = cellText(col(r, "CHART"));
        c[ColPatientName] = cellText(col(r, "FULLNAME"));
        c[ColInvoice] = cellText(col(r, "INVOICE"));
        if (detail) {
            c[ColProcedure] = carrierOf ? cellText(col(r, "CODE"))
                                        : cellText(col(r, "CODE")) + " " + cellText(col(r, "MOD1"));
            c[ColCharge] = PreviewMoney(col(r, "LINE_CHG"));
        } else {
            c[ColCharge] = PreviewMoney(col(r, "CHARGES"));
        }
        c[ColProvider] = cellText(col(r, "PRV_CODE"));
        c[ColProviderId] = ProviderQualifier(col(r, "INS1_TYPE")) + cellText(col(r, "PRVUNQID"));
        c[ColSubscriber] = cellText(col(r, "SBR_CODE"));
        c[ColPayerId] = cellText(col(r, "ZUZ_ID1"));
        c[ColLastName] = cellText(col(r, "LASTNAME"));
        c[ColFirstName] = cellText(col(r, "FIRSTNAME"));
        c[ColMiddle] = cellText(col(r, "MIDDLE"));
        rows_.push_back(std::move(row));
    }
    bool missingPayer = false;
    const int count = static_cast<int>(rows_.size());
    // This waits until all rows exist, because toggle also strikes the line rows below the mark.
    // Only a missing payer ID is reported to the caller; an apostrophe excludes the claim without
    // changing the result.
    for (int i = 0; i < count; ++i) {
        if (rows_[i].cells[ColExclude] != kKeptMark)
            continue;
        if (rows_[i].cells[ColPayerId].empty()) {
            missingPayer = true;
            toggle(i);
        } else if (rows_[i].cells[ColChart].find('\'') != std::string::npos) {
            toggle(i);
        }
    }
    // Each toggle above moved the current row onward, so it is set back to the top.
    current_ = 0;
    return missingPayer;
}

// With marks on rows 0 and 3, a walk from 0 strikes or clears rows 1 and 2 and leaves 3 current
// and untouched. For the last claim the walk ends on the last row.
void PreviewGrid::walkLineRows(int row, bool struck) {
    current_ = row;
    while (current_ + 1 < static_cast<int>(rows_.size())) {
        ++current_;
        if (rows_[current_].isMarked())
            return;
        rows_[current_].struck = struck;
    }
}

// A row outside the grid changes nothing, not even the current row. A line row or a refused claim
// becomes current, but its mark, the count and the strike-through stay as they were.
PreviewGrid::Toggle PreviewGrid::toggle(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return Toggle::Nothing;
    current_ = row;
    PreviewRow& r = rows_[row];
    if (r.cells[ColExclude] == kKeptMark) {
        r.cells[ColExclude] = kExcludedMark;
        --selected_;
        r.struck = true;
        walkLineRows(row, true);
        return Toggle::Excluded;
    }
    if (r.cells[ColExclude] == kExcludedMark) {
        // The reasons fill excludes a claim for are tested again here, so such a claim cannot be
        // brought back by hand.
        if (r.cells[ColPayerId].empty())
            return Toggle::RefusedNoPayerId;
        if (r.cells[ColChart].find('\'') != std::string::npos)
            return Toggle::RefusedApostrophe;
        ++selected_;
        r.cells[ColExclude] = kKeptMark;
        r.struck = false;
        walkLineRows(row, false);
        return Toggle::Kept;
    }
    return Toggle::Nothing;
}

}  // namespace qm::altapoint
