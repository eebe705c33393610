/*
 * Converts a port between one number and the two decimal bytes that FTP sends, high byte first.
 */
#include "ftp/pasv_reply.h"

#include <vector>

namespace qm::ftp {

int ParsePasvPort(const std::string& reply, long& port) {
    // Cleared first, so the caller finds 0 after a failed read.
    port = 0;
    std::size_t open = reply.find('(');
    std::size_t close = open == std::string::npos ? std::string::npos : reply.find(')', open + 1);
    if (close == std::string::npos) return 9;
    std::string inner = reply.substr(open + 1, close - open - 1);
    std::vector<long> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = inner.find(',', start);
        std::string f = inner.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!f.empty() && f.front() == ' ') f.erase(0, 1);
        while (!f.empty() && f.back() == ' ') f.pop_back();
        if (f.empty() || f.find_first_not_of("0123456789") != std::string::npos) return 13;
        // At most three digits keep std::stol in range. Values of 256 to 999 are caught below,
        // after the count, so "(300,1)" gives 9 and not 6.
        if (f.size() > 3) return 6;
        fields.push_back(std::stol(f));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 6) return 9;
    for (long v : fields)
        if (v > 255) return 6;
    // 78 and 32 give 78 * 256 + 32 = 20000. With both at most 255 the top is 65535, so just 0,0
    // fails the next test.
    long p = fields[4] * 256 + fields[5];
    if (p < 1 || p > 65535) return 6;
    port = p;
    return 0;
}

std::string PortArgument(const std::string& dottedAddress, long port) {
    std::string text = dottedAddress;
    for (char& c : text)
        if (c == '.') c = ',';
    return text + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

}  // namespace qm::ftp
