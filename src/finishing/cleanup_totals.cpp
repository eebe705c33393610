#include "finishing/cleanup_totals.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/guarded_step.h"
#include "common/routines.h"
#include "finishing/run_history.h"
#include "finishing/segment_rules.h"
#include "finishing/work_table.h"
#include "intake/recognition.h"
#include "platform/ascii.h"
#include "common/x12_codec.h"
#include "platform/db/field_values.h"

namespace qm::finishing {
namespace {

// The value HIST_TMP takes: the total as its text gives it.
double chargeOfText(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// An amount element's value: an empty or missing amount adds nothing (the
// claim checks report it) rather than stopping the finishing.
double amountOf(const std::string& element) {
    std::string_view text = element;
    if (text == common::kBlankMarker) return 0;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.empty()) return 0;
    return AmountValue(element);
}

// Where element `n` of `text` begins and ends, all its components included;
// nullopt when the segment has fewer elements.
std::optional<std::pair<std::size_t, std::size_t>> elementSpan(const intake::X12Separators& seps,
                                                               std::string_view text, int n) {
    if (seps.element.empty()) return std::nullopt;
    const std::size_t terminator = seps.terminator.empty() ? text.size() : std::min(text.find(seps.terminator), text.size());
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t next = text.find(seps.element, start);
        if (next == std::string_view::npos || next >= terminator) return std::nullopt;
        start = next + seps.element.size();
    }
    const std::size_t end = std::min(text.find(seps.element, start), terminator);
    return std::make_pair(start, end);
}

// Element `n` of `text` whole, components and all ("" when missing).
std::string wholeElement(const intake::X12Separators& seps, const std::string& text, int n) {
    const auto span = elementSpan(seps, text, n);
    return span ? text.substr(span->first, span->second - span->first) : std::string();
}

// `text` whose element `n` holds `value` and nothing else: what the element
// held beyond it (a damaged number's tail) goes.
std::string withWholeElement(const intake::X12Separators& seps, const std::string& text, int n,
                             const std::string& value) {
    const auto span = elementSpan(seps, text, n);
    if (!span) return intake::PutFieldValue(seps, n, 0, text, value);
    if (text.compare(span->first, span->second - span->first, value) == 0) return text;
    return text.substr(0, span->first) + value + text.substr(span->second);
}

bool startsWithId(const std::string& text, std::string_view id, std::string_view elementSeparator) {
    return text.size() > id.size() && text.front() == id.front() && text.compare(0, id.size(), id) == 0 &&
           text.compare(id.size(), elementSeparator.size(), elementSeparator) == 0;
}

class Cleanup {
public:
    Cleanup(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& item, std::optional<WorkTable>& work,
            WorkRowsRead* read)
        : ports_(ports),
          guard_(guard),
          item_(item),
          shared_(ports.shared),
          seps_(intake::X12Separators::of(ports.shared)),
          folder_(ports.shared.CurrentCarrierPath),
          abbr_(ports.shared.CurrentCarrierAbbr),
          work_(work),
          read_(read) {}

    CleanupResult run() {
        start();
        if (!guard_.aborted()) removeExcluded();
        if (!guard_.aborted()) segmentPass();
        if (!guard_.aborted()) removeInvalidSegments();
        if (!guard_.aborted()) countSegments();
        if (!guard_.aborted()) claimTotals();
        if (!guard_.aborted()) finalPass();
        return result_;
    }

private:
    void label(std::string_view text) { ports_.progress.setCurrentAction(text); }

    // The work table, read when a step first needs it; a step that fails to
    // read it fails like any statement on it.
    WorkTable& work() {
        if (!work_) {
            WorkRowsRead* read = std::exchange(read_, nullptr);  // its rows serve one reading
            work_.emplace(folder_, abbr_, read);
        }
        return *work_;
    }

    // The file's charge total starts at 0.
    void start() {
        common::runGuardedStep(guard_, 10, [&] {
            result_.fileChargeTotal = 0;
            label(kFormattingAction);
            label(kPackagingAction);
        });
    }

    // The rows of excluded claims go.
    void removeExcluded() {
        common::runGuardedStep(guard_, 20, [&] { item_.setStatus(kExcludedStatus); });
        common::runGuardedStep(guard_, 21, [&] { label(kRemovingExcludedAction); });
        common::runGuardedStep(guard_, 22, [&] { work().removeWhere([](const WorkRow& row) { return row.excluded; }); });
    }

    // Each segment gets its conditional formatting and loses its empty
    // trailing elements and components; a row is written only when its text
    // changed.
    void segmentPass() {
        common::runGuardedStep(guard_, 30, [&] { work(); });
        common::runGuardedStep(guard_, 31, [&] { item_.setStatus(kExtraneousStatus); });
        common::runGuardedStep(guard_, 32, [&] { label(kConditionalAction); });
        if (!work_ || work_->rows().empty() || guard_.aborted()) return;
        // The label reads the same for every row; it is set once.
        common::runGuardedStep(guard_, 33, [&] { label(kControlCharactersAction); });
        dbf::HeldWrites<WorkTable> held(*work_);
        for (WorkRow& row : work_->rows()) {
            if (!MayNeedCleaning(seps_, row.text)) continue;
            common::runGuardedStep(guard_, 34, [&] {
                std::string cleaned = CleanSegment(seps_, row.text);
                if (cleaned != row.text) work_->store(row, std::move(cleaned));
            });
            if (guard_.aborted()) return;
        }
    }

    // Short or empty segments go. The tests read RAWDATA as the
    // table gives it (trailing blanks dropped) and compare text without
    // regard to case, as the table's statements did.
    void removeInvalidSegments() {
        common::runGuardedStep(guard_, 40, [&] { label(kInvalidSegmentsAction); });
        const std::string e(seps_.element), t(seps_.terminator);
        const std::string n3 = "N3" + t, n4 = "N4" + t, prv = "PRV" + e + "RF" + e + "ZZ" + t;
        // RAWDATA begins as the text does: a first character that differs
        // (letter case aside) settles a rule without reading RAWDATA.
        const auto opensAs = [](const WorkRow& row, std::string_view id) {
            return !row.text.empty() && ascii::lower(row.text.front()) == ascii::lower(id.front());
        };
        const auto shorterThan = [opensAs](std::string_view id, std::size_t length) {
            return [opensAs, id, length](const WorkRow& row) {
                if (!opensAs(row, id)) return false;
                const std::string_view raw = row.rawdata();
                return db::equalsCaseBlind(raw.substr(0, 3), id) && raw.size() < length;
            };
        };
        const auto equalTo = [opensAs](const std::string& text) {
            return [opensAs, &text](const WorkRow& row) {
                return opensAs(row, text) && db::equalsCaseBlind(row.rawdata(), text);
            };
        };
        const std::pair<int, std::function<bool(const WorkRow&)>> rules[] = {
            {41, shorterThan("NM1", 10)}, {42, equalTo(n3)}, {43, equalTo(n4)},
            {44, shorterThan("REF", 8)},  {45, equalTo(prv)},
        };
        // With the rows read, one look over them tells which rules find
        // any: a rule that finds none would neither write nor fail, so its
        // pass over the rows is spared.
        bool finds[std::size(rules)];
        std::fill(std::begin(finds), std::end(finds), !work_);
        if (work_) {
            for (const WorkRow& row : work_->rows())
                for (std::size_t r = 0; r < std::size(rules); ++r)
                    if (!finds[r] && rules[r].second(row)) finds[r] = true;
        }
        for (std::size_t r = 0; r < std::size(rules); ++r) {
            if (!finds[r]) continue;
            const auto& doomed = rules[r].second;
            common::runGuardedStep(guard_, rules[r].first, [&] { work().removeWhere(doomed); });
            if (guard_.aborted()) return;
        }
    }

    // Counts the rows from ST to SE.
    void countSegments() {
        common::runGuardedStep(guard_, 50, [&] { item_.setStatus(kCalculationsStatus); });
        common::runGuardedStep(guard_, 51, [&] { label(kCalculatingAction); });
        common::runGuardedStep(guard_, 52, [&] {
            result_.segmentCount = std::count_if(work().rows().begin(), work().rows().end(), [](const WorkRow& row) {
                return row.segindex >= segnum::kTransactionHeader && row.segindex <= segnum::kTransactionTrailer;
            });
        });
    }

    // Each claim's CLM02 becomes the sum of its service-line charges, and its
    // HIST_TMP row's CHARGE takes the same amount.
    void claimTotals() {
        std::vector<WorkRow*> rows;
        common::runGuardedStep(guard_, 60, [&] {
            for (WorkRow& row : work().rows())
                if (row.segindex == segnum::kClaim || row.segindex == segnum::kServiceLine) rows.push_back(&row);
            // Each claim's service lines come before its CLM.
            std::sort(rows.begin(), rows.end(), [](const WorkRow* a, const WorkRow* b) {
                return std::tie(a->claim, b->segindex, a->recno) < std::tie(b->claim, a->segindex, b->recno);
            });
        });
        const int chargeElement = shared_.ClaimType == intake::kClaimTypeInstitutional ? 3 : 2;
        double claimTotal = 0;
        std::optional<dbf::HeldWrites<WorkTable>> heldWork;
        if (work_) heldWork.emplace(*work_);
        std::optional<dbf::HeldWrites<RunHistory>> heldHistory;  // from the history's first use
        for (WorkRow* row : rows) {
            if (row->segindex == segnum::kServiceLine) {
                common::runGuardedStep(guard_, 61, [&] {
                    claimTotal += amountOf(intake::GetFieldValue(seps_, chargeElement, 0, row->text, false));
                });
            } else {
                const double total = claimTotal;
                common::runGuardedStep(guard_, 62, [&] {
                    std::string text = intake::PutFieldValue(seps_, 2, 0, row->text, ClaimChargeText(total));
                    if (text != row->text) work_->store(*row, std::move(text));
                });
                if (guard_.aborted()) return;
                common::runGuardedStep(guard_, 63, [&] {
                    if (!history_) history_.emplace(shared_.DataFolder);
                    if (!heldHistory) heldHistory.emplace(*history_);
                    history_->setCharge(row->claim, chargeOfText(TotalText(total)));
                });
                claimTotal = 0;
            }
            if (guard_.aborted()) return;
        }
    }

    // In stored order: the HL numbers and their parents, the amounts without
    // all-zero decimals, the SE, GE and IEA counts and the file's charge total.
    void finalPass() {
        common::runGuardedStep(guard_, 70, [&] { work(); });
        if (!work_ || guard_.aborted()) return;
        std::vector<WorkRow>& rows = work_->rows();
        std::int64_t hl = 0, lastProvider = 0, lastSubscriber = 0;
        WorkRow* lastSubscriberRow = nullptr;
        std::int64_t setsInGroup = 0, groupsInInterchange = 0;
        const std::string_view e = seps_.element;

        auto save = [&](int line, WorkRow& row, std::string text) {
            if (text == row.text) return;
            common::runGuardedStep(guard_, line, [&] { work_->store(row, text); });
        };
        auto putText = [&](const std::string& text, int element, const std::string& value) {
            if (HoldsElementValue(seps_, text, element, value)) return text;
            return intake::PutFieldValue(seps_, element, 0, text, value);
        };
        auto put = [&](const std::string& text, int element, std::int64_t value) {
            return putText(text, element, std::to_string(value));
        };
        // Each trailer's control number is its header's, written whole:
        // SE02 = ST02, GE02 = GS06, IEA02 = ISA13. A trailer whose header is
        // missing keeps its own number, for the check to report.
        std::optional<std::string> interchangeNumber, groupNumber, setNumber;
        auto element = [&](const std::string& text, int n) { return wholeElement(seps_, text, n); };
        auto putNumber = [&](const std::string& text, int n, const std::optional<std::string>& number) {
            return number ? withWholeElement(seps_, text, n, *number) : text;
        };

        dbf::HeldWrites<WorkTable> held(*work_);
        for (WorkRow& row : rows) {
            switch (row.segindex) {
            case segnum::kProviderLevel:
                lastProvider = ++hl;
                save(71, row, put(row.text, 1, hl));
                break;
            case segnum::kSubscriberLevel:
                lastSubscriber = ++hl;
                lastSubscriberRow = &row;
                save(72, row, put(put(row.text, 1, hl), 2, lastProvider));
                break;
            case segnum::kPatientLevel:
                ++hl;
                save(73, row, put(put(row.text, 1, hl), 2, lastSubscriber));
                // The subscriber level above it has a level under it.
                if (lastSubscriberRow)
                    save(74, *lastSubscriberRow, intake::PutFieldValue(seps_, 4, 0, lastSubscriberRow->text, "1"));
                break;
            case segnum::kTransactionTrailer:
                save(77, row, putNumber(put(row.text, 1, result_.segmentCount), 2, setNumber));
                setNumber.reset();
                break;
            default:
                if (row.segindex == segnum::kClaim)
                    common::runGuardedStep(guard_, 75, [&] {
                        result_.fileChargeTotal += amountOf(intake::GetFieldValue(seps_, 2, 0, row.text, false));
                    });
                if (TakesZeroDecimalRemoval(row.segindex)) save(76, row, RemoveZeroDecimals(seps_, row.text));
                // An AltaPoint claim file is numbered by its batch; one taken
                // up again under a new batch number takes the new number.
                if (shared_.IsAltaPoint && shared_.BatchNumber > 0) {
                    const std::string number = std::to_string(shared_.BatchNumber);
                    if (startsWithId(row.text, "ISA", e))
                        save(81, row, putText(row.text, 13, common::RJZF(number, 9)));
                    else if (startsWithId(row.text, "GS", e))
                        save(81, row, putText(row.text, 6, number));
                    else if (startsWithId(row.text, "ST", e))
                        save(81, row, putText(row.text, 2, common::RJZF(number, 4)));
                    else if (startsWithId(row.text, "BHT", e))
                        save(81, row, putText(row.text, 3, common::RJZF(number, 6)));
                }
                // The envelope counts: transaction sets of a group, groups of an interchange.
                if (startsWithId(row.text, "ST", e)) {
                    ++setsInGroup;
                    setNumber = element(row.text, 2);
                } else if (startsWithId(row.text, "GS", e)) {
                    ++groupsInInterchange;
                    setsInGroup = 0;
                    groupNumber = element(row.text, 6);
                    setNumber.reset();
                } else if (startsWithId(row.text, "ISA", e)) {
                    groupsInInterchange = 0;
                    interchangeNumber = element(row.text, 13);
                    groupNumber.reset();
                    setNumber.reset();
                } else if (startsWithId(row.text, "SE", e)) {
                    save(80, row, putNumber(row.text, 2, setNumber));
                    setNumber.reset();
                } else if (startsWithId(row.text, "GE", e)) {
                    save(78, row, putNumber(put(row.text, 1, setsInGroup), 2, groupNumber));
                    groupNumber.reset();
                } else if (startsWithId(row.text, "IEA", e)) {
                    save(79, row, putNumber(put(row.text, 1, groupsInInterchange), 2, interchangeNumber));
                    interchangeNumber.reset();
                }
                break;
            }
            if (guard_.aborted()) return;
        }
    }

    FinishingPorts& ports_;
    common::ErrorGuard& guard_;
    OutboxItem& item_;
    common::SharedValues& shared_;
    intake::X12Separators seps_;
    std::string folder_;
    std::string abbr_;
    std::optional<WorkTable>& work_;
    WorkRowsRead* read_;
    std::optional<RunHistory> history_;
    CleanupResult result_;
};

}  // namespace

CleanupResult CleanUpCarrierFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                                 std::optional<WorkTable>& table, WorkRowsRead* read) {
    table.reset();
    return Cleanup(ports, guard, outboxItem, table, read).run();
}

CleanupResult CleanUpCarrierFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem) {
    std::optional<WorkTable> table;
    return CleanUpCarrierFile(ports, guard, outboxItem, table);
}

}  // namespace qm::finishing
