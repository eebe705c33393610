#include "altapoint/ap7/claim_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "altapoint/claim_keys_rights.h"
#include "altapoint/generator_run.h"
#include "batch/finished_claims.h"
#include "altapoint/template_table.h"
#include "batch/practice_run.h"
#include "batch/unmarked_claims.h"
#include "common/tables/history_tables.h"
#include "common/registry_routines.h"
#include "platform/fs/fs.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/forked_child.h"
#include "support/pg_server.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"

namespace qm::altapoint::ap7 {
namespace {

namespace fsx = std::filesystem;
using batch::ListUnmarkedClaims;
using batch::UnmarkedClaimQuestion;
using batch::UnmarkedClaims;
const fsx::path kFixtures = fsx::path(QM_FIXTURES_DIR) / "altapoint7";

struct View : GeneratorView {
    void showCarrier(const std::string& name) override { carriers.push_back(name); }
    void showClaim(const std::string& text) override { claims.push_back(text); }
    void setProgressMaximum(std::int64_t) override {}
    void setProgress(std::int64_t) override {}
    void showField(const std::string& text) override { fields.push_back(text); }
    std::vector<std::string> carriers, claims, fields;
};

// Separators shown as '*', ':' and '~', one segment a line.
std::string readable(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == kElementSeparator)
            out += '*';
        else if (c == kSubElementSeparator)
            out += ':';
        else if (c == kSegmentTerminator)
            out += '~';
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Runs each statement of a script (statements end in ";" at a line end).
void runScript(apdb::Connection& connection, const fsx::path& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str(), statement;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--", 0) == 0)
            continue;
        statement += line + "\n";
        if (!line.empty() && line.back() == ';') {
            statement.pop_back();
            statement.pop_back();
            connection.execute({statement, {}});
            statement.clear();
        }
    }
}

class AP7Generator : public ::testing::Test {
protected:
    AP7Generator() {
        testsupport::makeTablesFromFolder(kFixtures / "templates", inst.data());
        testsupport::makeTablesFromFolder(kFixtures / "generator", inst.data());
        runScript(*connection, kFixtures / "generator.sql");
        shared.DataFolder = inst.data().string();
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

    // Two claims gone out unmarked, the question answered `answer`.
    void heldClaimsAnswered(dlg::UserReply answer);

    fsx::path carrierFolder(const std::string& abbr) { return inst.data() / "carriers" / abbr; }
    fsx::path claimFile(const std::string& abbr) { return carrierFolder(abbr) / (abbr + "261213.UN0"); }

    testsupport::SampleInstallation inst{"ap7gen"};
    testsupport::PgDatabase practice{"qm_ap7gen"};
    std::unique_ptr<apdb::PgConnection> connection = practice.connect();
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    View view;
    common::DateTime now = *common::DateTime::fromParts(2026, 12, 13, 10, 15);
};

std::string text(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&v))
        return std::to_string(*d).substr(0, std::to_string(*d).find('.') + 3);
    return "<null>";
}

TEST_F(AP7Generator, TwoCarriersMakeTheGoldenFilesTablesAndHistory) {
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    EXPECT_TRUE(prompter.calls().empty());

    for (const char* abbr : {"BS", "MC"}) {
        SCOPED_TRACE(abbr);
        const std::string expected =
            testsupport::readBytes(kFixtures / "golden" / (std::string(abbr) + ".837"));
        EXPECT_EQ(readable(testsupport::readBytes(claimFile(abbr))), expected);
        EXPECT_EQ(testsupport::fileMode(claimFile(abbr)), 0600u);
        EXPECT_EQ(testsupport::fileMode(carrierFolder(abbr) / (std::string(abbr) + "ANSI.dbf")), 0600u);
    }

    // Work-table keys of each generated segment: provider, subscriber and
    // patient levels restart per carrier; claim numbers run on.
    db::Database mc(carrierFolder("MC"));
    const db::RowSet rows =
        mc.queryAll("SELECT LOOP, PRVHL, SBRHL, PATHL, CLAIM, DETAIL, SEGINDEX, RAWDATA FROM MCANSI");
    std::vector<std::string> keys;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string seg = text(rows.at(r, "SEGINDEX"));
        if (seg == "900" || seg == "2400" || seg == "4600" || seg == "5500" || seg == "16100")
            keys.push_back(seg + " " + text(rows.at(r, "LOOP")) + " " + text(rows.at(r, "PRVHL")) + "/" +
                           text(rows.at(r, "SBRHL")) + "/" + text(rows.at(r, "PATHL")) + "/" +
                           text(rows.at(r, "CLAIM")) + "/" + text(rows.at(r, "DETAIL")));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        // BS held claims 1 and 2. L1234P0001: GUA001 with dependent SMI001, then O'NE01.
                        "900 2000A 1/0/0/0/0", "2400 2000B 1/1/0/0/0", "4600 2000C 1/1/1/0/0",
                        "5500 2300 1/1/1/3/0", "16100 2400 1/1/1/3/1", "16100 2400 1/1/1/3/2",
                        "2400 2000B 1/2/0/0/0", "5500 2300 1/2/1/4/0", "16100 2400 1/2/1/4/1",
                        // P2MC: MUL001, the patient itself (no 2000C segments).
                        "900 2000A 2/0/0/0/0", "2400 2000B 2/1/0/0/0", "5500 2300 2/1/1/5/0",
                        "16100 2400 2/1/1/5/1"}));

    db::Database data(inst.data());
    const db::RowSet hx = data.queryAll(
        "SELECT UCN, CAR_ABBR, CARRIER, CHARTNO, LNAME, DOS1, DOS2, PROCMOD, CHARGE, DXCODE1, PROVIDER, PROV_ID, "
        "BATCH FROM HIST_TMP ORDER BY UCN");
    std::vector<std::string> history;
    for (std::size_t r = 0; r < hx.rows.size(); ++r) {
        std::string line;
        for (const auto& c : hx.columns)
            line += text(hx.at(r, c)) + "|";
        history.push_back(line);
    }
    // The procedure is the claim's last line's; DOS2 the end of a range.
    EXPECT_EQ(history, (std::vector<std::string>{
                           "1|BS|Blue Shield|MUL001-1004|Muller|2026-11-05|<null>|99203|95.00|462|HARBOR FAMILY "
                           "PRACTICE|B2BS| 42|",
                           "2|BS|Blue Shield|GUA001-1002|Smith|2026-10-15|<null>|99214|80.00|25000|HARBOR FAMILY "
                           "PRACTICE|B0002| 42|",
                           "3|MC|Medicare|GUA001-1001|Smith|2026-11-02|<null>|81002|150.00|4019|HARBOR FAMILY "
                           "PRACTICE|P0001| 43|",
                           "4|MC|Medicare|O'NE01-1005|O'Neil|2026-11-06|<null>|99211|45.00|7862|HARBOR FAMILY "
                           "PRACTICE|P0001| 43|",
                           "5|MC|Medicare|MUL001-1008|Muller|2026-11-09|2026-11-10|99213|70.00|462|HARBOR FAMILY "
                           "PRACTICE|P2MC| 43|"}));

    ASSERT_EQ(outbox.rows.size(), 2u);
    EXPECT_EQ(outbox.rows.rows()[0].key, "BATCH 42");
    EXPECT_EQ(outbox.rows.rows()[0].field(5), "2");
    EXPECT_EQ(outbox.rows.rows()[1].field(5), "3");
    EXPECT_EQ(outbox.rows.rows()[1].field(3), "Ready to be checked");
    EXPECT_EQ(shared.TotalClaimCount, 5);
    EXPECT_EQ(shared.CarriersToCheck.count(), 2);
    EXPECT_TRUE(shared.ClaimsReadyToCheck);
    EXPECT_EQ(view.claims.front(), "MUL001-1004");
    ASSERT_FALSE(view.fields.empty());
    EXPECT_EQ(view.fields.front(), "700-NM100");
}

// Letters outside Windows-1252 reach the file folded (a guarantor "Smiťh", an
// address "Dvořák", a first name "Nguyễn" and a decomposed "José", a street
// "Þórsgata"); a character with no fold leaves its claim out, named, instead
// of going out as '?'.
TEST_F(AP7Generator, EveryLetterReachesTheFileFoldedOrItsClaimIsLeftOut) {
    connection->execute({"UPDATE patient SET lastname = 'Smi' || chr(357) || 'h', firstname = 'Nguy' || chr(7877) || "
                         "'n', address1 = '1 Dvo' || chr(345) || chr(225) || 'k Rd' WHERE code = 'GUA001'",
                         {}});
    connection->execute({"UPDATE patient SET firstname = 'Jose' || chr(769), address1 = '3 ' || chr(222) || chr(243) "
                         "|| 'rsgata' WHERE code = 'O''NE01'",
                         {}});
    connection->execute({"UPDATE patient SET address1 = chr(937) || ' Pine St' WHERE code = 'MUL001'", {}});
    prompter.reply(dlg::UserReply::OK);
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);

    const std::string mc = readable(testsupport::readBytes(claimFile("MC")));
    EXPECT_NE(mc.find("NM1*IL*1*SMITH*NGUYEN"), std::string::npos) << mc;
    EXPECT_NE(mc.find("N3*1 DVORAK RD~"), std::string::npos) << mc;
    EXPECT_NE(mc.find("NM1*IL*1*O'NEIL*JOSE"), std::string::npos) << mc;
    EXPECT_NE(mc.find("N3*3 THORSGATA~"), std::string::npos) << mc;
    for (const char* abbr : {"BS", "MC"}) {
        const std::string file = testsupport::readBytes(claimFile(abbr));
        EXPECT_EQ(file.find('?'), std::string::npos) << abbr;
        EXPECT_EQ(file.find("MULLER"), std::string::npos) << abbr;
    }

    // Both of MUL001's claims were left out and named; they stay pending.
    ASSERT_EQ(prompter.calls().size(), 2u);
    const char* named[] = {"MUL001-1004", "MUL001-1008"};
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& box = prompter.calls()[i].text;
        EXPECT_NE(box.find(std::string("Claim ") + named[i]), std::string::npos) << box;
        // The letter is named, not only its field (Omega, U+03A9).
        EXPECT_NE(box.find(":ADDRESS1 (character U+03A9)"), std::string::npos) << box;
        EXPECT_NE(box.find("cannot be written to a claim file"), std::string::npos) << box;
    }
    db::Database data(inst.data());
    const db::RowSet hx = data.queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
    std::vector<std::string> charts;
    for (std::size_t r = 0; r < hx.rows.size(); ++r)
        charts.push_back(text(hx.at(r, "CHARTNO")));
    EXPECT_EQ(charts, (std::vector<std::string>{"GUA001-1002", "GUA001-1001", "O'NE01-1005"}));
}

// Claims that went out without their billing marks (listed by an earlier
// run's marks, or settled from a run table an earlier run left) are sent
// again only at the user's word, and never left out without one: one box
// names them all, Yes sends them all again, No leaves them all out.
void AP7Generator::heldClaimsAnswered(dlg::UserReply answer) {
    {
        ListUnmarkedClaims(inst.data(), {{batch::PracticeKey(shared), "MUL001-1004", " 40", "20261201"}});
        common::tables::CreateTempHXTable(inst.data());
        db::Database(inst.data())
            .exec("INSERT INTO HIST_TMP (UCN, CHARTNO, BATCH, EXCLUDED, ELEXFXD) VALUES (1, 'GUA001-1001', ' 41', "
                  "0, 'MC0041.F01')");
        dlg::ScriptedPrompter& asked = prompter;
        asked.reply(answer);
        ASSERT_EQ(run(), GeneratorEnd::Completed);

        ASSERT_EQ(asked.calls().size(), 1u);
        const std::string& box = asked.calls()[0].text;
        EXPECT_EQ(box.rfind("These claims went out already", 0), 0u) << box;
        EXPECT_NE(box.find("\r\nGUA001-1001: went out in batch 41; not marked billed in AltaPoint"),
                  std::string::npos)
            << box;
        EXPECT_NE(box.find("\r\nMUL001-1004: went out in batch 40; not marked billed in AltaPoint"),
                  std::string::npos)
            << box;
        EXPECT_EQ(asked.calls()[0].buttons, dlg::Buttons::YesNo);
        // No, the safe answer, is the default.
        EXPECT_EQ(asked.calls()[0].defaultButton, 2);

        db::Database data(inst.data());
        const db::RowSet hx = data.queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
        std::vector<std::string> charts;
        for (std::size_t r = 0; r < hx.rows.size(); ++r)
            charts.push_back(text(hx.at(r, "CHARTNO")));
        // The settled claim reached the history.
        EXPECT_EQ(data.queryAll("SELECT CHARTNO FROM HISTORY WHERE CHARTNO = 'GUA001-1001'").rows.size(), 1u);
        const auto listed = UnmarkedClaims(inst.data());
        if (answer == dlg::UserReply::Yes) {
            EXPECT_EQ(charts, (std::vector<std::string>{"MUL001-1004", "GUA001-1002", "GUA001-1001", "O'NE01-1005",
                                                        "MUL001-1008"}));
            EXPECT_TRUE(listed.empty());
        } else {
            EXPECT_EQ(charts, (std::vector<std::string>{"GUA001-1002", "O'NE01-1005", "MUL001-1008"}));
            EXPECT_EQ(listed.size(), 2u);
        }
    }
}
// A practice login that may only read and write rows, and a second login.
class AP7GeneratorLogins : public AP7Generator {
protected:
    // Get Claims with `login`'s connection and settings.
    GeneratorEnd runAs(const testsupport::PgLogin& login) {
        const apdb::ConnectionSettings s = login.settings();
        shared.PGUser = s.user;
        shared.PGPassword = s.password;
        auto own = login.connect();
        AP7ClaimData data(*own, inst.data());
        return RunGenerator({shared, inst.store(), prompter, outbox, view}, data, LoadTemplate(inst.data(), "PROF"),
                            AltaPoint7Policy(), now);
    }
    std::vector<std::string> charts() {
        std::vector<std::string> out;
        if (!fsx::exists(inst.data() / "HIST_TMP.dbf"))
            return out;
        db::Database data(inst.data());
        const db::RowSet hx = data.queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
        for (std::size_t r = 0; r < hx.rows.size(); ++r)
            out.push_back(text(hx.at(r, "CHARTNO")));
        return out;
    }
};

// No claims table yet, and a login that may not make one: the run is
// refused before anything is written, the right it lacks named.
TEST_F(AP7GeneratorLogins, ALoginThatMayNotMakeTheClaimsTableIsRefusedNamingTheRight) {
    testsupport::PgLogin rows(practice);
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(runAs(rows), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string said = prompter.calls()[0].text;
    EXPECT_NE(said.find("The login " + rows.name() + " may not make it: it lacks the right CREATE on the schema "
                        "public"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fsx::exists(claimFile("MC")));
    EXPECT_TRUE(charts().empty());
}

// The claims table an earlier build made belongs to its maker alone: a
// second login is refused with the rights it lacks, never reads it as "not
// claimed".
TEST_F(AP7GeneratorLogins, ASecondLoginWithoutRightsOnTheClaimsTableIsRefusedNamingThem) {
    testsupport::PgLogin second(practice);
    batch::PracticeClaimKeys made(*connection, shared);  // as the owner's first run made it
    made.claim(1001, 7, "aaaaaaaa.bbbbbbbb");
    prompter.reply(dlg::UserReply::OK);
    EXPECT_EQ(runAs(second), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string said = prompter.calls()[0].text;
    EXPECT_NE(said.find("The login " + second.name() + " lacks the right SELECT, INSERT, UPDATE, DELETE on it"),
              std::string::npos)
        << said;
    EXPECT_FALSE(fsx::exists(claimFile("BS")));
    EXPECT_TRUE(charts().empty());
}

// Made (or kept) by its owner's run, the table is every billing login's: a
// second login that may only read and write rows bills, and holds back the
// claim another run holds.
TEST_F(AP7GeneratorLogins, TheOwnersTableServesEveryLoginThatBills) {
    testsupport::PgLogin second(practice);
    testsupport::PgLogin third(practice, "qm_later");  // not a billing login yet
    connection->execute({"REVOKE UPDATE ON billing FROM " + third.name(), {}});
    shared.PGUser = practice.settings().user;
    ASSERT_FALSE(PrepareClaimKeys(*connection, shared));  // the owner's run
    batch::PracticeClaimKeys(*connection, shared).claim(1001, 7, "aaaaaaaa.bbbbbbbb");
    prompter.reply(dlg::UserReply::No);
    ASSERT_EQ(runAs(second), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Claim GUA001-1001 is in batch 7 of another run", 0), 0u)
        << prompter.calls()[0].text;
    EXPECT_EQ(charts(), (std::vector<std::string>{"MUL001-1004", "GUA001-1002", "O'NE01-1005", "MUL001-1008"}));
    // A third login given the bills later gets the table at the owner's next run.
    auto thirds = third.connect();
    EXPECT_TRUE(PrepareClaimKeys(*thirds, shared).has_value());
    connection->execute({"GRANT UPDATE ON billing TO " + third.name(), {}});
    EXPECT_FALSE(PrepareClaimKeys(*connection, shared));
    EXPECT_FALSE(PrepareClaimKeys(*thirds, shared)) << "the owner's run gave the later login its rights";
}

TEST_F(AP7Generator, ClaimsThatWentOutUnmarkedAreSentAgainAllAtTheUsersYes) { heldClaimsAnswered(dlg::UserReply::Yes); }
TEST_F(AP7Generator, ClaimsThatWentOutUnmarkedAreLeftOutAllAtTheUsersNo) { heldClaimsAnswered(dlg::UserReply::No); }

// A crash in the marks left the list behind the practice: a listed claim
// whose mark the practice holds was marked after all; it leaves the list
// without a question.
TEST_F(AP7Generator, AListedClaimThePracticeHoldsMarkedLeavesTheListWithoutAQuestion) {
    ListUnmarkedClaims(inst.data(), {{batch::PracticeKey(shared), "MUL001-1004", " 40", "20261201"}});
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1004, 40, 'Quillmark', "
                         "CURRENT_DATE - 3)",
                         {}});
    connection->execute({"UPDATE billing SET pending = False WHERE invoice = 1004", {}});
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    EXPECT_TRUE(prompter.calls().empty()) << prompter.calls().front().text;
    EXPECT_TRUE(UnmarkedClaims(inst.data()).empty());
}

// A line an earlier build listed names no practice: a mark of the same
// invoice and batch in this practice may be another practice's invoice of
// that number, so the claim is asked about and stays listed at No.
TEST_F(AP7Generator, AnEarlierBuildsListedClaimIsAskedAboutThoughThisPracticeHoldsAMark) {
    ASSERT_TRUE(fs::writeFile(inst.data() / "APUnmarked.txt", "MUL001-1004\t 40\t20261201\r\n"));
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1004, 40, 'Quillmark', "
                         "CURRENT_DATE - 3)",
                         {}});
    connection->execute({"UPDATE billing SET pending = False WHERE invoice = 1004", {}});
    prompter.reply(dlg::UserReply::No);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, UnmarkedClaimQuestion("MUL001-1004", {"", "MUL001-1004", " 40", ""}));
    ASSERT_EQ(UnmarkedClaims(inst.data()).size(), 1u);
    EXPECT_EQ(UnmarkedClaims(inst.data())[0].practice, "");
}

// A history row alone is what a run records as a claim's file is finished,
// before its marks: the bill is still pending, so the listed claim went out
// unmarked and is asked about.
TEST_F(AP7Generator, AListedClaimRecordedButStillPendingIsAskedAbout) {
    ListUnmarkedClaims(inst.data(), {{batch::PracticeKey(shared), "MUL001-1004", " 40", "20261201"}});
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1004, 40, 'Quillmark', "
                         "CURRENT_DATE - 3)",
                         {}});
    prompter.reply(dlg::UserReply::No);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text, UnmarkedClaimQuestion("MUL001-1004", {"", "MUL001-1004", " 40", ""}));
    EXPECT_EQ(prompter.calls()[0].defaultButton, 2);
    EXPECT_EQ(UnmarkedClaims(inst.data()).size(), 1u);
}

// Practices number their bills alike: claims another practice (another
// database on the server, or another data folder) left unmarked are no
// question here, and stay listed for that practice.
TEST_F(AP7Generator, AClaimListedForAnotherPracticeIsNoQuestionHere) {
    apdb::ConnectionSettings other = practice.settings();
    other.database = "qm_other_practice";
    common::SharedValues otherShared;
    otherShared.APTableType = "postgres";
    otherShared.PGServer = other.server;
    otherShared.PGPort = other.port;
    otherShared.PGLastDatabase = other.database;
    const std::string elsewhere = batch::PracticeKey(otherShared);
    ASSERT_NE(elsewhere, batch::PracticeKey(shared));
    std::vector<batch::UnmarkedClaim> theirs;
    for (const char* chart : {"MUL001-1004", "GUA001-1001", "GUA001-1002", "O'NE01-1005", "MUL001-1008"})
        theirs.push_back({elsewhere, chart, " 2", "20261201"});
    ListUnmarkedClaims(inst.data(), theirs);

    ASSERT_EQ(run(), GeneratorEnd::Completed);
    EXPECT_TRUE(prompter.calls().empty()) << prompter.calls().front().text;
    EXPECT_EQ(shared.TotalClaimCount, 5);
    const auto listed = UnmarkedClaims(inst.data());
    ASSERT_EQ(listed.size(), theirs.size());
    for (const auto& entry : listed)
        EXPECT_EQ(entry.practice, elsewhere) << entry.chartNo;
}

// Another data folder on the practice sent and marked an invoice today after
// this run selected it: the claim is taken up only at the user's word.
TEST_F(AP7Generator, AClaimMarkedBilledTodayByAnotherRunGoesAgainOnlyAtTheUsersWord) {
    connection->execute({"INSERT INTO billing_history (invoice, batch, method, date) VALUES (1001, 7, 'Quillmark', "
                         "CURRENT_DATE), (1005, 6, 'Quillmark', CURRENT_DATE - 1)",
                         {}});
    prompter.reply(dlg::UserReply::No);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text.rfind("Claim GUA001-1001 was marked billed today in batch 7", 0), 0u)
        << prompter.calls()[0].text;
    EXPECT_EQ(prompter.calls()[0].defaultButton, 2);  // No: Enter never sends a claim again
    db::Database data(inst.data());
    const db::RowSet hx = data.queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
    std::vector<std::string> charts;
    for (std::size_t r = 0; r < hx.rows.size(); ++r)
        charts.push_back(text(hx.at(r, "CHARTNO")));
    EXPECT_EQ(charts, (std::vector<std::string>{"MUL001-1004", "GUA001-1002", "O'NE01-1005", "MUL001-1008"}));
}

// Two workstations with data folders of their own run Get Claims on one
// practice at the same moment: one run takes the practice and sends every
// claim; the other is told which workstation has it and writes nothing.
TEST_F(AP7Generator, TwoDataFoldersGeneratingAtOnceSendEachClaimOnce) {
    testsupport::SampleInstallation other{"ap7gen2"};
    testsupport::makeTablesFromFolder(kFixtures / "templates", other.data());
    testsupport::makeTablesFromFolder(kFixtures / "generator", other.data());
    common::RegistryRoutines::at(other.store(), common::kApplicationSettings)
        .SetRegistryValue("BATCHID", 41, reg::ValueType::DWord);
    // The other workstation: its run, then it keeps what it holds (as its
    // batch run would until the marks) until told to end.
    testsupport::ForkedChild child([&](const testsupport::ForkedChild::Line& line) {
        char code = 'x';
        try {
            auto own = practice.connect();
            shared.DataFolder = other.data().string();  // this process's own copy
            dlg::ScriptedPrompter answers;
            answers.reply(dlg::UserReply::OK);  // the practice is taken, if it is
            testsupport::ListOutbox box;
            View shown;
            AP7ClaimData data(*own, other.data());
            line.tell('y');
            line.hear();
            const GeneratorEnd end = RunGenerator({shared, other.store(), answers, box, shown}, data,
                                                  LoadTemplate(other.data(), "PROF"), AltaPoint7Policy(), now);
            code = end == GeneratorEnd::Completed ? 'c' : answers.calls().size() == 1 ? 's' : 'x';
        } catch (...) {
        }
        line.tell(code);
        line.hear();
    });
    ASSERT_EQ(child.hear(), 'y');
    ASSERT_TRUE(child.tell());
    prompter.reply(dlg::UserReply::OK);  // the practice is taken, if it is
    const GeneratorEnd here = run();
    const char there = child.hear();
    ASSERT_TRUE(child.tell());
    child.wait();

    // One run completed, the other stopped with the box.
    if (here == GeneratorEnd::Completed) {
        EXPECT_EQ(there, 's');
    } else {
        EXPECT_EQ(there, 'c');
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].text.rfind("Claims of this practice are being got or checked by ", 0), 0u)
            << prompter.calls()[0].text;
        EXPECT_NE(prompter.calls()[0].text.find("(program " + std::to_string(child.pid()) + ", since "), std::string::npos)
            << prompter.calls()[0].text;
    }
    std::vector<std::string> charts;
    for (const fsx::path& folder : {inst.data(), other.data()}) {
        if (!fsx::exists(folder / "HIST_TMP.dbf"))
            continue;  // the run that was told writes nothing
        db::Database data(folder);
        const db::RowSet hx = data.queryAll("SELECT CHARTNO FROM HIST_TMP");
        for (std::size_t r = 0; r < hx.rows.size(); ++r)
            charts.push_back(text(hx.at(r, "CHARTNO")));
    }
    std::sort(charts.begin(), charts.end());
    EXPECT_EQ(charts, (std::vector<std::string>{"GUA001-1001", "GUA001-1002", "MUL001-1004", "MUL001-1008",
                                                "O'NE01-1005"}));
}

TEST_F(AP7Generator, ABrokenTemplateRowIsReportedForEveryClaimAndTheRunGoesOn) {
    db::Database(inst.data()).exec("UPDATE ANSIFORM SET TYPE = 'Q' WHERE SEGELEMENT = '5500-06'");
    for (int i = 0; i < 5; ++i)
        prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 5u);
    EXPECT_EQ(prompter.calls()[0].text,
              "Incomplete Type field:\r\nSegment Index: 5500\r\nLoop: 2300\r\nElement: CLM06\r\nValue for Type: "
              "'Q'\r\n\r\nThis field will be ignored, but you should correct it in the form. ");
    std::string expected;
    for (int i = 0; i < 5; ++i)
        expected += "\"\"Incomplete Type:\", \"5500-CLM06\",\"Loop: 2300\", \"Value For Type: 'Q'\"\"\r\n";
    EXPECT_EQ(testsupport::readBytes(inst.data() / "APFORMERRORS.csv"), expected);
    EXPECT_EQ(shared.TotalClaimCount, 5);
}

TEST_F(AP7Generator, ATemplateWithoutItsLastStopLeavesNoCarrierBehind) {
    db::Database(inst.data()).exec("DELETE FROM ANSIFORM WHERE SEGINDEX = 24000");
    prompter.reply(dlg::UserReply::OK);  // "Error 3021: No Current Record ..."
    prompter.reply(dlg::UserReply::OK);  // "Previous value = ..."
    EXPECT_EQ(run(), GeneratorEnd::Stopped);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_NE(prompter.calls()[0].text.find("Stop Segment:24000"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_FALSE(fsx::exists(claimFile("BS")));
    EXPECT_FALSE(fsx::exists(carrierFolder("BS") / "BSANSI.dbf"));
    EXPECT_EQ(shared.CarriersToCheck.count(), 0);
    EXPECT_FALSE(shared.ClaimsReadyToCheck);
    EXPECT_EQ(outbox.rows.size(), 0u);
}

// A kept claim whose lines are all billed elsewhere is left out by name; a
// missing bill likewise; the other claims go through.
TEST_F(AP7Generator, AClaimWithoutAServiceLineIsLeftOutWithItsMessage) {
    connection->execute({"UPDATE billing_detail SET bill_pat = TRUE WHERE invoice = 1005", {}});
    db::Database(inst.data())
        .exec("INSERT INTO ECLAIMS (CAR_ABBR, CARRIER, PRVUNQID, SBR_CODE, PAT_CODE, INVOICE) VALUES "
              "('MC', 'Medicare Part B', 'L1234P0001', 'ZZZ', 'ZZZ', 4242)");
    prompter.reply(dlg::UserReply::OK);
    prompter.reply(dlg::UserReply::OK);
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_EQ(prompter.calls()[0].text, NoQualifyingLineMessage(1005));
    EXPECT_EQ(prompter.calls()[1].text, NoQualifyingLineMessage(4242));
    EXPECT_EQ(shared.TotalClaimCount, 4);
    const auto hx = db::Database(inst.data()).queryAll("SELECT CHARTNO FROM HIST_TMP ORDER BY UCN");
    ASSERT_EQ(hx.rows.size(), 4u);
    EXPECT_EQ(text(hx.at(3, "CHARTNO")), "MUL001-1008");
}

// A new provider always opens its subscriber and patient levels, a blank
// key included, so that no claim stands without its subscriber loop.
TEST_F(AP7Generator, ANewProviderOpensTheSubscriberLevelEvenForABlankKey) {
    db::Database(inst.data()).exec("UPDATE ECLAIMS SET SBR_CODE = '', PAT_CODE = '' WHERE INVOICE = 1008");
    ASSERT_EQ(run(), GeneratorEnd::Completed);
    db::Database mc(carrierFolder("MC"));
    const db::RowSet rows = mc.queryAll(
        "SELECT PRVHL, SBRHL, PATHL, CLAIM FROM MCANSI WHERE SEGINDEX = 2400 OR SEGINDEX = 5500 ORDER BY CLAIM");
    std::vector<std::string> keys;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        keys.push_back(text(rows.at(r, "PRVHL")) + "/" + text(rows.at(r, "SBRHL")) + "/" + text(rows.at(r, "PATHL")) +
                       "/" + text(rows.at(r, "CLAIM")));
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "2/1/0/0"), keys.end());  // 1008's subscriber loop
    EXPECT_NE(std::find(keys.begin(), keys.end(), "2/1/1/5"), keys.end());  // its claim under it
}

}  // namespace
}  // namespace qm::altapoint::ap7
