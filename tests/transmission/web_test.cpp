#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "platform/dbf/dbf.h"
#include "terminal_support.h"
#include "transmission/web/web_upload.h"

namespace qm::transmission::test {
namespace {

TEST(WebAddress, OnlyWebSitesReachTheBrowser) {
    struct Case {
        const char* text;
        const char* url;  // "" = refused
    };
    for (const Case& c : {Case{"https://upload.example.org/claims", "https://upload.example.org/claims"},
                          Case{"HTTP://Payer.example.com", "HTTP://Payer.example.com"},
                          Case{"www.upload.example.org", "http://www.upload.example.org"},
                          Case{" payer.example.org/up?x=1 ", "http://payer.example.org/up?x=1"},
                          Case{"file:///etc/passwd", ""}, Case{"/usr/bin/xterm", ""}, Case{"javascript:alert(1)", ""},
                          Case{"ftp://payer.example.org", ""}, Case{"1-614-555-0199", ""}, Case{"5551234", ""},
                          Case{"mailto:x@example.org", ""}, Case{"http://", ""}, Case{"", ""},
                          Case{"www.example.org\n/x", ""}, Case{"C:\\Program Files\\x.exe", ""}}) {
        auto got = browserAddress(c.text);
        EXPECT_EQ(got.value_or(""), c.url) << c.text;
    }
}

using WebUploadLoad = TerminalFixture;

TEST_F(WebUploadLoad, ShowsTheCarriersLoginAndClaimFile) {
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050103.F00', 'WB', 'Web Payer')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050103.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->caption, "Web based transmission for Web Payer");
    EXPECT_EQ(w->webAddress, "https://upload.example.org/claims");
    EXPECT_EQ(w->userName, "webuser");
    EXPECT_EQ(w->password, "webpass");
    EXPECT_EQ(w->claimFileBox, "WB050103.F00");
    EXPECT_EQ(shared.gloTermSendFile, (carrierFolder("WB") / "WB050103.F00").string());
    EXPECT_TRUE(shared.globlnStatusAvailable);
    EXPECT_EQ(w->intro.substr(0, 74), "Your Claim files are ready to be transmitted via the internet to Web Payer");

    EXPECT_EQ(markClaimFileSent(shared), 1);
    EXPECT_EQ(markClaimFileSent(shared), 0);  // a sent row keeps its date
}

// The user may upload as soon as the window shows: a program stopped before
// the file is marked sent leaves word that the payer may have it; marking
// it sent, or closing the window without marking, takes the word back.
TEST_F(WebUploadLoad, AProgramStoppedBeforeTheFileIsMarkedSentLeavesWordThatThePayerMayHaveIt) {
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050103.F00', 'WB', 'Web Payer')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050103.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // the window opened, the user uploading; then the program stops
        const bool loaded = loadWebUpload(shared, prompter).has_value();
        ::_exit(loaded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    db::Database db(data);
    const auto sends = batch::sendsThatMayHaveGone(db);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].abbr, "WB");
    EXPECT_EQ(sends[0].name, "WB050103.F00");
    batch::dismissSendsThatMayHaveGone(sends);

    const auto marksOfThisProgram = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(data))
            n += e.path().filename().string().rfind(".SendUnderWay-", 0) == 0;
        return n;
    };
    // Told, the file is in doubt: the window asks first (Yes: send again).
    prompter.reply(dlg::UserReply::Yes);
    ASSERT_TRUE(loadWebUpload(shared, prompter));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, batch::kMayHaveBeenSentTitle);
    EXPECT_EQ(marksOfThisProgram(), 1);
    EXPECT_EQ(markClaimFileSent(shared), 1);
    EXPECT_EQ(marksOfThisProgram(), 0);

    db.exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050104.F00', 'WB', 'Web Payer')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050104.F00", "ISA");
    ASSERT_TRUE(loadWebUpload(shared, prompter));
    EXPECT_EQ(marksOfThisProgram(), 1);
    endWebSend(shared);  // closed without marking it sent
    EXPECT_EQ(marksOfThisProgram(), 0);
}

// Another workstation has the same file under way (or stopped while it
// had): the user is asked before the window offers the file, as a send over
// the line asks. No (the default) offers nothing and leaves the other's
// mark; Yes offers it.
TEST_F(WebUploadLoad, AFileAnotherWorkstationIsSendingIsAskedAboutBeforeItIsOffered) {
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050103.F00', 'WB', 'Web Payer')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050103.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    const auto other = data / ".SendUnderWay-otherstation-4242";
    testsupport::writeBytes(other, "WB\tWB050103.F00\t1/3/2005 2:05:09 PM\n");
    const auto marks = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(data))
            n += e.path().filename().string().rfind(".SendUnderWay-", 0) == 0;
        return n;
    };
    prompter.reply(dlg::UserReply::No);
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("may have been sent"), std::string::npos);
    EXPECT_EQ(prompter.calls()[0].title, batch::kMayHaveBeenSentTitle);
    EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNo);
    EXPECT_EQ(prompter.calls()[0].defaultButton, 2) << "No is the default";
    EXPECT_EQ(w->claimFileBox, "");
    EXPECT_FALSE(shared.globlnStatusAvailable);
    EXPECT_EQ(markClaimFileSent(shared), 0);
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(marks(), 1) << "this program's own mark goes";

    prompter = dlg::ScriptedPrompter{};
    prompter.reply(dlg::UserReply::Yes);
    shared.globlnStatusAvailable = true;
    w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(w->claimFileBox, "WB050103.F00");
    EXPECT_EQ(shared.gloTermSendFile, (carrierFolder("WB") / "WB050103.F00").string());
    EXPECT_TRUE(shared.globlnStatusAvailable);
    endWebSend(shared);

    // Another carrier's file of that name is no word of it.
    std::filesystem::remove(other);
    testsupport::writeBytes(data / ".SendUnderWay-otherstation-4243", "AB\tWB050103.F00\t1/3/2005 2:05:09 PM\n");
    prompter = dlg::ScriptedPrompter{};
    w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_TRUE(prompter.calls().empty());
    EXPECT_EQ(w->claimFileBox, "WB050103.F00");
}

// A program stopped while the window was open: once the user was told, the
// file stays in doubt, and the window asks before it offers the file again.
// Cancel offers nothing; "Mark as sent" (No) stamps the claim history and
// the out-box and offers nothing; then the file is sent, and not offered.
TEST_F(WebUploadLoad, AFileThatMayHaveBeenSentIsAskedAboutBeforeItIsOfferedAgain) {
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050103.F00', 'WB', 'Web Payer')");
    db::Database(data).exec("INSERT INTO HISTORY (ELEXFXD, PATIENT) VALUES ('WB050103.F00', 'CLAIM 1')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050103.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(loadWebUpload(shared, prompter).has_value() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        db::Database db(data);
        batch::dismissSendsThatMayHaveGone(batch::sendsThatMayHaveGone(db));  // the start told the user
    }
    const auto sentDates = [&] {
        return db::Database(data)
            .queryAll("SELECT * FROM HISTORY WHERE ELEXFXD = 'WB050103.F00' AND DATE_SENT IS NOT NULL")
            .rows.size();
    };
    for (const dlg::UserReply reply : {dlg::UserReply::Cancel, dlg::UserReply::No}) {
        SCOPED_TRACE(reply == dlg::UserReply::No ? "Mark as sent" : "Cancel");
        prompter = dlg::ScriptedPrompter{};
        prompter.reply(reply);
        shared.globlnStatusAvailable = true;
        auto w = loadWebUpload(shared, prompter);
        ASSERT_TRUE(w);
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, batch::kMayHaveBeenSentTitle);
        EXPECT_EQ(prompter.calls()[0].buttons, dlg::Buttons::YesNoCancel);
        EXPECT_EQ(w->claimFileBox, "");
        EXPECT_FALSE(shared.globlnStatusAvailable);
        EXPECT_EQ(markClaimFileSent(shared), 0);
        EXPECT_EQ(sentDates(), reply == dlg::UserReply::No ? 1u : 0u);
    }
    const auto sent = db::Database(data).queryAll("SELECT SENT FROM STATUS WHERE FILE = 'WB050103.F00'");
    EXPECT_FALSE(dbf::isNull(sent.rows.at(0).at(0)));
}

// The send cannot be written down (the data folder refuses the mark): the
// window does not offer the file, so that it cannot go with nothing on the
// disk to say it may have (its marks could not be written either).
TEST_F(WebUploadLoad, AFileWhoseSendCannotBeWrittenDownIsNotOffered) {
    db::Database(data).exec("INSERT INTO STATUS (FILE, ABBR, PAYER) VALUES ('WB050103.F00', 'WB', 'Web Payer')");
    testsupport::writeBytes(carrierFolder("WB") / "WB050103.F00", "ISA");
    shared.TermCarrierAbbr = "WB";
    // This program's mark, found by writing it once; then a folder in its place.
    std::filesystem::path mark;
    {
        db::Database db(data);
        ASSERT_TRUE(batch::markSendUnderWay(db, "WB050103.F00", "WB", common::DateTime::now()));
        for (const auto& e : std::filesystem::directory_iterator(data))
            if (e.path().filename().string().rfind(".SendUnderWay-", 0) == 0) mark = e.path();
        batch::endSendUnderWay(db);
    }
    ASSERT_FALSE(mark.empty());
    std::filesystem::create_directories(mark / "in the way");
    prompter.reply(dlg::UserReply::OK);
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_NE(prompter.calls()[0].text.find("cannot write down in the data folder"), std::string::npos)
        << prompter.calls()[0].text;
    EXPECT_NE(prompter.calls()[0].text.find("not offered"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_EQ(w->claimFileBox, "");
    EXPECT_EQ(shared.gloTermSendFile, "");
    EXPECT_EQ(markClaimFileSent(shared), 0);
    std::filesystem::remove_all(mark);
    prompter = dlg::ScriptedPrompter{};
    w = loadWebUpload(shared, prompter);  // the folder writable again: offered
    ASSERT_TRUE(w);
    EXPECT_EQ(w->claimFileBox, "WB050103.F00");
    EXPECT_EQ(markClaimFileSent(shared), 1);
}

TEST_F(WebUploadLoad, WithoutAWebAddressThePhoneTextIsShownAndNoClaimFileIsToldOf) {
    prompter.reply(dlg::UserReply::OK);
    shared.TermCarrierAbbr = "B3";
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->webAddress, "5552222");
    EXPECT_FALSE(browserAddress(w->webAddress));
    EXPECT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(shared.gloTermSendFile, "/elsewhere/B3FILE.F00");
}

TEST_F(WebUploadLoad, WithoutTheOutBoxNothingIsMarked) {
    std::filesystem::remove(data / "STATUS.dbf");
    testsupport::writeBytes(carrierFolder("WB") / "SEND", "ISA");
    shared.TermCarrierAbbr = "WB";
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_FALSE(shared.globlnStatusAvailable);
    EXPECT_EQ(shared.gloTermSendFile, (carrierFolder("WB") / "SEND").string());
    EXPECT_EQ(markClaimFileSent(shared), 0);
}

TEST_F(WebUploadLoad, AnOldCarrierTableIsBroughtToTheCurrentLayoutFirst) {
    testsupport::writeBytes(folder / "OLD.csv",
                            "CAR_NAME:C:14,CAR_ABBR:C:2,CAR_PATH:C:254,BBSPHONE:C:254,BBSUSERID:C:40,BBSUSERPW:C:40\n"
                            "Web Payer,WB,,www.payer.example.org,olduser,oldpass\n");
    std::filesystem::remove(data / "CARRIER.dbf");
    testsupport::makeTableFromCsv(folder / "OLD.csv", data, "CARRIER");
    shared.TermCarrierAbbr = "WB";
    prompter.reply(dlg::UserReply::OK);  // no claim file found
    auto w = loadWebUpload(shared, prompter);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->userName, "olduser");
    EXPECT_EQ(w->webAddress, "www.payer.example.org");
    EXPECT_TRUE(std::filesystem::exists(data / "TEMPCAR.dbf"));
    db::Database db(data);
    bool hasWeb = false;
    for (const auto& f : db.fields("CARRIER")) hasWeb = hasWeb || f.name == "WEB_ADDR";
    EXPECT_TRUE(hasWeb);
}

}  // namespace
}  // namespace qm::transmission::test
