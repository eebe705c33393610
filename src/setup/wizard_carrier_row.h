// One carrier in the setup wizard's two lists (available and chosen): the
// display name and 32 numbered texts, the columns both lists carry, the rows
// offered from the master list, the moves between the lists and the sorting
// by a clicked column.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "carriers/carrier_install_master.h"
#include "platform/db/database.h"

namespace qm::setup {

inline constexpr int kSubItemCount = 32;

// Sub-item numbers.
enum SubItem : int {
    kSubId = 1, kTestProd = 3, kSubLastName = 4, kSubFirstName = 5, kContactName = 6, kContactPhone = 7,
    kCarFullName = 8, kAvailFor = 9, kEdiPhone = 10, kAbbr = 11, kBbsPhone = 12, kCarPath = 13, kFileIn = 14,
    kFileInExt = 15, kAutoAvail = 16, kAutoSend = 17, kMedPath = 18, kFilePassword = 19, kSysTitle = 20,
    kBbsId = 21, kBbsPassword = 22, kProtocol = 23, kEmulation = 24, kModem = 25, kElement = 26, kSubElement = 27,
    kSegment = 28, kEmail = 29, kUnwrap = 30, kBbsIdIsSubId = 31, kBlock = 32,
};

struct WizardCarrierRow {
    std::string text;                                  // the carrier's display name
    std::array<std::string, kSubItemCount + 1> sub{};  // sub[1] .. sub[32]; sub[0] unused

    std::string& operator[](int n) { return sub.at(n); }
    const std::string& operator[](int n) const { return sub.at(n); }
    const std::string& abbr() const { return sub[kAbbr]; }
};

// A list column: its key (empty for the text column and sub-item 2), its
// header caption, and its widths in twips in the available and chosen lists.
struct WizardColumn {
    std::string_view key;
    std::string_view caption;
    int availableWidth;
    int chosenWidth;
};

// The 33 columns: [0] the text, [n] sub-item n.
const std::array<WizardColumn, kSubItemCount + 1>& wizardColumns();

// The text of column `column` (0 the text, n sub-item n).
const std::string& columnText(const WizardCarrierRow& row, int column);

// A row of the available list made from a master carrier.
WizardCarrierRow availableRow(const carriers::MasterCarrier& master);

// Refreshes a chosen row from its master carrier: separators, unwrap and the
// logon flag replaced where the master has a value; protocol, emulation and
// automatic sending filled only where the row is empty.
void refreshChosenRow(WizardCarrierRow& row, const carriers::MasterCarrier& master);

// Rebuilds the available list and refreshes `chosen` in place. Upgrade
// leaves out the carriers of TEMPCAR; the chosen rows' carriers are always
// left out, so the two lists stay disjoint. Rows come in the order of
// AVAIL_FOR, then CAR_ABBRNM. Database errors pass through.
std::vector<WizardCarrierRow> FillMCarrierListbox(db::Database& dataDb, bool upgrade,
                                                  std::vector<WizardCarrierRow>& chosen);

// Moves the selected rows (by position) of `from` to the end of `to`,
// keeping their order. Sub-item 16 of a moved row stays empty.
void moveRows(std::vector<WizardCarrierRow>& from, std::vector<WizardCarrierRow>& to,
              const std::vector<int>& selected);

// A list's sorting and the header click shared by both lists.
struct ListSort {
    int column = 0;           // 0 the text, n sub-item n
    bool descending = false;
    bool sorted = false;
};

// Applies a click on the header at 1-based `position`: flips the order when
// the list's sort column equals `lastSortKey`, then sorts by that column.
void headerClicked(ListSort& sort, int& lastSortKey, int position);

// Orders rows as a sorted list shows them (by the column's text, case-blind).
void sortRows(std::vector<WizardCarrierRow>& rows, const ListSort& sort);

}  // namespace qm::setup
