// Feeds bytes as a typed or stored number text to the whole-number
// conversion: IsNumeric agrees with NumericValue, CLng lands within a half
// of the number it read, and digit grouping does not change the value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/vbformat.h"
#include "platform/numbered_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<double> value;
    bool overflowed = false;
    try {
        value = qm::common::NumericValue(text);
    } catch (const qm::NumberedError& e) {
        if (e.number() != 6) std::abort();
        overflowed = true;
    }
    if (qm::common::IsNumeric(text) != (value.has_value() || overflowed)) std::abort();
    try {
        const std::int32_t whole = qm::common::CLng(text);
        if (!value || std::fabs(*value - whole) > 0.5) std::abort();
    } catch (const qm::NumberedError& e) {
        if (e.number() == 13 && (value || overflowed)) std::abort();
        if (e.number() == 6 && !overflowed && value && std::fabs(*value) < 2147483647.0) std::abort();
        if (e.number() != 13 && e.number() != 6) std::abort();
    }
    if (value && text.find(',') != std::string::npos) {
        std::string plain;
        for (char c : text)
            if (c != ',') plain.push_back(c);
        const auto again = qm::common::NumericValue(plain);
        if (!again || *again != *value) std::abort();
    }
    return 0;
}
