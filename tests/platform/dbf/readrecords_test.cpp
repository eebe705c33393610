// Bulk record reads: they never write past the caller's buffer, and they
// refuse a file whose record length changed under the handle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

const std::vector<FieldDef> kNarrow = {{"ID", FieldType::Numeric, 4, 0}, {"NAME", FieldType::Character, 5, 0}};
constexpr std::size_t kNarrowRecord = 1 + 4 + 5;
const std::vector<FieldDef> kWide = {{"ID", FieldType::Numeric, 4, 0}, {"NAME", FieldType::Character, 40, 0}};
constexpr std::size_t kWideRecord = 1 + 4 + 40;
const std::vector<FieldDef> kSameWidth = {{"CODE", FieldType::Character, 9, 0}};

constexpr char kGuard = '#';

// A table file with `rows` records made beside `file` and returned as bytes.
std::string tableBytes(const TempFolder& dir, const std::vector<FieldDef>& fields, int rows, const char* tag) {
    const auto scratch = dir / (std::string("scratch_") + tag + ".dbf");
    {
        Table t = Table::create(scratch, fields);
        for (int i = 1; i <= rows; ++i) {
            std::vector<Value> values;
            for (const FieldDef& f : fields)
                values.push_back(f.type == FieldType::Numeric ? Value(std::int64_t(i))
                                                                 : Value(std::string(tag) + std::to_string(i)));
            t.append(values);
        }
    }
    std::string bytes = readBytes(scratch);
    std::remove(scratch.c_str());
    return bytes;
}

// Puts `bytes` at `file` the way another program would: a new file renamed
// over the old one, or the old file truncated and rewritten in place.
void replaceTable(const TempFolder& dir, const std::filesystem::path& file, const std::string& bytes, bool inPlace) {
    if (inPlace) {
        writeBytes(file, bytes);
        return;
    }
    const auto fresh = dir / "fresh.tmp";
    writeBytes(fresh, bytes);
    std::filesystem::rename(fresh, file);
}

TEST(DbfReadRecords, CopiesOnlyTheWholeRecordsTheBufferHolds) {
    TempFolder dir;
    const auto file = dir / "t.dbf";
    writeBytes(file, tableBytes(dir, kNarrow, 5, "n"));
    Table t = Table::open(file, Table::Mode::ReadOnly);

    // Room for two and a half records, then a guard.
    const std::size_t room = 2 * kNarrowRecord + kNarrowRecord / 2;
    std::string buf(room + 16, kGuard);
    EXPECT_EQ(t.readRecords(0, 5, buf.data(), room), 2u);
    EXPECT_EQ(buf.substr(0, kNarrowRecord), "    1n1   ");
    EXPECT_EQ(buf.substr(kNarrowRecord, kNarrowRecord), "    2n2   ");
    EXPECT_EQ(buf.substr(2 * kNarrowRecord), std::string(buf.size() - 2 * kNarrowRecord, kGuard));

    // Less than one record: nothing is copied.
    std::string tiny(kNarrowRecord - 1 + 16, kGuard);
    EXPECT_EQ(t.readRecords(0, 1, tiny.data(), kNarrowRecord - 1), 0u);
    EXPECT_EQ(tiny, std::string(tiny.size(), kGuard));
}

struct Replacement {
    const char* name;
    bool inPlace;
    bool wider;
};

class DbfReadRecordsReplaced : public ::testing::TestWithParam<Replacement> {};

TEST_P(DbfReadRecordsReplaced, BetweenTwoReads) {
    const Replacement& r = GetParam();
    TempFolder dir;
    const auto file = dir / "t.dbf";
    writeBytes(file, tableBytes(dir, kNarrow, 3, "n"));
    Table t = Table::open(file, Table::Mode::ReadOnly);
    ASSERT_EQ(static_cast<std::size_t>(t.recordLength()), kNarrowRecord);

    // The buffer a scan sizes from the layout it read: three records.
    const std::size_t room = 3 * kNarrowRecord;
    std::string buf(room + 64, kGuard);
    ASSERT_EQ(t.readRecords(0, 3, buf.data(), room), 3u);
    EXPECT_EQ(buf.substr(2 * kNarrowRecord, kNarrowRecord), "    3n3   ");

    replaceTable(dir, file, r.wider ? tableBytes(dir, kWide, 3, "w") : tableBytes(dir, kSameWidth, 3, "s"), r.inPlace);

    std::fill(buf.begin(), buf.end(), kGuard);
    if (!r.wider) {
        // The same record length: the new records are read.
        EXPECT_EQ(t.readRecords(0, 3, buf.data(), room), 3u);
        EXPECT_EQ(buf.substr(0, kNarrowRecord), " s1       ");
        EXPECT_EQ(t.fields().at(0).name, "CODE");
        return;
    }
    try {
        t.readRecords(0, 3, buf.data(), room);
        FAIL() << "a read of the wider layout was not refused";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::LayoutChanged);
        EXPECT_EQ(e.number(), 3043);
        EXPECT_NE(std::string(e.what()).find(std::to_string(kWideRecord)), std::string::npos) << e.what();
    }
    EXPECT_EQ(buf, std::string(buf.size(), kGuard)) << "the refused read wrote into the buffer";

    // The handle now holds the new layout; a buffer sized for it reads it.
    ASSERT_EQ(static_cast<std::size_t>(t.recordLength()), kWideRecord);
    std::string wide(3 * kWideRecord, '\0');
    EXPECT_EQ(t.readRecords(0, 3, wide.data(), wide.size()), 3u);
    EXPECT_EQ(t.decodeField(std::string_view(wide).substr(kWideRecord, kWideRecord), 1), Value(std::string("w2")));
}

INSTANTIATE_TEST_SUITE_P(Files, DbfReadRecordsReplaced,
                         ::testing::Values(Replacement{"RenamedOverWider", false, true},
                                           Replacement{"RewrittenInPlaceWider", true, true},
                                           Replacement{"RenamedOverSameWidth", false, false},
                                           Replacement{"RewrittenInPlaceSameWidth", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::dbf
