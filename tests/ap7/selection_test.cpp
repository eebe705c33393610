/*
 * Checks the steps around the selection window without opening it: listing the practices on the
 * server, choosing the one to show, acting on Next, filling the code lookups and stepping dates.
 * The practice list and the lookups run against a real test server, while the settings go to a
 * registry store and an INI file in a temporary folder. Next works in a fixed order: it checks
 * that a practice is chosen, stores the choices, looks for the routing table and then leaves the
 * query in the shared values. The tests of its early stops rely on that order.
 */
#include "altapoint/ap7/selection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "altapoint/ap7/lookup.h"
#include "altapoint/ap7/range_fields.h"
#include "altapoint/ap7/selection_query.h"
#include "altapoint/ap7/server_settings.h"
#include "common/ini_file.h"
#include "common/registry_routines.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/fixture_tables.h"
#include "support/pg_server.h"
#include "support/temp_folder.h"

namespace qm::altapoint::ap7 {
namespace {

// The shared server settings pointing at the test server.
void pointAtTestServer(common::SharedValues& shared) {
    // Server, port, user and password are taken over but not the database name, so each test names
    // its own practice.
    const auto s = testsupport::pgSettings("postgres");
    shared.PGServer = s.server;
    shared.PGPort = s.port;
    shared.PGUser = s.user;
    shared.PGPassword = s.password;
}

TEST(AP7Practices, TheListLeavesOutPostgresAndTheTemplatesAndPreselectsThePractice) {
    testsupport::TempFolder tmp;
    reg::Store store(tmp.path() / "registry");
    testsupport::PgDatabase harbor("qm_harbor");
    common::SharedValues shared;
    pointAtTestServer(shared);
    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.CreateKey();
    // This stored practice is what the list is expected to preselect below.
    app.SetRegistryValue("PRACTICE", harbor.name(), reg::ValueType::String);

    const PracticeList list = GetAP7PracticeList(shared, store, apdb::openConnection);
    for (const char* hidden : {"postgres", "template0", "template1", "qm_ap7"})
        EXPECT_EQ(std::count(list.names.begin(), list.names.end(), hidden), 0) << hidden;
    // Checked with ASSERT because the next line uses the value as an index, and -1 stands for no
    // preselection.
    ASSERT_GE(list.preselected, 0);
    EXPECT_EQ(list.names[static_cast<std::size_t>(list.preselected)], harbor.name());
    // Building the list also makes the preselected practice the current one in the shared values.
    EXPECT_EQ(shared.PGLastDatabase, harbor.name());
    EXPECT_TRUE(std::is_sorted(list.names.begin(), list.names.end()));

    // A refused login: the client library's reason, no list.
    shared.PGPassword = "wrong";
    try {
        GetAP7PracticeList(shared, store, apdb::openConnection);
        ADD_FAILURE();
    } catch (const apdb::ApdbError& e) {
        EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos);
    }
}

// A table another user holds locked ends the wait after the time-out the
// settings give, with the server's reason.
TEST(AP7Practices, ALockedTableEndsTheWaitWithTheServersReason) {
    testsupport::TempFolder tmp;
    testsupport::PgDatabase practice("qm_locked");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    pointAtTestServer(shared);
    // The INI file has no time-out yet, so the default applies.
    EXPECT_EQ(serverSettings(shared, practice.name()).lockTimeoutSeconds, kDefaultServerTimeoutSeconds);
    // One second keeps the wait of this test short. It has to be set before the reader is opened,
    // whose settings are read from the file at that moment.
    common::cIniFile::forDataFolder(tmp.path()).setValue(kAltaSection, "PG_TIMEOUT", "1");

    auto holder = practice.connect();
    // PostgreSQL holds a table lock until its transaction ends, so without this BEGIN the lock
    // would be gone before the reader tries.
    holder->execute({"BEGIN", {}});
    // This is the one lock mode that also blocks a plain SELECT.
    holder->execute({"LOCK TABLE fee_detail IN ACCESS EXCLUSIVE MODE", {}});
    auto reader = apdb::openConnection(serverSettings(shared, practice.name()));
    try {
        reader->query({"SELECT * FROM fee_detail", {}});
        ADD_FAILURE() << "the locked table was read";
    } catch (const apdb::ApdbError& e) {
        EXPECT_NE(std::string(e.what()).find("lock timeout"), std::string::npos) << e.what();
    }
    // Ends the transaction and with it the lock.
    holder->execute({"ROLLBACK", {}});
}

// A practice database named with a letter beyond ASCII is listed in the
// program's own text and opens by that name.
TEST(AP7Practices, APracticeNamedWithAnAccentedLetterIsListedAndOpens) {
    testsupport::TempFolder tmp;
    reg::Store store(tmp.path() / "registry");
    // The byte fc is the u with umlaut in Windows-1252, the program's own text encoding.
    testsupport::PgDatabase praxis("qm_praxis_m\xfcller");
    common::SharedValues shared;
    shared.DataFolder = tmp.path().string();
    pointAtTestServer(shared);
    const PracticeList list = GetAP7PracticeList(shared, store, apdb::openConnection);
    EXPECT_NE(std::find(list.names.begin(), list.names.end(), praxis.name()), list.names.end());
    auto connection = apdb::openConnection(serverSettings(shared, praxis.name()));
    // The server is asked which database it is in, so a name converted wrongly on the way out or
    // back would show up here.
    const db::RowSet rows = connection->query({"SELECT current_database() AS name", {}});
    EXPECT_EQ(std::get<std::string>(rows.at(0, "name")), praxis.name());
}

TEST(AP7Practices, ThePracticeShownAtOpening) {
    const PracticeList list{{"alpha", "beta", "gamma"}, -1};
    PracticeList preselected = list;
    preselected.preselected = 2;
    struct Case {
        const PracticeList& list;
        const char* lastDb;
        int shown;
    };
    // With nothing preselected the last database decides, compared with regard to case: beta gives
    // 1, while BETA and an unknown name fall back to the first entry. A preselected practice wins
    // over the last database, so 2 stands although beta is in the list.
    for (const Case& c : {Case{list, "", 0}, Case{list, "beta", 1}, Case{list, "BETA", 0},
                          Case{list, "gone", 0}, Case{preselected, "beta", 2}}) {
        EXPECT_EQ(practiceToShow(c.list, c.lastDb), c.shown) << c.lastDb;
    }
    // An empty list has no first entry to fall back to.
    EXPECT_EQ(practiceToShow(PracticeList{}, "beta"), -1);
}

class AP7Next : public ::testing::Test {
protected:
    AP7Next() {
        shared.DataFolder = tmp.path().string();
        pointAtTestServer(shared);
        choices.criteria.practiceEntry = "harbor";
        choices.criteria.electronicOnly = true;
        choices.showPatientPayments = true;
    }
    // Stored boxes read 0 or 1, so -1 tells that nothing was stored at all.
    std::int32_t number(const char* name) {
        return common::RegistryRoutines::at(store, common::kApplicationSettings).getNumber(name, -1);
    }
    testsupport::TempFolder tmp;
    reg::Store store{tmp.path() / "registry"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    SelectionChoices choices;
};

TEST_F(AP7Next, NoPracticeStopsBeforeAnythingIsStored) {
    // The remaining choices stay filled in, so the missing practice alone is what stops the step.
    choices.criteria.practiceEntry.clear();
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(AP7SelectionNext(choices, shared, store, prompter));
    EXPECT_EQ(prompter.calls().at(0).title, kNoPracticeTitle);
    EXPECT_EQ(number("CK_PAYER_ID"), -1);
    // The INI file is created by the first value saved, so its absence shows that the server
    // settings were not saved either.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "Quillmark.INI"));
}

TEST_F(AP7Next, AMissingRoutingTableStopsAfterTheChoicesAreStored) {
    prompter.reply(dlg::UserReply::OK);
    // The folder is empty here, so the check for the routing table fails after the choices have
    // gone to the registry but before a query is left for the preview.
    EXPECT_FALSE(AP7SelectionNext(choices, shared, store, prompter));
    EXPECT_EQ(prompter.calls().at(0).title, "Required Support File Missing");
    EXPECT_EQ(number("CK_PAYER_ID"), 1);
    EXPECT_EQ(number("CK_PAT_PMTS"), 1);
    EXPECT_EQ(number("CK_INS_PMTS"), 0);
    EXPECT_TRUE(shared.APLineSelect.empty());
}

TEST_F(AP7Next, TheQueryAndTheChoicesAreLeftForThePreview) {
    // Puts the routing table in place, which lets Next go past the check that stopped the test
    // above.
    testsupport::makeTablesFromFolder(std::filesystem::path(QM_FIXTURES_DIR) / "altapoint7" / "data", tmp.path());
    choices.criteria.institutional = true;
    choices.criteria.billsFrom = "1001";
    ASSERT_TRUE(AP7SelectionNext(choices, shared, store, prompter));
    EXPECT_EQ(shared.APLineSelect, kAP7LineSelect);
    // This condition comes from the electronic-only choice set in the fixture.
    EXPECT_NE(shared.APLineWhere.find("insurance.zuz_id1<>''"), std::string::npos);
    // The bill number is bound as a whole number, not as the text typed.
    EXPECT_EQ(shared.APLineParams, db::Params{std::int64_t{1001}});
    EXPECT_EQ(shared.ClaimType, "UB92");
    EXPECT_EQ(shared.PGLastDatabase, "harbor");
    // The practice is remembered in two places, the registry and the INI file.
    EXPECT_EQ(common::RegistryRoutines::at(store, common::kApplicationSettings).getText("PRACTICE"), "harbor");
    EXPECT_EQ(common::cIniFile::forDataFolder(tmp.path()).getValue(kAltaSection, "LAST_PGDB"), "harbor");

    choices.criteria.billsFrom = "10O1";  // a letter O
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(AP7SelectionNext(choices, shared, store, prompter));
    EXPECT_NE(prompter.calls().back().text.find("Bills From:"), std::string::npos);
}

TEST(AP7Lookup, ListsAreOrderedBySortChoiceAndSearchedFromTheTypedValue) {
    testsupport::PgDatabase practice;
    auto connection = practice.connect();
    // Runs a lookup command and collects its first column, the code, in the order of the rows.
    const auto codes = [&](const apdb::Command& command) {
        std::vector<std::string> out;
        const auto rows = connection->query(command);
        for (std::size_t r = 0; r < rows.rows.size(); ++r)
            out.push_back(std::get<std::string>(rows.rows[r][0]));
        return out;
    };
    using V = std::vector<std::string>;
    const LookupKind& patients = *lookupKind("PAT");
    EXPECT_EQ(codes(lookupCommand(patients, DetermineOrderField("Patient Code"))), (V{"MUL001", "O'NE01", "SMI001"}));
    // The typed text is a starting point and its case does not matter: of the three names, Smith's
    // alone sorts at or after sm.
    EXPECT_EQ(codes(lookupCommand(patients, DetermineOrderField("Patient Name"), std::string("sm"))), V{"SMI001"});
    // Not a prefix filter: SMI001 follows O'NE01 in code order and is listed too. The apostrophe
    // passes through as typed.
    EXPECT_EQ(codes(lookupCommand(patients, "code", std::string("o'"))), (V{"O'NE01", "SMI001"}));
    // The type lists: "Description" orders by name; a Find text starts a WHERE.
    EXPECT_EQ(codes(lookupCommand(*lookupKind("PTYPE1"), DetermineOrderField("Description"))), (V{"NEW", "REG"}));
    EXPECT_EQ(codes(lookupCommand(*lookupKind("INSTYPE"), "code", std::string("c"))), (V{"CO", "MC"}));
    EXPECT_EQ(codes(lookupCommand(lookupKindOfButton(10), "code")), (V{"DR1", "DR2"}));
    // The labels are matched with regard to case; one that is unknown gives an empty field name
    // rather than a default.
    EXPECT_EQ(DetermineOrderField("patient name"), "");
    // An unknown kind gives a null pointer, so a caller with a name that may not exist has to
    // check before dereferencing.
    EXPECT_EQ(lookupKind("XYZ"), nullptr);
}

TEST(AP7DateFields, KeypadPlusAndMinusStepTheDate) {
    // The current date is handed in, which keeps the results independent of the clock.
    const auto today = *common::DateTime::fromParts(2026, 12, 13);
    struct Case {
        const char* text;
        DateStep step;
        bool shiftAlone;
        std::optional<std::string> result;
    };
    // An empty field becomes today without a step. With Shift alone the step is 365 days: from
    // 3/1/2024 back over the leap day, that lands on 3/2/2023. A month and day without a year take
    // today's year before the step, and an unfinished date gives no result.
    for (const Case& c : {Case{"", DateStep::Later, false, "12/13/2026"}, Case{"", DateStep::Earlier, true, "12/13/2026"},
                          Case{"12/13/2026", DateStep::Later, false, "12/14/2026"},
                          Case{"3/1/2024", DateStep::Earlier, true, "3/2/2023"},
                          Case{"12/31/2026", DateStep::Later, false, "1/1/2027"},
                          Case{"12/3", DateStep::Later, false, "12/4/2026"},
                          Case{"12/", DateStep::Later, false, std::nullopt}}) {
        EXPECT_EQ(steppedDate(c.text, c.step, c.shiftAlone, today), c.result) << c.text;
    }
}

}  // namespace
}  // namespace qm::altapoint::ap7
