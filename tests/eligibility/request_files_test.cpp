// Create File: the work table, the request texts and the request files with
// their batch numbers, STATUS rows and out-box rows, on a real data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "batch/outbox.h"
#include "common/registry_routines.h"
#include "eligibility/request_batch.h"
#include "eligibility/request_file.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "x12_270_checks.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"

namespace qm::eligibility {
namespace {

namespace stdfs = std::filesystem;

// Turns eligibility requests into X12 270 interchanges, first in memory and then as files, and
// compares the results letter by letter. Ready segment groups go through BuildRequestTexts to
// TransactionSet and Interchange; the RequestFiles fixture then runs CreateEligibilityRequest and
// CreateRequestFiles over a sample installation with a settings store, a scripted prompter and an
// out-box list, shared through one context. The clock stands at 2024-03-05 09:05, which makes
// names such as MC240305-0.270, the envelope dates and the trace numbers predictable. Answers to
// message boxes are queued before the call that shows them.
const common::DateTime kMorning = *common::DateTime::fromParts(2024, 3, 5, 9, 5);

// Groups as the pages build them, named by their NM103.
std::string payer(const std::string& name, const std::string& id = "12345") {
    // The five stars leave NM104 to NM107 empty, so that PI lands in NM108 and the ID in NM109.
    // The ID also decides the receiver of the interchange: payer("ACME") gives the text the
    // receiver 12345. valuesAfter searches for this same "*****PI*".
    return "NM1*PR*2*" + name + "*****PI*" + id + "~";
}
std::string provider(const std::string& name) {
    // Four segments, so a provider level takes five with its HL; the SE count expected further
    // down includes them.
    return "NM1*1P*2*" + name + "*****24*123456789~REF*1C*99~N3*1 MAIN~N4*TOLEDO*OH*43601~";
}
std::string subscriber(const std::string& name) {
    // With the group's demographics last, a subscriber level without an inquiry takes six
    // segments, its HL included.
    return "NM1*IL*1*" + name + "*JO****MI*M1~REF*IG*G7~N3*2 ELM~N4*TOLEDO*OH*43601~DMG*D8*19500101*M~";
}
std::string dependent(const std::string& name) { return "NM1*03*1*" + name + "*KID~DMG*D8*20100101*F~"; }

// The levels and names of a transaction set: "HL20+" for a level with
// children, ":NAME" for a name, "?" for an inquiry.
std::string shape(const std::string& set) {
    // Ignores what follows the last "~", so the line end of a file read from disk does no harm.
    // Envelope segments add nothing to the result, and a whole file therefore gives the same shape
    // as its bare transaction set.
    std::string out;
    std::size_t start = 0;
    for (std::size_t end; (end = set.find('~', start)) != std::string::npos; start = end + 1) {
        // Starts with one empty element and adds another at each "*", which keeps empty elements
        // in their places: "HL*1**20*1" splits into HL, 1, an empty one, 20 and 1, so e[3] is the
        // level code and e[4] the child flag. An HL or NM1 needs enough elements for these
        // indexes.
        std::vector<std::string> e(1);
        for (char c : set.substr(start, end - start)) {
            if (c == '*') e.emplace_back();
            else e.back() += c;
        }
        if (e[0] == "HL") out += " HL" + e[3] + (e[4] == "1" ? "+" : "");
        else if (e[0] == "NM1") out += ":" + e[3];
        else if (e[0] == "EQ") out += "?";
    }
    return out;
}

// An empty result means that the checker found nothing wrong. The tests compare with an empty
// vector instead of asking for empty(), so a failure prints the problems themselves.
std::vector<std::string> problemsOf(const std::string& text) { return eligibility_testing::x12_270Problems(text); }

// Binary mode keeps the bytes as written, the closing line end included, which the comparison with
// Interchange depends on.
std::string readAll(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The request text of one self-insured request.
RequestText oneRequest() {
    // BuildRequestTexts hands its result to a callback, so the text is copied out of it. One row
    // makes one text; with more rows for other payers or carriers this lambda would keep the last
    // one. The empty fifth group means no dependent, hence the inquiry sits on the subscriber's
    // level.
    RequestText text;
    BuildRequestTexts({{"MC", payer("ACME"), provider("DOC"), subscriber("SMITH"), "", ""}}, [] { return kMorning; },
                      [&](const RequestText& t, const std::string&) { text = t; });
    return text;
}

// Holds what one press of Create File works on. The members are built in the order of their
// declaration and context is made from the four before it, so it has to stay behind them. Each
// test gets a fresh installation, and its batch count starts with nothing stored.
class RequestFiles : public ::testing::Test {
protected:
    RequestFiles() {
        shared.DataFolder = inst.data().string();
        // Reads the member at each call instead of copying its value, so a test may move the time
        // by assigning to now.
        context.now = [this] { return now; };
    }
    stdfs::path mc() const { return inst.data() / "carriers" / "MC"; }
    stdfs::path bs() const { return inst.data() / "carriers" / "BS"; }
    std::int32_t batchId() {
        // A value that is absent reads as 0, and the failure tests use that: batchId() == 0 there
        // means that no number was stored.
        return common::RegistryRoutines::at(inst.store(), common::kApplicationSettings).getNumber("BATCHID", 0);
    }
    // Stores the last number used, not the next one: after setBatchId(41) the next request gets
    // 42. ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not
    // the test that called it.
    void setBatchId(std::int32_t n) {
        ASSERT_TRUE(common::RegistryRoutines::at(inst.store(), common::kApplicationSettings)
                        .SetRegistryValue("BATCHID", n, reg::ValueType::DWord));
    }
    static RequestRow row(const std::string& abbr, const std::string& pyr, const std::string& prv,
                          const std::string& sbr, const std::string& pat = "") {
        // An empty pat makes the subscriber the patient. The members not set here keep the
        // defaults of RequestRow, and the rows can be compared as a whole when a test checks which
        // ones were handed back.
        RequestRow r;
        r.carrierAbbr = abbr;
        r.payerLoop = pyr;
        r.prvLoop = prv;
        r.sbrLoop = sbr;
        r.patLoop = pat;
        return r;
    }

    testsupport::SampleInstallation inst{"elig"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    testsupport::ListOutbox outbox;
    common::DateTime now = kMorning;
    RequestFileContext context{shared, inst.store(), prompter, outbox};
};

TEST(RequestTexts, AreWholeInterchangesOfLinkedLevels) {
    RequestText text;
    BuildRequestTexts({{"MC", payer("ACME"), provider("DOC"), subscriber("SMITH"), dependent("SMITH"), ""}},
                      [] { return kMorning; }, [&](const RequestText& t, const std::string&) { text = t; });
    EXPECT_EQ(text.receiverId, "12345");
    const std::string file = Interchange(text, "SUB001", 42, false, kMorning);
    // Runs the structural check before the exact comparisons, so a broken envelope is told as a
    // named problem and not just as a text that differs.
    EXPECT_EQ(problemsOf(file), std::vector<std::string>{});
    // The ISA segment has a fixed width of 106 characters, since its elements are padded: both IDs
    // to 15 with spaces, the control number to 9 digits with zeros. That is why the tests may pick
    // its elements by position.
    EXPECT_EQ(file.substr(0, 106),
              "ISA*00*          *00*          *ZZ*SUB001         *ZZ*12345          *240305*0905*U*00401*000000042*0*P*:~");
    // The control number 42 is padded in the ISA but plain in GS06. Each HL names its parent in
    // its second element: the provider's "HL*2*1" hangs below level 1, and a final 1 says that
    // children follow.
    EXPECT_NE(file.find("GS*HS*SUB001*12345*20240305*0905*42*X*004010X092A1~ST*270*0001~BHT*0022*13*BATCH*20240305*0905~"
                        "HL*1**20*1~NM1*PR*2*ACME*****PI*12345~HL*2*1*21*1~"),
              std::string::npos);
    // The subscriber only carries the dependent, who is asked about.
    EXPECT_NE(file.find("HL*3*2*22*1~NM1*IL*"), std::string::npos);
    // The trace number: the date, the batch number and the level.
    EXPECT_NE(file.find("HL*4*3*23*0~TRN*1*24030500424*9000000001~NM1*03*1*SMITH*KID~DMG*D8*20100101*F~"
                        "DTP*307*D8*20240305~EQ*30~SE*22*0001~GE*1*42~IEA*1*000000042~"),
              std::string::npos);
    // Index 102 is ISA15, the usage indicator: the fourth argument turns the P of a production
    // file into a T for test.
    EXPECT_EQ(Interchange(text, "SUB001", 42, true, kMorning)[102], 'T');
}

TEST(RequestTexts, GroupTheSortedRows) {
    using G = RequestGroups;
    // The names are chosen so that the rows of each case can be written in order by hand;
    // BuildRequestTexts gets them in the order shown here. Payers without an ID argument share
    // 12345 and so stay in one text of their carrier.
    const std::string Y = payer("Y"), Y0 = payer("Y0"), Y1 = payer("Y1"), Y2 = payer("Y2"), P = provider("P"),
                      P1 = provider("P1"), P2 = provider("P2"), S = subscriber("S"), S0 = subscriber("S0"),
                      T1 = dependent("T1"), T2 = dependent("T2");
    const struct {
        const char* name;
        std::vector<G> rows;
        std::vector<std::pair<std::string, std::string>> expected;  // abbr>receiver, shape
    } cases[] = {
        {"one self-insured request", {{"AB", Y, P, S, "", ""}}, {{"AB>12345", " HL20+:Y HL21+:P HL22:S?"}}},
        {"shared groups, two patients",
         {{"AB", Y, P, S, T1, ""}, {"AB", Y, P, S, T2, ""}},
         {{"AB>12345", " HL20+:Y HL21+:P HL22+:S HL23:T1? HL23:T2?"}}},
        {"the subscriber asked about and a dependent",
         {{"AB", Y, P, S, "", ""}, {"AB", Y, P, S, T1, ""}},
         {{"AB>12345", " HL20+:Y HL21+:P HL22+:S? HL23:T1?"}}},
        {"two providers write the subscriber twice",
         {{"AB", Y, P1, S, "", ""}, {"AB", Y, P2, S, "", ""}},
         {{"AB>12345", " HL20+:Y HL21+:P1 HL22:S? HL21+:P2 HL22:S?"}}},
        {"identical requests", {{"AB", Y, P, S, "", ""}, {"AB", Y, P, S, "", ""}},
         {{"AB>12345", " HL20+:Y HL21+:P HL22:S?"}}},
        {"a payer change writes the rest again",
         {{"AB", Y1, P, S, "", ""}, {"AB", Y2, P, S, "", ""}},
         {{"AB>12345", " HL20+:Y1 HL21+:P HL22:S? HL20+:Y2 HL21+:P HL22:S?"}}},
        {"two carriers", {{"AB", Y, P, S, "", ""}, {"CD", Y, P, S, "", ""}},
         {{"AB>12345", " HL20+:Y HL21+:P HL22:S?"}, {"CD>12345", " HL20+:Y HL21+:P HL22:S?"}}},
        {"no carrier first", {{"", Y0, P, S0, "", ""}, {"AB", Y, P, S, "", ""}},
         {{">12345", " HL20+:Y0 HL21+:P HL22:S0?"}, {"AB>12345", " HL20+:Y HL21+:P HL22:S?"}}},
        {"one text per payer ID, each payer's requests together",
         {{"AB", payer("Y1", "111"), P, S, "", ""},
          {"AB", payer("Y2", "222"), P, S, "", ""},
          {"AB", payer("Y3", "111"), P, S0, "", ""}},
         {{"AB>111", " HL20+:Y1 HL21+:P HL22:S? HL20+:Y3 HL21+:P HL22:S0?"}, {"AB>222", " HL20+:Y2 HL21+:P HL22:S?"}}},
        {"no carrier alone", {{"", Y0, P, S0, "", ""}}, {{">12345", " HL20+:Y0 HL21+:P HL22:S0?"}}},
    };
    // A level is written again as soon as it or a level above it differs from the row before. In
    // "a payer change writes the rest again" Y2 follows Y1, so P and S appear a second time
    // although they did not change; in "identical requests" nothing differs and one inquiry
    // remains.
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        // Called once for each text, in the order the texts are finished, so comparing got also
        // checks that order. With the payer IDs 111, 222 and 111 it runs twice: Y1 and Y3 share
        // the text for 111 although Y2 stands between them.
        BuildRequestTexts(c.rows, [] { return kMorning; }, [&](const RequestText& text, const std::string& abbr) {
            got.emplace_back(abbr + ">" + text.receiverId, shape(TransactionSet(text, 1)));
            EXPECT_EQ(problemsOf(Interchange(text, "SUB001", 1, false, kMorning)), std::vector<std::string>{})
                << c.name;
        });
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(RequestFiles, NameTheFileByTheFirstFreeNumberOfTheDay) {
    const struct {
        const char* name;
        std::vector<const char*> present;
        const char* expected;  // nullptr: nothing written
    } cases[] = {
        {"first of the day", {}, "MC240305-0.270"},
        {"next", {"MC240305-0.270", "MC240305-1.270"}, "MC240305-2.270"},
        {"a gap is filled", {"MC240305-1.270"}, "MC240305-0.270"},
        {"another day does not count", {"MC240304-0.270"}, "MC240305-0.270"},
        {"all taken", {}, nullptr},
    };
    for (const auto& c : cases) {
        // The cases share one carrier folder, so the request files of the case before are cleared
        // first; otherwise "a gap is filled" would find 0 taken and expect the wrong number.
        for (const auto& e : stdfs::directory_iterator(mc()))
            if (e.path().extension() == ".270") stdfs::remove(e.path());
        std::vector<std::string> present(c.present.begin(), c.present.end());
        // Numbers run from 0 to 99, and a hundred files use up the day. The list is filled here
        // because spelling it out in the table would hide the other cases.
        if (!c.expected)
            for (int n = 0; n <= 99; ++n) present.push_back("MC240305-" + std::to_string(n) + ".270");
        // The content "old" shows later whether an existing file was overwritten.
        for (const std::string& name : present) std::ofstream(mc() / name) << "old";
        // Queued only for the case that shows a box, so no answer is left over for another call.
        if (!c.expected) prompter.reply(dlg::UserReply::OK);
        const bool done = CreateEligibilityRequest(oneRequest(), "MC", context);
        EXPECT_EQ(done, c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(problemsOf(readAll(mc() / c.expected)), std::vector<std::string>{}) << c.name;
            // The rows of earlier cases stay in the out-box, so the newest one is looked at. Its
            // field 4 holds the full path, which ties the row to the number chosen for the name.
            EXPECT_EQ(outbox.rows.rows().back().field(4), (mc() / c.expected).string()) << c.name;
        } else {
            EXPECT_EQ(readAll(mc() / "MC240305-0.270"), "old") << c.name;  // nothing overwritten
            EXPECT_NE(prompter.calls().back().text.find("All 100"), std::string::npos);
        }
    }
}

TEST_F(RequestFiles, WriteTheInterchangeWithTheNextBatchNumberAndListIt) {
    const RequestText text = oneRequest();
    ASSERT_TRUE(CreateEligibilityRequest(text, "MC", context));
    const stdfs::path file = mc() / "MC240305-0.270";
    // Sent by the carrier's submitter ID, numbered by the file's batch number.
    EXPECT_EQ(readAll(file), Interchange(text, "QMSUBMIT01", 1, false, kMorning) + "\r\n");
    EXPECT_EQ(problemsOf(readAll(file)), std::vector<std::string>{});
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Owner read and write only, as the file holds patient data.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(batchId(), 1);  // absent: 1
    EXPECT_EQ(shared.BatchNumber, 1);
    ASSERT_EQ(outbox.rows.size(), 1u);
    const intake::OutboxRow& r = outbox.rows.rows()[0];
    // The batch number appears in several places that must agree: the key BATCH1, the row's text,
    // field 10, the stored BATCHID and the control number in the file. Field 4 carries the path by
    // which the file is found again.
    EXPECT_EQ(r.key, "BATCH1");
    EXPECT_EQ(r.text(), "1");
    EXPECT_EQ(r.field(1), "Medicare");
    EXPECT_EQ(r.field(2), "MC");
    EXPECT_EQ(r.field(3), "Eligibility Request");
    EXPECT_EQ(r.field(4), file.string());
    EXPECT_EQ(r.field(5), "");
    EXPECT_EQ(r.field(6), "");
    EXPECT_EQ(r.field(7), "Y");
    EXPECT_EQ(r.field(8), "5551234567");
    EXPECT_EQ(r.field(9), "3");
    EXPECT_EQ(r.field(10), "1");

    // The out-box keeps it after a reload, and storing the list updates it.
    intake::OutboxList reloaded;
    batch::OutBoxFillList(reloaded, shared.DataFolder, prompter);
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded.rows()[0].field(4), file.string());
    EXPECT_EQ(reloaded.rows()[0].field(3), "Eligibility Request");
    EXPECT_EQ(reloaded.rows()[0].text(), "1");
    EXPECT_EQ(reloaded.rows()[0].field(5), "");
    // With field 11 set to "Sent" and the list saved, refilling leaves the row out. The list still
    // held that row before the call, so the empty result also shows that OutBoxFillList replaces
    // the old rows instead of adding to them.
    reloaded.rows()[0].field(11) = "Sent";
    batch::OutBoxSaveList(reloaded, shared.DataFolder, prompter);
    batch::OutBoxFillList(reloaded, shared.DataFolder, prompter);
    EXPECT_TRUE(reloaded.empty());
}

TEST_F(RequestFiles, BatchNumbersWrapAndPassListedKeys) {
    // After 9999 the count starts again at 1, not 0. With BATCH1 and BATCH2 still listed, 1 and 2
    // are passed over and 3 is taken, since two rows with one key could not be told apart.
    const struct {
        std::int32_t stored;
        std::vector<const char*> listed;
        std::int32_t expected;
    } cases[] = {{9999, {}, 1}, {41, {}, 42}, {9999, {"BATCH1", "BATCH2"}, 3}};
    for (const auto& c : cases) {
        // Keys left by the case before would be passed over as well, so each case starts from an
        // empty list.
        outbox.rows.clear();
        for (const char* key : c.listed) {
            intake::OutboxRow old;
            old.key = key;
            outbox.rows.add(old);
        }
        setBatchId(c.stored);
        ASSERT_TRUE(CreateEligibilityRequest(oneRequest(), "MC", context));
        EXPECT_EQ(batchId(), c.expected);
        // The path comes from the row because the file's number of the day keeps rising from case
        // to case while the batch number does not follow it.
        const std::string file = readAll(outbox.rows.rows().back().field(4));
        EXPECT_EQ(problemsOf(file), std::vector<std::string>{});
        // The control number is padded to 9 digits: 42 becomes 000000042. The "*00401*" before it
        // ties the match to ISA13, so the shorter number in GS06 cannot satisfy the test.
        EXPECT_NE(file.find("*00401*" + std::string(9 - std::to_string(c.expected).size(), '0') +
                            std::to_string(c.expected) + "*"),
                  std::string::npos);
        EXPECT_EQ(outbox.rows.rows().back().key, "BATCH" + std::to_string(c.expected));
    }
}

TEST_F(RequestFiles, CarrierNotFoundWritesNothing) {
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(CreateEligibilityRequest(oneRequest(), "", context));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text,
              "We could not create an eligibility request for the carrier with the abbreviation '' because that "
              "carrier was not found in your list of carriers. Please add the carrier using settings\\add or remove "
              "carriers from the main menu and try again.");
    EXPECT_EQ(prompter.calls()[0].title, "Quillmark");
    // The carrier is looked for before a number is taken, so a refusal leaves no gap in the batch
    // numbers.
    EXPECT_EQ(batchId(), 0);
    EXPECT_TRUE(outbox.rows.empty());
}

TEST_F(RequestFiles, ACarrierWithoutNameOrFolder) {
    const stdfs::path folder = inst.data() / "carriers" / "XY";
    stdfs::create_directories(folder);
    // XY has an empty name and a path that ends in a separator; NF has a name, but its folder is
    // not created and its path has no separator at the end. The two paths fill the question marks
    // in that order.
    db::Database(inst.data())
        .exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, CAR_PATH, SUB_ID) VALUES ('XY', '', ?, 'S1'), "
              "('NF', 'No Folder', ?, 'S2')",
              {folder.string() + "/", (inst.data() / "missing").string()});
    ASSERT_TRUE(CreateEligibilityRequest(oneRequest(), "XY", context));
    EXPECT_EQ(problemsOf(readAll(folder / "XY240305-0.270")), std::vector<std::string>{});  // one separator before the name
    EXPECT_EQ(outbox.rows.rows().back().field(1), "");
    EXPECT_EQ(outbox.rows.rows().back().field(9), "");

    prompter.reply(dlg::UserReply::Abort);  // the error box
    EXPECT_FALSE(CreateEligibilityRequest(oneRequest(), "NF", context));
    EXPECT_EQ(prompter.calls().back().title, "Error");
    EXPECT_NE(prompter.calls().back().text.find("in CreateEligibilityRequest"), std::string::npos);
    // Both counts still stem from the XY request: the failed one neither listed a row nor used up
    // batch number 2.
    EXPECT_EQ(outbox.rows.size(), 1u);
    EXPECT_EQ(batchId(), 1);
}

// A settings store that cannot be written (its lock file cannot be opened):
// the box says why the batch number was not stored; nothing is listed, and
// the file written for it is not left in the carrier's folder.
TEST_F(RequestFiles, ABatchNumberThatCannotBeStoredIsToldWithItsReason) {
    stdfs::path lock = inst.store().file();
    // Appends to the file name itself; "/=" would put a path below it instead.
    lock += ".lock";
    // A directory cannot be created where a file has the name, so a lock file that is already
    // there goes first. Opening a directory for writing then fails for every user, whereas
    // permissions taken away would not stop an administrator.
    stdfs::remove(lock);
    stdfs::create_directory(lock);
    prompter.reply(dlg::UserReply::Abort);  // the error box
    EXPECT_FALSE(CreateEligibilityRequest(oneRequest(), "MC", context));
    ASSERT_EQ(prompter.calls().size(), 1u);
    const std::string box = prompter.calls()[0].text;
    EXPECT_EQ(prompter.calls()[0].title, "Error");
    EXPECT_NE(box.find("The batch number could not be written to the settings: "), std::string::npos) << box;
    EXPECT_NE(box.find("Cannot open the lock file \"" + lock.string() + "\": Is a directory"), std::string::npos)
        << box;
    EXPECT_TRUE(outbox.rows.empty());
    EXPECT_EQ(batchId(), 0);
    EXPECT_FALSE(stdfs::exists(mc() / "MC240305-0.270"));
}

TEST_F(RequestFiles, AnInterchangeThatCannotBeAddressedIsNotWritten) {
    // Both IDs must fit their 15-character ISA elements and hold no separator. Three spaces are
    // reported as '', so blanks count as empty; "SUB*1" would split into two elements; the long
    // payer ID has 16 characters, one too many.
    const struct {
        const char* subId;
        const char* payerId;
        const char* named;
    } cases[] = {
        {"", "12345", "submitter ID ''"},
        {"   ", "12345", "submitter ID ''"},
        {"SUB*1", "12345", "submitter ID 'SUB*1'"},
        {"SUB001", "1234567890123456", "payer ID '1234567890123456'"},
        {"SUB001", "", "payer ID ''"},
    };
    for (const auto& c : cases) {
        db::Database(inst.data()).exec("UPDATE CARRIER SET SUB_ID = ? WHERE CAR_ABBR = 'MC'", {std::string(c.subId)});
        RequestText text = oneRequest();
        // Replaces the receiver after the text was built, so the check in CreateEligibilityRequest
        // is reached directly.
        text.receiverId = c.payerId;
        prompter.reply(dlg::UserReply::OK);
        EXPECT_FALSE(CreateEligibilityRequest(text, "MC", context)) << c.subId;
        EXPECT_NE(prompter.calls().back().text.find(c.named), std::string::npos) << prompter.calls().back().text;
    }
    // Asked once after the loop: had one of the cases written a file, it would have taken number 0
    // and stayed here.
    EXPECT_FALSE(stdfs::exists(mc() / "MC240305-0.270"));
    EXPECT_EQ(batchId(), 0);
    EXPECT_TRUE(outbox.rows.empty());
}

TEST_F(RequestFiles, CreateFileSortsGroupsAndWritesOneFilePerCarrier) {
    setBatchId(2000);
    // The level comes to 350 characters: 26 for the NM1, 9 times 34 for the REF segments and 18
    // for the DMG. It has to pass through the work table and still make a valid file.
    std::string longSbr = "NM1*IL*1*LONG*JO****MI*M9~";
    for (int i = 0; i < 9; ++i) longSbr += "REF*1L*ABCDEFGHIJKLMNOPQRSTUVWXYZ~";  // as many as a level takes
    longSbr += "DMG*D8*19600101*F~";
    // Deliberately out of order: BS stands between the MC rows, and "Acme" before "ACME". The
    // payers share the ID 12345, so the three MC rows belong in one file, under two payer levels
    // because their names differ in case.
    const std::vector<RequestRow> list = {
        row("MC", payer("Acme"), provider("P"), longSbr),
        row("BS", payer("Blue"), provider("P"), subscriber("S2")),
        row("MC", payer("ACME"), provider("P"), subscriber("S3")),
        row("MC", payer("Acme"), provider("P"), subscriber("S4")),
    };
    const std::vector<RequestRow> kept = CreateRequestFiles(list, context);
    EXPECT_TRUE(kept.empty());
    for (const stdfs::path& file : {bs() / "BS240305-0.270", mc() / "MC240305-0.270"})
        EXPECT_EQ(problemsOf(readAll(file)), std::vector<std::string>{}) << file;
    EXPECT_EQ(shape(readAll(bs() / "BS240305-0.270")), " HL20+:Blue HL21+:P HL22:S2?");
    // Binary order: "ACME" before "Acme", each payer written once.
    EXPECT_EQ(shape(readAll(mc() / "MC240305-0.270")),
              " HL20+:ACME HL21+:P HL22:S3? HL20+:Acme HL21+:P HL22:LONG? HL22:S4?");
    ASSERT_EQ(outbox.rows.size(), 2u);
    // The files follow the sorted carriers, not the list: BS comes first and takes 2001, MC takes
    // 2002, although the first row given was for MC.
    EXPECT_EQ(outbox.rows.rows()[0].key, "BATCH2001");
    EXPECT_EQ(outbox.rows.rows()[0].field(2), "BS");
    EXPECT_EQ(outbox.rows.rows()[1].key, "BATCH2002");
    EXPECT_EQ(batchId(), 2002);

    // The work table stays, owner-only, with the press's rows.
    db::Database dataDb(inst.data());
    // The table's name starts with a digit, so SQL needs it in quotes. One row is kept for each
    // request, not for each file: 4 rows for 2 files.
    EXPECT_EQ(dataDb.queryAll("SELECT * FROM \"270\"").rows.size(), 4u);
    struct stat st {};
    ASSERT_EQ(stat(dataDb.tablePath("270").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second press starts from an empty table.
    EXPECT_TRUE(CreateRequestFiles({row("BS", payer("Y"), provider("P"), subscriber("S"))}, context).empty());
    // One row, not five: the four of the first press are gone.
    EXPECT_EQ(db::Database(inst.data()).queryAll("SELECT * FROM \"270\"").rows.size(), 1u);
}

// The element after `head` at each place it occurs.
std::vector<std::string> valuesAfter(const std::string& text, const std::string& head) {
    std::vector<std::string> values;
    // Continues one character after each match. Searching for "TRN*1*" in
    // "TRN*1*24030500013*9000000001~" gives 24030500013, as the value ends at the next "*" or "~".
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const std::size_t start = at + head.size();
        values.push_back(text.substr(start, text.find_first_of("*~", start) - start));
    }
    return values;
}

TEST_F(RequestFiles, EachPayerGetsAnInterchangeOfItsOwnAndTraceNumbersDoNotRepeat) {
    // Four requests in three pairs of carrier and payer ID: BS with BX777, MC with 12345 (S1 and
    // S3) and MC with F24680. Three files are due, in that order.
    const std::vector<RequestRow> list = {
        row("MC", payer("Medicare", "12345"), provider("P"), subscriber("S1")),
        row("MC", payer("Railroad", "F24680"), provider("P"), subscriber("S2")),
        row("MC", payer("Medicare", "12345"), provider("P"), subscriber("S3")),
        row("BS", payer("Blue", "BX777"), provider("P"), subscriber("S4")),
    };
    std::vector<std::string> traces;
    // Two presses in the same minute.
    for (int press = 0; press < 2; ++press) {
        // Emptied so that the count of 3 and the indexes below speak of this press alone.
        context.written.clear();
        EXPECT_TRUE(CreateRequestFiles(list, context).empty());
        ASSERT_EQ(context.written.size(), 3u);
        for (const WrittenRequestFile& written : context.written) {
            const std::string file = readAll(written.path);
            EXPECT_EQ(problemsOf(file), std::vector<std::string>{}) << written.path;
            // ISA08 and GS03 name the payer of every request in the file.
            const std::string isaReceiver = file.substr(54, 15);
            const std::string receiver = isaReceiver.substr(0, isaReceiver.find(' '));
            EXPECT_EQ(receiver, written.receiverId);
            const std::string gs = file.substr(file.find("~GS*") + 1, file.find("~ST*") - file.find("~GS*") - 1);
            // "GS*HS*" takes positions 0 to 5, so the search from 6 finds the star after the
            // sender and the receiver starts behind it. The star added to the comparison keeps a
            // longer ID with the same beginning from matching.
            EXPECT_EQ(gs.substr(gs.find('*', 6) + 1, receiver.size() + 1), receiver + "*") << gs;
            for (const std::string& payerId : valuesAfter(file, "*****PI*")) EXPECT_EQ(payerId, receiver);
            for (const std::string& trace : valuesAfter(file, "TRN*1*")) traces.push_back(trace);
        }
        EXPECT_EQ(context.written[0].receiverId, "BX777");
        EXPECT_EQ(context.written[1].receiverId, "12345");
        EXPECT_EQ(context.written[1].requests, 2);
        EXPECT_EQ(context.written[2].receiverId, "F24680");
    }
    // Four requests in two presses make 8 numbers. The date part is the same throughout and the
    // levels recur, so the batch number keeps them apart: the BS request has 24030500013 in the
    // first press and 24030500043 in the second.
    EXPECT_EQ(traces.size(), 8u);
    EXPECT_EQ(std::set<std::string>(traces.begin(), traces.end()).size(), traces.size());

    // What Create File tells the user it wrote.
    const std::string told = WrittenFilesText(context.written);
    EXPECT_EQ(told.rfind("3 eligibility request files were written:\r\n", 0), 0u) << told;
    // The first press used batches 1 to 3 and the second 4 to 6, so the middle file of the second
    // press has batch 5.
    EXPECT_NE(told.find(context.written[1].path + " (carrier MC, payer ID 12345, 2 requests, batch 5)"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("out-box"), std::string::npos);
    // With nothing written there is nothing to tell, and no heading stands alone.
    EXPECT_EQ(WrittenFilesText({}), "");
}

// Inquiries as the pages build them, 24 in one file: subscribers and
// dependents, every box at its longest, an unknown sex,
// accented and pasted text.
TEST_F(RequestFiles, TwentyFourInquiriesOfEveryKindMakeOneValidFile) {
    std::vector<RequestRow> list;
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        Inquiry q;
        // Fills boxes 0 to 8 through the function given, so the patient and the subscriber get the
        // same kinds of values. The last name is padded to 35 characters, the first name holds an
        // accented Windows-1252 byte, the address a line break, and the year of birth runs from
        // 1940 to 1963.
        auto person = [&](auto change, const std::string& last) {
            const std::string values[] = {"C" + n,
                                          last + std::string(35 - last.size(), 'X'),
                                          "Andr\xE9" + std::string(20, 'Y'),
                                          std::string(25, 'M'),
                                          "1 Main St\r\nApt " + n + std::string(38, 'A'),
                                          std::string(30, 'T'),
                                          i % 3 ? "OH" : "PA",
                                          i % 2 ? "123456789012345" : "436",
                                          "3/5/19" + std::to_string(40 + i)};
            for (int box = 0; box <= 8; ++box) change(box, values[box]);
        };
        person([&](int box, const std::string& v) { q.txtPtInfo_Change(box, v); }, "PATIENT" + n);
        q.cboPtSex_Change(i % 3 == 0 ? "M" : i % 3 == 1 ? "F" : "U");
        // Odd numbers make 12 dependents. The request is switched from self-insured before the
        // subscriber's boxes are filled, and box 0 is left out for the subscriber.
        if (i % 2) {
            q.setSelfInsured(false);
            person([&](int box, const std::string& v) {
                if (box) q.txtGuarantorInfo_Change(box, v);
            }, "SUBSCRIBER" + std::to_string(i / 4));
        }
        const char* provider[] = {"", "Welby", "Ann", "B", "2 Oak St", "Dayton", "OH", "45403", "311223344", "P99"};
        for (int box = 0; box <= 9; ++box) q.txtPRVInfo_Change(box, provider[box]);
        q.txtPayerID_Change("12345");
        // Sets the carrier that the routing look-up would find, after the payer ID it belongs to.
        // One carrier and one payer ID for the whole list is what brings the 24 requests into one
        // file.
        q.applyPayerRoute(PayerRoute{"MC", "MEDICARE PART B OF OHIO"});
        q.txtInsInfo_Change(2, std::string(78, '9') + n);
        q.txtInsInfo_Change(3, std::string(30, 'G'));
        // No refusal means that the page checks accept the inquiry, so the file below is made from
        // requests a user could really add.
        ASSERT_EQ(q.addRefusal(kMorning), std::nullopt) << i;
        list.push_back(q.requestRow());
    }
    EXPECT_TRUE(CreateRequestFiles(list, context).empty());
    ASSERT_EQ(context.written.size(), 1u);
    EXPECT_EQ(context.written[0].requests, 24);
    const std::string file = readAll(context.written[0].path);
    EXPECT_EQ(problemsOf(file), std::vector<std::string>{});
    // One trace number for each inquiry: a dependent's is on its own level, and the subscriber
    // above it gets none.
    EXPECT_EQ(valuesAfter(file, "TRN*1*").size(), 24u);
    // The accented letter goes out as a plain capital E.
    EXPECT_NE(file.find("*ANDREYYYY"), std::string::npos);
    // A state of PA needs i divisible by 3 and the postal code 436 an even i, so this matches the
    // inquiries 0, 6, 12 and 18. The city keeps its 30 letters, and the short code goes out
    // without padding.
    EXPECT_NE(file.find("N4*" + std::string(30, 'T') + "*PA*436~"), std::string::npos);
}

TEST_F(RequestFiles, RequestsOfACarrierNotWrittenStayInTheList) {
    const std::vector<RequestRow> list = {
        row("", payer("Y0"), provider("P"), subscriber("S0")),
        row("MC", payer("Y"), provider("P"), subscriber("S")),
        row("QQ", payer("Y"), provider("P"), subscriber("S")),
    };
    // One answer for each carrier that is not found. The first box does not stop the run: MC is
    // still written between the two refusals.
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    const std::vector<RequestRow> kept = CreateRequestFiles(list, context);
    // The rows come back unchanged and in the order of the list, without the written MC row, so
    // they can be shown again for another try.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], list[0]);
    EXPECT_EQ(kept[1], list[2]);
    EXPECT_EQ(problemsOf(readAll(mc() / "MC240305-0.270")), std::vector<std::string>{});
    EXPECT_EQ(shape(readAll(mc() / "MC240305-0.270")), " HL20+:Y HL21+:P HL22:S?");
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_NE(prompter.calls()[0].text.find("abbreviation ''"), std::string::npos);
    EXPECT_NE(prompter.calls()[1].text.find("abbreviation 'QQ'"), std::string::npos);
}

// A request the out-box cannot list (its STATUS row is refused) is not left
// behind in the carrier's folder, where nothing would ever send it.
TEST_F(RequestFiles, ARequestTheOutboxCannotListLeavesNoFile) {
    // Takes away whatever files the STATUS table consists of, so that no companion file describes
    // the layout of the table created next.
    for (const auto& e : stdfs::directory_iterator(inst.data()))
        if (e.path().filename().string().size() >= 6 && e.path().filename().string().substr(0, 6) == "STATUS")
            stdfs::remove(e.path());
    // A STATUS table of another layout: the request's row has no ABBR to go to.
    dbf::Table::create(inst.data() / "STATUS.dbf", {{"FILE", dbf::FieldType::Character, 80, 0}});
    prompter.reply(dlg::UserReply::Abort);
    EXPECT_FALSE(CreateEligibilityRequest(oneRequest(), "MC", context));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("CreateEligibilityRequest"), std::string::npos);
    EXPECT_FALSE(stdfs::exists(mc() / "MC240305-0.270"));
    // The list of written files feeds the message to the user, so a request whose file was removed
    // again must not appear in it.
    EXPECT_TRUE(context.written.empty());
}

TEST_F(RequestFiles, AnEmptyListMakesAnEmptyTable) {
    EXPECT_TRUE(CreateRequestFiles({}, context).empty());
    // The query itself proves that the table exists: an empty list still creates it, with no rows,
    // and shows no box.
    EXPECT_TRUE(db::Database(inst.data()).queryAll("SELECT * FROM \"270\"").rows.empty());
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(outbox.rows.empty());
}

}  // namespace
}  // namespace qm::eligibility
