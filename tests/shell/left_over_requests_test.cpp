// Eligibility request files a Create File ended before their out-box rows
// (killed, or cut off by a power failure) are listed by the next start, and
// the user is told which.
#include <gtest/gtest.h>

#include "common/tables/outbox_table.h"
#include "eligibility/request_file.h"
#include "startup_fixture.h"

namespace qm::shell::testing {
namespace {

class LeftOverRequestsTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        folder_ = installWithOutBox();
    }
    // A whole request file numbered `batch`, as Create File writes it.
    void writeRequest(const std::string& name, std::int32_t batch) {
        eligibility::RequestText text;
        text.receiverId = "12345";
        text.made = *common::DateTime::fromParts(2024, 6, 15, 9, 5);
        text.levels = {{eligibility::Level::Payer, "NM1*PR*2*ACME*****PI*12345~"},
                       {eligibility::Level::Provider, "NM1*1P*2*DOC*****XX*1234567893~"},
                       {eligibility::Level::Subscriber, "NM1*IL*1*SMITH*ANN****MI*M1~", true}};
        writeFile(folder_ / name, eligibility::Interchange(text, "SUB001", batch, false, text.made) + "\r\n");
    }
    // STATUS rows as "FILE|BATCH|STATUS|SENT", file names only.
    std::vector<std::string> statusRows() {
        std::vector<std::string> rows;
        db::Database db(data_);
        auto r = db.query("SELECT FILE, BATCH, STATUS, SENT FROM STATUS ORDER BY FILE");
        while (r.next())
            rows.push_back(stdfs::path(r.text(0)).filename().string() + "|" + r.text(1) + "|" + r.text(2) + "|" +
                           r.text(3));
        return rows;
    }
    stdfs::path folder_;
};

TEST_F(LeftOverRequestsTest, ARequestFileNoOutBoxRowNamesIsListedAndTold) {
    writeRequest("MC240615-0.270", 17);  // its row never written
    writeRequest("MC240614-3.270", 12);  // sent, its row stamped
    writeFile(folder_ / "notes.270", "not a request of ours");
    {
        db::Database db(data_);
        db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER, BATCH, STATUS, SENT) VALUES (?, ?, ?, ?, ?, ?)",
                {(folder_ / "MC240614-3.270").string(), std::string("MC"), std::string("MEDICARE"),
                 std::string("12"), std::string("Eligibility Request"), std::string("06/14/2024")});
    }
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(statusRows(), (std::vector<std::string>{"MC240614-3.270|12|Eligibility Request|06/14/2024",
                                                      // the start's own reset of waiting rows
                                                      "MC240615-0.270|17|Ready to Send!|"}));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const std::string& told = prompter_.calls()[0].text;
    EXPECT_NE(told.find((folder_ / "MC240615-0.270").string() + " (carrier MC, batch 17)"), std::string::npos) << told;
    EXPECT_EQ(told.find("MC240614-3.270"), std::string::npos) << told;
    EXPECT_EQ(told.find("notes.270"), std::string::npos) << told;

    // Settled once: the next start finds nothing to tell.
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_EQ(statusRows().size(), 2u);
    EXPECT_EQ(prompter_.calls().size(), 1u);
}

TEST_F(LeftOverRequestsTest, ARequestFileWithoutABatchNumberIsNamedAndLeft) {
    writeFile(folder_ / "MC240615-1.270", "ISA*00*cut");
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(run(), StartupEnd::Finished);
    EXPECT_TRUE(statusRows().empty());
    EXPECT_TRUE(stdfs::exists(folder_ / "MC240615-1.270"));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("MC240615-1.270"), std::string::npos) << prompter_.calls()[0].text;
}

}  // namespace
}  // namespace qm::shell::testing
