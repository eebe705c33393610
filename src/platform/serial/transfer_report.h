// What a transfer program tells about a running transfer on its error
// output.
//
// lrzsz's programs, run with -vv or -vvv: "Receiving: NAME" as a file
// starts (the name as the file lies on disk, up to the line's end),
// "Blocks received: K" per block, "Bytes received: N/ M" as data comes and,
// ended by a line break, once more as the file is closed (M is the size the
// sender announced; XModem announces none). "Blocks received: -10" is the
// sender's end of an XModem or YModem file, taken before the file is closed;
// run with "-B kBlockBuffer" (lrzsz buffers at least that much), the program
// writes the file's data in pieces of exactly that size until the close
// writes the rest. An XModem receive names its one file in "rz: ready to
// receive NAME", and counts it once closed as "Bytes received: N   BPS:..."
// (no size announced). "Blocks received: K" comes for every block taken,
// K its number modulo 256 ("255" is followed by "0"). With -vvv the ZModem headers
// are named as they come: "zgethdr: ZFIN" is the sender's end of the batch.
//
// G-Kermit's debug log: "rcvfil filename [NAME]" as a file starts,
// "input[Z]" and then "zcloso(NAME) cx = 0" as it is closed whole,
// each packet taken as "PKT<-[^A...](N)" followed by "rpacket type=T,
// seq=S, len=L" (a file's attribute packet, A, holds its length in bytes;
// its end packet, Z, holds "D" when the sender discards the file),
// "zbackup NEW: OK" when a file of the same name already there was renamed
// to make room, and "input[B]" as the sender ends the batch.
//
// A name runs to its line's end; a name that holds a line feed goes on over
// the next lines up to the program's next report, known by its form (a
// line with a carriage return, or the ZModem headers -vvv names), never by
// a line's look: "mode: x" after a name is the name's. In
// G-Kermit's log a name goes on up to the "]" or ") cx = " that ends its
// report, unless a line of the log's own comes first.
//
// Sending, lrzsz's sz run with -vv: "Sending: NAME" as a file starts (XModem:
// "Sending NAME, N blocks: Give your local XMODEM receive command now."), "Bytes
// Sent: N/ M" as its data goes (XModem and YModem: "Ymodem sectors/kbytes
// sent: K/ Nk" as the block after sector K goes; with -vvv ZModem's "zsbhdr: ZEOF" as the
// file's end goes), and "Bytes Sent: N   BPS:..." (no "/") once
// the receiver has acknowledged the file's end (ZModem's ZRINIT after ZEOF,
// the ACK of XModem's and YModem's EOT); "sz: skipped: NAME" (even with -q)
// when the receiver refused the file (it already holds one of that name).
// G-Kermit sending, debug log: "sfile filnam [NAME] max = N" as a file
// starts, "seof [D]" as it sends the file's end ("D": a discard), and
// "input[Y]" when that end is acknowledged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qm::serial {

class TransferReport {
public:
    // The buffer an XModem or YModem receive is run with (rz -B).
    static constexpr std::uint64_t kBlockBuffer = 4096;

    // A file the program has closed with all the bytes its sender announced.
    struct WholeFile {
        std::string name;                  // as it lies in the staging folder now
        std::string senderName;            // the name the sender gave it
        std::optional<std::uint64_t> size; // the announced size (Kermit: none)
    };

    // Takes the next piece of the program's output.
    void take(std::string_view bytes);
    // Counts the steps of the transfer itself the program has reported (a
    // file announced, a block or bytes of file data taken, a file closed);
    // grows only while file data moves.
    std::uint64_t steps() const { return steps_; }
    // The files reported whole, in the order they were closed.
    const std::vector<WholeFile>& wholeFiles() const { return whole_; }
    // Whether the sender's end of the batch was seen while no file was open.
    bool batchEnded() const { return batchEnded_; }
    // Whether `name` (as it lies in the staging folder) holding `size` bytes
    // is a file the program reported whole.
    bool isWhole(const std::string& name, std::uint64_t size) const;
    // Whether `name`, the file still open in the report, holding `size`
    // bytes, had its sender's end: ZModem's "zgethdr: ZEOF HEX" at that
    // offset, the last header taken (the program names the header before it
    // closes the file, and says "normal EOF" and counts the file's bytes
    // only after; the file holds all of them once closed); or Kermit's end
    // packet without the discard mark, taken for a file whose attribute
    // packet announced `size` bytes (G-Kermit writes the last of the data
    // only at the close, so the end alone does not make the file whole); or
    // an XModem or YModem end taken for a file whose size is no multiple of
    // kBlockBuffer (before its close the file holds only whole buffers), or
    // that holds at least kLargestBlock bytes for each block taken (no block
    // brings more, so nothing is missing). A file on a buffer's edge with
    // fewer bytes is whole or lacks its last buffer: it is not taken.
    bool endedWhole(const std::string& name, std::uint64_t size) const;
    // The most data one XModem or YModem block brings (a 1K block).
    static constexpr std::uint64_t kLargestBlock = 1024;
    // The sender's name of a file lying in the staging folder as `name`: a
    // second file of a name already started in this batch lies under that
    // name with ".N" (lrzsz) or ".~N~" (G-Kermit, which renames the earlier
    // one) added.
    std::string senderNameOf(const std::string& name) const;

    // ---- a sending program's reports ----
    // The files whose end the receiver acknowledged, in order: each one is
    // whole on the other side, whatever happens to the session after it.
    const std::vector<std::string>& endsAcknowledged() const { return acknowledged_; }
    // The files the receiver refused (skipped): never sent.
    const std::vector<std::string>& skipped() const { return skipped_; }
    bool endAcknowledged(const std::string& name) const;
    bool wasSkipped(const std::string& name) const;
    // Whether the file's end went to the receiver (ZModem's ZEOF, Kermit's
    // end packet without the discard mark), acknowledged or not.
    bool endWentOut(const std::string& name) const;
    // Whether the receiver may hold the whole file of `size` bytes though it
    // never acknowledged its end: the end went out (ZModem, Kermit), or the
    // block that ends its data did (XModem, YModem). Never for a file skipped
    // or whose end was acknowledged.
    bool mayHaveReached(const std::string& name, std::uint64_t size) const;
    // An XModem send runs with 1k blocks (sz -k): its data goes in blocks of
    // 1024 bytes while more than 896 are left, then in blocks of 128.
    void sendsXmodem1k(bool oneK) { xmodem1k_ = oneK; }

private:
    void segment(std::string_view text, bool lineEnd);
    void kermitLine(std::string_view line);
    void started(std::string name);
    void closedWhole(std::optional<std::uint64_t> size);
    void kermitPacket(std::string_view line);
    void zmodemHeaders(char c);
    void lineEnded(std::string_view line);
    void sentEnd();
    void blockTaken(std::uint64_t number);
    std::uint64_t blocksTaken() const;
    void endWentOut();

    std::string piece_;         // the text since the last \r or \n
    std::string tail_;          // its last few bytes, uncut
    std::string lastSegment_;   // the last non-empty piece of the current line
    std::optional<std::string> name_;  // a file name being read up to the line's end
    bool nameSent_ = false;            // ... of a file being sent ("Sending: ")
    bool nameMayGoOn_ = false;         // the last line ended a name, which may go on over the next
    std::string sending_;              // the file being sent, while its end is not acknowledged
    bool sendOpen_ = false;
    bool kermitEofSent_ = false;       // G-Kermit sent the file's end, not yet acknowledged
    std::vector<std::string> acknowledged_;
    std::vector<std::string> endsSent_;      // the files whose end went out
    std::string sendTail_;                   // the last few bytes, for "zsbhdr: ZEOF"
    std::uint64_t sectorsSent_ = 0;          // the sectors of the file being sent gone so far (XModem, YModem)
    std::uint64_t blockSent_ = 1024;         // the bytes of its blocks (XModem 128, YModem 1024)
    bool sectorsSeen_ = false;               // a sector count of the file being sent came
    bool xmodem1k_ = false;                  // an XModem send runs with 1k blocks
    std::vector<std::string> skipped_;
    std::string line_;          // the current line, whole (the Kermit log)
    std::string kermitHeld_;    // a Kermit report whose name goes on over the next line
    std::string file_;          // the file being received, as on disk
    std::string fileSender_;    // its sender's name
    bool fileOpen_ = false;
    bool kermitEof_ = false;    // "input[Z]" came for the open file
    std::string kermitPacket_;  // the last packet taken, as the log shows it
    bool kermitDiscard_ = false;                   // the last end packet had the discard mark
    std::optional<std::uint64_t> kermitAnnounced_; // the open file's length from its attribute packet
    bool blockEof_ = false;                   // "Blocks received: -10" came for the open file
    std::uint64_t blocksTaken_ = 0;           // the open file's blocks taken (rz counts them modulo 256)
    std::optional<std::uint64_t> lastBlock_;  // the last block number rz reported for it
    std::optional<std::uint64_t> zmodemEof_;  // the open file's end offset from the last header, a ZEOF
    std::string zRecent_;                     // the last few bytes, for the next ZModem header
    std::string zHeader_;                     // the header being read
    bool zInHeader_ = false;
    std::string backupFrom_;    // the name a Kermit backup is renaming
    std::string lastCount_;     // the last block or byte count seen
    std::uint64_t steps_ = 0;
    bool batchEnded_ = false;
    std::vector<WholeFile> whole_;
    std::set<std::string> started_;     // the names of the files started
};

}  // namespace qm::serial
