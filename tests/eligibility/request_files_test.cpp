// Create File: the work table, the request texts and the request files with
// their batch numbers, STATUS rows and out-box rows, on a real data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "batch/outbox.h"
#include "common/registry_routines.h"
#include "eligibility/request_batch.h"
#include "eligibility/request_file.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "support/pipeline_ports.h"
#include "support/sample_installation.h"

namespace qm::eligibility {
namespace {

namespace stdfs = std::filesystem;

const common::DateTime kMorning = *common::DateTime::fromParts(2024, 3, 5, 9, 5);
const std::string kHeader =
    "ISA*00*          *00*          *ZZ*               *ZZ*               *240305*0905*U*00401*         *0*P*:~"
    "ST*270*0001~BHT*0022*13*BATCH*20240305*1400~";

std::string readAll(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class RequestFiles : public ::testing::Test {
protected:
    RequestFiles() {
        shared.DataFolder = inst.data().string();
        context.now = [this] { return now; };
    }
    stdfs::path mc() const { return inst.data() / "carriers" / "MC"; }
    stdfs::path bs() const { return inst.data() / "carriers" / "BS"; }
    std::int32_t batchId() {
        return common::RegistryRoutines::at(inst.store(), common::kApplicationSettings).getNumber("BATCHID", 0);
    }
    void setBatchId(std::int32_t n) {
        ASSERT_TRUE(common::RegistryRoutines::at(inst.store(), common::kApplicationSettings)
                        .SetRegistryValue("BATCHID", n, reg::ValueType::DWord));
    }
    static RequestRow row(const char* abbr, const char* pyr, const char* prv, const char* sbr, const char* pat = "") {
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

TEST(RequestHeader, IsByteExactAtTheClock) {
    const std::string header = RequestHeader(kMorning);
    EXPECT_EQ(header, kHeader);
    EXPECT_EQ(header.find("ST*"), 106u);
    EXPECT_NE(RequestHeader(*common::DateTime::fromParts(2024, 3, 5, 14, 7)).find("*240305*1407*"),
              std::string::npos);
}

TEST(RequestTexts, GroupTheSortedRows) {
    using G = RequestGroups;
    const std::string h = "H";
    const struct {
        const char* name;
        std::vector<G> rows;
        std::vector<std::pair<std::string, std::string>> expected;  // abbr, text
    } cases[] = {
        {"one self-insured request", {{"AB", "Y~", "P~", "S~", "", ""}}, {{"AB", "HY~P~S~"}}},
        {"shared groups, two patients",
         {{"AB", "Y~", "P~", "S~", "T1~", ""}, {"AB", "Y~", "P~", "S~", "T2~", ""}},
         {{"AB", "HY~P~S~T1~T2~"}}},
        {"two providers write the subscriber twice",
         {{"AB", "Y~", "P1~", "S~", "", ""}, {"AB", "Y~", "P2~", "S~", "", ""}},
         {{"AB", "HY~P1~S~P2~S~"}}},
        {"identical requests", {{"AB", "Y~", "P~", "S~", "", ""}, {"AB", "Y~", "P~", "S~", "", ""}},
         {{"AB", "HY~P~S~"}}},
        {"a payer change writes the rest again",
         {{"AB", "Y1~", "P~", "S~", "", ""}, {"AB", "Y2~", "P~", "S~", "", ""}},
         {{"AB", "HY1~P~S~Y2~P~S~"}}},
        {"two carriers", {{"AB", "Y~", "P~", "S~", "", ""}, {"CD", "Y~", "P~", "S~", "", ""}},
         {{"AB", "HY~P~S~"}, {"CD", "HY~P~S~"}}},
        {"no carrier first, without header", {{"", "Y0~", "P~", "S0~", "", ""}, {"AB", "Y~", "P~", "S~", "", ""}},
         {{"", "Y0~P~S0~"}, {"AB", "HY~P~S~"}}},
        {"no carrier alone", {{"", "Y0~", "P~", "S0~", "", ""}}, {{"", "Y0~P~S0~"}}},
        {"other on every row", {{"AB", "Y~", "P~", "S~", "", "O~"}, {"AB", "Y~", "P~", "S~", "", "O~"}},
         {{"AB", "HY~P~S~O~O~"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        BuildRequestTexts(c.rows, [] { return kMorning; },
                          [&](const std::string& text, const std::string& abbr) {
                              std::string shown = text;
                              if (shown.rfind(kHeader, 0) == 0) shown = h + shown.substr(kHeader.size());
                              got.emplace_back(abbr, shown);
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
        for (const auto& e : stdfs::directory_iterator(mc()))
            if (e.path().extension() == ".270") stdfs::remove(e.path());
        std::vector<std::string> present(c.present.begin(), c.present.end());
        if (!c.expected)
            for (int n = 0; n <= 99; ++n) present.push_back("MC240305-" + std::to_string(n) + ".270");
        for (const std::string& name : present) std::ofstream(mc() / name) << "old";
        if (!c.expected) prompter.reply(dlg::UserReply::OK);
        const bool done = CreateEligibilityRequest("TEXT", "MC", context);
        EXPECT_EQ(done, c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(readAll(mc() / c.expected), "TEXT\r\n") << c.name;
            EXPECT_EQ(outbox.rows.rows().back().field(4), (mc() / c.expected).string()) << c.name;
        } else {
            EXPECT_EQ(readAll(mc() / "MC240305-0.270"), "old") << c.name;  // nothing overwritten
            EXPECT_NE(prompter.calls().back().text.find("All 100"), std::string::npos);
        }
    }
}

TEST_F(RequestFiles, WriteTheTextAsBytesWithTheNextBatchNumberAndListIt) {
    const std::string text = std::string("NM1*PR*2*CAF\xC9*****PI*12345~", 29);
    ASSERT_TRUE(CreateEligibilityRequest(text, "MC", context));
    const stdfs::path file = mc() / "MC240305-0.270";
    EXPECT_EQ(readAll(file), text + "\r\n");
    EXPECT_EQ(*fs::fileSize(file), text.size() + 2);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(batchId(), 1);  // absent: 1
    EXPECT_EQ(shared.BatchNumber, 1);
    ASSERT_EQ(outbox.rows.size(), 1u);
    const intake::OutboxRow& r = outbox.rows.rows()[0];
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
    reloaded.rows()[0].field(11) = "Sent";
    batch::OutBoxSaveList(reloaded, shared.DataFolder, prompter);
    batch::OutBoxFillList(reloaded, shared.DataFolder, prompter);
    EXPECT_TRUE(reloaded.empty());
}

TEST_F(RequestFiles, BatchNumbersWrapAndPassListedKeys) {
    const struct {
        std::int32_t stored;
        std::vector<const char*> listed;
        std::int32_t expected;
    } cases[] = {{9999, {}, 1}, {41, {}, 42}, {9999, {"BATCH1", "BATCH2"}, 3}};
    for (const auto& c : cases) {
        outbox.rows.clear();
        for (const char* key : c.listed) {
            intake::OutboxRow old;
            old.key = key;
            outbox.rows.add(old);
        }
        setBatchId(c.stored);
        ASSERT_TRUE(CreateEligibilityRequest("T", "MC", context));
        EXPECT_EQ(batchId(), c.expected);
        EXPECT_EQ(outbox.rows.rows().back().key, "BATCH" + std::to_string(c.expected));
    }
}

TEST_F(RequestFiles, CarrierNotFoundWritesNothing) {
    prompter.reply(dlg::UserReply::OK);
    EXPECT_FALSE(CreateEligibilityRequest("T", "", context));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].text,
              "We could not create an eligibility request for the carrier with the abbreviation '' because that "
              "carrier was not found in your list of carriers. Please add the carrier using settings\\add or remove "
              "carriers from the main menu and try again.");
    EXPECT_EQ(prompter.calls()[0].title, "Quillmark");
    EXPECT_EQ(batchId(), 0);
    EXPECT_TRUE(outbox.rows.empty());
}

TEST_F(RequestFiles, ACarrierWithoutNameOrFolder) {
    const stdfs::path folder = inst.data() / "carriers" / "XY";
    stdfs::create_directories(folder);
    db::Database(inst.data())
        .exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, CAR_PATH) VALUES ('XY', '', ?), ('NF', 'No Folder', ?)",
              {folder.string() + "/", (inst.data() / "missing").string()});
    ASSERT_TRUE(CreateEligibilityRequest("T", "XY", context));
    EXPECT_TRUE(stdfs::exists(folder / "XY240305-0.270"));  // one separator before the name
    EXPECT_EQ(outbox.rows.rows().back().field(1), "");
    EXPECT_EQ(outbox.rows.rows().back().field(9), "");

    prompter.reply(dlg::UserReply::Abort);  // the error box
    EXPECT_FALSE(CreateEligibilityRequest("T", "NF", context));
    EXPECT_EQ(prompter.calls().back().title, "Error");
    EXPECT_NE(prompter.calls().back().text.find("in CreateEligibilityRequest"), std::string::npos);
    EXPECT_EQ(outbox.rows.size(), 1u);
    EXPECT_EQ(batchId(), 1);
}

TEST_F(RequestFiles, CreateFileSortsGroupsAndWritesOneFilePerCarrier) {
    setBatchId(2000);
    const std::string longSbr = "NM1*IL*1*" + std::string(300, 'X') + "~";
    const std::vector<RequestRow> list = {
        row("MC", "NM1*PR*2*Acme~", "P~", longSbr.c_str()),
        row("BS", "NM1*PR*2*Blue~", "P~", "S2~"),
        row("MC", "NM1*PR*2*ACME~", "P~", "S3~"),
        row("MC", "NM1*PR*2*Acme~", "P~", "S4~"),
    };
    const std::vector<RequestRow> kept = CreateRequestFiles(list, context);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(readAll(bs() / "BS240305-0.270"), kHeader + "NM1*PR*2*Blue~P~S2~\r\n");
    // Binary order: "ACME" before "Acme", each payer written once.
    EXPECT_EQ(readAll(mc() / "MC240305-0.270"),
              kHeader + "NM1*PR*2*ACME~P~S3~NM1*PR*2*Acme~P~" + longSbr + "S4~\r\n");
    ASSERT_EQ(outbox.rows.size(), 2u);
    EXPECT_EQ(outbox.rows.rows()[0].key, "BATCH2001");
    EXPECT_EQ(outbox.rows.rows()[0].field(2), "BS");
    EXPECT_EQ(outbox.rows.rows()[1].key, "BATCH2002");
    EXPECT_EQ(batchId(), 2002);

    // The work table stays, owner-only, with the press's rows.
    db::Database dataDb(inst.data());
    EXPECT_EQ(dataDb.queryAll("SELECT * FROM \"270\"").rows.size(), 4u);
    struct stat st {};
    ASSERT_EQ(stat(dataDb.tablePath("270").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second press starts from an empty table.
    EXPECT_TRUE(CreateRequestFiles({row("BS", "Y~", "P~", "S~")}, context).empty());
    EXPECT_EQ(db::Database(inst.data()).queryAll("SELECT * FROM \"270\"").rows.size(), 1u);
}

TEST_F(RequestFiles, RequestsOfACarrierNotWrittenStayInTheList) {
    const std::vector<RequestRow> list = {
        row("", "Y0~", "P~", "S0~"),
        row("MC", "Y~", "P~", "S~"),
        row("QQ", "Y~", "P~", "S~"),
    };
    prompter.reply(dlg::UserReply::OK).reply(dlg::UserReply::OK);
    const std::vector<RequestRow> kept = CreateRequestFiles(list, context);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], list[0]);
    EXPECT_EQ(kept[1], list[2]);
    EXPECT_EQ(readAll(mc() / "MC240305-0.270"), kHeader + "Y~P~S~\r\n");
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_NE(prompter.calls()[0].text.find("abbreviation ''"), std::string::npos);
    EXPECT_NE(prompter.calls()[1].text.find("abbreviation 'QQ'"), std::string::npos);
}

TEST_F(RequestFiles, AnEmptyListMakesAnEmptyTable) {
    EXPECT_TRUE(CreateRequestFiles({}, context).empty());
    EXPECT_TRUE(db::Database(inst.data()).queryAll("SELECT * FROM \"270\"").rows.empty());
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_TRUE(outbox.rows.empty());
}

}  // namespace
}  // namespace qm::eligibility
