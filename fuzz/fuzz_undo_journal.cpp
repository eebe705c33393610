// Feeds arbitrary bytes to the table codec as the undo journal a crash left
// beside a small table, then opens the table (which settles the journal),
// reads every record and changes a few in place (which writes a journal of
// its own over the file). Only DbfError may come out of the codec, and a
// journal without the mark leaves the table's bytes as they were.
//
// Bytes that begin with the mark are made to name the table (its file
// number and size in the prefix, its header after it) and get their sum
// appended, so the records a journal holds are what the codec weighs; a
// read-only handle opened first reads through such a journal. Bytes that
// begin with an earlier version's mark get the table's header and their
// sum the same way. A journal the codec cannot read keeps the table shut.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "fuzz_scratch.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/file_io.h"

namespace {

namespace stdfs = std::filesystem;
using namespace qm::dbf;

std::string readFile(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const stdfs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The header of the fuzz table: 32 bytes, two field descriptors, the end mark.
constexpr std::size_t kHeaderBytes = 32 + 2 * 32 + 1;

// Writes `v` little-endian at `at`, growing `bytes` when needed.
void putU64(std::string& bytes, std::size_t at, std::uint64_t v) {
    if (bytes.size() < at + 8) bytes.resize(at + 8, '\0');
    for (int i = 0; i < 8; ++i) bytes[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
}

void readAll(const Table& t) {
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t r = 0; r < count; ++r) {
        try {
            (void)t.getRecord(r);
        } catch (const DbfError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qm::fuzzing::ScratchFolder folder("undo");
    const stdfs::path table = folder.path / "t.dbf";
    const stdfs::path journal = folder.path / ".t.dbf.undo";
    std::error_code ec;
    stdfs::remove(table, ec);
    stdfs::remove(journal, ec);
    {
        Table t = Table::create(table, {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 20, 0}});
        for (int i = 0; i < 5; ++i) t.append({std::int64_t(i), "NAME " + std::to_string(i)});
    }
    const std::string before = readFile(table);
    const bool earlier = size >= 8 && std::memcmp(data, "QMUNDO1\n", 8) == 0;
    const bool marked = earlier || (size >= 8 && std::memcmp(data, "QMUNDO2\n", 8) == 0);
    if (earlier && size >= 24) {
        // An earlier version's journal names no file: its header is the table's.
        std::string bytes(reinterpret_cast<const char*>(data), size);
        putU64(bytes, 16, std::uint8_t(bytes[16]));  // up to 255 records, four spare bytes
        const std::size_t header = std::min<std::size_t>(kHeaderBytes, bytes.size() - 24);
        bytes.replace(24, header, before, 0, header);
        std::uint64_t sum = 14695981039346656037ull;
        for (unsigned char c : bytes) sum = (sum ^ c) * 1099511628211ull;
        putU64(bytes, bytes.size(), sum);
        writeFile(journal, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } else if (marked && size >= 64) {
        std::string bytes(reinterpret_cast<const char*>(data), size);
        struct stat st {};
        ::stat(table.c_str(), &st);
        putU64(bytes, 16, bytes.size() >= 20 ? std::uint8_t(bytes[16]) : 0);  // up to 255 records; nothing else known
        putU64(bytes, 24, std::uint64_t(st.st_dev));
        putU64(bytes, 32, std::uint64_t(st.st_ino));
        putU64(bytes, 40, std::uint64_t(st.st_size));
        const std::size_t header = std::min<std::size_t>(kHeaderBytes, bytes.size() - 64);
        bytes.replace(64, header, before, 0, header);
        std::uint64_t sum = 14695981039346656037ull;
        for (unsigned char c : bytes) sum = (sum ^ c) * 1099511628211ull;
        putU64(bytes, bytes.size(), sum);
        writeFile(journal, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } else {
        writeFile(journal, data, size);
    }
    try {
        {
            // A writer holds the table: the reader cannot put the journal
            // back and reads through it.
            qm::dbf::detail::FileHandle writer(::open(table.c_str(), O_RDWR | O_CLOEXEC));
            if (!qm::dbf::detail::tryLockFile(writer.fd())) std::abort();
            Table reader = Table::open(table, Table::Mode::ReadOnly);
            ReadHold hold(reader);
            readAll(reader);
        }
        Table t = Table::open(table);
        if (!marked && readFile(table) != before) std::abort();  // put back what no journal held
        readAll(t);
        std::map<std::uint32_t, std::string> images;
        for (std::uint32_t r : {1u, 3u}) {
            if (r >= t.recordCount()) continue;
            std::string image(static_cast<std::size_t>(t.recordLength()), '\0');
            if (t.readRecords(r, 1, image.data(), image.size()) != 1) continue;
            t.encodeFieldInto(1, std::string("CHANGED"), image.data());
            images.emplace(r, image);
        }
        t.replaceRecords(images);
        readAll(t);
    } catch (const DbfError&) {
    }
    return 0;
}
