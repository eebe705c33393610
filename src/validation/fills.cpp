#include "validation/fills.h"

#include <utility>
#include <vector>

#include "common/routines.h"
#include "common/x12_text.h"
#include "common/tables/run_tables.h"
#include "common/vbformat.h"
#include "platform/numbered_error.h"
#include "validation/element_checks.h"
#include "validation/engine_internals.h"
#include "validation/value_text.h"

namespace qm::validation {

namespace {

// The program's own error of a fixed value that holds a separator.
constexpr int kFixedValueSeparator = 5;

bool endsWithComma(const std::string& word) { return !word.empty() && word.back() == ','; }

}  // namespace

std::string GetNamePart(std::string_view fullName, std::string_view part, common::TextEncoding encoding) {
    std::string first;   // A
    std::string second;  // B
    if (fullName.find(' ') != std::string_view::npos) {
        const auto words = common::SplitAt(fullName, ' ');
        first = words[0];
        if (words.size() >= 3)
            second = words[1].size() > 2 ? words[1] : words[2];
        else
            second = words[1];
    } else if (fullName.find(',') != std::string_view::npos) {
        const auto parts = common::SplitAt(fullName, ',');
        first = parts[1];
        second = parts[0];
    } else {
        first = second = std::string(fullName);
    }
    std::string result;
    if (part == "FN")
        result = endsWithComma(first) ? second : first;
    else
        result = endsWithComma(first) ? first : second;
    // Letters with marks are folded before the reduction, as the file's
    // encoding reads them ("MÜLLER" is MULLER, never MLLER); letters that
    // cannot be folded stay, for the finished file's gate to refuse by name.
    bool high = false;
    for (char c : result) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (high) {
        const common::ValueReadings read = common::readX12Value(result, encoding);
        if (!read.twoReadings && read.fold.unfoldable.empty()) {
            result = read.fold.text;
        } else {
            std::string kept;
            for (char c : result) {
                const auto b = static_cast<unsigned char>(c);
                if (b >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) kept += c;
                else if (c >= 'a' && c <= 'z') kept += static_cast<char>(c - 'a' + 'A');
            }
            return common::upperCaseX12Value(kept, encoding);
        }
    }
    return common::RemoveNANChar(result);
}

std::string FixedFill(std::string_view value, std::string_view fixed) {
    if (value == "EI" || value == "SY") return std::string(value);
    return std::string(fixed);
}

std::string BatchFill(long long batchNumber, long long min) {
    if (min > 2) return common::RJZF(batchNumber, static_cast<int>(min));
    return common::CStr(static_cast<std::int64_t>(batchNumber));
}

std::optional<std::string> ClockFill(std::string_view code, const common::DateTime& now) {
    if (code == "HHMM") return common::FormatDate(now, "hhnn");
    if (code == "CCYYMMDD") return common::FormatDate(now, "yyyymmdd");
    if (code == "YYMMDD") return common::FormatDate(now, "yymmdd");
    if (code == "MMDDYY") return common::FormatDate(now, "mmddyy");
    return std::nullopt;
}

std::string TransmissionVersion(std::string_view testProd) {
    return testProd == "TEST" ? "004010X098DA1" : "004010X098A1";
}

bool ReadsAsNumber(std::string_view format) {
    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n && format[i] == ' ') ++i;
    if (i < n && (format[i] == '+' || format[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < n; ++i) {
        const char c = format[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (i < n && format[i] == ' ') ++i;
    return digits && i == n;
}

std::string PercentageText(double percent, double base) {
    const auto plain = [](double value) {
        std::string text;
        for (char c : common::CStr(value))
            if (c != ' ') text += c;
        return text;
    };
    std::string text = plain(percent / 100 * base);
    const std::size_t point = text.find('.');
    if (point != std::string::npos && text.size() - point - 1 > 2) {
        const char firstCut = text[point + 3];
        text.resize(point + 3);
        if (firstCut >= '6' && firstCut <= '9') text = plain(common::Val(text) + 0.01);
    }
    for (std::size_t at; (at = text.find(".00")) != std::string::npos;) text.erase(at, 3);
    return text;
}

void RecordPaperworkRow(db::Database& dataDb, const PaperworkRow& row) {
    if (!dataDb.tableExists("PWK")) common::tables::CreatePWKTable(dataDb.folder());
    const std::vector<std::pair<const char*, const std::string*>> values = {
        {"NPI", &row.npi},     {"SUBMITTER", &row.submitter}, {"SUB_ID", &row.subId}, {"CONTACT", &row.contact},
        {"PHONE", &row.phone}, {"PAYER", &row.payer},         {"ACN", &row.acn},      {"CLM", &row.clm},
    };
    // A value wider than its column is cut to it, as the table always kept
    // what fitted.
    const auto fields = dataDb.fields("PWK");
    db::Params params;
    for (const auto& [name, value] : values) {
        std::size_t width = value->size();
        for (const auto& f : fields)
            if (common::UCase(f.name) == name) width = static_cast<std::size_t>(f.length);
        params.emplace_back(value->substr(0, width));
    }
    dataDb.exec("INSERT INTO PWK (NPI, SUBMITTER, SUB_ID, CONTACT, PHONE, PAYER, ACN, CLM) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                params);
}

namespace {

// "Invalid use of Null": a rule column the fill needs is blank.
constexpr int kInvalidUseOfNull = 94;

// A CARRIER column as text; Null as "".
std::string carrierText(const EngineContext& ctx, std::string_view column) { return textOf(ctx.carrierField(column)); }

// "*", ":" and "~" for the characters "*:~".
std::string quotedList(std::string_view chars) {
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (i > 0) out += i + 1 == chars.size() ? " and " : ", ";
        out += "\"" + std::string(1, chars[i]) + "\"";
    }
    return out;
}

std::string batchDigits(const EngineContext& ctx) { return common::CStr(std::int64_t{ctx.shared.BatchNumber}); }

}  // namespace

std::string RunSeparators(const EngineContext& ctx) {
    std::string out = ctx.shared.ElementSeparator + ctx.shared.SubElementSeparator + ctx.shared.SegmentTerminator;
    for (const char* column : {"ELEMENT", "SUBEL", "SEGMENT"}) {
        if (!ctx.carrierHasColumn(column)) continue;
        const db::Value value = ctx.carrierField(column);
        long long code = 0;
        if (const auto* whole = std::get_if<std::int64_t>(&value)) code = *whole;
        else if (const auto* real = std::get_if<double>(&value)) code = static_cast<long long>(*real);
        if (code >= 1 && code <= 255) out += static_cast<char>(static_cast<unsigned char>(code));
    }
    return out;
}

void fillNamePart(EngineContext& ctx) {
    if (IsBlankValue(ctx.row.valueUnderTest)) return;
    ctx.row.valueUnderTest = GetNamePart(ctx.row.valueUnderTest, ctx.rule.typeText(),
                                         common::textEncodingFromName(ctx.shared.ClaimFileEncoding));
}

void fillFixedValue(EngineContext& ctx) {
    if (!ctx.rule.Format) throw NumberedError(kInvalidUseOfNull, "Invalid use of Null");
    // A separator inside the value would add an element, a component or a
    // segment to the finished file: the rule row is an error of the run.
    const std::string found = common::x12SeparatorsIn(*ctx.rule.Format, RunSeparators(ctx));
    if (!found.empty()) {
        // The carrier's file cannot be made until the row is corrected: its
        // claims go with the claim file (as for a value refused at the
        // finishing), never kept to be taken up again beside the corrected one.
        common::NoteCarrier(ctx.shared.CarriersRefused, ctx.shared.CurrentCarrierAbbr);
        throw NumberedError(kFixedValueSeparator,
                            "The fixed value \"" + std::string(*ctx.rule.Format) + "\" of " + ctx.rule.ELEMENT_ID +
                                " (segment " + std::to_string(ctx.rule.SEGINDEX) + ") in " + ctx.matrixTableName() +
                                " holds " + quotedList(found) +
                                ", which separate the parts of the claim file. Correct the row in the carrier's "
                                "matrix.");
    }
    // The matrix holds Windows-1252 text: it goes in as the claim file writes its letters.
    ctx.row.valueUnderTest = FixedFill(ctx.row.valueUnderTest,
                                       common::windows1252ForFile(*ctx.rule.Format,
                                                                  common::textEncodingFromName(ctx.shared.ClaimFileEncoding),
                                                                  RunSeparators(ctx)));
}

void fillCarrierValue(EngineContext& ctx) {
    const std::string column(ctx.rule.formatText());
    if (!ctx.carrierHasColumn(column))
        throw NumberedError(3265, "Item not found in this collection. (CARRIER." + column + ")");
    // The carrier setup holds Windows-1252 text: it goes in as the claim file
    // writes its letters. A stored value of blanks alone (tabs, no-break
    // spaces) is no value, as an empty field is: the claim file's own stays.
    const common::TextEncoding encoding = common::textEncodingFromName(ctx.shared.ClaimFileEncoding);
    const std::string value = common::windows1252ForFile(carrierText(ctx, column), encoding, RunSeparators(ctx));
    const std::string_view trimmed = common::trimX12Blanks(value, encoding);
    if (!trimmed.empty()) ctx.row.valueUnderTest.assign(trimmed);
}

void fillByProgram(EngineContext& ctx, const common::DateTime& now) {
    const MatrixRow& rule = ctx.rule;
    const std::string format(rule.formatText());
    std::string& value = ctx.row.valueUnderTest;

    if (format == "BATCH") {
        value = BatchFill(ctx.shared.BatchNumber, rule.Min ? static_cast<long long>(*rule.Min) : 0);
    } else if (const auto clock = ClockFill(format, now)) {
        value = *clock;
    } else if (format == "AUTOPWK") {
        const std::string subId = carrierText(ctx, "SUB_ID");
        value = subId + batchDigits(ctx);
        PaperworkRow pwk;
        pwk.npi = ctx.remembered.providerIdentifier;
        pwk.submitter = carrierText(ctx, "SUB_FSNM") + " " + carrierText(ctx, "SUB_LSNM");
        pwk.subId = subId;
        pwk.contact = carrierText(ctx, "CONTACT_NM");
        pwk.phone = carrierText(ctx, "CONTACT_PH");
        pwk.payer = ctx.remembered.payerName;
        pwk.acn = value;
        pwk.clm = ctx.remembered.claimIdentifier;
        WorkRowsWrite write(ctx.internals().workRows, WorkRowsWrite::kNoRow);  // PWK only
        RecordPaperworkRow(ctx.dataDB(), pwk);
    }

    if (rule.ELEMENT_ID == "SV105" && value == ctx.remembered.placeOfServiceCode) value.clear();
    if (rule.ELEMENT_ID == "REF02" && rule.SEGINDEX == 300) value = TransmissionVersion(carrierText(ctx, "TEST_PROD"));
    if (ReadsAsNumber(format)) {
        const double base = rule.SEGINDEX > 16100 ? ctx.remembered.lineCharge : ctx.remembered.claimCharge;
        value = PercentageText(common::Val(format), base);
    }
}

}  // namespace qm::validation
