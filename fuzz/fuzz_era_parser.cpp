// Feeds bytes as an 835 remittance to the parser, segment by segment (a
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::responses;
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const EraRemarkTable remarks = [] {
        EraRemarkTable t;
        t.add("CO-45", "Contractual obligation.");
        return t;
    }();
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
        if (row.UNITS < -32768 || row.UNITS > 32767) std::abort();
        // Only a remittance found incomplete has rows marked so.
        if (!row.EOB_NOTE.empty() && parser.incomplete().empty()) std::abort();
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
