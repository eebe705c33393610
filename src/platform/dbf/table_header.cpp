/*
 * Turns the fixed front part of a table file into a checked layout, and field definitions back
 * into those bytes. Reading goes from the file's size to the first 32 bytes, then to the whole
 * header, and walks the descriptors while adding up widths, so that the record length can be
 * checked against them at the end. Writing takes two steps in order: normalizeDefinitions refuses
 * or completes a definition, then buildHeader lays it out without checking anything again. Nothing
 * is kept between calls, and a problem found is raised through fail with the table's path.
 */
#include "platform/dbf/table_header.h"
#include "platform/dbf/undo_journal.h"

#include <cstring>
#include <ctime>

#include "platform/ascii.h"
#include "platform/dbf/file_io.h"

namespace qm::dbf::detail {

namespace {

bool knownType(char t) {
    switch (t) {
    case 'C': case 'N': case 'F': case 'D': case 'L': case 'M': return true;
    default: return false;
    }
}

// Makes bytes from a damaged header fit for an error message: a newline comes out as \x0A. The
// loop variable is unsigned so that bytes from 0x80 up give a shift result of 8 to 15 and not a
// negative index into the digits.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

TableLayout readLayout(int fd, const std::filesystem::path& file) {
    const std::uint64_t fileSize = sizeOf(fd, file);
    unsigned char head[kHeaderSize];
    // The size alone is not enough: readAt can still return fewer bytes than asked, and the header
    // array is not initialised.
    if (fileSize < kHeaderSize || readAt(fd, head, kHeaderSize, 0, file) < kHeaderSize) {
        // This is also true for a journal that exists but cannot be opened or read, so the longer
        // message below is given only when there is no journal or a blanked one.
        if (journalPending(file))
            fail(ErrorKind::NotDbf, file, "not a dBase III table (file too short for a header)");
        // Nothing of it can be read and nothing can put it back: say which
        // table it is and what to do, rather than only that it is damaged.
        fail(ErrorKind::NotDbf, file,
             "the table is " + std::to_string(fileSize) +
                 " bytes long, too short for a table's header, and no journal of a change lies beside it: it was "
                 "cut short when it was made (a power cut or a full disk before it reached the disk), and holds "
                 "nothing that can be read. Restore " + file.filename().string() +
                 " from a backup; or, if it is a table the program makes anew (the run's HIST_TMP.dbf or "
                 "RAW_ANSI.dbf, a carrier's work table), remove it and the next run makes it again.");
    }
    TableLayout t;
    t.version = head[0];
    if (t.version != kVersionPlain && t.version != kVersionMemo)
        fail(ErrorKind::NotDbf, file,
             "not a dBase III table (version byte " + std::to_string(int(t.version)) + ")");
    t.headerLength = getU16(head + 8);
    t.recordLength = getU16(head + 10);
    // The least is 65 bytes: the table header, one descriptor and the terminator.
    if (t.headerLength < kHeaderSize + kDescriptorSize + 1)
        fail(ErrorKind::Corrupt, file,
             "damaged table header (header length " + std::to_string(t.headerLength) + ")");
    // Equal lengths pass, since a table without records may end right after its header.
    if (t.headerLength > fileSize)
        fail(ErrorKind::Corrupt, file, "damaged table header (header length " +
                                           std::to_string(t.headerLength) +
                                           " is past the end of the file)");
    // One byte for the deletion mark and at least one for a field.
    if (t.recordLength < 2)
        fail(ErrorKind::Corrupt, file,
             "damaged table header (record length " + std::to_string(t.recordLength) + ")");

    std::string bytes(t.headerLength, '\0');
    if (readAt(fd, bytes.data(), bytes.size(), 0, file) < bytes.size())
        fail(ErrorKind::Corrupt, file, "damaged table header (cut short)");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());

    std::size_t pos = kHeaderSize;
    // Byte 0 of a record is its deletion mark, so the first field starts at 1.
    int offset = 1;
    for (;;) {
        if (pos >= t.headerLength)
            fail(ErrorKind::Corrupt, file, "damaged table header (no descriptor terminator)");
        // The terminator ends the list even before headerLength is reached; header bytes after it
        // are not looked at.
        if (b[pos] == kTerminator) break;
        // Besides the 32 descriptor bytes there must be one more for what follows. With a header
        // length of 65, the descriptor at 32 passes (64 < 65) and byte 64 must then be the
        // terminator.
        if (pos + kDescriptorSize >= t.headerLength)
            fail(ErrorKind::Corrupt, file, "damaged table header (descriptors run past the header)");
        const unsigned char* d = b + pos;
        FieldDef f;
        // A name may fill all 11 bytes with no zero after it, so the scan is bounded by the slot
        // and not by the zero alone.
        std::size_t nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0) ++nameLen;
        f.name.assign(reinterpret_cast<const char*>(d), nameLen);
        const char type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        const std::string which = "field " + std::to_string(t.fields.size() + 1) + " (" +
                                  printable(f.name) + ")";
        if (f.name.empty()) fail(ErrorKind::Corrupt, file, "damaged field descriptor: " + which + " has no name");
        if (!knownType(type))
            fail(ErrorKind::Corrupt, file,
                 "damaged field descriptor: " + which + " has type '" + printable(std::string(1, type)) + "'");
        f.type = static_cast<FieldType>(type);
        if (f.length == 0) fail(ErrorKind::Corrupt, file, "damaged field descriptor: " + which + " has length 0");
        if ((f.type == FieldType::Date && f.length != 8) || (f.type == FieldType::Logical && f.length != 1) ||
            (f.type == FieldType::Memo && f.length != 10))
            fail(ErrorKind::Corrupt, file,
                 "damaged field descriptor: " + which + " has length " + std::to_string(f.length));
        if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
            if (f.decimals >= f.length) f.decimals = 0;  // nonsense decimals: read as whole numbers
        } else {
            f.decimals = 0;
        }
        if (f.type == FieldType::Memo) t.hasMemo = true;
        t.offsets.push_back(offset);
        offset += f.length;
        t.fields.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (t.fields.empty()) fail(ErrorKind::Corrupt, file, "damaged table header (no fields)");
    // The offset now equals the deletion mark plus all widths: fields of 10 and 8 bytes give 19.
    // Any other record length would make the offsets point into the wrong bytes.
    if (offset != t.recordLength)
        fail(ErrorKind::Corrupt, file,
             "damaged table header (record length " + std::to_string(t.recordLength) +
                 " does not match the fields' widths, " + std::to_string(offset) + ")");
    return t;
}

std::vector<FieldDef> normalizeDefinitions(const std::vector<FieldDef>& fields,
                                           const std::filesystem::path& file) {
    auto bad = [&](const std::string& what) { fail(ErrorKind::BadDefinition, file, what); };
    if (fields.empty()) bad("a table needs at least one field");
    std::vector<FieldDef> out;
    std::size_t record = 1;
    for (const FieldDef& in : fields) {
        FieldDef f = in;
        // Ten characters leave a zero in the 11-byte name slot, which is where readLayout stops.
        if (f.name.empty() || f.name.size() > 10) bad("bad field name '" + printable(f.name) + "' (1 to 10 characters)");
        for (char& c : f.name) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            if (!ok) bad("bad field name '" + printable(in.name) + "' (letters, digits and _ only)");
            // Changes the copy in place; the duplicate check below needs it, so that "Name" and
            // "NAME" clash.
            c = ascii::upper(c);
        }
        for (const FieldDef& prev : out)
            if (prev.name == f.name) bad("field name " + f.name + " appears twice");
        const std::string which = "field " + f.name;
        switch (f.type) {
        case FieldType::Character:
            if (f.length < 1 || f.length > 254) bad(which + ": character width must be 1 to 254");
            f.decimals = 0;
            break;
        case FieldType::Numeric:
        case FieldType::Float:
            if (f.length < 1 || f.length > 20) bad(which + ": numeric width must be 1 to 20");
            // Decimals need two more places, for the point and a digit before it: width 5 allows
            // up to 3. Zero decimals skip this test, so width 1 is still allowed.
            if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
                bad(which + ": decimals do not fit the width");
            break;
        case FieldType::Date:
        case FieldType::Logical:
        case FieldType::Memo: {
            const int fixed = f.type == FieldType::Date ? 8 : f.type == FieldType::Logical ? 1 : 10;
            // Zero means the caller left the width open, and it is filled in below.
            if (f.length != 0 && f.length != fixed)
                bad(which + ": width must be " + std::to_string(fixed));
            f.length = fixed;
            f.decimals = 0;
            break;
        }
        default: bad(which + ": unknown field type"); break;
        }
        record += static_cast<std::size_t>(f.length);
        out.push_back(std::move(f));
    }
    // Record and header lengths are stored in 16 bits, and buildHeader narrows them unchecked. The
    // header limit works out at 2046 fields.
    if (record > 0xFFFF) bad("records would be longer than 65535 bytes");
    if (kHeaderSize + kDescriptorSize * out.size() + 1 > 0xFFFF) bad("too many fields");
    return out;
}

// The pointer is to header byte 1, not to the start, so the count at p + 3 lands on byte 4.
void fillDateAndCount(unsigned char* p, std::uint32_t count) {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    // The year has one byte, counted from 1900: 2024 is stored as 124, and years past 2155 stay at
    // 255.
    const int yy = tm.tm_year < 0 ? 0 : tm.tm_year > 255 ? 255 : tm.tm_year;
    p[0] = static_cast<unsigned char>(yy);
    p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    p[2] = static_cast<unsigned char>(tm.tm_mday);
    putU32(p + 3, count);
}

std::string buildHeader(const std::vector<FieldDef>& fields, std::uint32_t count) {
    const std::size_t headerLength = kHeaderSize + kDescriptorSize * fields.size() + 1;
    // The zero fill matters: it ends and pads the names copied below and leaves the unset header
    // and descriptor bytes at zero.
    std::string bytes(headerLength, '\0');
    auto* b = reinterpret_cast<unsigned char*>(bytes.data());
    bool memo = false;
    std::size_t record = 1;
    for (const FieldDef& f : fields) {
        memo = memo || f.type == FieldType::Memo;
        record += static_cast<std::size_t>(f.length);
    }
    b[0] = memo ? kVersionMemo : kVersionPlain;
    fillDateAndCount(b + 1, count);
    putU16(b + 8, static_cast<std::uint16_t>(headerLength));
    putU16(b + 10, static_cast<std::uint16_t>(record));
    std::size_t pos = kHeaderSize;
    for (const FieldDef& f : fields) {
        // Copies with no length check, relying on normalized names of at most 10 characters to
        // stay clear of the type byte at 11.
        std::memcpy(b + pos, f.name.data(), f.name.size());
        b[pos + 11] = static_cast<unsigned char>(f.type);
        b[pos + 16] = static_cast<unsigned char>(f.length);
        b[pos + 17] = static_cast<unsigned char>(f.decimals);
        pos += kDescriptorSize;
    }
    b[pos] = kTerminator;
    return bytes;
}

}  // namespace qm::dbf::detail
