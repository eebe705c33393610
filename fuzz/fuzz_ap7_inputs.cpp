// Feeds bytes to what the AltaPoint 7 side reads from outside: values the
// database server sends (typed by their type number), the network walk's
// server list, a typed port and a typed date stepped by the keypad, and the
// '?' numbering of a statement, and the server's UTF-8 text read as the
// program's Windows-1252. The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "altapoint/ap7/network_enum.h"
#include "altapoint/ap7/range_fields.h"
#include "altapoint/ap7/server_settings.h"
#include "common/x12_text.h"
#include "platform/apdb/pg_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        static const std::uint32_t types[] = {16, 20, 21, 23, 26, 700, 701, 1700, 1082, 25};
        const auto value = qm::apdb::typedValue(text, types[data[0] / 5 % 10]);
        if (qm::dbf::isNull(value))
            std::abort();  // a sent value is never NULL
        break;
    }
    case 1: {
        const auto choices = qm::altapoint::ap7::serverChoices(text);
        if (choices.empty() || choices[0] != "localhost")
            std::abort();
        break;
    }
    case 2:
        if (const auto port = qm::altapoint::ap7::acceptedPort(text); port && (*port < 1 || *port > 49151))
            std::abort();
        break;
    case 3: {
        const std::string numbered = qm::apdb::numberedPlaceholders(text);
        if (numbered.size() < text.size())
            std::abort();
        break;
    }
    case 4: {
        // Read back whole unless something was lost or folded; the program's
        // own text always goes and comes back unchanged.
        bool lost = false, folded = false;
        const std::string read = qm::apdb::cp1252FromUtf8(text, &lost, &folded);
        if (!lost && !folded && qm::apdb::utf8FromCp1252(read) != text)
            std::abort();
        // The X12 form of any text is printable ASCII alone.
        for (const char c : qm::common::toX12CharsetFromUtf8(text))
            if (c < 0x20 || c > 0x7E)
                std::abort();
        bool lostOwn = false;
        if (qm::apdb::cp1252FromUtf8(qm::apdb::utf8FromCp1252(text), &lostOwn) != text || lostOwn)
            std::abort();
        break;
    }
    default: {
        const auto today = *qm::common::DateTime::fromParts(2026, 12, 13);
        qm::altapoint::ap7::steppedDate(text, qm::altapoint::ap7::DateStep::Later, data[0] & 8, today);
        break;
    }
    }
    return 0;
}
