// The claim preview's grid, apart from its widget: one row per claim (or per
// service line in detail mode) from the selection query's rows, the kept and
// excluded marks, and the exclusion toggle the mouse, the space bar and the
// fill share.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/database.h"

namespace qm::altapoint {

// The one-character marks of the Exclude cell (codes 168 and 253).
inline const std::string kKeptMark(1, static_cast<char>(168));
inline const std::string kExcludedMark(1, static_cast<char>(253));

inline constexpr int kPreviewColumns = 15;

enum PreviewColumn {
    ColExclude = 0, ColCarrier, ColChart, ColPatientName, ColInvoice, ColProcedure, ColCharge, ColProvider,
    ColCarrierAbbr, ColProviderId, ColSubscriber, ColPayerId, ColLastName, ColFirstName, ColMiddle
};

struct PreviewRow {
    std::array<std::string, kPreviewColumns> cells;
    bool struck = false;  // red and struck through (an excluded claim)
    bool isMarked() const { return !cells[ColExclude].empty(); }
};

// "1C" Medicare (0), "1D" Medicaid (1), "1H" (2), "1B" Blue Shield (7),
// "G2" for anything else or nothing.
std::string ProviderQualifier(const db::Value& insuranceType);

// "$##0.00".
std::string PreviewMoney(const db::Value& amount);

// The claims whose rows the connection could not read whole (a name with a
// character outside Windows-1252): every line of each such invoice leaves
// `lines`, the others stay. The text names each claim left out (invoice,
// chart and name); "" when none was.
std::string LeaveOutUnreadableClaims(db::RowSet& lines, const std::vector<std::size_t>& unreadableRows);

// The bills of an AltaPoint 5 practice whose service lines (table
// <prefix>12 in `folder`) hold a value their field cannot hold (a date that
// is no date): "invoice N: field F holds ..." a line each; "" when every
// line reads, or the table cannot be opened.
std::string BillsWithUnreadableLines(const std::filesystem::path& folder, const std::string& prefix);

class PreviewGrid {
public:
    enum class Toggle { Nothing, Excluded, Kept, RefusedNoPayerId, RefusedApostrophe };

    // The header texts and twip widths of the mode.
    static std::array<std::string, kPreviewColumns> headers(bool detail);
    static std::array<int, kPreviewColumns> widths(bool detail);

    // The carrier of a trimmed payer ID, for rows that do not carry it.
    struct PayerCarrier {
        std::string name;
        std::string abbreviation;
    };
    using CarrierLookup = std::function<PayerCarrier(const std::string& payerId)>;

    // Builds the rows from the query's rows: a claim begins at the first row
    // and wherever the invoice number changes; then excludes each claim with
    // no payer ID or an apostrophe in its chart number. Returns true when a
    // claim was excluded for a missing payer ID. Throws std::invalid_argument
    // for an invoice that is not a number.
    // The carrier name and abbreviation are the rows' CARRIER_NA and CARABBR
    // and the procedure CODE and MOD1; with a carrierOf (the AltaPoint 7
    // rows) they come from carrierOf(ZUZ_ID1) and the procedure is CODE.
    bool fill(const db::RowSet& lines, bool detail, const CarrierLookup& carrierOf = {});

    // Toggles the claim whose marked row is `row` (data rows count from 0);
    // a line row toggles nothing. Afterwards the current row is the next
    // claim's marked row, or the last row.
    Toggle toggle(int row);

    int currentRow() const { return current_; }
    void setCurrentRow(int row) { current_ = row; }
    const std::vector<PreviewRow>& rows() const { return rows_; }
    // The claims whose mark is the kept one.
    std::int32_t selectedCount() const { return selected_; }
    void clear();

private:
    void walkLineRows(int row, bool struck);
    std::vector<PreviewRow> rows_;
    std::int32_t selected_ = 0;
    int current_ = 0;
};

}  // namespace qm::altapoint
