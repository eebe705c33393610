// Feeds arbitrary bytes to the table codec as a .dbf file (and, when the
// bytes run on past the table's end-of-file mark, the rest as its .dbt memo
// file), then reads everything and makes a few writes. Only DbfError may
// come out of the codec.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_scratch.h"
#include "platform/dbf/dbf.h"

namespace {

namespace stdfs = std::filesystem;


void writeFile(const stdfs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::size_t memoStart(const std::uint8_t* d, std::size_t size) {
    if (size < 12) return size;
    const std::uint64_t header = d[8] | (d[9] << 8);
    const std::uint64_t record = d[10] | (d[11] << 8);
    const std::uint64_t count = d[4] | (d[5] << 8) | (d[6] << 16) | (std::uint64_t(d[7]) << 24);
    const std::uint64_t end = header + count * record + 1;
    return end < size ? static_cast<std::size_t>(end) : size;
}

// Every field of every record through the bulk path; the record-by-record
// calls (three file reads each) on the first records and the last, which
// keeps the run fast without losing their checks.
void readAll(const qm::dbf::Table& t) {
    const std::uint32_t count = t.recordCount();
    const int fields = static_cast<int>(t.fields().size());
    for (std::uint32_t r = 0; r < count; r = (r < 8 || r + 1 >= count) ? r + 1 : count - 1) {
        try {
            (void)t.isDeleted(r);
            (void)t.getRecord(r);
        } catch (const qm::dbf::DbfError&) {
        }
        for (int f = 0; f < fields; ++f) {
            try {
                (void)t.get(r, f);
                (void)t.raw(r, f);
            } catch (const qm::dbf::DbfError&) {
            }
        }
    }
    std::vector<char> images(static_cast<std::size_t>(count) * static_cast<std::size_t>(t.recordLength()) + 1);
    const std::size_t got = t.readRecords(0, count, images.data(), images.size());
    for (std::size_t r = 0; r < got; ++r) {
        const std::string_view image(images.data() + r * t.recordLength(), static_cast<std::size_t>(t.recordLength()));
        for (int f = 0; f < fields; ++f) {
            try {
                (void)t.decodeField(image, f);
            } catch (const qm::dbf::DbfError&) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qm::fuzzing::ScratchFolder folder("dbf");  // memory-backed where it can be: pack syncs
    const stdfs::path dbf = folder.path / "t.dbf";
    const stdfs::path dbt = folder.path / "t.dbt";
    std::error_code ec;
    stdfs::remove(dbf, ec);
    stdfs::remove(dbt, ec);
    writeFile(dbf, data, size);
    const std::size_t split = memoStart(data, size);
    if (split < size) writeFile(dbt, data + split, size - split);

    try {
        (void)qm::dbf::Table::readDefinitions(dbf);
    } catch (const qm::dbf::DbfError&) {
    }
    try {
        qm::dbf::Table t = qm::dbf::Table::open(dbf);
        readAll(t);
        // A few writes on whatever the file holds, then read it all again.
        try {
            t.append({std::string("1"), std::string("2"), std::string("19990101")});
        } catch (const qm::dbf::DbfError&) {
        }
        try {
            if (t.recordCount() > 0) {
                t.put(0, 0, std::string("x"));
                t.setDeleted(0, true);
            }
        } catch (const qm::dbf::DbfError&) {
        }
        try {
            if (size % 4 == 0) t.pack();
        } catch (const qm::dbf::DbfError&) {
        }
        readAll(t);
    } catch (const qm::dbf::DbfError&) {
    }
    return 0;
}
