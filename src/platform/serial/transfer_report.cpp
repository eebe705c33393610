#include "platform/serial/transfer_report.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

namespace qm::serial {

namespace {

constexpr std::string_view kReceiving = "Receiving: ";
constexpr std::string_view kSending = "Sending: ";
constexpr std::string_view kBytesSent = "Bytes Sent:";
constexpr std::string_view kSkipped = "sz: skipped: ";
constexpr std::string_view kKermitSendFile = "sfile filnam [";
constexpr std::string_view kKermitSendEnd = "seof [";
constexpr std::string_view kBlocks = "Blocks received: ";
constexpr std::string_view kBytes = "Bytes received: ";
constexpr std::string_view kXmodemReceiving = "rz: ready to receive ";
constexpr std::string_view kEndOfBatch = "zgethdr: ZFIN";
constexpr std::string_view kKermitFile = "rcvfil filename [";
constexpr std::string_view kKermitClose = "zcloso(";
constexpr std::string_view kKermitBackupFrom = "zbackup A ";
constexpr std::string_view kKermitBackup = "zbackup ";
constexpr std::string_view kZmodemHeader = "zgethdr: ";
constexpr std::string_view kKermitPacketIn = "PKT<-[";
constexpr std::string_view kKermitPacketType = "rpacket type=";
constexpr std::string_view kZmodemEofSent = "zsbhdr: ZEOF";
constexpr std::string_view kZmodemEofSentHex = "zshhdr: ZEOF";
constexpr std::string_view kSectorsSent = "modem sectors/kbytes sent:";
constexpr std::string_view kXmodemSending = "Sending ";
constexpr std::string_view kXmodemBlocks = " blocks: Give your local XMODEM receive command now.";
constexpr std::size_t kLongest = 4096;  // a piece, name or line longer than any report is cut

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "N/ M ..." -> N and M; false without both numbers.
bool byteCounts(std::string_view text, std::uint64_t& received, std::uint64_t& size) {
    std::string rest(text);
    char* end = nullptr;
    received = std::strtoull(rest.c_str(), &end, 10);
    if (end == rest.c_str()) return false;
    while (*end == ' ') ++end;
    if (*end != '/') return false;
    const char* sizeAt = end + 1;
    size = std::strtoull(sizeAt, &end, 10);
    return end != sizeAt;
}

// "Xmodem sectors/kbytes sent: K/ Nk" (or Ymodem) as sector K (of 128
// bytes) goes -> K.
std::optional<std::uint64_t> sectorsIn(std::string_view text) {
    text = trimmed(text);
    const auto at = text.find(kSectorsSent);
    if (at == std::string_view::npos || at > 2) return std::nullopt;
    const std::string rest(trimmed(text.substr(at + kSectorsSent.size())).substr(0, 24));
    char* end = nullptr;
    const unsigned long long sectors = std::strtoull(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '/' || sectors >= (1ULL << 40)) return std::nullopt;
    return sectors;
}

// Whether a line after a file's name goes on with that name (the name holds
// a line feed), read by what the programs write after a name: every report
// of the file's data ("Bytes received: ...", "Blocks received: ...") ends in
// a carriage return, and with -vvv the ZModem headers come first
// ("zshhdr: ZRPOS 0zgethdr: ZDATA 0..." up to "rzfile: normal EOF" for a
// short file). Any other line, one that looks like a label ("mode: x")
// included, is the name's. The programs write no empty line after a name:
// one goes on with it.
bool continuesName(std::string_view line) {
    if (line.find('\r') != std::string_view::npos) return false;
    for (std::string_view header : {"zshhdr: Z", "zgethdr: Z"})
        if (line.substr(0, header.size()) == header) {
            // The header's name is capitals ("ZRPOS 0"), then its argument.
            std::size_t at = header.size();
            while (at < line.size() && std::isupper(static_cast<unsigned char>(line[at]))) ++at;
            if (at < line.size() && line[at] == ' ') return false;
        }
    return true;
}

}  // namespace

void TransferReport::take(std::string_view bytes) {
    for (char c : bytes) {
        zmodemHeaders(c);
        sendTail_ += c;
        if (sendTail_.size() > kZmodemEofSent.size()) sendTail_.erase(0, sendTail_.size() - kZmodemEofSent.size());
        if (sendOpen_ && (sendTail_ == kZmodemEofSent || sendTail_ == kZmodemEofSentHex)) endWentOut();
        if (c == '\n') {
            lineEnded(line_);
            line_.clear();
        } else if (line_.size() < kLongest) {
            line_ += c;
        }
        if (name_) {
            // A file's name runs to the line's end, blanks and control
            // characters included: it is the name on disk.
            if (c == '\n') {
                if (nameSent_) {
                    sending_ = std::move(*name_);
                    sendOpen_ = !sending_.empty();  // YModem's empty name ends the batch
                    sectorsSent_ = 0;
                    sectorsSeen_ = false;
                    blockSent_ = 1024;
                } else {
                    started(std::move(*name_));
                    nameMayGoOn_ = true;
                }
                name_.reset();
                segment({}, true);
            } else if (name_->size() < kLongest) {
                *name_ += c;
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            tail_.clear();
            segment(piece_, c == '\n');
            piece_.clear();
            continue;
        }
        if (piece_.size() < kLongest) piece_ += c;
        tail_ += c;
        if (tail_.size() > kEndOfBatch.size()) tail_.erase(0, tail_.size() - kEndOfBatch.size());
        if (endsWith(piece_, kReceiving) && trimmed(piece_.substr(0, piece_.size() - kReceiving.size())).empty()) {
            piece_.clear();
            lastSegment_.clear();
            name_.emplace();
            nameSent_ = false;
        } else if (endsWith(piece_, kSending) &&
                   trimmed(piece_.substr(0, piece_.size() - kSending.size())).empty()) {
            piece_.clear();
            lastSegment_.clear();
            name_.emplace();
            nameSent_ = true;
        } else if (tail_ == kEndOfBatch && !fileOpen_) {
            batchEnded_ = true;
        }
    }
}

std::string TransferReport::senderNameOf(const std::string& name) const {
    std::string base;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot + 1 < name.size() &&
        name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
        base = name.substr(0, dot);  // "NAME.N"
    } else if (name.size() > 3 && name.back() == '~') {
        const auto mark = name.rfind(".~", name.size() - 2);  // "NAME.~N~"
        if (mark != std::string::npos && mark + 3 < name.size() &&
            name.find_first_not_of("0123456789", mark + 2) == name.size() - 1)
            base = name.substr(0, mark);
    }
    if (!base.empty() && started_.count(base)) return base;
    return name;
}

void TransferReport::started(std::string name) {
    file_ = std::move(name);
    // A second file of a name already received in this batch is written
    // under that name with ".N" added (lrzsz's rename); its sender's name
    // is the first one's.
    fileSender_ = senderNameOf(file_);
    if (started_.size() < 100000) started_.insert(file_);
    fileOpen_ = true;
    kermitEof_ = false;
    kermitDiscard_ = false;
    kermitAnnounced_.reset();
    zmodemEof_.reset();
    blockEof_ = false;
    blocksTaken_ = 0;
    lastBlock_.reset();
    lastCount_.clear();
    ++steps_;
}

void TransferReport::closedWhole(std::optional<std::uint64_t> size) {
    whole_.push_back({file_, fileSender_, size});
    fileOpen_ = false;
    kermitEof_ = false;
    kermitAnnounced_.reset();
    zmodemEof_.reset();
    blockEof_ = false;
    blocksTaken_ = 0;
    lastBlock_.reset();
    file_.clear();
    ++steps_;
}

void TransferReport::lineEnded(std::string_view line) {
    if (nameMayGoOn_) {
        nameMayGoOn_ = false;
        if (fileOpen_ && continuesName(line) && file_.size() + line.size() < kLongest) {
            // The name of the file open goes on: it lies on disk under the whole name.
            file_ += '\n';
            file_ += line;
            fileSender_ = senderNameOf(file_);
            if (started_.size() < 100000) started_.insert(file_);
            nameMayGoOn_ = true;
            return;
        }
    }
    if (const auto at = line.find(kSkipped); at != std::string_view::npos) {
        std::string_view name = line.substr(at + kSkipped.size());
        if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
        if (skipped_.size() < 100000) skipped_.emplace_back(name);
        if (sendOpen_ && sending_ == name) sendOpen_ = false;
        return;
    }
    kermitLine(line);
}

namespace {

// Whether a line of G-Kermit's debug log is one of its own reports, never
// the rest of a name that holds a line feed.
bool kermitReportLine(std::string_view line) {
    for (std::string_view token : {"input[", "PKT", "rpacket ", "crc=", "ttinl ", "ttflui ", "zchko(", "zopeno ",
                                   "zcloso(", "rcvfil ", "sfile ", "seof ", "zbackup ", "exit "})
        if (startsWith(line, token)) return true;
    return false;
}

}  // namespace

void TransferReport::kermitLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A name that holds a line feed goes on over the next lines, up to the
    // line that ends its report ("]" of a file's start, ") cx = " of its
    // close); a report line of the log's own ends it unfinished.
    std::string joined;
    if (!kermitHeld_.empty()) {
        joined = std::move(kermitHeld_);
        kermitHeld_.clear();
        if (kermitReportLine(line) || joined.size() + line.size() >= kLongest) {
            joined.clear();
        } else {
            joined += '\n';
            joined += line;
            line = joined;
        }
    }
    if ((startsWith(line, kKermitFile) && (line.size() == kKermitFile.size() || line.back() != ']')) ||
        (startsWith(line, kKermitClose) && line.find(") cx = ") == std::string_view::npos)) {
        kermitHeld_ = std::string(line);
        return;
    }
    if (startsWith(line, kKermitSendFile)) {
        const auto end = line.rfind("] max = ");
        if (end != std::string_view::npos && end >= kKermitSendFile.size()) {
            sending_ = std::string(line.substr(kKermitSendFile.size(), end - kKermitSendFile.size()));
            sendOpen_ = !sending_.empty();
            kermitEofSent_ = false;
        }
    } else if (startsWith(line, kKermitSendEnd)) {
        kermitEofSent_ = sendOpen_ && !(line.size() > kKermitSendEnd.size() && line[kKermitSendEnd.size()] == 'D');
        if (kermitEofSent_) endWentOut();
    } else if (line == "input[Y]" && kermitEofSent_) {
        sentEnd();
    } else if (kermitEofSent_ && startsWith(line, "input[")) {
        kermitEofSent_ = false;  // refused or an error: the end was not taken
    } else if (startsWith(line, kKermitFile) && line.size() > kKermitFile.size() && line.back() == ']') {
        started(std::string(line.substr(kKermitFile.size(), line.size() - kKermitFile.size() - 1)));
    } else if (startsWith(line, kKermitPacketIn)) {
        kermitPacket_ = std::string(line.substr(kKermitPacketIn.size()));
    } else if (startsWith(line, kKermitPacketType)) {
        kermitPacket(line.substr(kKermitPacketType.size()));
    } else if (line == "input[Z]") {
        kermitEof_ = fileOpen_ && !kermitDiscard_;
    } else if (startsWith(line, kKermitClose)) {
        if (kermitEof_ && endsWith(line.substr(0, line.find(" keep")), ") cx = 0")) closedWhole(std::nullopt);
        kermitEof_ = false;
    } else if (startsWith(line, kKermitBackupFrom)) {
        // "zbackup A NAME: N": the file of that name is being renamed.
        std::string_view rest = line.substr(kKermitBackupFrom.size());
        backupFrom_ = std::string(rest.substr(0, rest.rfind(": ")));
    } else if (startsWith(line, kKermitBackup) && endsWith(line, ": OK") && !backupFrom_.empty()) {
        // "zbackup NEW: OK": it now lies under the new name.
        const std::string renamed(line.substr(kKermitBackup.size(), line.size() - kKermitBackup.size() - 4));
        for (auto it = whole_.rbegin(); it != whole_.rend(); ++it)
            if (it->name == backupFrom_) {
                it->name = renamed;
                break;
            }
        backupFrom_.clear();
    } else if (line == "input[B]" && !fileOpen_) {
        batchEnded_ = true;
    }
}

void TransferReport::segment(std::string_view raw, bool lineEnd) {
    const std::string_view text = trimmed(raw);
    if (startsWith(text, kXmodemSending) && endsWith(text, kXmodemBlocks) &&
        text.size() > kXmodemSending.size() + kXmodemBlocks.size()) {
        // XModem names its one file in "Sending NAME, N blocks: ...".
        const std::string_view rest =
            text.substr(kXmodemSending.size(), text.size() - kXmodemSending.size() - kXmodemBlocks.size());
        const auto comma = rest.rfind(", ");
        if (comma != std::string_view::npos && comma > 0 && comma + 2 < rest.size() &&
            rest.find_first_not_of("0123456789", comma + 2) == std::string_view::npos) {
            sending_ = std::string(rest.substr(0, comma));
            sendOpen_ = true;
            sectorsSent_ = 0;
            sectorsSeen_ = false;
            blockSent_ = 128;
        }
    }
    if (startsWith(text, kXmodemReceiving) && text.size() > kXmodemReceiving.size())
        started(std::string(text.substr(kXmodemReceiving.size())));  // XModem's one file, named by the receiver
    if (sendOpen_) {
        if (const auto sectors = sectorsIn(text)) {
            sectorsSent_ = *sectors;
            sectorsSeen_ = true;
        }
    }
    if (startsWith(text, kBytesSent)) {
        // "N   BPS:..." once the file's end is acknowledged; "N/ M" while its data goes.
        std::string_view rest = trimmed(text.substr(kBytesSent.size()));
        std::size_t digits = 0;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
        rest = trimmed(rest.substr(digits));
        if (digits > 0 && !rest.empty() && rest.front() != '/') sentEnd();
    }
    if (!text.empty()) {
        lastSegment_ = std::string(text);
        if (startsWith(text, kBlocks) || startsWith(text, kBytes)) {
            // The count is the first number after the label.
            const std::size_t label = startsWith(text, kBlocks) ? kBlocks.size() : kBytes.size();
            std::string_view rest = trimmed(text.substr(label));
            std::size_t digits = 0;
            while (digits < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[digits])) ||
                                           (digits == 0 && rest[0] == '-')))
                ++digits;
            const std::string count = std::string(text.substr(0, 1)) + std::string(rest.substr(0, digits));
            if (fileOpen_ && count == "B-10") blockEof_ = true;  // the sender's end of the file
            if (fileOpen_ && !blockEof_ && label == kBlocks.size() && digits > 0 && digits <= 3 && rest[0] != '-')
                blockTaken(std::strtoull(std::string(rest.substr(0, digits)).c_str(), nullptr, 10));
            if (digits > 0 && count != lastCount_) {
                lastCount_ = count;
                ++steps_;
            }
        }
    }
    if (!lineEnd) return;
    // A line ends: its last report closes the file when it is the byte count.
    const std::string last = std::move(lastSegment_);
    lastSegment_.clear();
    std::uint64_t received = 0, size = 0;
    if (fileOpen_ && startsWith(last, kBytes) &&
        byteCounts(std::string_view(last).substr(kBytes.size()), received, size) && received == size) {
        closedWhole(size);
    } else if (fileOpen_ && blockEof_ && startsWith(last, kBytes)) {
        // XModem announces no size: after its sender's end, the count
        // without one ("Bytes received: N   BPS:...") comes once the file
        // is closed with its N bytes.
        const std::string rest(trimmed(std::string_view(last).substr(kBytes.size())));
        char* end = nullptr;
        const unsigned long long count = std::strtoull(rest.c_str(), &end, 10);
        if (end != rest.c_str() && rest.find('/') == std::string::npos) closedWhole(count);
    }
}

// "T, seq=S, len=L" after the packet "^A...](N) rc=0": an attribute packet
// of the open file gives its length (attribute "1", the length in bytes);
// an end packet with data is a discard unless the data says otherwise.
void TransferReport::kermitPacket(std::string_view line) {
    if (line.empty()) return;
    const char type = line[0];
    const auto lenAt = line.find(", len=");
    if (lenAt == std::string_view::npos) return;
    const std::string lenText(line.substr(lenAt + 6));
    if (lenText.empty() || lenText.find_first_not_of("0123456789") != std::string::npos || lenText.size() > 6) return;
    const std::size_t dataLength = std::strtoul(lenText.c_str(), nullptr, 10);

    // The packet as logged: "^A", then its length, sequence and type
    // characters (a long packet has three more after a blank length), its
    // data and its check, then "](N)" with N its bytes; a long one is cut
    // and ends in "...".
    std::string_view packet = kermitPacket_;
    std::string_view data;
    const auto close = packet.rfind("](");
    if (close != std::string_view::npos && startsWith(packet, "^A") && close >= 5) {
        const std::string countText(packet.substr(close + 2, packet.find(')', close) - close - 2));
        std::string_view shown = packet.substr(2, close - 2);
        if (countText.empty() || countText.find_first_not_of("0123456789") != std::string::npos ||
            countText.size() > 6)
            shown = {};
        else if (std::strtoul(countText.c_str(), nullptr, 10) != shown.size() + 1)
            shown = endsWith(shown, "...") ? shown.substr(0, shown.size() - 3) : std::string_view{};
        const std::size_t header = !shown.empty() && shown[0] == ' ' ? 6 : 3;
        if (shown.size() >= header && shown[2] == type)
            data = shown.substr(header, std::min(dataLength, shown.size() - header));
    }
    kermitPacket_.clear();

    if (type == 'Z') {
        kermitDiscard_ = dataLength > 0 && (data.empty() || data[0] == 'D');
    } else if (type == 'A' && fileOpen_) {
        // Attributes: a tag, its value's length as a character (32 + n),
        // the value; one cut off where the log cut the packet is passed over.
        for (std::size_t at = 0; at + 2 <= data.size();) {
            const int n = static_cast<unsigned char>(data[at + 1]) - 32;
            if (n < 0 || at + 2 + static_cast<std::size_t>(n) > data.size()) break;
            const std::string_view value = data.substr(at + 2, static_cast<std::size_t>(n));
            if (data[at] == '1' && !value.empty() && value.size() <= 18 &&
                value.find_first_not_of("0123456789") == std::string_view::npos)
                kermitAnnounced_ = std::strtoull(std::string(value).c_str(), nullptr, 10);
            at += 2 + static_cast<std::size_t>(n);
        }
    }
}

void TransferReport::endWentOut() {
    if (!endAcknowledged(sending_) && !endWentOut(sending_) && endsSent_.size() < 100000) endsSent_.push_back(sending_);
}

bool TransferReport::endWentOut(const std::string& name) const {
    return std::find(endsSent_.begin(), endsSent_.end(), name) != endsSent_.end();
}

bool TransferReport::mayHaveReached(const std::string& name, std::uint64_t size) const {
    if (endAcknowledged(name) || wasSkipped(name)) return false;
    if (endWentOut(name)) return true;
    if (!sendOpen_ || sending_ != name) return false;
    // XModem, YModem: the block that ends the file went (the count names the
    // sectors of 128 bytes acknowledged before the block going); it may have
    // been taken, and then its end. The program's last report may have no
    // line end after it.
    const auto pending = sectorsIn(piece_);
    const std::uint64_t sectors = std::max<std::uint64_t>(sectorsSent_, pending.value_or(0));
    if (blockSent_ == 128) {
        // XModem: the first count (0) comes before the first block. Its
        // blocks are of 1024 bytes (with -k) while more than 896 are left.
        if (!sectorsSeen_ && !pending) return false;
        const std::uint64_t gone = sectors * 128;
        if (gone >= size) return true;
        const std::uint64_t left = size - gone;
        const std::uint64_t block = xmodem1k_ && left > 896 ? 1024 : 128;
        return block >= left;
    }
    // YModem (run with 1k blocks): its first sector is the file's header.
    return sectors > 0 && sectors * 128 + blockSent_ >= size;
}

void TransferReport::sentEnd() {
    if (!sendOpen_) return;
    if (acknowledged_.size() < 100000) acknowledged_.push_back(sending_);
    sendOpen_ = false;
    kermitEofSent_ = false;
}

bool TransferReport::endAcknowledged(const std::string& name) const {
    return std::find(acknowledged_.begin(), acknowledged_.end(), name) != acknowledged_.end();
}

bool TransferReport::wasSkipped(const std::string& name) const {
    return std::find(skipped_.begin(), skipped_.end(), name) != skipped_.end();
}

bool TransferReport::isWhole(const std::string& name, std::uint64_t size) const {
    for (auto it = whole_.rbegin(); it != whole_.rend(); ++it)
        if (it->name == name) return !it->size || *it->size == size;
    return false;
}

}  // namespace qm::serial

namespace qm::serial {

// lrzsz names each ZModem header it takes ("zgethdr: ZEOF 2f7e", -vvv) as
// it comes, and a ZEOF at the offset it has received closes the file; one
// at another offset is passed over, and the headers after it say so.
void TransferReport::zmodemHeaders(char c) {
    zRecent_ += c;
    if (zRecent_.size() > kZmodemHeader.size()) zRecent_.erase(0, zRecent_.size() - kZmodemHeader.size());
    if (zRecent_ == kZmodemHeader) {
        zmodemEof_.reset();
        zHeader_.clear();
        zInHeader_ = true;
        return;
    }
    if (!zInHeader_) return;
    if (zHeader_.size() < 5) {
        zHeader_ += c;
        if (zHeader_.size() == 5 && zHeader_ != "ZEOF ") zInHeader_ = false;
        return;
    }
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (!digit || zHeader_.size() >= 5 + 16 || !fileOpen_) {
        zInHeader_ = false;
        return;
    }
    zHeader_ += c;
    const std::uint64_t value = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    zmodemEof_ = zmodemEof_.value_or(0) * 16 + value;
}

bool TransferReport::endedWhole(const std::string& name, std::uint64_t size) const {
    if (!fileOpen_ || file_ != name) return false;
    return (zmodemEof_ && *zmodemEof_ == size) || (kermitEof_ && kermitAnnounced_ && *kermitAnnounced_ == size) ||
           (blockEof_ && (size % kBlockBuffer != 0 || size >= blocksTaken() * kLargestBlock));
}

// rz reports each block it takes by its number modulo 256, the first 1; a
// number below the last one is the count going round (one it then refuses,
// a number out of turn, only makes the count larger). A file's blocks taken
// are never more than this count.
void TransferReport::blockTaken(std::uint64_t number) {
    if (lastBlock_ && number < *lastBlock_) blocksTaken_ += 256;
    else if (!lastBlock_ && number == 0) blocksTaken_ += 256;
    lastBlock_ = number;
}

std::uint64_t TransferReport::blocksTaken() const { return blocksTaken_ + lastBlock_.value_or(0); }

}  // namespace qm::serial
