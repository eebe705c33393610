// The engine holds the work table's rows in memory while it checks a
// carrier; what it reads must still be what the table holds now: its own
// corrections, and anything else written while it checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tables/layouts.h"
#include "element_checks_harness.h"
#include "finishing/work_table.h"
#include "platform/dbf/dbf.h"
#include "temp_folder.h"
#include "validation/work_table_rows.h"
#include "work_rows_text.h"

namespace qm::validation {
namespace {

using checks_testing::CarrierChecks;
using Keys = std::vector<std::string>;
using rows_testing::describe;

class WorkTableReads : public CarrierChecks {};

TEST_F(WorkTableReads, ALaterRuleOfTheClaimReadsTheCorrectedSegment) {
    // A rule of the service line that looks back at the claim segment: an
    // office visit must be billed assigned (CLM07 "A").
    takeInClaims("conditional_rules.837");
    changeMC("INSERT INTO MCCONDIT (SEGINDEX1, ELEMENT1, SUBEL1, SEQ, REQ_BY, SEGINDEX2, ELEMENT2, SUBEL2, VALID, MSG) "
             "VALUES (16200, 1, 2, 1, '99213', 5500, 7, 0, 'A', 'An office visit is billed assigned.')");
    reply("{Ignore}");
    reply("C", "ONE");  // claim 1's CLM07 becomes "C" ...
    check();
    // ... which its service line then reads, as claim 2's reads its own "C".
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "C-16200-SV101-2-", "C-16200-SV101-2-"}));
    EXPECT_EQ(dialogs.shown[2].slots[9], dialogs.shown[0].slots[9]);
    EXPECT_EQ(dialogs.shown[2].slots[5], "C");
    EXPECT_EQ(rowsStartingWith("MC", "CLM*CH4301"), (Keys{"CLM*CH4301*100***11::1*Y*C*Y*Y*C~"}));
}

TEST_F(WorkTableReads, ACorrectionPutIntoAnotherSegmentIsReadThere) {
    // Entry two puts "XX" into claim 1's service date qualifier; the walk then
    // reaches that segment and finds "XX" there, not the "DT" it replaced.
    takeInClaims("conditional_rules.837");
    changeMC("UPDATE MCMATRIX SET SIZE = 2 WHERE ELEMENT_ID = 'CLM05-3'");
    reply("XX", "TWO");
    check();
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "V-17200-DTP02"}));
    EXPECT_EQ(dialogs.shown[2].slots[4], "XX");
    EXPECT_EQ(rowsStartingWith("MC", "DTP*472*XX"), (Keys{"DTP*472*XX*20261201~"}));
}

// Writes a row of the work table while the first error is shown, as another
// part of the program could.
class WritingDialogs : public ErrorDialogPort {
public:
    WritingDialogs(checks_testing::ScriptedDialogs& inner, std::function<void()> write)
        : inner_(inner), write_(std::move(write)) {}
    DialogClose showFoundError(ErrorDialogRequest& r) override { return wrote(inner_.showFoundError(r)); }
    DialogClose showFoundConditionalError(ErrorDialogRequest& r) override {
        return wrote(inner_.showFoundConditionalError(r));
    }

private:
    DialogClose wrote(DialogClose closed) {
        if (write_) std::exchange(write_, nullptr)();
        return closed;
    }
    checks_testing::ScriptedDialogs& inner_;
    std::function<void()> write_;
};

TEST_F(WorkTableReads, AWriteByAnotherPartOfTheProgramIsSeen) {
    takeInClaims("conditional_rules.837");
    WritingDialogs writing(dialogs, [&] {
        carrierDb("MC").exec("UPDATE MCANSI SET RAWDATA = ? WHERE RAWDATA = ?",
                             {std::string("DTP*472*XX*20261201~"), std::string("DTP*472*RD8*20261201-20261202~")});
    });
    EnginePorts ports{shared, *store, prompter, writing, progress, outbox, finishing};
    dbfCheckforErrors(ports, checkElement);
    // Claim 2's service date qualifier was changed during claim 1's first error.
    ASSERT_EQ(shownKeys(), (Keys{"C-5500-CLM05-3-", "C-5500-CLM07-", "C-5500-CLM05-3-", "V-17200-DTP02"}));
    EXPECT_NE(dialogs.shown[2].slots[9], dialogs.shown[0].slots[9]);
    EXPECT_EQ(dialogs.shown[2].slots[5], "XX");
    EXPECT_EQ(dialogs.shown[3].slots[4], "XX");
}

// The finishing of a checked carrier: the rows the check hands over, side by
// side with the work table as the finishing reads it from the file then.
class ComparingFinishing : public CarrierFinishingPort {
public:
    explicit ComparingFinishing(const common::SharedValues& shared) : shared_(shared) {}
    void AnsiPostFormats(int) override { ++unhanded; }
    void AnsiPostFormatsOfRows(int, finishing::WorkRowsRead& rows) override {
        handed.push_back(describe(rows.rows));
        finishing::WorkTable file(shared_.CurrentCarrierPath, shared_.CurrentCarrierAbbr);
        read.push_back(describe(file.rows()));
    }
    std::vector<std::vector<std::string>> handed, read;
    int unhanded = 0;

private:
    const common::SharedValues& shared_;
};

TEST_F(WorkTableReads, TheFinishingIsHandedTheRowsAsTheFileHoldsThem) {
    // Corrections by the check, a write by another part of the program, and
    // a segment longer than RAWDATA: the rows handed over are the file's.
    takeInClaims("conditional_rules.837");
    const std::string longRef = "REF*1C*" + std::string(243, 'A') + "   " + std::string(50, 'B') + "~";
    changeMC("INSERT INTO MCCONDIT (SEGINDEX1, ELEMENT1, SUBEL1, SEQ, REQ_BY, SEGINDEX2, ELEMENT2, SUBEL2, VALID, MSG) "
             "VALUES (16200, 1, 2, 1, '99213', 5500, 7, 0, 'A', 'An office visit is billed assigned.')");
    reply("{Ignore}");
    reply("C", "ONE");
    ComparingFinishing comparing(shared);
    WritingDialogs writing(dialogs, [&] {
        auto mc = carrierDb("MC");
        mc.exec("UPDATE MCANSI SET RAWDATA = ? WHERE RAWDATA = ?",
                {std::string("DTP*472*XX*20261201~"), std::string("DTP*472*RD8*20261201-20261202~")});
        // The provider's segment, walked by now: its first part ends in blanks.
        mc.exec("UPDATE MCANSI SET RAWDATA = ?, RAWDATA2 = ? WHERE RAWDATA = 'REF*1C*PV0000001~'",
                {longRef.substr(0, 250), longRef.substr(250)});
    });
    EnginePorts ports{shared, *store, prompter, writing, progress, outbox, comparing};
    dbfCheckforErrors(ports, checkElement);

    ASSERT_EQ(comparing.handed.size(), 1u);
    EXPECT_EQ(comparing.unhanded, 0);
    EXPECT_EQ(comparing.handed[0], comparing.read[0]);
    const auto has = [&](const std::string& text) {
        for (const auto& row : comparing.handed[0])
            if (row.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("CLM*CH4301*100***11::1*Y*C*Y*Y*C~"));  // the check's correction
    EXPECT_TRUE(has("DTP*472*XX*20261201~"));              // the other write
    EXPECT_TRUE(has(longRef));                             // both parts, RAWDATA's blanks kept
}

// A work table of many rows (their text held in several pieces), one with
// a deleted record before it and one longer than RAWDATA: the rows handed
// over are the file's, also after a write the check marks, one it does not,
// one that names another row than it changes, and an exclusion's statement.
TEST(WorkTableHandOver, TheRowsHandedOverAreTheFileRows) {
    testsupport::TempFolder tmp;
    const std::filesystem::path file = tmp.path() / "MCANSI.dbf";
    {
        dbf::Table table = dbf::Table::create(file, common::tables::RAW_ANSI().fields);
        dbf::Table::Appender append(table);
        for (std::int64_t i = 0; i < 400; ++i) {
            const std::string text = "NM1*IL*1*PATIENT" + std::to_string(i) + "*JANE****MI*" + std::string(40, 'X') + "~";
            append.append({std::string("2010BA"), std::string("MC"), std::int64_t{1}, std::int64_t{2}, 3 + i,
                           std::int64_t{0}, i / 4 + 1, i % 4, std::int64_t{3000}, text, std::monostate{}, i == 7});
        }
        append.append({std::string("2300"), std::string("MC"), std::int64_t{1}, std::int64_t{2}, std::int64_t{3},
                       std::int64_t{0}, std::int64_t{200}, std::int64_t{0}, std::int64_t{5500},
                       "NTE*ADD*" + std::string(239, 'A') + "   ", std::string("BBB~"), false});
        append.flush();
        table.setDeleted(5, true);
    }
    db::Database db(tmp.path());
    const auto fileRows = [&] { return describe(finishing::WorkTable(tmp.path(), "MC").rows()); };
    const auto handed = [&](const std::function<void(WorkTableRows&)>& between) {
        WorkTableRows rows;
        std::optional<db::Recordset> walk;
        EXPECT_TRUE(rows.open(db, "MCANSI", walk));
        EXPECT_EQ(walk->recordCount(), 400);
        between(rows);
        auto read = rows.handOver();
        return read ? describe(read->rows) : std::vector<std::string>{};
    };

    EXPECT_EQ(handed([](WorkTableRows&) {}), fileRows());

    const auto changed = handed([&](WorkTableRows& rows) {
        dbf::Table table = dbf::Table::open(file);
        const int raw = table.fieldIndex("RAWDATA");
        {
            WorkRowsWrite write(rows, 9);  // record 10
            table.put(10, raw, std::string("NM1*IL*1*CHANGED~"));
        }
        table.put(300, raw, std::string("NM1*IL*1*ALSO CHANGED~"));
    });
    EXPECT_EQ(changed, fileRows());
    ASSERT_EQ(changed.size(), 400u);
    EXPECT_EQ(changed[9].substr(changed[9].find("NM1")), "NM1*IL*1*CHANGED~");
    EXPECT_EQ(changed[299].substr(changed[299].find("NM1")), "NM1*IL*1*ALSO CHANGED~");
    EXPECT_EQ(changed.back().substr(changed.back().find("NTE")), "NTE*ADD*" + std::string(239, 'A') + "   BBB~");

    // An exclusion's statement, and a write that names another row than
    // the one it changes: the rows read are the records the writes changed.
    const auto excluded = handed([&](WorkTableRows& rows) {
        {
            dbf::Table table = dbf::Table::open(file);
            WorkRowsWrite write(rows, 9);
            table.put(50, table.fieldIndex("RAWDATA"), std::string("NM1*IL*1*NOT NAMED~"));
        }
        EXPECT_EQ(rows.text(49), "NM1*IL*1*NOT NAMED~");
        {
            WorkRowsWrite write(rows, WorkRowsWrite::kAnyRow);
            db.exec("UPDATE MCANSI SET EXCLUDED = 1 WHERE CLAIM = ?", {std::int64_t{20}});
        }
        for (long p = 74; p <= 79; ++p) EXPECT_EQ(rows.keys(p).excluded, p >= 75 && p <= 78) << p;
    });
    EXPECT_EQ(excluded, fileRows());
    ASSERT_EQ(excluded.size(), 400u);
    EXPECT_EQ(excluded[49].substr(excluded[49].find("NM1")), "NM1*IL*1*NOT NAMED~");
}

}  // namespace
}  // namespace qm::validation
