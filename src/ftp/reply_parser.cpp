/*
 * Cuts the buffered text into lines and gathers them into replies. Text is erased up to the last
 * finished reply or dropped line, so an unfinished reply is parsed again from its start on the
 * next call.
 */
#include "ftp/reply_parser.h"

namespace qm::ftp {

namespace {

// True for three digits followed by `fourth`; a bare "226" is too short to count. `code` has a
// meaning only on true.
bool codeAt(const std::string& line, char fourth, int& code) {
    if (line.size() < 4 || line[3] != fourth) return false;
    code = 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        code = code * 10 + (line[i] - '0');
    }
    return true;
}

}  // namespace

std::vector<FtpReply> TakeReplies(std::string& buffer) {
    std::vector<FtpReply> replies;
    std::size_t pos = 0;       // start of the next unread line
    std::size_t consumed = 0;  // end of the last complete reply (or dropped line)
    bool open = false;
    FtpReply current;
    for (;;) {
        std::size_t lf = buffer.find('\n', pos);
        if (lf == std::string::npos) break;
        std::string line = buffer.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = lf + 1;
        int code = 0;
        if (codeAt(line, ' ', code)) {
            current.code = code;
            current.finalLine = line;
            // Drops the CR LF that was added after the last continuation line.
            if (current.continuation.size() >= 2) current.continuation.erase(current.continuation.size() - 2);
            replies.push_back(std::move(current));
            current = FtpReply();
            open = false;
            consumed = pos;
        } else if (codeAt(line, '-', code)) {
            // From here `consumed` stands still until the closing line, which keeps the opening
            // lines in the buffer if the text ends first.
            open = true;
            current.continuation += line.substr(4);
            current.continuation += "\r\n";
        } else if (!open) {
            consumed = pos;  // not a reply line: passed over
        }
    }
    buffer.erase(0, consumed);
    return replies;
}

}  // namespace qm::ftp
