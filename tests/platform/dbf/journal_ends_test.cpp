// The two ends of a journal's life past a single run: the journal a crash
// left under an earlier version of the program (put back when it fits the
// table, else the table is refused and the journal kept), and the end of a
// finished change, which is on the disk before the change counts as done.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/temp_folder.h"

namespace qm::dbf {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

const std::vector<FieldDef> kFields = {{"ID", FieldType::Numeric, 6, 0}, {"NAME", FieldType::Character, 20, 0}};
constexpr std::size_t kHeader = 32 + 2 * 32 + 1;
constexpr std::size_t kRecord = 1 + 6 + 20;
constexpr int kRows = 60;

std::filesystem::path makeTable(const std::filesystem::path& file) {
    Table t = Table::create(file, kFields);
    for (int i = 0; i < kRows; ++i) t.append({std::int64_t(i), "NAME " + std::to_string(i)});
    return file;
}

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// The journal an earlier version wrote before changing `recnos` of the table
// whose bytes are `table`: the mark, the lengths, the count, four spare
// bytes, the header, each record's number and old image, the sum.
std::string earlierJournal(const std::string& table, const std::vector<std::uint32_t>& recnos) {
    std::string j = "QMUNDO1\n";
    putU32(j, kHeader);
    putU32(j, kRecord);
    putU32(j, std::uint32_t(recnos.size()));
    putU32(j, 0);
    j.append(table, 0, kHeader);
    for (std::uint32_t r : recnos) {
        putU32(j, r);
        j.append(table, kHeader + r * kRecord, kRecord);
    }
    std::uint64_t sum = 14695981039346656037ull;
    for (unsigned char c : j) sum = (sum ^ c) * 1099511628211ull;
    for (int i = 0; i < 8; ++i) j.push_back(static_cast<char>(sum >> (8 * i)));
    return j;
}

// The earlier version's change of `recnos`, killed once its journal was
// whole and some records were written: those before `written` of them.
void halfChanged(const std::filesystem::path& file, const std::vector<std::uint32_t>& recnos, std::size_t written) {
    Table t = Table::open(file);
    for (std::size_t k = 0; k < written; ++k) t.put(recnos[k], 1, std::string("HALF ") + std::to_string(recnos[k]));
}

TEST(EarlierJournal, AWholeJournalThatFitsTheTableIsPutBack) {
    for (bool readOnlyFirst : {false, true}) {
        SCOPED_TRACE(readOnlyFirst ? "first opened read-only" : "first opened for writing");
        TempFolder dir;
        const auto file = makeTable(dir / "t.dbf");
        const std::string before = readBytes(file);
        const std::vector<std::uint32_t> recnos = {3, 4, 5, 20, 40, 59};
        halfChanged(file, recnos, 4);
        writeBytes(dir / ".t.dbf.undo", earlierJournal(before, recnos));
        ASSERT_NE(readBytes(file), before);
        {
            Table t = Table::open(file, readOnlyFirst ? Table::Mode::ReadOnly : Table::Mode::ReadWrite);
            for (std::uint32_t r : recnos) EXPECT_EQ(t.get(r, 1), Value("NAME " + std::to_string(r))) << r;
        }
        EXPECT_EQ(readBytes(file), before);
        EXPECT_FALSE(std::filesystem::exists(dir / ".t.dbf.undo"));
    }
}

// What cannot be read, or does not fit, is neither put back nor removed:
// the table is not opened, and the message names the journal.
TEST(EarlierJournal, AJournalThatCannotBeReadKeepsTheTableShutAndStays) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& table)> journal;
    };
    const std::vector<std::uint32_t> recnos = {1, 2, 30};
    const std::vector<Case> cases = {
        {"an earlier journal of another header (the table moved on since)",
         [&](const std::string& table) {
             std::string other = table;
             other[4] = static_cast<char>(kRows - 1);  // the count of one record fewer
             return earlierJournal(other, recnos);
         }},
        {"an earlier journal naming a record past the table's end",
         [&](const std::string& table) {
             std::string longer = table;
             longer.resize(kHeader + std::size_t(kRows + 5) * kRecord, ' ');
             return earlierJournal(longer, {2, kRows + 3});
         }},
        {"a later version's journal", [](const std::string&) { return std::string("QMUNDO9\n") + std::string(200, 'x'); }},
        {"bytes of no journal", [](const std::string&) { return std::string(300, 'z'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = makeTable(dir / "t.dbf");
        const std::string journal = c.journal(readBytes(file));
        halfChanged(file, recnos, 1);
        writeBytes(dir / ".t.dbf.undo", journal);
        const std::string half = readBytes(file);
        for (auto mode : {Table::Mode::ReadWrite, Table::Mode::ReadOnly}) {
            try {
                Table::open(file, mode);
                ADD_FAILURE() << "opened";
            } catch (const DbfError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::Corrupt);
                EXPECT_NE(std::string(e.what()).find(".t.dbf.undo"), std::string::npos) << e.what();
            }
        }
        try {
            db::Database database(dir.path());
            database.exec("UPDATE T SET NAME = 'X' WHERE ID = 7");
            ADD_FAILURE() << "written";
        } catch (const std::exception&) {
        }
        EXPECT_EQ(readBytes(file), half);
        EXPECT_EQ(readBytes(dir / ".t.dbf.undo"), journal);
    }
}

TEST(EarlierJournal, AnEarlierJournalCutShortIsRemovedAndTheTableKept) {
    TempFolder dir;
    const auto file = makeTable(dir / "t.dbf");
    const std::string before = readBytes(file);
    std::string journal = earlierJournal(before, {1, 2, 3});
    journal.resize(journal.size() - 20);  // its writing was cut short: no record was touched yet
    writeBytes(dir / ".t.dbf.undo", journal);
    Table t = Table::open(file);
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(std::filesystem::exists(dir / ".t.dbf.undo"));
}

// A change is done once the table's writes and then the journal's end are
// on the disk: a power cut after the statement returned finds the journal
// blank (or gone) and the change whole. Counted by the flushes asked for.
TEST(ChangeEnds, TheJournalsEndIsFlushedAfterTheTablesWrites) {
    struct Case {
        const char* name;
        int step;  // every step-th record changed
    };
    for (const Case& c : {Case{"a small journal, kept blank", 10}, Case{"a large journal, removed", 2}}) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const auto file = dir / "t.dbf";
        {
            Table t = Table::create(file, {{"ID", FieldType::Numeric, 6, 0}, {"TEXT", FieldType::Character, 250, 0}});
            Table::Appender out(t);
            for (int i = 0; i < 20000; ++i) out.append({std::int64_t(i), std::string("OLD")});
        }
        // The appends go to the disk before the first change that may count
        // on them; counted apart from the change's own flushes.
        const std::uint64_t beforeAppends = detail::flushCount();
        flushWrittenTables();
        EXPECT_EQ(detail::flushCount() - beforeAppends, 1u);
        Table t = Table::open(file);
        for (int round = 0; round < 2; ++round) {
            std::map<std::uint32_t, std::string> images;
            for (std::uint32_t r = std::uint32_t(round); r < 20000 / 2 / std::uint32_t(c.step) * 2; r += std::uint32_t(c.step)) {
                std::string image(std::size_t(t.recordLength()), '\0');
                ASSERT_EQ(t.readRecords(r, 1, image.data(), image.size()), 1u);
                t.encodeFieldInto(1, std::string("NEW"), image.data());
                images.emplace(r, image);
            }
            const bool journalMade = round == 0 || c.step == 2;
            const std::uint64_t before = detail::flushCount();
            t.replaceRecords(images);
            // The journal, the table, the journal's end (its blanking, or the
            // folder after its removal); a journal made anew flushes its folder too.
            EXPECT_EQ(detail::flushCount() - before, journalMade ? 4u : 3u) << "round " << round;
        }
    }
}

TEST(ChangeEnds, AStatementChangingOneRecordIsOnTheDiskWhenItReturns) {
    TempFolder dir;
    makeTable(dir / "status.dbf");
    db::Database database(dir.path());
    const std::uint64_t before = detail::flushCount();
    EXPECT_EQ(database.exec("UPDATE STATUS SET NAME = 'SENT 12/14/2026' WHERE ID = 17"), 1);
    EXPECT_GE(detail::flushCount() - before, 1u);
    // A work table of the run is not flushed.
    markWorkTable(dir / "status.dbf");
    const std::uint64_t work = detail::flushCount();
    EXPECT_EQ(database.exec("UPDATE STATUS SET NAME = 'AGAIN' WHERE ID = 18"), 1);
    EXPECT_EQ(detail::flushCount(), work);
}

}  // namespace
}  // namespace qm::dbf
