// The claim template interpreter: walks the joined template rows (each
// template row once per command row of its SEGELEMENT, in the template
// query's order), builds the segments of one loop level, and hands each
// finished segment to a sink. The walk state (the flat IF state, the
// components of the last composite element, the history values) belongs to
// the whole run and is never reset between levels, claims or carriers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "altapoint/condition.h"
#include "altapoint/field_reference.h"
#include "platform/dialogs/prompter.h"

namespace qm::altapoint {

// The generator's fixed separators.
inline constexpr char kElementSeparator = 29;
inline constexpr char kSubElementSeparator = 31;
inline constexpr char kSegmentTerminator = 28;

// One joined row: the template row's columns and one command row's (all null
// when the template row has none). Texts are as stored; the walk trims.
struct TemplateRow {
    std::int32_t segIndex = 0;
    bool hasSegIndex = true;  // false: SEGINDEX is null (segIndex then reads 0)
    std::optional<std::string> segElement;
    std::string loop;
    std::optional<int> element;
    std::optional<int> subElement;
    std::string elementId;
    std::optional<std::string> type;
    std::optional<std::string> result;
    std::optional<std::string> format;
    std::optional<std::string> value1, op1, compare1, andOr, value2, op2, compare2;
    std::optional<std::string> icCmd;
    std::optional<std::string> icVal1, icOp1, icCom1, icAndOr, icVal2, icOp2, icCom2;
    std::optional<std::string> icResult;
};

// The rows in query order and a position among them.
class TemplateCursor {
public:
    explicit TemplateCursor(std::vector<TemplateRow> rows = {}) : rows_(std::move(rows)) {}
    bool atEnd() const { return pos_ >= rows_.size(); }
    const TemplateRow& current() const { return rows_.at(pos_); }
    void next() { ++pos_; }
    void previous() {
        if (pos_ > 0)
            --pos_;
    }
    std::size_t position() const { return pos_; }
    void moveTo(std::size_t position) { pos_ = position; }
    // The first row at or after the start whose trimmed LOOP is `loop`; the end when none.
    void findLoop(const std::string& loop, std::size_t from = 0);
    const std::vector<TemplateRow>& rows() const { return rows_; }

private:
    std::vector<TemplateRow> rows_;
    std::size_t pos_ = 0;
};

// A finished segment.
struct BuiltSegment {
    std::string loop;  // the LOOP of the segment's own first row
    std::int32_t segIndex = 0;
    std::string text;  // elements joined with character 29, ending in character 28
};

class SegmentSink {
public:
    virtual ~SegmentSink() = default;
    virtual void write(const BuiltSegment& segment) = 0;
};

// The run's log (DizuVIDERuvid.log); lines without their line end.
class WalkLog {
public:
    virtual ~WalkLog() = default;
    virtual void line(const std::string& text) = 0;
};

// The values of certain segments kept for the claim's history row.
struct HistoryValues {
    std::string provider, providerId;
    double charge = 0;
    std::string dxCode[4];
    std::string procMod;
    std::string dos1, dos2;
};

class TemplateWalk {
public:
    enum class End { Stopped, EndOfTemplate };

    TemplateWalk(TemplateCursor& cursor, FieldResolver& fields, SegmentSink& sink, WalkLog& log,
                 dlg::Prompter& prompter, TemplateErrorLog& errors)
        : cursor_(cursor), fields_(fields), sink_(sink), log_(log), prompter_(prompter), errors_(errors) {}

    // Builds segments from the cursor's row until a row whose SEGINDEX is at
    // or above `stopSegment` (or, under the policy's rowWithoutSegIndexEndsWalk,
    // a row without SEGINDEX: the cursor then goes back one row). EndOfTemplate
    // when the rows end first (on entry the two stop messages are shown): the
    // run must stop.
    End fillLoops(std::int32_t stopSegment, int lineNumber);

    // Told "SEGINDEX-ELEMENT_ID" of each segment as it is taken up.
    void setSegmentStartHook(std::function<void(const std::string&)> hook) { onSegmentStart_ = std::move(hook); }

    // The walk's state, kept before a claim so that a claim taken up again
    // (Retry) or left out (Ignore) starts from where the claim before it ended.
    struct State {
        int ifState = 0;
        std::int32_t currentSegIndex = 0;
        std::vector<std::string> elements, subElements;
        HistoryValues history;
    };
    State state() const { return {ifState_, currentSegIndex_, elements_, subElements_, history_}; }
    void restore(const State& state) {
        ifState_ = state.ifState;
        currentSegIndex_ = state.currentSegIndex;
        elements_ = state.elements;
        subElements_ = state.subElements;
        history_ = state.history;
    }

    int ifState() const { return ifState_; }
    void setIfState(int state) { ifState_ = state; }
    const std::vector<std::string>& elements() const { return elements_; }
    HistoryValues& history() { return history_; }
    // Clears the history values that belong to one claim (called as a claim
    // begins, so an earlier claim's dates or codes never reach a later one).
    void clearClaimHistory();
    void clearProviderHistory();

    // Placement of one value at ELEMENT / SUBELEMENT (exposed for tests).
    void place(int element, std::optional<int> subElement, const std::string& value);

private:
    void dispatch(const TemplateRow& row);
    void interpretCommandRows();
    void resizeElements(int element);
    void prepareSubElements(std::optional<int> subElement);
    std::string valueOf(const std::optional<std::string>& result, const std::optional<std::string>& format,
                        const TemplateRow& row);
    void completeSegment(const std::string& loop, int lineNumber);
    void reportRow(const TemplateRow& row, const char* messageHead, const char* lineHead);
    End endOfTemplate(std::int32_t stopSegment);

    TemplateCursor& cursor_;
    FieldResolver& fields_;
    SegmentSink& sink_;
    WalkLog& log_;
    dlg::Prompter& prompter_;
    TemplateErrorLog& errors_;

    int ifState_ = 0;
    std::int32_t currentSegIndex_ = 0;
    std::vector<std::string> elements_;
    std::vector<std::string> subElements_;
    HistoryValues history_;
    std::function<void(const std::string&)> onSegmentStart_;
};

}  // namespace qm::altapoint
