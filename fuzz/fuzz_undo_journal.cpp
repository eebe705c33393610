// Feeds arbitrary bytes to the table codec as the undo journal a crash left
// beside a small table, then opens the table (which settles the journal),
// reads every record and changes a few in place (which writes a journal of
// its own over the file). Only DbfError may come out of the codec, and a
// journal without the mark leaves the table's bytes as they were.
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
    writeFile(journal, data, size);
    const bool marked = size >= 8 && std::memcmp(data, "QMUNDO1\n", 8) == 0;
    try {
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
