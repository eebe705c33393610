// Two programs bringing one table to the current layout at once, and a
// handle open on the table while another program rebuilds it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <string>

#include "common/tables/history_tables.h"
#include "common/tables/layouts.h"
#include "forked_child.h"
#include "platform/fs/fs.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldDef;
using dbf::FieldType;
using dbf::Value;
namespace stdfs = std::filesystem;

// A history of an older program (no BATCH, no ELEXFXD): a short record.
const std::vector<FieldDef> kOldHistory = {
    {"CHARTNO", FieldType::Character, 17, 0}, {"LNAME", FieldType::Character, 20, 0},
    {"FNAME", FieldType::Character, 12, 0},   {"CHARGE", FieldType::Numeric, 12, 2},
};

void makeOldHistory(const stdfs::path& file, int rows) {
    dbf::Table t = dbf::Table::create(file, kOldHistory);
    dbf::Table::Appender out(t);
    for (int i = 0; i < rows; ++i)
        out.append({Value{"C" + std::to_string(i)}, Value{std::string("SMITH")}, Value{std::string("ANN")},
                    Value{double(i % 1000) + 0.5}});
}

// The charts HISTORY holds, each once; fails the test for a chart twice.
std::set<std::string> chartsOnce(const stdfs::path& history) {
    std::set<std::string> charts;
    dbf::Table t = dbf::Table::open(history, dbf::Table::Mode::ReadOnly);
    const int chart = t.fieldIndex("CHARTNO");
    const std::uint32_t count = t.recordCount();
    for (std::uint32_t r = 0; r < count; ++r) {
        if (t.isDeleted(r)) continue;
        const Value v = t.get(r, chart);
        const std::string* s = std::get_if<std::string>(&v);
        if (!s) {
            ADD_FAILURE() << "record " << r << " has no chart";
            continue;
        }
        EXPECT_TRUE(charts.insert(*s).second) << *s << " twice";
    }
    return charts;
}

bool hasCurrentLayout(const stdfs::path& history) {
    const auto fields = dbf::Table::readDefinitions(history);
    if (fields.size() != HISTORY().fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name != HISTORY().fields[i].name) return false;
    return true;
}

TEST(RebuildTogether, TwoProgramsUpgradingOneHistoryLeaveEveryRowOnce) {
    constexpr int kRows = 8000;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempFolder folder;
        const stdfs::path history = folder.path() / "History.dbf";
        makeOldHistory(history, kRows);
        testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
            line.tell('r');
            if (line.hear() != 'g') return;
            UpdateHxStructure(folder.path());
            line.tell('d');
        });
        ASSERT_EQ(second.hear(), 'r');
        second.tell('g');
        UpdateHxStructure(folder.path());
        EXPECT_EQ(second.hear(), 'd');
        const int status = second.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second program ended with " << status;

        ASSERT_TRUE(hasCurrentLayout(history));
        EXPECT_EQ(chartsOnce(history).size(), std::size_t(kRows));
        EXPECT_FALSE(qm::fs::findCaseBlind(folder.path(), "History.dbf.new"));
    }
}

TEST(RebuildTogether, ASecondRebuildWaitsForTheFirstAndFindsTheNewLayout) {
    TempFolder folder;
    const stdfs::path history = folder.path() / "History.dbf";
    makeOldHistory(history, 50);
    // Another program holds the old table's write lock, as a rebuild under
    // way does; this program's rebuild waits for it.
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        dbf::Table old = dbf::Table::open(history);
        old.holdWrites();
        line.tell('h');
        if (line.hear() != 'g') return;
        // The first rebuild's end: the new table takes the name, then the
        // old table's lock goes.
        const stdfs::path fresh = folder.path() / "History.dbf.made";
        {
            dbf::Table made = dbf::Table::create(fresh, HISTORY().fields);
            made.append({Value{std::string("ONLY")}});
        }
        stdfs::rename(fresh, history);
        line.tell('d');
    });
    ASSERT_EQ(first.hear(), 'h');
    std::atomic<bool> waited{false};
    dbf::setLockWaitObserver([&](const dbf::LockWait& w) {
        if (w.stage == dbf::LockWait::Stage::Started) waited = true;
    });
    std::thread upgrade([&] {
        const UpgradeResult result = UpdateHxStructure(folder.path());
        EXPECT_FALSE(result.rebuilt);  // the other program made it anew
    });
    while (!waited) std::this_thread::yield();
    first.tell('g');
    EXPECT_EQ(first.hear(), 'd');
    first.kill();
    upgrade.join();
    dbf::setLockWaitObserver(nullptr);
    EXPECT_TRUE(hasCurrentLayout(history));
    EXPECT_EQ(chartsOnce(history), std::set<std::string>{"ONLY"});
    EXPECT_FALSE(qm::fs::findCaseBlind(folder.path(), "HistOld.dbf"));
}

// A handle of the old table, open while another program rebuilds it: each
// of its reads and writes fails once with LayoutChanged (nothing read into,
// or written from, what was sized for the old record), and then works on
// the new table.
TEST(RebuildTogether, AHandleOpenAcrossAnotherProgramsRebuildTakesTheNewLayout) {
    using Use = std::function<void(dbf::Table&)>;
    const std::vector<std::pair<const char*, Use>> uses = {
        {"isDeleted", [](dbf::Table& t) { (void)t.isDeleted(0); }},
        {"get", [](dbf::Table& t) { (void)t.get(0, t.fieldIndex("CHARGE")); }},
        {"getRecord", [](dbf::Table& t) { (void)t.getRecord(0); }},
        {"raw", [](dbf::Table& t) { (void)t.raw(0, t.fieldIndex("CHARGE")); }},
        {"recordCount", [](dbf::Table& t) { (void)t.recordCount(); }},
        {"put", [](dbf::Table& t) { t.put(0, t.fieldIndex("CHARGE"), Value{1.5}); }},
        {"append", [](dbf::Table& t) { t.append({Value{std::string("NEW")}}); }},
        {"putImage",
         [](dbf::Table& t) {
             std::string image(std::size_t(t.recordLength()), ' ');
             image.replace(1, 3, "PUT");  // CHARTNO comes first in both layouts
             t.putImage(0, image);
         }},
        {"buffered appends",
         [](dbf::Table& t) {
             dbf::Table::Appender out(t);
             out.append({Value{std::string("NEW")}});
             out.flush();
         }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const stdfs::path history = folder.path() / "History.dbf";
        makeOldHistory(history, 30);
        dbf::Table handle = dbf::Table::open(history);
        std::unique_ptr<dbf::Table::Appender> pending;
        if (std::string(name) == "buffered appends") {
            // Records encoded for the old layout wait in the buffer.
            pending = std::make_unique<dbf::Table::Appender>(handle);
            pending->append({Value{std::string("OLD")}, {}, {}, Value{3.5}});
        }
        {
            testsupport::ForkedChild other([&](const testsupport::ForkedChild::Line& line) {
                UpdateHxStructure(folder.path());
                line.tell('d');
            });
            ASSERT_EQ(other.hear(), 'd');
            other.wait();
        }
        if (pending) {
            try {
                pending->flush();
                ADD_FAILURE() << "records of the old layout went into the new table";
            } catch (const dbf::DbfError& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::LayoutChanged);
            }
            pending.reset();
        } else {
            try {
                use(handle);
                ADD_FAILURE() << "no LayoutChanged";
            } catch (const dbf::DbfError& e) {
                EXPECT_EQ(e.kind(), dbf::ErrorKind::LayoutChanged) << e.what();
            }
        }
        EXPECT_EQ(handle.fields().size(), HISTORY().fields.size());
        EXPECT_NO_THROW(use(handle));
        EXPECT_EQ(chartsOnce(history).count("C29"), 1u);
        EXPECT_EQ(chartsOnce(history).count("OLD"), 0u);
    }
}

}  // namespace
}  // namespace qm::common::tables
