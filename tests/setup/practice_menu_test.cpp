// The AltaPoint hook-up on real data: the practice list and the menu entry
// on the test PostgreSQL server, and the menu entry in an AltaPoint 5
// practice table.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "setup/practice_menu.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/temp_folder.h"

namespace qm::setup {
namespace {

namespace stdfs = std::filesystem;

// Checks how the setup finds a place for its entry among the ten menu places of an AltaPoint
// practice, and how it lists the practices to choose from. The slot rule is tested alone first,
// then through AddQ5ToAPMenu on dBase tables and on a PostgreSQL practice. Boxes go to a scripted
// prompter, so replies are queued before the call that needs them, and an empty call list proves a
// silent success.
TEST(MenuSlot, FirstEmptyOrOwnSlot) {
    using T = std::vector<std::optional<std::string>>;
    const std::string own = kMenuText;
    // Slots count from 1, and 0 means no place. The first match from the left wins: in the third
    // case the empty place 2 is taken although the own text stands in place 6. Blanks around a
    // text do not count. The last case has ten filled places and none that counts as the own text,
    // hence 0.
    const std::vector<std::pair<T, int>> cases = {
        {T{"A", "B", ""}, 3},
        {T{"A", "B", "C", own}, 4},
        {T{"A", "", "C", "D", "E", own}, 2},
        {T{"A", std::nullopt, "C"}, 2},  // no value at all counts as empty
        {T{"A", "   "}, 2},
        {T{"A", "  " + own + " "}, 2},
        {T{"quillmark direct zararudoru ririvo", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, 0},
    };
    for (const auto& [texts, slot] : cases) EXPECT_EQ(menuSlot(texts), slot);
}

TEST(PracticeMenu, AltaPoint5TableGetsTheEntryInItsFirstRow) {
    testsupport::TempFolder tmp;
    testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "setup" / "ap5", tmp.path());
    reg::Store store(tmp.path() / "registry");
    common::SharedValues shared;
    shared.APTableType = "ADS_CDX";
    shared.APDataFolder = tmp.path().string();
    dlg::ScriptedPrompter prompter;
    // No prefix is stored yet, so the entry goes into DATA01.
    AddQ5ToAPMenu(shared, store, prompter, apdb::openConnection, "/opt/quillmark/quillmark");  // prefix DATA by default
    EXPECT_TRUE(prompter.calls().empty());
    db::Database db(tmp.path());
    db::RowSet rows = db.queryAll("SELECT PRG_NAME2, PRG_FILE2, PRG_NAME6, PRG_FILE6 FROM DATA01");
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PRG_NAME2")), kMenuText);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PRG_FILE2")), "/opt/quillmark/quillmark");
    // Place 6 keeps its old program path: the entry is written to the first free place and later
    // places are left as they were.
    EXPECT_EQ(std::get<std::string>(rows.at(0, "PRG_FILE6")), "C:\\OLD\\Quillmark5.exe");
    // The second row is untouched. It serves below as the practice without a free place.
    EXPECT_EQ(std::get<std::string>(rows.at(1, "PRG_NAME2")), "Full");

    // A practice whose ten places are taken, AltaPoint 6 data, a prefix that is no table name.
    db.exec("DELETE FROM DATA01 WHERE CODE = ?", {std::string("MAIN")});
    // Deleting a dBase record only marks it; packing removes it, so that the full practice becomes
    // the first row.
    db.pack("DATA01");
    prompter.reply(dlg::UserReply::OK);
    AddQ5ToAPMenu(shared, store, prompter, apdb::openConnection, "/q");
    EXPECT_NE(prompter.calls().back().text.find("All ten places"), std::string::npos);
    shared.APTableType = "ADS_ADT";
    prompter.reply(dlg::UserReply::OK);
    AddQ5ToAPMenu(shared, store, prompter, apdb::openConnection, "/q");
    EXPECT_NE(prompter.calls().back().text.find("the setup goes on"), std::string::npos);
    // Back to the table type that is supported, so that the call gets as far as the prefix instead
    // of ending in the previous box.
    shared.APTableType = "ADS_CDX";
    common::RegistryRoutines app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.CreateKey();
    // The prefix becomes part of a table name, which cannot be passed as a bound parameter, so a
    // text that is no plain name has to end in the error box.
    app.SetRegistryValue("APDataPrefix", std::string("X; DROP"), reg::ValueType::String);
    prompter.reply(dlg::UserReply::Abort);
    AddQ5ToAPMenu(shared, store, prompter, apdb::openConnection, "/q");
    EXPECT_EQ(prompter.calls().back().title, "Error");
}

// Gives each test the test server's login in the shared values, as the setup would hold it. The
// members' order matters: store_ is built from the path of tmp_, so tmp_ must be declared first.
class PracticeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const testsupport::PgServerInfo& server = testsupport::pgServer();
        shared_.PGServer = server.host;
        shared_.PGPort = server.port;
        shared_.PGUser = server.user;
        shared_.PGPassword = server.password;
    }
    testsupport::TempFolder tmp_;
    reg::Store store_{tmp_.path() / "registry"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(PracticeServerTest, PracticeListLeavesOutPostgresAndPreselectsThePractice) {
    testsupport::PgDatabase first("qm_setup_a"), second("qm_setup_b");
    auto& admin = testsupport::PgDatabase::admin();
    // The quotes keep the capital P; without them PostgreSQL folds the name to postgres, its own
    // maintenance database. Dropping first clears what an interrupted run may have left on the
    // server.
    admin.execute({"DROP DATABASE IF EXISTS \"Postgres\"", {}});
    admin.execute({"CREATE DATABASE \"Postgres\"", {}});
    common::RegistryRoutines::at(store_, common::kApplicationSettings).CreateKey();
    // The stored PRACTICE value is what the list should preselect.
    common::RegistryRoutines::at(store_, common::kApplicationSettings)
        .SetRegistryValue("PRACTICE", second.name(), reg::ValueType::String);

    std::optional<PracticeList> list = GetAP7PracticeList(shared_, store_, prompter_, apdb::openConnection);
    // Dropped before the assertion, because a failing ASSERT leaves the test at once and the
    // database would stay on the server.
    admin.execute({"DROP DATABASE IF EXISTS \"Postgres\"", {}});
    ASSERT_TRUE(list);
    const auto has = [&](const std::string& name) {
        return std::find(list->names.begin(), list->names.end(), name) != list->names.end();
    };
    EXPECT_TRUE(has(first.name()));
    // The name is compared with its case: a practice called Postgres is offered, while postgres
    // and the template database are not.
    EXPECT_TRUE(has("Postgres"));
    EXPECT_FALSE(has("postgres"));
    EXPECT_FALSE(has("template1"));
    EXPECT_TRUE(std::is_sorted(list->names.begin(), list->names.end()));
    // A negative index would mean that nothing is preselected, so this must hold before the index
    // is used.
    ASSERT_GE(list->preselected, 0);
    EXPECT_EQ(list->names[list->preselected], second.name());
    // The call also records the preselected practice in the shared values; AddQ5ToAPMenu finds its
    // database there in the next test.
    EXPECT_EQ(shared_.PGLastDatabase, second.name());

    shared_.PGPassword = "wrong";
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_FALSE(GetAP7PracticeList(shared_, store_, prompter_, apdb::openConnection));
    EXPECT_EQ(prompter_.calls().back().text, kWrongPasswordText);
    EXPECT_EQ(prompter_.calls().back().icon, dlg::Icon::None);
}

TEST_F(PracticeServerTest, MenuEntryGoesIntoTheChosenPractice) {
    testsupport::PgDatabase practice("qm_setup_menu");
    {
        auto connection = practice.connect();
        std::string columns;
        // Adds ten pairs, prg_name1 and prg_file1 up to prg_name10 and prg_file10, with a comma
        // before every pair but the first.
        for (int n = 1; n <= 10; ++n)
            columns += std::string(n > 1 ? ", " : "") + "ADD COLUMN prg_name" + std::to_string(n) +
                       " varchar(40), ADD COLUMN prg_file" + std::to_string(n) + " varchar(100)";
        connection->execute({"ALTER TABLE practice " + columns, {}});
        // Place 1 is taken, place 2 holds only blanks and the rest are null, so the entry must
        // land in place 2.
        connection->execute({"UPDATE practice SET prg_name1 = ?, prg_name2 = ?", {std::string("Other"), std::string("   ")}});
    }
    shared_.APTableType = "postgres";
    shared_.PGLastDatabase = practice.name();
    AddQ5ToAPMenu(shared_, store_, prompter_, apdb::openConnection, "/opt/quillmark/quillmark");
    EXPECT_TRUE(prompter_.calls().empty());
    auto connection = practice.connect();
    db::RowSet rows = connection->query({"SELECT prg_name2, prg_file2, prg_name3 FROM practice", {}});
    // The UPDATE above adds no row, so the practice table has to come with one; without it the
    // reads below would have no row 0.
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(std::get<std::string>(rows.at(0, "prg_name2")), kMenuText);
    EXPECT_EQ(std::get<std::string>(rows.at(0, "prg_file2")), "/opt/quillmark/quillmark");
    // Place 3 was free too and stays null: the entry is written once, not into each free place.
    EXPECT_TRUE(dbf::isNull(rows.at(0, "prg_name3")));
}

}  // namespace
}  // namespace qm::setup
