/*
 * Builds and rearranges the rows of the wizard's two carrier lists. FillMCarrierListbox reads the
 * master carriers, turns those still on offer into rows through availableRow and brings the chosen
 * rows up to date through refreshChosenRow. Carriers are matched by their abbreviation, folded to
 * upper case. moveRows then passes rows between the lists, while headerClicked only records a sort
 * order that sortRows applies later.
 */
#include "setup/wizard_carrier_row.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/routines.h"

namespace qm::setup {
namespace {

// A missing number becomes an empty text, which stays distinct from a stored 0.
std::string numberText(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : std::string(); }

void setIfPresent(std::string& target, const std::string& value) {
    if (!value.empty()) target = value;
}
void setIfPresent(std::string& target, const std::optional<std::int64_t>& value) {
    if (value) target = std::to_string(*value);
}

std::string folded(std::string_view text) { return common::UCase(text); }

}  // namespace

const std::array<WizardColumn, kSubItemCount + 1>& wizardColumns() {
    // The position in this table is the sub-item number, so entries must keep the order of the
    // SubItem enum: conABBR stands at index 11, the value of kAbbr. The table is built once and
    // the returned reference stays valid.
    static const std::array<WizardColumn, kSubItemCount + 1> columns{{
        {"", "Carrier Name", 1800, 1800},
        {"conSubID", "Submitter ID", 0, 1400},
        {"", "", 0, 0},
        {"conTest", "TestProd", 0, 650},
        {"conSubLNM", "SubLName", 0, 0},
        {"conSubFNm", "SubFName", 0, 0},
        {"conContactNm", "ContactNM", 0, 0},
        {"conContactPH", "ContactPH", 0, 0},
        {"conCarFullNm", "Contractor Name", 1800, 0},
        {"conAvailFor", "Avail For", 1800, 0},
        {"conEDI", "EDI Enrollment", 1000, 0},
        {"conABBR", "Abbr", 0, 0},
        {"conBBSPh", "BBS Phone", 0, 0},
        {"conCarPath", "Carrier Path", 0, 0},
        {"conFileIn", "File In", 0, 0},
        {"conFileInExt", "File In Ext", 0, 0},
        {"conAutoAvail", "AutoAvail", 0, 0},
        {"conAutoSend", "Auto Send", 0, 0},
        {"conMedPath", "Medical Data Path", 0, 0},
        {"conFilePw", "File Password", 0, 0},
        {"conSYSTitle", "System Title", 0, 0},
        {"conBBSID", "BBS Logon", 0, 0},
        {"conBBSPw", "BBS Password", 0, 0},
        {"conProtocol", "Protocol", 0, 0},
        {"conEmulation", "Emulation", 0, 0},
        {"conModem", "Modem", 0, 0},
        {"conElement", "Element", 0, 0},
        {"conSubEl", "SubElement", 0, 0},
        {"conSegment", "Segment", 0, 0},
        {"conEmail", "Email", 0, 0},
        {"conUnwrap", "Unwrap", 0, 0},
        {"conBBSIDisSubID", "BBS ID is SubID", 0, 0},
        {"conBlock", "Block", 0, 0},
    }};
    return columns;
}

// Column 0 is the display name, not sub[0]. Other numbers go through at(), so one outside 0 to 32
// throws.
const std::string& columnText(const WizardCarrierRow& row, int column) {
    return column == 0 ? row.text : row[column];
}

WizardCarrierRow availableRow(const carriers::MasterCarrier& m) {
    WizardCarrierRow row;
    row.text = m.shortName;
    // A master without a mode starts in TEST, so the mode column is filled in each offered row.
    row[kTestProd] = m.testProd.empty() ? "TEST" : m.testProd;
    row[kCarFullName] = m.fullName;
    row[kAvailFor] = m.availFor;
    row[kEdiPhone] = m.phone;
    row[kAbbr] = m.abbr;
    row[kBbsPhone] = m.bbsPhone;
    row[kCarPath] = m.path.value_or("");
    row[kFileIn] = m.fileIn;
    row[kFileInExt] = m.fileInEx;
    row[kAutoSend] = m.autoSend;
    row[kProtocol] = numberText(m.protocol);
    row[kEmulation] = numberText(m.emulation);
    row[kElement] = numberText(m.element);
    row[kSubElement] = numberText(m.subElement);
    row[kSegment] = numberText(m.segment);
    row[kBlock] = numberText(m.block);
    return row;
}

// Example: an element of 42 with 58 in the master becomes 58, but a protocol of 3 with 5 in the
// master stays 3. Where the master has no value, the row keeps its own.
void refreshChosenRow(WizardCarrierRow& row, const carriers::MasterCarrier& m) {
    setIfPresent(row[kElement], m.element);
    setIfPresent(row[kSubElement], m.subElement);
    setIfPresent(row[kSegment], m.segment);
    setIfPresent(row[kUnwrap], m.unwrap);
    setIfPresent(row[kBbsIdIsSubId], m.bbsIdIsSid);
    if (row[kProtocol].empty()) setIfPresent(row[kProtocol], m.protocol);
    if (row[kEmulation].empty()) setIfPresent(row[kEmulation], m.emulation);
    if (row[kAutoSend].empty()) setIfPresent(row[kAutoSend], m.autoSend);
}

std::vector<WizardCarrierRow> FillMCarrierListbox(db::Database& dataDb, bool upgrade,
                                                  std::vector<WizardCarrierRow>& chosen) {
    std::vector<carriers::MasterCarrier> masters = carriers::ReadMasterCarriers(dataDb);
    // Both keys are folded so that case does not split a group; the stable sort leaves carriers
    // with equal keys in the order they were read.
    std::stable_sort(masters.begin(), masters.end(), [](const auto& a, const auto& b) {
        const std::string fa = folded(a.availFor), fb = folded(b.availFor);
        if (fa != fb) return fa < fb;
        return folded(a.shortName) < folded(b.shortName);
    });

    // The earlier installation's carriers (case-blind, as the table layer joins).
    std::set<std::string> earlier;
    // TEMPCAR is needed to leave out earlier carriers or to refresh chosen rows. With neither an
    // upgrade nor chosen rows it is not queried.
    if (upgrade || !chosen.empty()) {
        auto rows = dataDb.query("SELECT CAR_ABBR FROM TEMPCAR");
        while (rows.next())
            if (!rows.isNull(0)) earlier.insert(folded(rows.text(0)));
    }
    std::set<std::string> taken;
    for (const WizardCarrierRow& row : chosen) taken.insert(folded(row.abbr()));

    std::vector<WizardCarrierRow> available;
    for (const carriers::MasterCarrier& m : masters) {
        const std::string key = folded(m.abbr);
        if (upgrade && earlier.count(key)) continue;
        if (taken.count(key)) continue;
        available.push_back(availableRow(m));
    }

    // Rows whose carrier is not in TEMPCAR are passed over, and a TEMPCAR carrier that the master
    // list lacks keeps its texts.
    for (WizardCarrierRow& row : chosen) {
        const std::string key = folded(row.abbr());
        if (!earlier.count(key)) continue;
        auto match = std::find_if(masters.begin(), masters.end(),
                                  [&](const carriers::MasterCarrier& m) { return folded(m.abbr) == key; });
        if (match != masters.end()) refreshChosenRow(row, *match);
    }
    return available;
}

void moveRows(std::vector<WizardCarrierRow>& from, std::vector<WizardCarrierRow>& to,
              const std::vector<int>& selected) {
    // Turning positions into flags moves a row once even if it is selected twice, ignores
    // positions out of range and keeps list order: from A, B, C, D the selection 2, 0 moves A,
    // then C. The two lists must be different vectors, as one grows while the other is read.
    std::vector<bool> isSelected(from.size(), false);
    for (int i : selected)
        if (i >= 0 && static_cast<std::size_t>(i) < from.size()) isSelected[i] = true;
    std::vector<WizardCarrierRow> kept;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!isSelected[i]) {
            kept.push_back(std::move(from[i]));
            continue;
        }
        WizardCarrierRow moved = std::move(from[i]);
        moved[kAutoAvail].clear();
        to.push_back(std::move(moved));
    }
    from = std::move(kept);
}

void headerClicked(ListSort& sort, int& lastSortKey, int position) {
    if (sort.column == lastSortKey) sort.descending = !sort.descending;
    // The 1-based header position becomes a column number: 1 gives 0, the name, and 33 gives 32.
    // Positions beyond either end are held at the nearest column.
    sort.column = std::clamp(position - 1, 0, kSubItemCount);
    lastSortKey = sort.column;
    sort.sorted = true;
}

void sortRows(std::vector<WizardCarrierRow>& rows, const ListSort& sort) {
    if (!sort.sorted) return;
    std::stable_sort(rows.begin(), rows.end(), [&](const WizardCarrierRow& a, const WizardCarrierRow& b) {
        const std::string fa = folded(columnText(a, sort.column)), fb = folded(columnText(b, sort.column));
        // Descending swaps the operands instead of negating the result, so equal rows still
        // compare as equal, which stable_sort requires. Numbers are compared as text: 10 comes
        // before 9.
        return sort.descending ? fb < fa : fa < fb;
    });
}

}  // namespace qm::setup
