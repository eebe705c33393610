// Feeds bytes as claim template rows (one row a line, columns split by '|':
// SEGINDEX, SEGELEMENT, LOOP, ELEMENT, SUBELEMENT, TYPE, RESULT, FORMAT,
// VALUE1, OP1, COMPARE1, ANDOR, VALUE2, OP2, COMPARE2, IC_CMD, IC_VAL1,
// IC_OP1, IC_COM1, IC_RESULT; a missing column is null) to the template
// walk, level by level as a generator run walks them, over one claim's
// fixed records. Every segment it writes holds its elements and ends in the
// terminator; a broken row ends in an error, never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "altapoint/template_walk.h"
#include "fuzz_scratch.h"

namespace {

using namespace qm::altapoint;

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::optional<std::string> column(const std::vector<std::string>& f, std::size_t i) {
    if (i >= f.size())
        return std::nullopt;
    return f[i];
}

std::optional<int> number(const std::vector<std::string>& f, std::size_t i) {
    if (i >= f.size() || f[i].empty() || f[i].size() > 6)
        return std::nullopt;
    int n = 0;
    for (char c : f[i]) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

class Records : public ClaimRecords {
public:
    Records() {
        auto layout = std::make_shared<RecordLayout>();
        layout->columns = {"CODE", "NAME", "DATE", "CHARGES", "DIAG"};
        layout->isDate = {false, false, true, false, false};
        row_ = RecordRow{layout, {std::string("AB1"), std::string("o'neil, pat"), std::string("2024-01-05"),
                                  std::int64_t{125}, std::string("1234")}};
    }
    const RecordRow* record(std::string_view alias) const override {
        return alias == "BILL" || alias == "DETAIL" || alias == "PATIENT" ? &row_ : nullptr;
    }
    std::optional<RecordRow> providerIdRow(const std::string&, const std::string&) override { return row_; }
    std::optional<RecordRow> feeRow(const std::string&, const std::string&) override { return std::nullopt; }
    int lineNumber() const override { return 1; }
    std::string feeCode() const override { return "F1"; }

private:
    RecordRow row_;
};

struct Sink : SegmentSink, WalkLog, TemplateErrorLog {
    void write(const BuiltSegment& s) override {
        if (s.text.empty() || s.text.back() != kSegmentTerminator)
            std::abort();
        ++segments;
    }
    void line(const std::string&) override {}
    void append(const std::string&) override {}
    int segments = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192)
        return 0;
    std::vector<TemplateRow> rows;
    for (const std::string& line : split(std::string(reinterpret_cast<const char*>(data), size), '\n')) {
        const auto f = split(line, '|');
        TemplateRow r;
        r.segIndex = number(f, 0).value_or(0);
        r.segElement = column(f, 1);
        r.loop = column(f, 2).value_or("");
        r.element = number(f, 3);
        r.subElement = number(f, 4);
        r.type = column(f, 5);
        r.result = column(f, 6);
        r.format = column(f, 7);
        r.value1 = column(f, 8);
        r.op1 = column(f, 9);
        r.compare1 = column(f, 10);
        r.andOr = column(f, 11);
        r.value2 = column(f, 12);
        r.op2 = column(f, 13);
        r.compare2 = column(f, 14);
        r.icCmd = column(f, 15);
        r.icVal1 = column(f, 16);
        r.icOp1 = column(f, 17);
        r.icCom1 = column(f, 18);
        r.icResult = column(f, 19);
        rows.push_back(std::move(r));
    }
    TemplateCursor cursor(std::move(rows));
    Records records;
    Sink sink;
    qm::fuzzing::IgnoringPrompter prompter;
    FieldResolver fields(records, prompter, sink);
    TemplateWalk walk(cursor, fields, sink, sink, prompter, sink);
    const std::pair<const char*, std::int32_t> levels[] = {
        {"", 900}, {"2000A", 2400}, {"2000B", 5500}, {"2300", 16100}, {"2400", 24000}, {"2400", 24000}};
    try {
        for (const auto& [loop, stop] : levels) {
            if (*loop)
                cursor.findLoop(loop, 0);
            walk.clearClaimHistory();
            if (walk.fillLoops(stop, 1) == TemplateWalk::End::EndOfTemplate)
                break;
        }
    } catch (const std::runtime_error&) {
        // a broken row: the run's error box
    }
    return 0;
}
