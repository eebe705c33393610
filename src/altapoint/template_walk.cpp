/*
 * Walks the template rows in order and turns each run of rows with one SEGINDEX into a segment for
 * the sink. fillLoops moves the cursor and passes rows to dispatch, which keeps the IF state,
 * places literals and field values, or hands a command group to interpretCommandRows. At the end
 * of a run completeSegment joins the elements, writes the segment and copies some values into
 * history_. Cursor, IF state and history outlive a call, so the next fillLoops goes on where the
 * last one stopped, and the history stays until it is overwritten or cleared.
 */
#include "altapoint/template_walk.h"

#include <stdexcept>

#include "common/routines.h"
#include "common/vbformat.h"
#include "common/x12_codec.h"
#include "common/x12_text.h"

namespace qm::altapoint {

namespace {

constexpr const char* kTitle = "Quillmark";
constexpr int kLastPosition = 999;

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string trim(const std::string& text) { return trim(std::string_view(text)); }

std::string trim(const std::optional<std::string>& text) { return text ? trim(std::string_view(*text)) : std::string(); }

// Keeps null apart from blank, which the plain trim merges into an empty string; conditions get
// their first value and operator in this form.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return trim(*text);
}

std::string joined(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

const std::string kElementSep(1, kElementSeparator);
const std::string kSubSep(1, kSubElementSeparator);
const std::string kTerminator(1, kSegmentTerminator);

std::string field(std::string_view segment, int element, int component, bool plainEmpty) {
    return common::GetFieldValue(common::X12Separators{kElementSep, kSubSep, kTerminator}, element, component,
                                 segment, plainEmpty);
}

std::string rowPlace(const TemplateRow& row) {
    return "segment index " + std::to_string(row.segIndex) + ", element " + trim(row.elementId);
}

}  // namespace

// Only the row's side is trimmed, so loop must come without blanks around it. When no row matches,
// the cursor is left at the end.
void TemplateCursor::findLoop(const std::string& loop, std::size_t from) {
    pos_ = from;
    while (pos_ < rows_.size() && trim(rows_[pos_].loop) != loop)
        ++pos_;
}

void TemplateWalk::clearClaimHistory() {
    history_.charge = 0;
    for (auto& dx : history_.dxCode)
        dx.clear();
    history_.procMod.clear();
    history_.dos1.clear();
    history_.dos2.clear();
}

void TemplateWalk::clearProviderHistory() {
    history_.provider.clear();
    history_.providerId.clear();
}

// Works through whole segments until one has an index of stopSegment or more, and leaves the
// cursor on that segment's first row. With stop 5500 and segments 1200, 1600 and 5500, the first
// two are handled and the next call begins at 5500.
TemplateWalk::End TemplateWalk::fillLoops(std::int32_t stopSegment, int lineNumber) {
    log_.line("JUST entered FillLoops2");
    if (cursor_.atEnd())
        return endOfTemplate(stopSegment);
    const bool nullEnds = fields_.policy().rowWithoutSegIndexEndsWalk;
    auto inSegment = [&] {
        return !cursor_.atEnd() && cursor_.current().segIndex == currentSegIndex_ &&
               (!nullEnds || cursor_.current().hasSegIndex);
    };
    for (;;) {
        if (nullEnds && !cursor_.current().hasSegIndex) {
            cursor_.previous();
            return End::Stopped;
        }
        if (cursor_.current().segIndex >= stopSegment)
            break;
        if (onSegmentStart_)
            onSegmentStart_(std::to_string(cursor_.current().segIndex) + "-" + trim(cursor_.current().elementId));
        currentSegIndex_ = cursor_.current().segIndex;
        // Copied now, because the cursor has left the segment by the time completeSegment needs
        // its loop.
        const std::string segmentLoop = trim(cursor_.current().loop);
        log_.line("rsForm Index = " + std::to_string(cursor_.current().segIndex) +
                  ", intStopSegment = " + std::to_string(stopSegment));
        log_.line("Element ID: " + cursor_.current().elementId);
        while (inSegment()) {
            log_.line("Do While intCurrentSegIndex (" + std::to_string(currentSegIndex_) + ") = rsForm![SEGINDEX] (" +
                      std::to_string(cursor_.current().segIndex) + ")");
            log_.line("SEGMENT SO FAR: " + joined(elements_, kElementSeparator));
            dispatch(cursor_.current());
            cursor_.next();
            log_.line("Loop intCurrentSegIndex (" + std::to_string(currentSegIndex_) + ") = rsForm![SEGINDEX] (" +
                      (cursor_.atEnd() ? std::string() : std::to_string(cursor_.current().segIndex)) + ")");
        }
        completeSegment(segmentLoop, lineNumber);
        // One empty slot remains, which completeSegment takes as a segment with nothing in it.
        elements_.assign(1, std::string());
        // Running out of rows is reported even after a complete last segment, so a quiet stop
        // needs a further row at or beyond stopSegment.
        if (cursor_.atEnd())
            return endOfTemplate(stopSegment);
        currentSegIndex_ = cursor_.current().segIndex;
    }
    return End::Stopped;
}

TemplateWalk::End TemplateWalk::endOfTemplate(std::int32_t stopSegment) {
    prompter_.messageBox("Error 3021: No Current Record, reverting to previous\r\nStop Segment:" +
                             std::to_string(stopSegment) + "\r\nCurrent Segment:" + std::to_string(currentSegIndex_),
                         kTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
    // Steps back from the end to a real row, if there is one, so that the second message can name
    // it.
    cursor_.previous();
    if (!cursor_.atEnd()) {
        const TemplateRow& last = cursor_.current();
        prompter_.messageBox("Previous value = \r\n" + std::to_string(last.segIndex) + "-" + last.elementId +
                                 "\r\n The process will now exit",
                             kTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
    }
    return End::EndOfTemplate;
}

// ifState_ is 0 outside a block, 1 in a branch that applies, 2 in one that does not, and 3 once an
// ELSEIF follows a branch that applied. IF true, ELSEIF, ELSE runs 1, 3, 3; IF false, ELSEIF true,
// ELSE runs 2, 1, 2. There is one state and no stack, so a second IF replaces it, and it carries
// over into the next segment until ENDIF.
void TemplateWalk::dispatch(const TemplateRow& row) {
    const std::string type = trim(row.type);
    auto condition = [&] {
        fields_.setTemplateRow({std::to_string(row.segIndex), trim(row.loop), trim(row.elementId), type});
        return EvaluateStatement({trimmedOrNull(row.value1), trimmedOrNull(row.op1), trim(row.compare1),
                                  trim(row.andOr), trim(row.value2), trim(row.op2), trim(row.compare2)},
                                 fields_);
    };
    if (row.type && type == "IF") {
        ifState_ = condition() ? 1 : 2;
        return;
    }
    if (row.type && type == "ELSEIF") {
        if (ifState_ == 2)
            ifState_ = condition() ? 1 : 2;
        else if (ifState_ == 1)
            ifState_ = 3;
        return;
    }
    if (row.type && type == "ELSE") {
        if (ifState_ == 1)
            ifState_ = 2;
        else if (ifState_ == 2)
            ifState_ = 1;
        return;
    }
    if (row.type && type == "ENDIF") {
        ifState_ = 0;
        return;
    }
    // Comes after the control rows, which must be seen even while the rows of a branch are
    // skipped.
    if (ifState_ != 0 && ifState_ != 1)
        return;
    if (row.type && (type == "L" || type == "F")) {
        if (!row.element)
            throw std::runtime_error("The template row at " + rowPlace(row) + " has no ELEMENT.");
        if (type == "L") {
            // L places RESULT as it stands, while F below looks it up as a field.
            place(*row.element, row.subElement, trim(row.result));
        } else {
            fields_.setTemplateRow({std::to_string(row.segIndex), trim(row.loop), trim(row.elementId), type});
            place(*row.element, row.subElement, fields_.value(trim(row.result), trim(row.format)));
        }
        return;
    }
    if (row.type && type == "IC") {
        interpretCommandRows();
        return;
    }
    reportRow(row, "Incomplete Type field:", "Incomplete Type:");
}

std::string TemplateWalk::valueOf(const std::optional<std::string>& result, const std::optional<std::string>& format,
                                  const TemplateRow& row) {
    const std::string text = trim(result);
    // A command result may be of either kind: text with a ':' is looked up as a field, other text
    // is placed as it is.
    if (text.find(':') == std::string::npos)
        return text;
    fields_.setTemplateRow({std::to_string(row.segIndex), trim(row.loop), trim(row.elementId), trim(row.type)});
    return fields_.value(text, trim(format));
}

// Treats the consecutive rows that share the current SEGELEMENT as an if chain: the first IF or
// ELSEIF that holds, or an ELSE, places its value and ends the search, so at most one row of the
// group places anything.
void TemplateWalk::interpretCommandRows() {
    const std::string key = trim(cursor_.current().segElement);
    // The command rows are found by SEGELEMENT: a row without one has none,
    // and its walk could never move on.
    if (key.empty())
        throw std::runtime_error("The template row at " + rowPlace(cursor_.current()) +
                                 " interprets commands (IC) but has no SEGELEMENT.");
    auto inGroup = [&] {
        return !cursor_.atEnd() && cursor_.current().segElement && trim(cursor_.current().segElement) == key;
    };
    while (inGroup()) {
        const TemplateRow& row = cursor_.current();
        // Null means the join found no command row, and the row is passed over silently; an empty
        // word is reported.
        const std::optional<std::string> cmd =
            row.icCmd ? std::optional<std::string>(common::UCase(trim(*row.icCmd))) : std::nullopt;
        if (cmd && (*cmd == "IF" || *cmd == "ELSEIF")) {
            fields_.setTemplateRow({std::to_string(row.segIndex), trim(row.loop), trim(row.elementId), trim(row.type)});
            const bool holds =
                EvaluateStatement({trimmedOrNull(row.icVal1), trimmedOrNull(row.icOp1), trim(row.icCom1),
                                   trim(row.icAndOr), trim(row.icVal2), trim(row.icOp2), trim(row.icCom2)},
                                  fields_);
            if (holds) {
                if (!row.element)
                    throw std::runtime_error("The template row at " + rowPlace(row) + " has no ELEMENT.");
                place(*row.element, row.subElement, valueOf(row.icResult, row.format, row));
                break;
            }
            // A failed condition still readies the component list. With SUBELEMENT 1 it is
            // cleared, so that a component 2 placed next is not joined to the first component of
            // an earlier element.
            prepareSubElements(row.subElement);
        } else if (cmd && *cmd == "ELSE") {
            if (!row.element)
                throw std::runtime_error("The template row at " + rowPlace(row) + " has no ELEMENT.");
            place(*row.element, row.subElement, valueOf(row.icResult, row.format, row));
            break;
        } else if (cmd && cmd->empty()) {
            reportRow(row, "Missing Interpreted Command field:", "Missing IC");
        }
        cursor_.next();
    }
    // Passes the rows left after a match, so that fillLoops does not dispatch the group again.
    while (inGroup())
        cursor_.next();
    // Steps back onto the group's last row, since fillLoops calls next after dispatch.
    cursor_.previous();
}

// No segment has so many elements or components: a number beyond them is a broken row.
static void checkPosition(int position) {
    if (position > kLastPosition)
        throw std::runtime_error("The template row names element or component " + std::to_string(position) +
                                 ", beyond the last (" + std::to_string(kLastPosition) + ").");
}

// Makes the given element the last one: placing 3 after 5 cuts off 4 and 5, so rows have to come
// in rising ELEMENT order.
void TemplateWalk::resizeElements(int element) {
    checkPosition(element);
    elements_.resize(static_cast<std::size_t>(element < 0 ? 0 : element) + 1);
}

// Component 1, or none, starts the list anew; a higher one keeps the components before it and cuts
// or extends the list to its own place.
void TemplateWalk::prepareSubElements(std::optional<int> subElement) {
    const int sub = subElement.value_or(0);
    checkPosition(sub);
    if (sub > 1)
        subElements_.resize(static_cast<std::size_t>(sub) + 1);
    else if (sub == 1)
        subElements_.assign(2, std::string());
    else
        subElements_.assign(1, std::string());
}

void TemplateWalk::place(int element, std::optional<int> subElement, const std::string& text) {
    // Values go into the file in the X12 character set: accents dropped,
    // anything else unprintable left out.
    const std::string value = common::toX12Charset(text);
    resizeElements(element);
    prepareSubElements(subElement);
    const int sub = subElement.value_or(0);
    // Taken after the resizes, which can move the strings in memory.
    std::string& slot = elements_[static_cast<std::size_t>(element < 0 ? 0 : element)];
    if (sub > 1) {
        subElements_[static_cast<std::size_t>(sub)] = value;
        // Entry 0 of the components stays empty, so the joined text begins with a separator that
        // substr removes. Writing ':' for the separator, the entries "", "A" and "B" join to
        // ":A:B" and leave "A:B".
        slot = joined(subElements_, kSubElementSeparator).substr(1);
    } else {
        if (sub == 1)
            subElements_[1] = value;
        slot = value;
    }
}

void TemplateWalk::completeSegment(const std::string& loop, int lineNumber) {
    // Nothing is written for a segment that ends in a branch that does not apply, or that has no
    // element beyond slot 0.
    if (ifState_ == 2 || elements_.size() < 2)
        return;
    const std::string text = joined(elements_, kElementSeparator) + kSegmentTerminator;
    sink_.write({loop, currentSegIndex_, text});
    log_.line("Raw ANSI Add :" + text);
    // Values are read back from the finished text, so history_ reflects what was written, after
    // the character set conversion.
    switch (currentSegIndex_) {
    case 1200:
        if (field(text, 4, 0, true).empty())
            history_.provider = field(text, 3, 0, true);
        else
            history_.provider = field(text, 3, 0, false) + ", " + field(text, 4, 0, false);
        break;
    case 1600:
        history_.providerId = field(text, 2, 0, false);
        break;
    case 5500:
        // An empty charge ("{BLANK}") counts 0.
        history_.charge = common::Val(field(text, 2, 0, false));
        break;
    case 10000:
        for (int i = 0; i < 4; ++i)
            history_.dxCode[i] = field(text, i + 1, 2, false);
        break;
    case 16200:
        history_.procMod = field(text, 1, 2, true);
        break;
    case 17200:
        if (lineNumber == 1) {
            const std::string v = field(text, 3, 0, true);
            // Seventeen characters with a hyphen after the eighth give the first eight to dos1 and
            // the last eight to dos2; sixteen without a hyphen are split in the middle.
            if (v.size() > 8) {
                history_.dos1 = v.substr(0, 8);
                // A range CCYYMMDD-CCYYMMDD: the last date follows the hyphen.
                history_.dos2 = v.size() > 9 && v[8] == '-' ? v.substr(9) : v.substr(8);
            } else {
                // A single date leaves dos2 untouched, so an earlier claim's value stays unless
                // clearClaimHistory ran in between.
                history_.dos1 = v;
            }
        }
        break;
    default:
        break;
    }
}

// Shows the row in a message and adds a quoted, comma-separated line to the errors; the walk then
// goes on.
void TemplateWalk::reportRow(const TemplateRow& row, const char* messageHead, const char* lineHead) {
    const std::string seg = std::to_string(row.segIndex);
    const std::string loop = trim(row.loop), id = trim(row.elementId), type = trim(row.type);
    prompter_.messageBox(std::string(messageHead) + "\r\nSegment Index: " + seg + "\r\nLoop: " + loop +
                             "\r\nElement: " + id + "\r\nValue for Type: '" + type +
                             "'\r\n\r\nThis field will be ignored, but you should correct it in the form. ",
                         kTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
    errors_.append("\"" + std::string(lineHead) + "\", \"" + seg + "-" + id + "\",\"Loop: " + loop +
                   "\", \"Value For Type: '" + type + "'\"");
}

}  // namespace qm::altapoint
