#include "batch/run_completion.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "batch/unmarked_claims.h"
#include "batch/finished_claims.h"
#include "batch/batch_driver.h"
#include "batch/run_fakes.h"
#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "common/tables/outbox_table.h"
#include "common/tables/run_tables.h"
#include "platform/fs/fs.h"
#include "support/altapoint5_marks_tables.h"

namespace qm::batch {
namespace {

namespace fsys = std::filesystem;
using dlg::UserReply;
using testing::RecordingConnection;
using testing::RunSetup;

std::string text(const db::RowSet& rows, std::size_t row, const char* column) {
    const auto& v = rows.at(row, column);
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string("<null>");
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    char out[16];
    std::strftime(out, sizeof out, "%Y-%m-%d", std::localtime(&now));
    return out;
}

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        common::tables::CreateTempHXTable(run.data);
        common::tables::CreateErrorTable(run.data);
        run.db().exec("INSERT INTO ERRORS (CHARTNO, REASON) VALUES ('X', 'a reason')");
    }
    void claim(std::int64_t ucn, const std::string& chartNo, const std::string& batch = " 42", bool excluded = false) {
        run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, FNAME, DOS1, CHARGE, BATCH, "
                      "EXCLUDED, ELEXFXD) VALUES (?, 'MC', 'Medicare', ?, 'DOE', 'JANE', '2026-12-01', 100, ?, ?, "
                      "'MC0042.F01')",
                      {ucn, chartNo, batch.empty() ? db::Value{} : db::Value{batch}, excluded});
    }
    // The completion as the driver runs it, with the run's AltaPoint connection.
    void complete(std::unique_ptr<apdb::Connection> connection = nullptr) {
        BatchRunPorts ports = run.ports();
        common::ErrorGuard guard(run.prompter, "tmrGo_Timer");
        RunCompletion(ports, guard, std::move(connection)).run();
    }
    // AltaPoint 5 with a chosen practice, its statements recorded.
    std::unique_ptr<apdb::Connection> altaPoint(std::function<void(const apdb::Command&)> failWith = {}) {
        run.shared.IsAltaPoint = true;
        run.shared.APTableType = "ADS_CDX";
        run.shared.APPracticePrefix = "PR";
        return std::make_unique<RecordingConnection>(log, std::move(failWith));
    }
    // Each statement run, shortened to "U <invoice>" / "H <invoice> <batch>",
    // and "D <invoice> <batch>" for a history row taken back.
    std::vector<std::string> marks() const {
        std::vector<std::string> out;
        for (const auto& c : log->executed) {
            std::string line = c.text.rfind("UPDATE", 0) == 0 ? "U" : c.text.rfind("DELETE", 0) == 0 ? "D" : "H";
            for (const auto& p : c.params) line += " " + std::to_string(std::get<std::int64_t>(p));
            out.push_back(line);
        }
        return out;
    }
    void setMarking(std::uint32_t value) {
        run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(value));
    }

    RunSetup run;
    std::shared_ptr<RecordingConnection::Log> log = std::make_shared<RecordingConnection::Log>();
};

TEST_F(Completion, TheRemainingClaimsGoIntoTheHistoryCutToItsWidths) {
    // One claim with every text longer than its HISTORY column, and one excluded.
    run.db().exec(
        "INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, FNAME, MINIT, DOS1, DOS2, PROCMOD, CHARGE, "
        "DXCODE1, DXCODE2, DXCODE3, DXCODE4, PROVIDER, PROV_ID, REF_LNAME, DATE_CREA, ELEXFXD, BATCH, AMT_PD, "
        "EXCLUDED) VALUES (1, 'MC', 'MEDICARE PART B OF SOUTH OHIO', 'ACCOUNT0001-0000012345', "
        "'WOLFESCHLEGELSTEINHAUSENBERGERDORFF', 'MAXIMILIANUS', 'QX', '2026-12-01', '2026-12-02', '99213 25', "
        "125.5, '4019.12345', '250.00', 'V70', NULL, 'SUNNYDALE FAMILY CLINIC AND URGENT CARE CENTER', "
        "'PV00000012345678', 'WELBY-HUNTINGTON-SMYTHE', '2026-12-12', 'MC0042.F01', ' 42', 0, 0)");
    claim(2, "CH2", " 42", true);
    bool excludedGoneAtReports = false;
    run.reports.onShow = [&] {
        excludedGoneAtReports = run.db().queryAll("SELECT UCN FROM HIST_TMP").rows.size() == 1;
    };

    complete();

    const auto history = run.db().queryAll("SELECT * FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 1u);
    const std::pair<const char*, const char*> expected[] = {
        {"CARRIER", "MEDICARE PART"},         {"CHARTNO", "ACCOUNT0001-00000"},
        {"LNAME", "WOLFESCHLEGELSTEINHA"},    {"FNAME", "MAXIMILIANUS"},
        {"MINIT", "Q"},                       {"DOS1", "2026-12-01"},
        {"DOS2", "2026-12-02"},               {"PROCMOD", "99213 25"},
        {"DXCODE1", "4019."},                 {"DXCODE2", "250.0"},
        {"DXCODE3", "V70"},                   {"DXCODE4", "<null>"},
        {"PROVIDER", "SUNNYDALE FAMILY CLINIC AND URGEN"}, {"PROV_ID", "PV0000001234567"},
        {"REF_LNAME", "WELBY-HUNTINGTON-SMY"}, {"DATE_CREA", "2026-12-12"},
        {"BATCH", " 42"},                     {"ELEXFXD", "MC0042.F01"},
    };
    for (const auto& [column, value] : expected) EXPECT_EQ(text(history, 0, column), value) << column;
    EXPECT_DOUBLE_EQ(std::get<double>(history.at(0, "CHARGE")), 125.5);

    EXPECT_TRUE(excludedGoneAtReports);
    EXPECT_EQ(run.reports.calls, 1);
    EXPECT_FALSE(run.tableThere("HIST_TMP"));
    EXPECT_FALSE(run.tableThere("ERRORS"));
    EXPECT_TRUE(run.prompter.calls().empty());  // general mode: no marking question
    EXPECT_EQ(run.outbox.unloaded, 1);           // nothing listed: unloaded
    EXPECT_EQ(run.outbox.slid, 0);
    EXPECT_TRUE(run.progress.hidden);
    EXPECT_TRUE(run.progress.unloaded);
}

TEST_F(Completion, WithEveryClaimExcludedNothingReachesTheHistory) {
    claim(1, "A-1", " 42", true);
    claim(2, "A-2", " 42", true);
    run.outbox.rows.add(intake::OutboxRow{"BATCH 42", {}});
    bool histTmpAtReports = true;
    run.reports.onShow = [&] { histTmpAtReports = run.tableThere("HIST_TMP"); };
    auto connection = altaPoint();
    setMarking(1);

    complete(std::move(connection));

    EXPECT_FALSE(histTmpAtReports);
    EXPECT_EQ(run.reports.calls, 1);
    EXPECT_FALSE(run.tableThere("HISTORY"));
    EXPECT_FALSE(run.tableThere("ERRORS"));
    EXPECT_TRUE(log->executed.empty());
    EXPECT_TRUE(log->closed);
    EXPECT_FALSE(run.progress.hidden);  // hidden only for the history append
    EXPECT_EQ(run.outbox.slid, 1);      // it lists a file: it slides into view
}

TEST_F(Completion, WithoutHistTmpTheReportsStillRunAndErrorsGo) {
    run.db().dropTable("HIST_TMP");  // the user declined to go on after a stop
    complete();
    EXPECT_EQ(run.reports.calls, 1);
    EXPECT_FALSE(run.tableThere("HISTORY"));
    EXPECT_FALSE(run.tableThere("ERRORS"));
    EXPECT_TRUE(run.progress.unloaded);
}

TEST_F(Completion, AnOlderHistoryWithoutBatchIsUpgradedAndTheAppendMadeAgain) {
    run.db().createTable("HISTORY", {{"CHARTNO", dbf::FieldType::Character, 17, 0},
                                     {"LNAME", dbf::FieldType::Character, 20, 0},
                                     {"CARRIER", dbf::FieldType::Character, 14, 0}});
    run.db().exec("INSERT INTO HISTORY (CHARTNO, LNAME, CARRIER) VALUES ('OLD1', 'EARLIER', 'Medicare')");
    claim(1, "NEW1");

    complete();

    EXPECT_TRUE(run.prompter.calls().empty());
    const auto history = run.db().queryAll("SELECT CHARTNO, BATCH FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 2u);
    EXPECT_EQ(text(history, 0, "CHARTNO"), "OLD1");
    EXPECT_EQ(text(history, 1, "CHARTNO"), "NEW1");
    EXPECT_EQ(text(history, 1, "BATCH"), " 42");
    EXPECT_TRUE(run.tableThere("HistOld"));
    EXPECT_FALSE(run.tableThere("HIST_TMP"));
}

// ApMarkClaims: 0 never, 1 always, 2 (and absent) ask, anything else never.
TEST_F(Completion, TheMarkingSettingDecidesWhetherInvoicesAreMarked) {
    struct Case {
        std::optional<std::uint32_t> setting;
        std::optional<UserReply> answer;  // to the marking question
        bool marked;
    } cases[] = {
        {std::nullopt, UserReply::Yes, true}, {std::nullopt, UserReply::No, false}, {2u, UserReply::Yes, true},
        {0u, std::nullopt, false},            {1u, std::nullopt, true},             {7u, std::nullopt, false},
    };
    for (const Case& c : cases) {
        RunSetup fresh;
        common::tables::CreateTempHXTable(fresh.data);
        auto add = [&](std::int64_t ucn, const char* chartNo, const char* batch) {
            fresh.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (?, ?, ?, 0, 'F1')",
                            {ucn, std::string(chartNo), std::string(batch)});
        };
        add(1, "ACC1-5678", " 42");
        add(2, "ACC1-5678", " 42");  // a second row of the same invoice: marked once
        add(3, "1234", " 42");       // no invoice
        add(4, "ACC2-91", " 43");
        if (c.setting) fresh.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(*c.setting));
        if (c.answer) fresh.prompter.reply(*c.answer);
        if (c.marked) fresh.prompter.reply(UserReply::OK);  // the box that names the claim without an invoice
        fresh.shared.IsAltaPoint = true;
        fresh.shared.APTableType = "ADS_CDX";
        fresh.shared.APPracticePrefix = "PR";
        auto freshLog = std::make_shared<RecordingConnection::Log>();
        BatchRunPorts ports = fresh.ports();
        common::ErrorGuard guard(fresh.prompter, "tmrGo_Timer");
        RunCompletion(ports, guard, std::make_unique<RecordingConnection>(freshLog)).run();

        const std::string label = c.setting ? std::to_string(*c.setting) : "absent";
        const std::size_t asked = c.answer ? 1 : 0;
        ASSERT_EQ(fresh.prompter.calls().size(), asked + (c.marked ? 1 : 0)) << label;
        if (c.answer) {
            EXPECT_EQ(fresh.prompter.calls()[0].title, "Mark these claims as printed in AltaPoint?");
            EXPECT_EQ(fresh.prompter.calls()[0].buttons, dlg::Buttons::YesNo);
            EXPECT_EQ(fresh.prompter.processEventsCalls(), 1) << label;
        }
        if (c.marked) {
            EXPECT_EQ(fresh.prompter.calls()[asked].text,
                      UnmarkedClaimsText("\r\n1234 (batch 42, no invoice number in its chart number)"))
                << label;
        }
        std::vector<std::string> texts;
        for (const auto& cmd : freshLog->executed) {
            std::string line = cmd.text.substr(0, cmd.text.find(' '));
            for (const auto& p : cmd.params) line += " " + std::to_string(std::get<std::int64_t>(p));
            texts.push_back(line);
        }
        // The history row first, the mark following it.
        const std::vector<std::string> all = {"INSERT 5678 42", "UPDATE 5678", "INSERT 91 43", "UPDATE 91"};
        EXPECT_EQ(texts, c.marked ? all : std::vector<std::string>{}) << label;
        EXPECT_EQ(fresh.db().queryAll("SELECT CHARTNO FROM HISTORY").rows.size(), 4u) << label;
    }
}

TEST_F(Completion, NoPracticeChosenMeansNoMarksAndNoQuestion) {
    claim(1, "ACC-5");
    auto connection = altaPoint();
    run.shared.APPracticePrefix.clear();
    complete(std::move(connection));
    EXPECT_TRUE(run.prompter.calls().empty());
    EXPECT_TRUE(log->executed.empty());
}

TEST_F(Completion, AClaimWhoseCarrierFileWasNeverFinishedIsNeitherMarkedNorKept) {
    claim(1, "ACC-5678");
    claim(2, "ACC-91", " 43");
    run.db().exec("UPDATE HIST_TMP SET ELEXFXD = NULL WHERE UCN = 2");  // its carrier's finishing stopped
    auto connection = altaPoint();
    setMarking(1);
    complete(std::move(connection));
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 5678 42", "U 5678"}));
    const db::RowSet history = run.db().queryAll("SELECT CHARTNO FROM HISTORY");
    ASSERT_EQ(history.rows.size(), 1u);
    EXPECT_EQ(text(history, 0, "CHARTNO"), "ACC-5678");
}

TEST_F(Completion, AnInvoiceInUseOffersRetryOrCancelWhenMarkingAlways) {
    claim(1, "ACC-5678");
    claim(2, "ACC-91");
    claim(3, "ACC-17", " 44");
    int attempts5678 = 0;
    auto connection = altaPoint([&](const apdb::Command& c) {
        const auto invoice = std::get<std::int64_t>(c.params.at(0));
        const bool update = c.text.rfind("UPDATE", 0) == 0;
        if (update && ((invoice == 5678 && ++attempts5678 == 1) || invoice == 91))
            throw apdb::ApdbError(apdb::ErrorKind::RecordInUse, apdb::kRecordInUseNumber, "in use");
    });
    setMarking(1);
    run.prompter.reply(UserReply::Retry).reply(UserReply::Cancel).reply(UserReply::OK);

    complete(std::move(connection));

    ASSERT_EQ(run.prompter.calls().size(), 3u);
    EXPECT_EQ(run.prompter.calls()[2].text, UnmarkedClaimsText("\r\nACC-91 (batch 42)"));
    const auto& box = run.prompter.calls()[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, InvoiceInUseText());
    EXPECT_EQ(box.text.substr(0, 34), "Error Updating Billing History: \r\n");
    EXPECT_EQ(box.buttons, dlg::Buttons::RetryCancel);
    EXPECT_EQ(box.icon, dlg::Icon::Critical);
    // 5678 marked after Retry; 91 left alone, its history row taken back; 17 marked.
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 5678 42", "U 5678", "H 91 42", "D 91 42", "H 17 44", "U 17"}));
}

// The run's connection could not be opened when the run started: the marks
// open it again, and Retry in the error box reaches a server that is back.
TEST_F(Completion, WithoutTheRunsConnectionRetryConnectsAgain) {
    claim(1, "ACC-5678");
    claim(2, "ACC-17", " 44");
    altaPoint();
    setMarking(1);
    int opened = 0;
    RunCompletion::Reopen reopen = [&]() -> std::unique_ptr<apdb::Connection> {
        if (++opened == 1)
            throw apdb::ApdbError(apdb::ErrorKind::Failed, -2147467259, "the server is not reachable");
        return std::make_unique<RecordingConnection>(log);
    };
    run.prompter.reply(UserReply::Retry);

    BatchRunPorts ports = run.ports();
    common::ErrorGuard guard(run.prompter, "tmrGo_Timer");
    RunCompletion(ports, guard, nullptr, reopen).run();

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    EXPECT_NE(run.prompter.calls()[0].text.find("the server is not reachable"), std::string::npos)
        << run.prompter.calls()[0].text;
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 5678 42", "U 5678", "H 17 44", "U 17"}));
}

TEST_F(Completion, AnInvoiceInUseGetsTheErrorBoxWhenTheUserWasAsked) {
    claim(1, "ACC-5678");
    claim(2, "ACC-17", " 44");
    auto connection = altaPoint([&](const apdb::Command& c) {
        if (c.text.rfind("UPDATE", 0) == 0 && std::get<std::int64_t>(c.params.at(0)) == 5678)
            throw apdb::ApdbError(apdb::ErrorKind::RecordInUse, apdb::kRecordInUseNumber, "in use");
    });
    run.prompter.reply(UserReply::Yes).reply(UserReply::Ignore).reply(UserReply::OK);

    complete(std::move(connection));

    ASSERT_EQ(run.prompter.calls().size(), 3u);
    EXPECT_EQ(run.prompter.calls()[1].buttons, dlg::Buttons::AbortRetryIgnore);
    EXPECT_NE(run.prompter.calls()[1].text.find("Error -2147217900: in use\r\nin tmrGo_Timer"), std::string::npos);
    // Ignore: the invoice in use is not marked, its history row is taken
    // back, and it is named and listed.
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 5678 42", "D 5678 42", "H 17 44", "U 17"}));
    EXPECT_EQ(run.prompter.calls()[2].text, UnmarkedClaimsText("\r\nACC-5678 (batch 42)"));
    const auto listed = UnmarkedClaims(run.data);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].chartNo, "ACC-5678");
    EXPECT_EQ(listed[0].practice, PracticeKey(run.shared));
}

// The run ended between finishing a carrier's file and storing the out-box
// (killed while the next carrier was checked): the next start lists the
// finished file in the out-box from what is on disk, and its claims are in a
// batch that waits there, not one that went out.
TEST_F(Completion, AFinishedFileTheOutboxNeverStoredIsOfferedAtTheNextStart) {
    const fsys::path folder = run.tmp.path() / "carriers" / "BS";
    fsys::create_directories(folder);
    ASSERT_TRUE(fs::writeFile(folder / "BS261214.F00", "ISA*"));
    run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, CHARGE, BATCH, EXCLUDED, ELEXFXD, "
                  "CAR_PATH) VALUES (?, 'BS', 'Blue Shield', ?, 'DOE', ?, ' 3', 0, 'BS261214.F00', ?)",
                  {std::int64_t{1}, std::string("OBRIEN1-5004"), 230.0, folder.string() + "/"});
    run.db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, CHARGE, BATCH, EXCLUDED, ELEXFXD, "
                  "CAR_PATH) VALUES (?, 'BS', 'Blue Shield', ?, 'DOE', ?, ' 3', 0, 'BS261214.F00', ?)",
                  {std::int64_t{2}, std::string("OBRIEN1-5005"), 20.0, folder.string() + "/"});
    KeepRunPractice(run.data, "postgres://127.0.0.1:5432/practice");

    for (int start = 0; start < 2; ++start) {  // a second settle adds nothing more
        SettleLeftOverRunClaims(run.data);
        const auto status = run.db().queryAll("SELECT FILE, ABBR, BATCH, STATUS, SENT, CLMCNT, CLMAMT FROM STATUS");
        ASSERT_EQ(status.rows.size(), 1u);
        EXPECT_EQ(text(status, 0, "FILE"), (folder / "BS261214.F00").string());
        EXPECT_EQ(text(status, 0, "BATCH"), "3");
        EXPECT_EQ(text(status, 0, "STATUS"), "Ready to Send!");
        EXPECT_EQ(text(status, 0, "SENT"), "<null>");
        EXPECT_EQ(std::get<std::int64_t>(status.at(0, "CLMCNT")), 2);
        EXPECT_DOUBLE_EQ(std::get<double>(status.at(0, "CLMAMT")), 250.0);
        common::tables::CreateTempHXTable(run.data);
        run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD, CAR_PATH) VALUES (1, "
                      "'OBRIEN1-5004', ' 3', 0, 'BS261214.F00', ?)",
                      {folder.string() + "/"});
    }
    const auto listed = UnmarkedClaims(run.data);
    ASSERT_FALSE(listed.empty());
    EXPECT_TRUE(BatchWaitsInOutbox(run.data, listed[0].batch));
    const std::string question = UnmarkedClaimQuestion("OBRIEN1-5004", listed[0], true);
    EXPECT_EQ(question.find("already went out"), std::string::npos) << question;
    EXPECT_NE(question.find("waits in the out-box"), std::string::npos) << question;
}

// The run ended after its history append, before its claim table went: the
// next settle appends nothing twice, and a file whose claims are not in the
// history yet still reaches it.
TEST_F(Completion, ARunTableLeftAfterItsHistoryAppendIsNotAppendedTwice) {
    const fsys::path folder = run.tmp.path() / "carriers" / "BS";
    fsys::create_directories(folder);
    ASSERT_TRUE(fs::writeFile(folder / "BS261214.F00", "ISA*"));
    ASSERT_TRUE(fs::writeFile(folder / "BS261214.F01", "ISA*"));
    const char* insert = "INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, CHARGE, BATCH, EXCLUDED, "
                         "ELEXFXD, CAR_PATH) VALUES (?, 'BS', 'Blue Shield', ?, 'DOE', ?, ?, 0, ?, ?)";
    run.db().exec(insert, {std::int64_t{1}, std::string("C-5004"), 230.0, std::string(" 3"),
                           std::string("BS261214.F00"), folder.string() + "/"});
    run.db().exec(insert, {std::int64_t{2}, std::string("C-5005"), 20.0, std::string(" 3"),
                           std::string("BS261214.F00"), folder.string() + "/"});
    AppendRunClaimsToHistory(run.data);  // the append made, then the run ended
    run.db().exec(insert, {std::int64_t{3}, std::string("C-5006"), 10.0, std::string(" 4"),
                           std::string("BS261214.F01"), folder.string() + "/"});
    KeepRunPractice(run.data, std::string(kNoPractice));

    SettleLeftOverRunClaims(run.data);

    const auto history = run.db().queryAll("SELECT CHARTNO, BATCH FROM HISTORY ORDER BY CHARTNO");
    ASSERT_EQ(history.rows.size(), 3u);
    EXPECT_EQ(text(history, 0, "CHARTNO"), "C-5004");
    EXPECT_EQ(text(history, 1, "CHARTNO"), "C-5005");
    EXPECT_EQ(text(history, 2, "CHARTNO"), "C-5006");
    EXPECT_FALSE(run.db().tableExists("HIST_TMP"));
}

// The run ended before its history append, and its finished file was sent
// from the out-box before the next start: the claims the settle brings into
// the history carry the send's date; a file still waiting leaves its claims
// unsent.
TEST_F(Completion, AFileSentBeforeItsClaimsReachedTheHistoryGivesThemItsDate) {
    const fsys::path folder = run.tmp.path() / "carriers" / "BS";
    fsys::create_directories(folder);
    const char* insert = "INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, CHARGE, BATCH, EXCLUDED, "
                         "ELEXFXD, CAR_PATH) VALUES (?, 'BS', 'Blue Shield', ?, 'DOE', ?, ?, 0, ?, ?)";
    for (const auto& [ucn, chart, batch, file] :
         {std::tuple{1, "C-5004", " 3", "BS261214.F00"}, std::tuple{2, "C-5005", " 3", "BS261214.F00"},
          std::tuple{3, "C-5006", " 4", "BS261214.F01"}}) {
        ASSERT_TRUE(fs::writeFile(folder / file, "ISA*"));
        run.db().exec(insert, {std::int64_t{ucn}, std::string(chart), 10.0, std::string(batch), std::string(file),
                               folder.string() + "/"});
    }
    KeepRunPractice(run.data, std::string(kNoPractice));
    if (!run.tableThere("STATUS"))
        common::tables::OutBoxCreateStatusTable(run.data);
    for (const auto& [file, batch] : {std::pair{"BS261214.F00", "3"}, std::pair{"BS261214.F01", "4"}})
        run.db().exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS) VALUES (?, 'BS', 'Blue Shield', ?, ?)",
                      {(folder / file).string(), std::string(batch), std::string("Ready to Send!")});
    {
        db::Database db(run.data);
        stampSentFile(db, "BS261214.F00", "BS", *common::DateTime::fromParts(2026, 12, 15, 9, 30));
    }

    SettleLeftOverRunClaims(run.data);

    const auto history = run.db().queryAll("SELECT CHARTNO, DATE_SENT FROM HISTORY ORDER BY CHARTNO");
    ASSERT_EQ(history.rows.size(), 3u);
    EXPECT_EQ(text(history, 0, "DATE_SENT"), "2026-12-15");
    EXPECT_EQ(text(history, 1, "DATE_SENT"), "2026-12-15");
    EXPECT_EQ(text(history, 2, "DATE_SENT"), "<null>");
}

// A claim table an earlier run left is settled under the practice it was
// made for: its claims that went out are listed for that practice alone, for
// none after a run outside AltaPoint mode, and for every practice when the
// table came without its practice (an older run).
TEST_F(Completion, ALeftOverRunTableIsListedUnderItsOwnPractice) {
    struct Case {
        std::optional<std::string> kept;
        std::vector<std::string> listedFor;
    };
    const Case cases[] = {
        {"ADS_CDX:/practices/a|PA", {"ADS_CDX:/practices/a|PA"}},
        {std::string(kNoPractice), {}},
        {std::nullopt, {""}},
    };
    for (const Case& c : cases) {
        fs::removeFile(run.data / "APUnmarked.txt");
        if (!run.tableThere("HIST_TMP"))
            common::tables::CreateTempHXTable(run.data);
        claim(1, "ACC-5001");
        if (c.kept)
            KeepRunPractice(run.data, *c.kept);
        SettleLeftOverRunClaims(run.data);
        std::vector<std::string> practices;
        for (const auto& entry : UnmarkedClaims(run.data))
            practices.push_back(entry.practice);
        EXPECT_EQ(practices, c.listedFor) << c.kept.value_or("(none kept)");
        EXPECT_FALSE(RunPractice(run.data)) << "the practice goes with its table";
        EXPECT_FALSE(run.tableThere("HIST_TMP"));
    }
}

TEST_F(Completion, AnInvoiceOrBatchThatIsNoNumberGetsTheErrorBoxAndIsNotMarked) {
    claim(1, "ACC-12A");       // invoice text not a number: the row is passed over
    claim(2, "ACC-77", "");    // no batch: no history row, so not marked either
    claim(3, "ACC-78", "x1");  // batch not a number: the same
    claim(4, "ACC-79", " 44");
    auto connection = altaPoint();
    setMarking(1);
    run.prompter.reply(UserReply::Ignore).reply(UserReply::Ignore).reply(UserReply::Ignore).reply(UserReply::OK);

    complete(std::move(connection));

    ASSERT_EQ(run.prompter.calls().size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(run.prompter.calls()[i].text.rfind("Error 13: Type mismatch", 0), 0u) << run.prompter.calls()[i].text;
    // The claims whose marks were not both made are named.
    EXPECT_EQ(run.prompter.calls()[3].text,
              UnmarkedClaimsText("\r\nACC-12A (batch 42, no invoice number in its chart number)\r\nACC-77 (batch )"
                                 "\r\nACC-78 (batch x1)"));
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 79 44", "U 79"}));
    EXPECT_EQ(run.db().queryAll("SELECT CHARTNO FROM HISTORY").rows.size(), 4u);
}

TEST_F(Completion, AClaimWhoseChartNumberHoldsNoInvoiceIsNamedNotPassedOverInSilence) {
    claim(1, "5004", "3");  // a bare number: no invoice to mark
    claim(2, "ACC-80", "3");
    auto connection = altaPoint();
    setMarking(1);
    run.prompter.reply(UserReply::OK);

    complete(std::move(connection));

    ASSERT_EQ(run.prompter.calls().size(), 1u);
    EXPECT_EQ(run.prompter.calls()[0].text,
              UnmarkedClaimsText("\r\n5004 (batch 3, no invoice number in its chart number)"));
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 80 3", "U 80"}));
}

// The run's claims as HIST_TMP rows: texts wider than HISTORY's columns,
// blanks, dates, amounts, and a row deleted from the file.
void fillRunClaims(RunSetup& run) {
    common::tables::CreateTempHXTable(run.data);
    run.db().exec(
        "INSERT INTO HIST_TMP (UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, FNAME, MINIT, DOS1, DOS2, PROCMOD, CHARGE, "
        "DXCODE1, DXCODE2, DXCODE3, DXCODE4, PROVIDER, PROV_ID, REF_LNAME, DATE_CREA, DATE_SENT, ELEXFXD, BATCH, "
        "DATE_PD, AMT_PD, EXCLUDED) VALUES (1, 'MC', 'MEDICARE PART B OF SOUTH OHIO', 'ACCOUNT0001-0000012345', "
        "'WOLFESCHLEGELSTEINHAUSENBERGERDORFF', 'MAXIMILIANUS', 'QX', '2026-12-01', '2026-12-02', '99213 25', "
        "125.5, '4019.12345', '250.00', 'V70', NULL, 'SUNNYDALE FAMILY CLINIC AND URGENT CARE CENTER', "
        "'PV00000012345678', 'WELBY-HUNTINGTON-SMYTHE', '2026-12-12', '2026-12-13', 'MC0042.F01', ' 42', "
        "'2026-12-20', 99.99, 0)");
    run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, CHARGE) VALUES (2, 'GONE', 1)");
    run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, LNAME, CHARGE, AMT_PD) VALUES (3, ' A-7 ', 'O''NEIL', "
                  "-12.3456, 0)");
    run.db().exec("INSERT INTO HIST_TMP (UCN) VALUES (4)");  // every history column blank
    run.db().exec("DELETE FROM HIST_TMP WHERE UCN = 2");
}

// The live records of a table file, their bytes as written.
std::vector<std::string> recordsOf(const fsys::path& file) {
    const dbf::Table table = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
    std::vector<std::string> out;
    for (std::uint32_t r = 0; r < table.recordCount(); ++r) {
        std::string record(static_cast<std::size_t>(table.recordLength()), '\0');
        table.readRecords(r, 1, record.data(), record.size());
        out.push_back(record);
    }
    return out;
}

// The whole append copies records; an append of chosen rows runs the
// statement. Both write the same bytes.
// The user's No is on disk before the first recorded row is taken back: a
// run killed in the take-back is finished, not marked, by the next start.
TEST_F(Completion, TheAnswerNoIsKeptBeforeTheFirstRecordedRowIsTakenBack) {
    claim(1, "ACC-5678");
    setMarking(2);
    run.prompter.reply(UserReply::No);
    ASSERT_TRUE(fs::writeFile(run.data / ".HIST_TMP.recorded", "5678\t42\r\n"));
    std::vector<std::optional<bool>> keptAtTakeBack;
    complete(altaPoint([&](const apdb::Command& c) {
        if (c.text.rfind("DELETE", 0) == 0)
            keptAtTakeBack.push_back(RunMarksAnswer(run.data));
    }));
    // Whether another run keeps the pair, then its row.
    EXPECT_EQ(marks(), (std::vector<std::string>{"H 5678 42", "D 5678 42"}));
    EXPECT_EQ(keptAtTakeBack, (std::vector<std::optional<bool>>{false}));
    // The settled table takes its answer with it.
    EXPECT_FALSE(run.db().tableExists("HIST_TMP"));
    EXPECT_EQ(RunMarksAnswer(run.data), std::nullopt);
}

// The answer cannot be kept (its path is taken by a folder): the error box.
// Abort ends the run before the take-back, the table left for the next
// start to ask again; Ignore takes the rows back all the same; Retry writes
// the answer again and takes back nothing twice.
TEST(RunMarksAnswer, AnAnswerThatCannotBeKeptGetsTheErrorBox) {
    struct Case {
        const char* name;
        std::vector<UserReply> boxes;  // after the question's No
        std::vector<std::string> statements;
        bool tableLeft;
    } cases[] = {
        {"Abort", {UserReply::Abort}, {}, true},
        {"Ignore", {UserReply::Ignore, UserReply::Ignore}, {"SELECT 5678 42", "D 5678 42"}, false},
        {"Retry once the folder is gone", {UserReply::Retry}, {"SELECT 5678 42", "D 5678 42"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup run;
        common::tables::CreateTempHXTable(run.data);
        run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (1, 'ACC-5678', ' 42', 0, "
                      "'F1')");
        run.shared.IsAltaPoint = true;
        run.shared.APTableType = "ADS_CDX";
        run.shared.APPracticePrefix = "PR";
        run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(2));
        ASSERT_TRUE(fs::writeFile(run.data / ".HIST_TMP.recorded", "5678\t42\r\n"));
        fsys::create_directories(run.data / ".HIST_TMP.marks" / "in the way");
        run.prompter.reply(UserReply::No);
        for (const UserReply reply : c.boxes)
            run.prompter.reply(reply);
        // The error box, through which the user clears the way before Retry.
        struct ErrorBoxes : dlg::Prompter {
            dlg::ScriptedPrompter* script = nullptr;
            fsys::path inTheWay;
            dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                                      dlg::Icon icon, int defaultButton) override {
                const dlg::UserReply reply = script->messageBox(text, title, buttons, icon, defaultButton);
                if (reply == dlg::UserReply::Retry)
                    fsys::remove_all(inTheWay);
                return reply;
            }
            std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                                const std::string& value, bool masked) override {
                return script->inputBox(prompt, title, value, masked);
            }
        } errorBoxes;
        errorBoxes.script = &run.prompter;
        errorBoxes.inTheWay = run.data / ".HIST_TMP.marks";
        auto log = std::make_shared<RecordingConnection::Log>();
        BatchRunPorts ports = run.ports();
        common::ErrorGuard guard(errorBoxes, "tmrGo_Timer");
        RunCompletion(ports, guard, std::make_unique<RecordingConnection>(log)).run();

        ASSERT_GE(run.prompter.calls().size(), 2u);
        EXPECT_EQ(run.prompter.calls()[1].buttons, dlg::Buttons::AbortRetryIgnore);
        std::vector<std::string> made;
        for (const auto& cmd : log->executed) {
            std::string line = cmd.text.rfind("DELETE", 0) == 0 ? "D" : cmd.text.substr(0, cmd.text.find(' '));
            for (const auto& p : cmd.params) line += " " + std::to_string(std::get<std::int64_t>(p));
            made.push_back(line);
        }
        EXPECT_EQ(made, c.statements);
        EXPECT_EQ(run.db().tableExists("HIST_TMP"), c.tableLeft);
    }
}

// An AltaPoint 5 practice in the run's folder ("altapoint") whose bills
// `invoices` wait pending, and the run's marks set as `markSetting` says.
db::Database pendingPractice(RunSetup& run, std::initializer_list<std::int64_t> invoices,
                             std::uint32_t markSetting) {
    const fsys::path practice = run.tmp.path() / "altapoint";
    fsys::create_directories(practice);
    db::Database ap(practice);
    testsupport::makeAltaPoint5MarksTables(ap);
    for (std::int64_t invoice : invoices)
        ap.exec("INSERT INTO PR11 VALUES (?, 'Y', 'Y', 1, 1, 1, 1, NULL, 'P')", {invoice});
    run.shared.IsAltaPoint = true;
    run.shared.APDataFolder = practice.string();
    run.shared.APTableType = "ADS_CDX";
    run.shared.APPracticePrefix = "PR";
    run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(markSetting));
    return ap;
}

// A claim table left by a run that ended in its marks (AltaPoint 5): the
// answer its user gave decides, whatever the setting says now; without one
// the setting decides as at the end of a run, the same question put when it
// says ask. A refusal takes the recorded rows back (those still there) and
// lists the claims as gone out unmarked, so that the next Get Claims asks.
TEST(LeftOverMarks, TheKeptAnswerOrTheSettingDecidesAndARefusalTakesTheRowsBack) {
    struct Case {
        const char* name;
        const char* kept;  // the answer file's text; none kept
        std::uint32_t setting;
        std::optional<UserReply> asked;  // the answer to the question, when it is put
        bool oneRowGoneAlready;
        bool marked;
    } cases[] = {
        {"No kept, the question's Yes not asked", "no\r\n", 2, std::nullopt, false, false},
        {"No kept, one row taken back already", "no\r\n", 1, std::nullopt, true, false},
        {"Yes kept, the setting never now", "yes\r\n", 0, std::nullopt, false, true},
        {"none kept, asked: Yes", nullptr, 2, UserReply::Yes, false, true},
        {"none kept, asked: No", nullptr, 2, UserReply::No, false, false},
        {"a word neither yes nor no: asked again", "perhaps\r\n", 2, UserReply::No, false, false},
        {"none kept, always", nullptr, 1, std::nullopt, false, true},
        {"none kept, never", nullptr, 0, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup run;
        db::Database ap = pendingPractice(run, {5678, 91, 9999}, c.setting);

        // What the run left: its finished claims, recorded as their files were finished.
        common::tables::CreateTempHXTable(run.data);
        KeepRunPractice(run.data, PracticeKey(run.shared));
        for (const auto& [ucn, chart, batch, file] :
             {std::tuple{1, "ACC1-5678", " 42", "F1"}, std::tuple{2, "ACC2-91", " 43", "F2"},
              std::tuple{3, "ACC3-9999", " 43", ""}})
            run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (?, ?, ?, 0, ?)",
                          {std::int64_t{ucn}, std::string(chart), std::string(batch), std::string(file)});
        RecordFinishedFileClaims(run.shared, "F1", 42);
        RecordFinishedFileClaims(run.shared, "F2", 43);
        ASSERT_EQ(ap.queryAll("SELECT INVOICE FROM PR24").rows.size(), 2u);
        if (c.kept) {
            ASSERT_TRUE(fs::writeFile(run.data / ".HIST_TMP.marks", c.kept));
        }
        if (c.oneRowGoneAlready)
            ap.exec("DELETE FROM PR24 WHERE INVOICE = 5678");
        if (c.asked)
            run.prompter.reply(*c.asked);

        const auto marked = SettleLeftOverMarks(run.shared, &run.store, &run.markQuestion);
        EXPECT_EQ(run.prompter.calls().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(run.prompter.calls()[0].title, "Mark these claims as printed in AltaPoint?");
            EXPECT_EQ(run.prompter.calls()[0].text,
                      "Would you like Quillmark to mark these claims as printed in your AltaPoint Practice?");
        }
        SettleLeftOverRunClaims(run.data, nullptr, marked);

        using Pairs = std::set<std::pair<std::int32_t, std::int64_t>>;
        const Pairs all{{91, 43}, {5678, 42}};
        EXPECT_EQ(marked, c.marked ? all : Pairs());
        const auto bills = ap.queryAll("SELECT INVOICE, PENDING FROM PR11 ORDER BY INVOICE");
        EXPECT_EQ(text(bills, 0, "PENDING"), c.marked ? "N" : "Y");  // 91
        EXPECT_EQ(text(bills, 1, "PENDING"), c.marked ? "N" : "Y");  // 5678
        EXPECT_EQ(text(bills, 2, "PENDING"), "Y");                   // never finished
        EXPECT_EQ(ap.queryAll("SELECT INVOICE FROM PR24").rows.size(), c.marked ? 2u : 0u);
        // Refused, the claims that went out are listed as gone out
        // unmarked; marked, none is.
        std::set<std::string> listed;
        for (const UnmarkedClaim& u : UnmarkedClaims(run.data))
            listed.insert(u.chartNo);
        const std::set<std::string> wentOut{"ACC1-5678", "ACC2-91"};
        EXPECT_EQ(listed, c.marked ? std::set<std::string>() : wentOut);
        EXPECT_FALSE(run.db().tableExists("HIST_TMP"));
        EXPECT_EQ(RunMarksAnswer(run.data), std::nullopt);
        EXPECT_TRUE(RunRecordedClaims(run.data).empty());
    }
}

// The batch run's own settling (claim files run directly, not Get Claims)
// of a left-over table whose marks it finishes, by the setting or by the
// user's Yes: the user is told which claims it marked billed, claim by claim
// with their batches, as Get Claims tells it.
TEST(LeftOverMarks, TheBatchRunsOwnSettlingTellsTheMarksItFinishedClaimByClaim) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked: Yes" : "always");
        RunSetup run;
        db::Database ap = pendingPractice(run, {5678, 91}, asked ? kMarkAsk : kMarkAlways);
        common::tables::CreateTempHXTable(run.data);
        KeepRunPractice(run.data, PracticeKey(run.shared));
        run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (1, 'ACC1-5678', ' 42', 0, "
                      "'F1'), (2, 'ACC2-91', ' 43', 0, 'F2')");
        RecordFinishedFileClaims(run.shared, "F1", 42);
        RecordFinishedFileClaims(run.shared, "F2", 43);

        // A claim file run directly: its one claim stops before its check.
        ASSERT_TRUE(fs::writeFile(run.data / "claims.837", "ISA*"));
        run.queue("Medicare", "MC", (run.data / "claims.837").string());
        run.intake.stopAfter[(run.data / "claims.837").string()] = "move";
        if (asked)
            run.prompter.reply(UserReply::Yes);
        run.prompter.reply(UserReply::OK);
        BatchDriver driver(run.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed);

        std::vector<std::string> told;
        for (const auto& call : run.prompter.calls())
            if (call.icon == dlg::Icon::Information)
                told.push_back(call.text);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], InterruptedMarksFinishedText("\r\nACC1-5678 (batch 42)\r\nACC2-91 (batch 43)"));
        EXPECT_EQ(told[0].rfind("Quillmark finished the marks of a claim run that was interrupted before it made "
                                "them: these claims of its claim files are now marked billed in AltaPoint:\r\n"
                                "ACC1-5678 (batch 42)\r\nACC2-91 (batch 43)",
                                0),
                  0u)
            << told[0];
        const auto bills = ap.queryAll("SELECT INVOICE, PENDING FROM PR11 ORDER BY INVOICE");
        EXPECT_EQ(text(bills, 0, "PENDING"), "N");
        EXPECT_EQ(text(bills, 1, "PENDING"), "N");
    }
}

// A refusal whose take-back cannot reach the practice (its folder out of
// reach): the rows stay, claiming the claims; the take-backs are kept, named
// to the user, and the next start makes them once the practice is back.
TEST(LeftOverMarks, ATakeBackThatCannotReachThePracticeIsKeptForTheNextStart) {
    RunSetup run;
    const fsys::path practice = run.tmp.path() / "altapoint", away = run.tmp.path() / "away";
    db::Database ap = pendingPractice(run, {5678, 91}, 2);
    common::tables::CreateTempHXTable(run.data);
    KeepRunPractice(run.data, PracticeKey(run.shared));
    run.db().exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (1, 'ACC1-5678', ' 42', 0, "
                  "'F1'), (2, 'ACC2-91', ' 43', 0, 'F2')");
    RecordFinishedFileClaims(run.shared, "F1", 42);
    RecordFinishedFileClaims(run.shared, "F2", 43);
    ASSERT_TRUE(fs::writeFile(run.data / ".HIST_TMP.marks", "no\r\n"));

    fsys::rename(practice, away);
    SettleLeftOverRunClaims(run.data, nullptr, SettleLeftOverMarks(run.shared, &run.store, &run.markQuestion));
    const auto pending = PendingTakeBacks(run.data);
    ASSERT_EQ(pending.size(), 2u);
    const std::string box = PendingTakeBacksText(pending, "");
    EXPECT_NE(box.find("\r\n    invoice 5678 (batch 42)"), std::string::npos) << box;
    EXPECT_NE(box.find("\r\n    invoice 91 (batch 43)"), std::string::npos) << box;
    EXPECT_NE(box.find("tries again the next time it starts"), std::string::npos) << box;

    // The next start, the practice still away: nothing is lost.
    std::string why;
    EXPECT_EQ(RetryPendingTakeBacks(run.shared, &why).size(), 2u);
    EXPECT_FALSE(why.empty());
    // Then back.
    fsys::rename(away, practice);
    ASSERT_EQ(ap.queryAll("SELECT INVOICE FROM PR24").rows.size(), 2u);
    EXPECT_TRUE(RetryPendingTakeBacks(run.shared).empty());
    EXPECT_EQ(db::Database(practice).queryAll("SELECT INVOICE FROM PR24").rows.size(), 0u);
    EXPECT_TRUE(PendingTakeBacks(run.data).empty());
    EXPECT_FALSE(fs::findCaseBlind(run.data, "APTakeBacks.txt"));
}

TEST(HistoryAppend, TheRecordCopyWritesWhatTheStatementWrites) {
    RunSetup copied, stated;
    fillRunClaims(copied);
    fillRunClaims(stated);

    AppendRunClaimsToHistory(copied.data);
    AppendRunClaimsToHistory(stated.data, "1 = 1");

    const auto records = recordsOf(copied.db().tablePath("HISTORY"));
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(records, recordsOf(stated.db().tablePath("HISTORY")));
}

// A value HISTORY cannot hold (here a charge too wide for a narrower CHARGE)
// fails the append with HISTORY left as it was, whichever way it is made.
TEST(HistoryAppend, AValueHistoryCannotHoldLeavesItAsItWas) {
    for (const char* where : {"", "1 = 1"}) {
        RunSetup run;
        fillRunClaims(run);
        std::vector<dbf::FieldDef> fields = run.db().fields("HIST_TMP");
        std::erase_if(fields, [](const dbf::FieldDef& f) {
            return f.name == "UCN" || f.name == "CAR_ABBR" || f.name == "CAR_PATH" || f.name == "EXCLUDED";
        });
        for (dbf::FieldDef& f : fields)
            if (f.name == "CHARGE") f = {"CHARGE", dbf::FieldType::Numeric, 5, 2};  // 125.50 is wider
        run.db().createTable("HISTORY", fields);
        run.db().exec("INSERT INTO HISTORY (CHARTNO, CHARGE) VALUES ('EARLIER', 1.5)");
        const auto before = recordsOf(run.db().tablePath("HISTORY"));

        EXPECT_THROW(AppendRunClaimsToHistory(run.data, where), db::DbError) << where;

        EXPECT_EQ(recordsOf(run.db().tablePath("HISTORY")), before) << where;
    }
}

TEST(MarkStatementsTest, EachAltaPointVersionHasItsForms) {
    using apdb::Dialect;
    const auto v5 = MarkStatements(Dialect::LocalTables, "ADS_CDX", "PR");
    EXPECT_EQ(v5.billingUpdate,
              "UPDATE PR11 SET PENDING = 'N', PRINT_FLAG = 'N', FLAG1 = 0, INS1_RESUB = 0, FLAG2 = 0, FLAG3 = 0, "
              "INS1_DATE = Date(), INS1_STAT = 'S' WHERE INVOICE = ?");
    EXPECT_EQ(v5.billingHistory, "INSERT INTO PR24 (INVOICE, BATCH, METHOD, DATE) VALUES (?, ?, 'Quillmark', Date())");
    const auto v6 = MarkStatements(Dialect::LocalTables, "ADS_ADT", "PR");
    EXPECT_EQ(v6.billingUpdate, v5.billingUpdate);
    EXPECT_EQ(v6.billingHistory,
              "INSERT INTO PR24 (INVOICE, BATCH, RPT_CODE, METHOD, DATE, NOTES) VALUES (?, ?, 'Quillmark', 'I', "
              "Date(), 'Billed Electronically via Quillmark')");
    const auto v7 = MarkStatements(Dialect::PostgreSql, "postgres", "");
    EXPECT_EQ(v7.billingUpdate,
              "UPDATE billing SET pending = False, print_flag = 'N', flag1 = False, ins1_resub = False, flag2 = False, "
              "flag3 = False, ins1_date = CURRENT_DATE, ins1_stat = 'S' WHERE invoice = ?");
    EXPECT_EQ(v7.billingHistory,
              "INSERT INTO billing_history (invoice, batch, method, date) VALUES (?, ?, 'Quillmark', CURRENT_DATE)");
    EXPECT_EQ(v7.billingTakeBack, "DELETE FROM billing_history WHERE invoice = ? AND batch = ? AND method = "
                                  "'Quillmark' AND date = CURRENT_DATE");
    // The prefix is a table name: nothing but letters, digits and '_'.
    for (const char* bad : {"", "P R", "P;DROP", "P'"})
        EXPECT_THROW(MarkStatements(Dialect::LocalTables, "ADS_CDX", bad), NumberedError) << bad;
}

TEST(MarkStatementsTest, InvoiceAndBatchNumbers) {
    EXPECT_EQ(InvoiceOf("1234-5678"), 5678);
    EXPECT_EQ(InvoiceOf("ACC- 17 "), 17);
    EXPECT_EQ(InvoiceOf("1234"), std::nullopt);
    // An account code holding "-": the invoice follows the last one.
    EXPECT_EQ(InvoiceOf("SMI-001-5678"), 5678);
    EXPECT_EQ(InvoiceOf("A--5"), 5);
    for (const char* bad : {"A-", "A-7-B", "A-5678; DELETE", "A-1.5"}) {
        try {
            InvoiceOf(bad);
            ADD_FAILURE() << bad;
        } catch (const NumberedError& e) {
            EXPECT_EQ(e.number(), 13) << bad;
        }
    }
    try {
        InvoiceOf("A-99999999999");
        ADD_FAILURE();
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 6);
    }
    EXPECT_EQ(BatchNumberOf(" 42"), 42);
    for (const char* bad : {"", "  ", "4 2", "42)"}) EXPECT_THROW(BatchNumberOf(bad), NumberedError) << bad;
}

// The run's AltaPoint connection over real practice tables: AltaPoint 5
// opened from the settings, AltaPoint 6's forms through the same backend.
TEST(MarkingPracticeTables, InvoicesAreMarkedBilledInTheAltaPointTables) {
    for (const char* apTableType : {"ADS_CDX", "ADS_ADT"}) {
        RunSetup run;
        const fsys::path practice = run.tmp.path() / "altapoint";
        fsys::create_directories(practice);
        db::Database ap(practice);
        testsupport::makeAltaPoint5MarksTables(ap, std::string(apTableType) == "ADS_ADT");
        for (std::int64_t invoice : {5678, 9999})
            ap.exec("INSERT INTO PR11 VALUES (?, 'Y', 'Y', 1, 1, 1, 1, NULL, 'P')", {invoice});

        common::tables::CreateTempHXTable(run.data);
        run.db().exec(
            "INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (1, 'ACC-5678', ' 42', 0, 'F1')");
        run.store.set(testing::kAppSettingsKey, "ApMarkClaims", reg::Value::dword(1));
        run.shared.IsAltaPoint = true;
        run.shared.APDataFolder = practice.string();
        run.shared.APTableType = apTableType;
        run.shared.APPracticePrefix = "PR";
        run.queue("", "ZZ", "APDDL");

        BatchDriver driver(run.ports());
        EXPECT_EQ(driver.tmrGo_Timer(), RunEnd::Completed) << apTableType;
        EXPECT_TRUE(run.prompter.calls().empty()) << run.prompter.calls().front().text;

        const auto billing = ap.queryAll("SELECT * FROM PR11");
        EXPECT_EQ(text(billing, 0, "PENDING"), "N");
        EXPECT_EQ(text(billing, 0, "PRINT_FLAG"), "N");
        EXPECT_EQ(std::get<std::int64_t>(billing.at(0, "FLAG1")), 0);
        EXPECT_EQ(std::get<std::int64_t>(billing.at(0, "INS1_RESUB")), 0);
        EXPECT_EQ(text(billing, 0, "INS1_DATE"), today());
        EXPECT_EQ(text(billing, 0, "INS1_STAT"), "S");
        EXPECT_EQ(text(billing, 1, "PENDING"), "Y");  // not in the run

        const auto rows = ap.queryAll("SELECT * FROM PR24");
        ASSERT_EQ(rows.rows.size(), 1u) << apTableType;
        EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "INVOICE")), 5678);
        EXPECT_EQ(std::get<std::int64_t>(rows.at(0, "BATCH")), 42);
        EXPECT_EQ(text(rows, 0, "DATE"), today());
        if (std::string(apTableType) == "ADS_CDX") {
            EXPECT_EQ(text(rows, 0, "METHOD"), "Quillmark");
        } else {
            EXPECT_EQ(text(rows, 0, "RPT_CODE"), "Quillmark");
            EXPECT_EQ(text(rows, 0, "METHOD"), "I");
            EXPECT_EQ(text(rows, 0, "NOTES"), "Billed Electronically via Quillmark");
        }
        EXPECT_EQ(run.db().queryAll("SELECT CHARTNO FROM HISTORY").rows.size(), 1u);

        // A mark that could not follow takes back exactly the row written today.
        ap.exec("INSERT INTO PR24 (INVOICE, BATCH, DATE) VALUES (5678, 41, '2020-01-02')");
        ap.exec(MarkStatements(apdb::Dialect::LocalTables, apTableType, "PR").billingTakeBack,
                {std::int64_t{5678}, std::int64_t{42}});
        const auto left = ap.queryAll("SELECT BATCH FROM PR24");
        ASSERT_EQ(left.rows.size(), 1u) << apTableType;
        EXPECT_EQ(std::get<std::int64_t>(left.at(0, "BATCH")), 41);
    }
}

}  // namespace
}  // namespace qm::batch
