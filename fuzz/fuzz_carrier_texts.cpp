// Feeds bytes to the readers of carrier setting texts: the serial settings
// text (COMSET), a typed separator (the output format's and the custom carrier
// wizard's), and phone numbers fitted into a dialling pattern. Checks what
// each promises: the serial text written back reads as the same choices, a
// separator code is 0..255 (the wizard's 1..255), a fitted number keeps the
// pattern's length. A segment through the finished file's value gate comes
// out in printable ASCII with the separators where they were and none made
// by a fold, or is refused; read as a file of each encoding reads it, each
// value goes out as its fold within its element, or the segment is refused
// naming the element, and every element the matrix requires that the checks
// read as a value goes out with one (the value oracle);
// the value refusals of the carrier pages never throw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "carriers/alt_phone.h"
#include "carriers/claim_values.h"
#include "carriers/custom_carrier.h"
#include "carriers/output_format.h"
#include "carriers/serial_settings.h"
#include "common/routines.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "value_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace qm::carriers;

    const SerialSelection s = ReadComSettings(bytes);
    if (s.speed && s.parity && s.dataBits && s.stopBits) {
        const std::string text = ComSettingsText(*s.speed, *s.parity, *s.dataBits, *s.stopBits);
        const SerialSelection back = ReadComSettings(text);
        if (back.speed != s.speed || back.parity != s.parity || back.dataBits != s.dataBits ||
            back.stopBits != s.stopBits)
            std::abort();
    }

    if (auto code = SeparatorCode(std::nullopt, bytes); code && (*code < 0 || *code > 255)) std::abort();
    if (auto code = SeparatorCode(bytes); code && (*code < 1 || *code > 255)) std::abort();

    // The first half is the number, the rest the pattern.
    const std::string_view number = bytes.substr(0, size / 2), pattern = bytes.substr(size / 2);
    const std::string fitted = FitPhone(number, pattern);
    if (fitted.size() != pattern.size()) std::abort();
    const std::string shown = FormatPhone(qm::common::RemoveNonNumeric(number));
    if (!shown.empty() && shown.size() != 14 && shown.size() != 8) std::abort();
    const AltPhoneView view = LoadAltPhone(pattern, number, bytes);
    ChooseAltPhone(view, true, pattern);

    const qm::finishing::Separators claim{'*', ':', '~'};
    // The elements the tests' Medicare matrix requires.
    static const std::set<std::string> required =
        qm::fuzzing::requiredElements(std::string(QM_FIXTURES_DIR) + "/validation/carrier/MCMATRIX.csv");
    if (required.empty()) std::abort();
    qm::finishing::ValueRules rules;
    rules.separators = "-'";
    rules.maxima["NM103"] = 35;
    std::string folded;
    if (!qm::finishing::AppendFoldedSegment(bytes, claim, folded, rules)) {
        // Printable ASCII only, the separators where they were, no fold that
        // gives a separator, no element grown past its maximum.
        std::size_t separators = 0, kept = 0, dashes = 0, foldedDashes = 0;
        for (char c : bytes) {
            separators += c == '*' || c == ':' || c == '~';
            dashes += c == '-' || c == '\'';
        }
        for (char c : folded) {
            if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20) std::abort();
            kept += c == '*' || c == ':' || c == '~';
            foldedDashes += c == '-' || c == '\'';
        }
        // (The separators of blank values at the segment's end go with them.)
        if (kept > separators || foldedDashes != dashes) std::abort();
    }
    // The value oracle: the segment read as a file of each encoding reads
    // it goes out as the fold of its values, within their elements, or is
    // refused naming the element; the validation's cut and upper-casing keep
    // whole letters.
    for (const auto encoding : {qm::common::TextEncoding::Undecided, qm::common::TextEncoding::Windows1252,
                                qm::common::TextEncoding::Utf8, qm::common::TextEncoding::Either}) {
        qm::finishing::ValueRules read = rules;
        read.encoding = encoding;
        qm::fuzzing::checkGate(bytes, claim, read);
        qm::fuzzing::checkRequired(bytes, claim, read, required);
        // Values of other sources keep their own reading: the carrier
        // setup's (Windows-1252) in a file of each encoding, and the
        // practice database's (UTF-8) in an AltaPoint run.
        qm::fuzzing::checkSetupValue(bytes, claim, read);
        for (std::string_view v : qm::fuzzing::valuesOf(bytes, claim)) {
            qm::fuzzing::checkCutAndCase(v, encoding);
            qm::fuzzing::checkBlank(v, encoding);
        }
    }
    {
        qm::finishing::ValueRules run = rules;
        run.encoding = qm::common::TextEncoding::Undecided;
        std::string practice;
        for (char c : bytes.substr(0, 60))
            if (c != '*' && c != ':' && c != '~') practice += c;
        if (qm::common::foldX12Value(practice, true).utf8)
            qm::fuzzing::checkOwnSource("NM1*IL*1*", practice, "*JANE~", practice, true, claim, run, "NM103");
    }
    const qm::common::FoldedValue value = qm::common::foldX12Value(bytes);
    for (char c : value.text)
        if (static_cast<unsigned char>(c) >= 0x7F || static_cast<unsigned char>(c) < 0x20) std::abort();
    SeparatorRefusal({{"value", bytes}}, "-'");
    X12Length(bytes);
    LetterRefusal({{"value", bytes}});
    FixedValueLengthRefusal("F", pattern, number, pattern);
    return 0;
}
