// Get Claims on an AltaPoint 7 practice, as it weighs claims earlier runs
// of its data folder hold: a run whose claim file waits nowhere in the
// folder any more, and an interrupted run whose marks the start finishes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "altapoint/ap7/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/template_table.h"
#include "batch/finished_claims.h"
#include "batch/unmarked_claims.h"
#include "common/registry_routines.h"
#include "common/tables/outbox_table.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"

namespace qm::altapoint::ap7 {
namespace {

namespace fsx = std::filesystem;
const fsx::path kFixtures = fsx::path(QM_FIXTURES_DIR) / "altapoint7";

// Runs each statement of a script (statements end in ";" at a line end).
void runScript(apdb::Connection& connection, const fsx::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    std::string statement;
    std::istringstream lines(all.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--", 0) == 0)
            continue;
        statement += line + "\n";
        if (!line.empty() && line.back() == ';') {
            statement.resize(statement.size() - 2);
            connection.execute({statement, {}});
            statement.clear();
        }
    }
}

std::string text(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v))
        return std::to_string(static_cast<std::int64_t>(*d));
    return "<null>";
}

std::int64_t count(apdb::Connection& connection, const std::string& sql, const db::Params& params = {}) {
    return static_cast<std::int64_t>(db::asReal(connection.query({sql, params}).rows.at(0).at(0)));
}

class HeldClaimsAP7 : public ::testing::Test {
protected:
    HeldClaimsAP7() {
        testsupport::makeTablesFromFolder(kFixtures / "templates", inst.data());
        testsupport::makeTablesFromFolder(kFixtures / "generator", inst.data());
        runScript(*connection, kFixtures / "generator.sql");
        shared.DataFolder = inst.data().string();
        shared.IsAltaPoint = true;
        shared.PMSName = "AltaPoint";
        shared.ClaimType = "PROF";
        const apdb::ConnectionSettings server = practice.settings();
        shared.APTableType = "postgres";
        shared.PGServer = server.server;
        shared.PGPort = server.port;
        shared.PGLastDatabase = server.database;
        shared.PGUser = server.user;
        shared.PGPassword = server.password;
        common::RegistryRoutines::at(inst.store(), common::kApplicationSettings)
            .SetRegistryValue("BATCHID", 41, reg::ValueType::DWord);
    }

    GeneratorEnd run() {
        AP7ClaimData data(*connection, inst.data());
        return RunGenerator({shared, inst.store(), prompter, outbox, view}, data, LoadTemplate(inst.data(), "PROF"),
                            AltaPoint7Policy(), now);
    }

    // The chart numbers of the run's claim table, in its order.
    std::vector<std::string> charts() {
        std::vector<std::string> out;
        if (!fsx::exists(inst.data() / "HIST_TMP.dbf"))
            return out;
        const db::RowSet hx = db::Database(inst.data()).queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
        for (std::size_t r = 0; r < hx.rows.size(); ++r)
            out.push_back(text(hx.at(r, "CHARTNO")));
        return out;
    }

    testsupport::SampleInstallation inst{"ap7held"};
    testsupport::PgDatabase practice{"qm_ap7held"};
    std::unique_ptr<apdb::PgConnection> connection = practice.connect();
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    testsupport::NoGeneratorView view;
    common::DateTime now = common::DateTime::now();
};

// An earlier run of this data folder claimed invoice 1001 in batch 7, and
// nothing of that run waits in the folder any more (the folder was restored
// from a backup, or the file went out and its marks were made by hand and
// the bill set pending again): the claim is named as that run's, and a Yes
// that sends it again gives the claim back, so that no later Get Claims asks
// about it. Where the run's file still waits in the out-box, or the run is
// another data folder's, the claim is asked about as before, and stays
// claimed at No.
TEST_F(HeldClaimsAP7, AClaimOfAnEarlierRunWhoseFileWaitsNowhereIsGivenBackAtYesAndNotAskedAgain) {
    const std::string folderKey = batch::DataFolderKey(inst.data());
    struct Case {
        const char* name;
        std::string run;
        bool waitsInOutbox;
        bool lost;
    };
    const Case cases[] = {
        {"this folder's run, its file waiting in the out-box", folderKey + ".0badc0de", true, false},
        {"another data folder's run", "aaaaaaaa.bbbbbbbb", false, false},
        {"this folder's run, its file waiting nowhere", folderKey + ".0badc0de", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        batch::PracticeClaimKeys keys(*connection, shared);  // made when missing
        connection->execute({"DELETE FROM quillmark_claims", {}});
        connection->execute({"DELETE FROM billing_history", {}});
        if (db::Database(inst.data()).tableExists("STATUS"))
            db::Database(inst.data()).exec("DELETE FROM STATUS");
        keys.claim(1001, 7, c.run);
        connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1001, 7, "
                             "'Quillmark', CURRENT_DATE - 3)",
                             {}});
        if (c.waitsInOutbox) {
            if (!db::Database(inst.data()).tableExists("STATUS"))
                common::tables::OutBoxCreateStatusTable(inst.data());
            db::Database(inst.data())
                .exec("INSERT INTO STATUS (FILE, ABBR, BATCH, STATUS) VALUES (?, 'MC', '7', 'Ready to Send!')",
                      {(inst.data() / "carriers" / "MC" / "MC261201.F00").string()});
        }
        const std::size_t before = prompter.calls().size();
        prompter.reply(c.lost ? dlg::UserReply::Yes : dlg::UserReply::No);
        ASSERT_EQ(run(), GeneratorEnd::Completed);
        ASSERT_EQ(prompter.calls().size(), before + 1);
        const std::string& asked = prompter.calls().back().text;
        EXPECT_EQ(prompter.calls().back().defaultButton, 2) << asked;
        const std::string kept = "SELECT count(*) FROM quillmark_claims WHERE invoice = 1001 AND run = ?";
        if (!c.lost) {
            EXPECT_EQ(asked.rfind("Claim GUA001-1001 is in batch 7 of another run (this workstation or another one", 0),
                      0u)
                << asked;
            EXPECT_EQ(asked.find("gives back"), std::string::npos) << asked;
            EXPECT_EQ(count(*connection, kept, {c.run}), 1);
            EXPECT_EQ(charts(), (std::vector<std::string>{"MUL001-1004", "GUA001-1002", "O'NE01-1005", "MUL001-1008"}));
            continue;
        }
        EXPECT_EQ(asked.rfind("Claim GUA001-1001 " + LostRunClaimText(7) + ":", 0), 0u) << asked;
        EXPECT_NE(asked.find("gives back the earlier run's claim of it"), std::string::npos) << asked;
        EXPECT_EQ(charts(), (std::vector<std::string>{"MUL001-1004", "GUA001-1002", "GUA001-1001", "O'NE01-1005",
                                                      "MUL001-1008"}));
        // Given back: the key, and the row no other run keeps.
        EXPECT_EQ(count(*connection, kept, {c.run}), 0);
        EXPECT_EQ(count(*connection, "SELECT count(*) FROM billing_history WHERE invoice = 1001 AND batch = 7"), 0);

        // The next Get Claims (this run never finished a file) asks nothing.
        ASSERT_EQ(run(), GeneratorEnd::Completed);
        EXPECT_EQ(prompter.calls().size(), before + 1) << prompter.calls().back().text;
        EXPECT_EQ(charts().size(), 5u);
    }
}

// Two claims held by runs of this data folder whose files wait nowhere any
// more are asked about in one box; its Yes gives both claims back.
TEST_F(HeldClaimsAP7, TheOneBoxOfSeveralLostClaimsGivesThemAllBackAtYes) {
    const std::string lostRun = batch::DataFolderKey(inst.data()) + ".0badc0de";
    batch::PracticeClaimKeys keys(*connection, shared);
    keys.claim(1001, 7, lostRun);
    keys.claim(1005, 8, lostRun);
    prompter.reply(dlg::UserReply::Yes);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string& asked = prompter.calls()[0].text;
    EXPECT_EQ(asked, HeldClaimsQuestion("\r\nGUA001-1001: " + LostRunClaimText(7) +
                                        "; Yes gives back the earlier run's claim of it\r\nO'NE01-1005: " +
                                        LostRunClaimText(8) + "; Yes gives back the earlier run's claim of it"));
    EXPECT_EQ(count(*connection, "SELECT count(*) FROM quillmark_claims WHERE run = ?", {lostRun}), 0);
    EXPECT_EQ(charts().size(), 5u);
}

// The run of this data folder that finished both carriers' files was
// interrupted before its marks. The next Get Claims finishes those marks as
// it begins, under the "always" marks setting without a question, under
// "ask" at the start's question answered Yes: either way it says so, naming
// each claim and its batch, and leaves them out of its own file without
// calling them another run's (they are marked billed now, in the out-box's
// files).
TEST_F(HeldClaimsAP7, TheFinishedMarksOfAnInterruptedRunAreToldAndItsClaimsLeftOut) {
    for (const std::int32_t setting : {1, 2}) {
        SCOPED_TRACE(setting == 1 ? "always" : "ask, answered Yes");
        common::RegistryRoutines::at(inst.store(), common::kApplicationSettings)
            .SetRegistryValue("ApMarkClaims", setting, reg::ValueType::DWord);
        connection->execute({"UPDATE billing SET pending = True WHERE invoice IN (1001, 1002, 1004, 1005, 1008)", {}});
        connection->execute({"DELETE FROM billing_history", {}});
        batch::PracticeClaimKeys(*connection, shared);
        connection->execute({"DELETE FROM quillmark_claims", {}});
        const std::size_t before = prompter.calls().size();
        ASSERT_EQ(run(), GeneratorEnd::Completed);
        ASSERT_EQ(prompter.calls().size(), before) << prompter.calls().back().text;
        // Both carriers' files finished and their claims recorded, as the
        // batch run does; then the run ends before its marks.
        db::Database data(inst.data());
        const db::RowSet files = data.queryAll("SELECT DISTINCT Trim(CAR_ABBR), Trim(BATCH) FROM HIST_TMP");
        ASSERT_EQ(files.rows.size(), 2u);
        for (const auto& row : files.rows) {
            const std::string abbr = text(row.at(0)), number = text(row.at(1));
            const std::string name = abbr + "1213" + number + ".F01";
            data.exec("UPDATE HIST_TMP SET ELEXFXD = ? WHERE Trim(CAR_ABBR) = ?", {name, abbr});
            batch::RecordFinishedFileClaims(shared, name, std::stoll(number));
        }
        std::string names;
        const db::RowSet finished = data.queryAll("SELECT CHARTNO, BATCH FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 "
                                                  "AND Trim(Coalesce(ELEXFXD, '')) <> ''");
        for (std::size_t r = 0; r < finished.rows.size(); ++r) {
            std::string number = text(finished.at(r, "BATCH"));
            number.erase(0, number.find_first_not_of(' '));
            names += "\r\n" + text(finished.at(r, "CHARTNO")) + " (batch " + number + ")";
        }
        ASSERT_EQ(finished.rows.size(), 5u);
        const std::string pending =
            "SELECT count(*) FROM billing WHERE pending AND invoice IN (1001, 1002, 1004, 1005, 1008)";
        ASSERT_EQ(count(*connection, pending), 5);

        if (setting == 2)
            prompter.reply(dlg::UserReply::Yes);  // the start's question
        prompter.reply(dlg::UserReply::OK);
        ASSERT_EQ(run(), GeneratorEnd::Completed);
        ASSERT_EQ(prompter.calls().size(), before + (setting == 2 ? 2u : 1u)) << prompter.calls().back().text;
        EXPECT_EQ(prompter.calls().back().text, FinishedMarksText(names));
        EXPECT_EQ(prompter.calls().back().buttons, dlg::Buttons::OKOnly);
        EXPECT_EQ(count(*connection, pending), 0);
        EXPECT_TRUE(charts().empty());
        EXPECT_TRUE(batch::UnmarkedClaims(inst.data()).empty());
    }
}

// A practice login that may only read and write rows (not the database's
// owner) gives a lost run's claim back as the owner does.
TEST_F(HeldClaimsAP7, ALoginOfRowsAloneGivesALostRunsClaimBack) {
    const std::string lostRun = batch::DataFolderKey(inst.data()) + ".0badc0de";
    batch::PracticeClaimKeys(*connection, shared).claim(1004, 9, lostRun);
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1004, 9, 'Quillmark', "
                         "CURRENT_DATE - 30)",
                         {}});
    testsupport::PgLogin rows(practice);
    {
        const apdb::ConnectionSettings s = rows.settings();
        shared.PGUser = s.user;
        shared.PGPassword = s.password;
        auto own = rows.connect();
        AP7ClaimData data(*own, inst.data());
        prompter.reply(dlg::UserReply::Yes);
        ASSERT_EQ(RunGenerator({shared, inst.store(), prompter, outbox, view}, data, LoadTemplate(inst.data(), "PROF"),
                               AltaPoint7Policy(), now),
                  GeneratorEnd::Completed);
    }
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Claim MUL001-1004 " + LostRunClaimText(9) + ":", 0), 0u)
        << prompter.calls()[0].text;
    EXPECT_EQ(count(*connection, "SELECT count(*) FROM quillmark_claims WHERE run = ?", {lostRun}), 0);
    EXPECT_EQ(count(*connection, "SELECT count(*) FROM billing_history WHERE invoice = 1004 AND batch = 9"), 0);
    EXPECT_EQ(charts().size(), 5u);
}

}  // namespace
}  // namespace qm::altapoint::ap7
