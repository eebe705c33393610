// The bytes on disk (so other dBase readers keep reading what we write),
// damaged files, table definitions and the typed errors.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "platform/dbf/dbf.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Pins down the table format byte by byte and the kind of error each misuse raises. Tables are
// made through the library in a fresh folder, read back as raw bytes and compared with offsets
// worked out by hand from one four-field definition. For damage, a sound file is patched or cut,
// written out and opened again, and a shared helper catches the error and hands back its kind. The
// remaining tests cover refused definitions, clashing or absent files, and fields and records out
// of range.
std::vector<FieldDef> smallTable() {
    // The widths of 0 for the date and the logical field are filled in as 8 and 1 on creation, so
    // a record is 1 + 4 + 5 + 8 + 1 = 19 bytes, the first being the deletion flag.
    return {{"id", FieldType::Numeric, 4, 0}, {"Name", FieldType::Character, 5, 0},
            {"d", FieldType::Date, 0, 0},      {"ok", FieldType::Logical, 0, 0}};
}

// Goes through unsigned char because plain char may be signed: 0x83 would otherwise come out as a
// huge unsigned number. An index past the end throws instead of reading stray memory.
unsigned u8(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s.at(i)); }

TEST(DbfLayout, WrittenFileHasTheDbaseThreeBytes) {
    TempFolder dir;
    Table::create(dir / "layout.dbf", smallTable()).append({std::int64_t{1}, std::string("ab"),
                                                           std::string("20240102"), true});
    const std::string b = readBytes(dir / "layout.dbf");
    // Header: 32 bytes, four descriptors of 32 and a terminator, 161 in all; then one record of 19
    // and the end mark.
    ASSERT_EQ(b.size(), 161u + 19u + 1u);
    EXPECT_EQ(u8(b, 0), 0x03u);
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    EXPECT_EQ(u8(b, 1), unsigned(tm.tm_year));  // years since 1900
    EXPECT_GE(u8(b, 2), 1u);
    EXPECT_LE(u8(b, 2), 12u);
    EXPECT_GE(u8(b, 3), 1u);
    EXPECT_LE(u8(b, 3), 31u);
    // Numbers are stored low byte first. The explicit length is needed because a string built from
    // a bare literal stops at its first zero byte.
    EXPECT_EQ(b.substr(4, 4), std::string("\x01\x00\x00\x00", 4));     // record count
    EXPECT_EQ(b.substr(8, 2), std::string("\xA1\x00", 2));             // header length 161
    EXPECT_EQ(b.substr(10, 2), std::string("\x13\x00", 2));            // record length 19
    EXPECT_EQ(b.substr(12, 20), std::string(20, '\0'));
    // Each descriptor starts with the name padded with zeros to 11 bytes, the type letter at 11,
    // four zero bytes, the width at 16 and the decimals at 17.
    const std::string descriptors[] = {
        std::string("ID\0\0\0\0\0\0\0\0\0N\0\0\0\0\x04\0", 18),
        std::string("NAME\0\0\0\0\0\0\0C\0\0\0\0\x05\0", 18),
        std::string("D\0\0\0\0\0\0\0\0\0\0D\0\0\0\0\x08\0", 18),
        std::string("OK\0\0\0\0\0\0\0\0\0L\0\0\0\0\x01\0", 18),
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(b.substr(32 + 32 * i, 18), descriptors[i]) << "descriptor " << i;
        EXPECT_EQ(b.substr(32 + 32 * i + 18, 14), std::string(14, '\0')) << "descriptor " << i;
    }
    EXPECT_EQ(u8(b, 160), 0x0Du);
    // The leading blank marks a record that is not deleted; numbers are set to the right of their
    // field and text to the left.
    EXPECT_EQ(b.substr(161, 19), "    1ab   20240102T");
    EXPECT_EQ(u8(b, 180), 0x1Au);
}

TEST(DbfLayout, MemoTableAndItsDbtFile) {
    TempFolder dir;
    // The memo file takes its extension's case from the table's name: .DBF gives .DBT.
    Table t = Table::create(dir / "NOTES.DBF", {{"M", FieldType::Memo, 10, 0}});
    EXPECT_EQ(u8(readBytes(dir / "NOTES.DBF"), 0), 0x83u);
    std::string dbt = readBytes(dir / "NOTES.DBT");
    ASSERT_EQ(dbt.size(), 512u);
    EXPECT_EQ(dbt.substr(0, 4), std::string("\x01\x00\x00\x00", 4));  // next free block

    t.append({std::string("hello")});
    t.append({std::string(600, 'm')});
    dbt = readBytes(dir / "NOTES.DBT");
    // One header block, one block for "hello", and two for the long memo, since 600 characters and
    // two end marks pass 512 bytes. That makes four, so the next free block is 4.
    ASSERT_EQ(dbt.size(), 512u * 4);
    EXPECT_EQ(dbt.substr(0, 4), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(dbt.substr(512, 7), "hello\x1A\x1A");
    EXPECT_EQ(dbt.substr(1024, 600), std::string(600, 'm'));
    EXPECT_EQ(dbt.substr(1624, 2), "\x1A\x1A");
    // The table holds only the memo's block number, right-aligned in ten characters; block 2
    // starts at byte 1024 of the memo file.
    EXPECT_EQ(t.raw(0, 0), "         1");
    EXPECT_EQ(t.raw(1, 0), "         2");
}

TEST(DbfLayout, DefinitionsAreStoredUpperCaseAndFoundCaseBlind) {
    TempFolder dir;
    Table::create(dir / "CARRIER.DBF", smallTable());
    const std::vector<FieldDef> defs = Table::readDefinitions(dir / "carrier.dbf");
    ASSERT_EQ(defs.size(), 4u);
    EXPECT_EQ(defs[0].name, "ID");
    EXPECT_EQ(defs[2].type, FieldType::Date);
    EXPECT_EQ(defs[2].length, 8);
    EXPECT_EQ(defs[3].length, 1);
    Table t = Table::open(dir / "Carrier.dbf");
    // The path reports the name as it stands on the disk, not the spelling the caller used.
    EXPECT_EQ(t.path().filename(), "CARRIER.DBF");
    EXPECT_EQ(t.fieldIndex("name"), 1);
    EXPECT_EQ(t.fieldIndex("Ok"), 3);
    EXPECT_EQ(t.fieldIndex("missing"), -1);
    EXPECT_EQ(t.recordLength(), 19);
}

// Runs f and returns the kind of the DbfError it throws. If nothing is thrown, the failure is
// recorded and Io returned, a kind no caller here expects, so the comparison fails as well.
// Exceptions of other types pass through.
ErrorKind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbfError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no DbfError";
    return ErrorKind::Io;
}

TEST(DbfLayout, DamagedFilesGiveTypedErrors) {
    TempFolder dir;
    Table::create(dir / "good.dbf", smallTable()).append({std::int64_t{1}});
    const std::string good = readBytes(dir / "good.dbf");
    // Overwrites bytes in place without changing the file's length, so each patched case differs
    // from the good file only at that spot.
    auto with = [&](std::size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // NotDbf is expected when the first bytes do not make a header at all, Corrupt when a later
    // part contradicts it. Offsets follow the layout: 43 = 32 + 11 is the first field's type, 48 =
    // 32 + 16 its width, 112 = 96 + 16 the date's width. A header length of 0x21 = 33 leaves no
    // room for a descriptor.
    const struct {
        const char* name;
        std::string bytes;
        ErrorKind kind;
    } cases[] = {
        {"empty", "", ErrorKind::NotDbf},
        {"garbage", std::string(300, 'x'), ErrorKind::NotDbf},
        {"truncated header", good.substr(0, 20), ErrorKind::NotDbf},
        {"wrong version", with(0, "\x30"), ErrorKind::NotDbf},
        {"header length past end", with(8, "\xFF\x7F"), ErrorKind::Corrupt},
        {"cut inside descriptors", good.substr(0, 100), ErrorKind::Corrupt},
        {"header length too small", with(8, std::string("\x21\x00", 2)), ErrorKind::Corrupt},
        {"no fields", with(32, "\x0D"), ErrorKind::Corrupt},
        {"record length mismatch", with(10, std::string("\x14\x00", 2)), ErrorKind::Corrupt},
        {"no terminator", with(160, "X"), ErrorKind::Corrupt},
        {"unknown field type", with(43, "Q"), ErrorKind::Corrupt},
        {"zero width field", with(48, std::string(1, '\0')), ErrorKind::Corrupt},
        {"date of width 9", with(112, "\x09"), ErrorKind::Corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / "bad.dbf";
        writeBytes(file, c.bytes);
        EXPECT_EQ(kindOf([&] { Table::open(file); }), c.kind);
        EXPECT_EQ(kindOf([&] { Table::readDefinitions(file); }), c.kind);
        // kindOf keeps only the kind, so the file is opened once more to look at the message, the
        // path and the number, which is the same for both kinds.
        try {
            Table::open(file);
        } catch (const DbfError& e) {
            EXPECT_NE(std::string(e.what()).find("bad.dbf"), std::string::npos) << e.what();
            EXPECT_EQ(e.file(), file);
            EXPECT_EQ(e.number(), 3049);
        }
    }
}

TEST(DbfLayout, BadDefinitionsAreRefusedAndLeaveNoFile) {
    // Values just past a limit: names end at ten characters, and 5 wide with 4 decimals fails
    // because a digit, the point and four decimals need 6. "a" and "A" clash because names are
    // stored in upper case.
    const struct {
        const char* name;
        std::vector<FieldDef> fields;
    } cases[] = {
        {"no fields", {}},
        {"empty name", {{"", FieldType::Character, 5, 0}}},
        {"eleven characters", {{"ELEVENCHARS", FieldType::Character, 5, 0}}},
        {"dash", {{"BAD-NAME", FieldType::Character, 5, 0}}},
        {"space", {{"A B", FieldType::Character, 5, 0}}},
        {"twice", {{"a", FieldType::Character, 5, 0}, {"A", FieldType::Numeric, 5, 0}}},
        {"C width 0", {{"A", FieldType::Character, 0, 0}}},
        {"C width 255", {{"A", FieldType::Character, 255, 0}}},
        {"N width 21", {{"A", FieldType::Numeric, 21, 0}}},
        {"decimals do not fit", {{"A", FieldType::Numeric, 5, 4}}},
        {"D width 9", {{"A", FieldType::Date, 9, 0}}},
        {"M width 4", {{"A", FieldType::Memo, 4, 0}}},
        {"unknown type", {{"A", static_cast<FieldType>('X'), 5, 0}}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOf([&] { Table::create(dir / "t.dbf", c.fields); }), ErrorKind::BadDefinition);
        // The check must come before anything is left on the disk; the next case also reuses this
        // name.
        EXPECT_FALSE(std::filesystem::exists(dir / "t.dbf"));
    }
    EXPECT_EQ(errorNumberFor(ErrorKind::BadDefinition), 3259);
}

TEST(DbfLayout, CreateRefusesATableThatIsThereInAnyCase) {
    TempFolder dir;
    Table::create(dir / "t.dbf", smallTable());
    EXPECT_EQ(kindOf([&] { Table::create(dir / "t.dbf", smallTable()); }), ErrorKind::Exists);
    EXPECT_EQ(kindOf([&] { Table::create(dir / "T.DBF", smallTable()); }), ErrorKind::Exists);
    // A folder that does not exist is reported, not created.
    EXPECT_EQ(kindOf([&] { Table::create(dir / "no" / "such" / "t.dbf", smallTable()); }), ErrorKind::NotFound);
    EXPECT_EQ(errorNumberFor(ErrorKind::Exists), 3010);
}

TEST(DbfLayout, MissingFilesFieldsAndRecordsAreTypedErrors) {
    TempFolder dir;
    EXPECT_EQ(kindOf([&] { Table::open(dir / "none.dbf"); }), ErrorKind::NotFound);
    EXPECT_EQ(kindOf([&] { Table::readDefinitions(dir / "none.dbf"); }), ErrorKind::NotFound);
    Table t = Table::create(dir / "t.dbf", smallTable());
    // A row with fewer values than fields is accepted, so record 0 exists and 1 is the first
    // number out of range.
    t.append({});
    EXPECT_EQ(kindOf([&] { t.get(0, 4); }), ErrorKind::NoSuchField);
    // -1 is what fieldIndex returns for an unknown name, so using that result unchecked ends in
    // this error.
    EXPECT_EQ(kindOf([&] { t.put(0, -1, std::monostate{}); }), ErrorKind::NoSuchField);
    EXPECT_EQ(kindOf([&] { t.get(1, 0); }), ErrorKind::RecordRange);
    EXPECT_EQ(kindOf([&] { t.put(1, 0, std::int64_t{1}); }), ErrorKind::RecordRange);
    EXPECT_EQ(kindOf([&] { t.setDeleted(7, true); }), ErrorKind::RecordRange);
    EXPECT_EQ(kindOf([&] { t.append({1, 2, 3, 4, 5}); }), ErrorKind::BadValue);
    // Several kinds may share a number, as NotDbf and Truncated do, so a number cannot be turned
    // back into its kind.
    const std::pair<ErrorKind, int> numbers[] = {
        {ErrorKind::NotFound, 3024},  {ErrorKind::NoSuchField, 3265}, {ErrorKind::RecordRange, 3021},
        {ErrorKind::Locked, 3051},    {ErrorKind::Io, 3043},          {ErrorKind::NotDbf, 3049},
        {ErrorKind::Truncated, 3049}, {ErrorKind::BadValue, 3464},    {ErrorKind::ValueTooWide, 3163}};
    for (auto [kind, number] : numbers) EXPECT_EQ(errorNumberFor(kind), number);
}

}  // namespace
}  // namespace qm::dbf
