// Reads FTP server replies out of the text received on the control
// connection. Outside input: any bytes, split anywhere, give complete replies
// or wait for more, never a crash.
#pragma once

#include <string>
#include <vector>

namespace qm::ftp {

struct FtpReply {
    int code = 0;              // the code of the final line ("226 ..." gives 226)
    std::string finalLine;     // the final line without its line end
    std::string continuation;  // the text of the "ddd-" lines from their 5th character, CR LF between them
};

// Takes every complete reply from the front of `buffer` and leaves an
// incomplete one (a line without its end, a multi-line reply not yet closed)
// in it. Lines that are no reply line outside a reply are dropped.
std::vector<FtpReply> TakeReplies(std::string& buffer);

}  // namespace qm::ftp
