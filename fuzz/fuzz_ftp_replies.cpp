// Feeds bytes as what an FTP server sends: as control-connection text split
// at a point the input chooses (the replies read must not depend on where the
// text was split), as a directory listing, and as a 227 reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ftp/listing_parser.h"
#include "ftp/pasv_reply.h"
#include "ftp/reply_parser.h"

namespace {

std::vector<qm::ftp::FtpReply> readAll(const std::string& text, std::size_t cut) {
    std::string buffer;
    std::vector<qm::ftp::FtpReply> out;
    buffer += text.substr(0, cut);
    for (auto& r : qm::ftp::TakeReplies(buffer)) out.push_back(r);
    buffer += text.substr(cut);
    for (auto& r : qm::ftp::TakeReplies(buffer)) out.push_back(r);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cut = data[0] % (size);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto whole = readAll(text, text.size());
    auto split = readAll(text, cut);
    if (whole.size() != split.size()) std::abort();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i].code != split[i].code || whole[i].continuation != split[i].continuation) std::abort();
        if (whole[i].code < 0 || whole[i].code > 999) std::abort();
    }

    const qm::ftp::FtpDateTime now{2024, 6, 10, 9, 0};
    if (auto files = qm::ftp::ParseDirectoryListing(text, now)) {
        for (const auto& f : *files)
            if (f.FileSize < 0) std::abort();
    }

    long port = 0;
    int error = qm::ftp::ParsePasvPort(text, port);
    if (error == 0 && (port < 1 || port > 65535)) std::abort();
    if (error != 0 && port != 0) std::abort();
    return 0;
}
