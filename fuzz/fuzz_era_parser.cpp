// Builds from the bytes a remittance of a known shape (checks in one
// interchange or one each, checks of one number told apart by their payees,
// claims with and without a service line, every amount distinct) and cuts
// or misforms it at one amount (or cuts its first interchange and goes on
// with the next whole): every amount the parser shows is its own claim's or
// check's, or shown as not read, and a misformed amount is named.
// Then feeds the bytes themselves as an 835 remittance to the parser, segment by segment (a
// conversion error skips the segment, as Ignore in the error box does), and
// to the text rewrites and line-break rules. Checks that every row fits its
// table's columns, that footer codes are distinct and at most 10 characters,
// that only an incomplete remittance has rows marked incomplete and that it
// has at least one row to carry the warning, and that the
// claim-identifier cut never lengthens the text. The window's summary and
// its per-check saves propose one name per check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/dbf/dbf.h"
#include "platform/numbered_error.h"
#include "fuzz_scratch.h"
#include "platform/dialogs/file_chooser.h"
#include "responses/era_parser.h"
#include "responses/era_save.h"
#include "responses/era_summary.h"
#include "responses/era_tables.h"
#include "responses/era_text.h"
#include "tests/responses/answer_shapes.h"

namespace {

// Counts the boxes shown.
class CountingPrompter : public qm::fuzzing::IgnoringPrompter {
public:
    qm::dlg::UserReply messageBox(const std::string& text, const std::string& title, qm::dlg::Buttons buttons,
                                  qm::dlg::Icon icon, int defaultButton) override {
        ++shown;
        return IgnoringPrompter::messageBox(text, title, buttons, icon, defaultButton);
    }
    std::size_t shown = 0;
};

// The amount oracle over a shape the bytes choose.
void shapedRemittance(const std::uint8_t* data, std::size_t size, const qm::responses::EraRemarkTable& remarks) {
    using namespace qm::responses;
    std::size_t at = 0;
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    const unsigned form = next();
    const qm::answers::EraShape shape =
        qm::answers::eraShape(1 + form % 3, 1 + (form / 3) % 3, (form & 0x10) != 0, (form & 0x20) != 0, (form & 0x40) != 0);
    const qm::answers::AmountSpot& spot = shape.spots[(next() | next() << 8) % shape.spots.size()];
    const unsigned how = next();
    std::string text;
    const qm::answers::AmountSpot* misformed = nullptr;
    static const char* const kMisformed[] = {"S", ",", "X", " 1"};
    const std::string value = shape.text.substr(spot.offset, spot.length);
    switch (how % 4) {
    case 0: {  // misformed
        std::string bad = value;
        const unsigned kind = next() % 4;
        if (kind == 0) bad += kMisformed[0];
        else if (kind == 1) bad.replace(bad.find('.'), 1, kMisformed[1]);
        else if (kind == 2) bad = kMisformed[2] + bad;
        else bad += kMisformed[3];
        text = qm::answers::withAmount(shape, spot, bad);
        misformed = &spot;
        break;
    }
    case 1:  // cut inside or right after the amount
        text = shape.text.substr(0, spot.offset + next() % (spot.length + 1));
        break;
    case 2: {  // cut there, then the next interchange whole
        const std::size_t cutAt = spot.offset + next() % (spot.length + 1);
        const std::size_t rest = shape.text.find("ISA*", cutAt);
        text = shape.text.substr(0, cutAt) + (rest == std::string::npos ? std::string() : shape.text.substr(rest));
        break;
    }
    default:
        text = shape.text;
    }
    EraParser parser(remarks);
    parser.parse(text);  // a payer's misformed number throws no error
    if (!qm::answers::eraOracleFaults(shape, parser, misformed).empty()) std::abort();
    // The summary counts no misformed amount and names it.
    CountingPrompter prompter;
    const EraSummary summary = DisplayERAStatistics(text, prompter);
    if (misformed && misformed->element == "BPR02" && summary.unread.empty()) std::abort();
    if (prompter.shown != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::responses;
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const EraRemarkTable remarks = [] {
        EraRemarkTable t;
        t.add("CO-45", "Contractual obligation.");
        return t;
    }();
    shapedRemittance(data, size, remarks);
    EraParser parser(remarks);
    parser.load(text);
    for (std::size_t i = 0; i < parser.segmentCount(); ++i) {
        try {
            parser.handleSegment(i);
        } catch (const qm::NumberedError&) {
        }
    }
    parser.finish();
    const auto& fields = ERADATA().fields;
    for (const EraRow& row : parser.rows()) {
        const auto record = row.record();
        if (record.size() != fields.size()) std::abort();
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (const auto* s = std::get_if<std::string>(&record[f])) {
                if (fields[f].type == qm::dbf::FieldType::Character && s->size() > static_cast<std::size_t>(fields[f].length))
                    std::abort();
                if (fields[f].type == qm::dbf::FieldType::Date && s->size() != 8) std::abort();
            }
        }
        if (row.UNITS && (*row.UNITS < -32768 || *row.UNITS > 32767)) std::abort();
        // Only a remittance found incomplete, or with values not read, has rows marked so.
        if (!row.EOB_NOTE.empty() && parser.incomplete().empty() && parser.unread().empty()) std::abort();
    }
    // A remittance read as incomplete always has a row to carry the warning.
    if (!parser.separators().terminator.empty() && !parser.incomplete().empty() && parser.rows().empty()) std::abort();
    std::set<std::string> codes;
    for (const auto& code : parser.footer()) {
        if (code.REM_CODE.size() > 10 || !codes.insert(code.REM_CODE).second) std::abort();
    }
    if (CheckCLP01(text).size() > text.size()) std::abort();
    CheckPR45(text);
    normaliseForSummary(text);
    normaliseForAdvancedOptions(text);

    // The window's summary and the per-check saves (every dialog cancelled,
    // so nothing is written): each check of the summary gets a name of its own.
    static qm::fuzzing::ScratchFolder folder("era");
    static qm::fuzzing::IgnoringPrompter prompter;
    const EraSummary summary = DisplayERAStatistics(text, prompter);
    if (summary.checkCount() <= 40) {
        qm::dlg::ScriptedFileChooser chooser;
        std::string eraText = summary.ERAText;
        EraSaveContext save{folder.path, eraText, prompter, chooser};
        SplitNSaveERAFIle((folder.path / "r.835").string(), summary.ERAChecks, save);
        std::set<std::string> names;
        for (const auto& request : chooser.requests())
            if (!names.insert(request.fileName).second) std::abort();
        if (chooser.requests().size() != summary.checkCount()) std::abort();
    }
    return 0;
}
