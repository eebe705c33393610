// The first dialogue procedure: its dispatch table, a code it does not know,
// a line busy at entry, the codes Scripting2 ends itself, and a failure a
// dialogue lets through, which ends in the Call command's error box.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "common/error_guard.h"
#include "transmission/dialogue_support.h"
#include "transmission/dialogues/dialogues.h"
#include "transmission/dialogues/payer_scripting.h"
#include "transmission/dialogues/script.h"

namespace qm::transmission::test {
namespace {

using namespace dialogues;


int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ScriptingDispatch, EveryCodeTakesItsRowComparedExactly) {
    using Run = Ending (*)(Session&);
    struct Case {
        std::vector<std::string> codes;
        int row;
        Run run;  // nullptr: Scripting2's code
    };
    const Case cases[] = {
        {{"AB", "AR"}, 1, nullptr},
        {{"AD"}, 2, nullptr},
        {{"AN", "BC"}, 3, runAnthem},
        {{"AS"}, 4, nullptr},
        {{"B3"}, 5, nullptr},
        {{"BL"}, 6, runBlueCrossLouisiana},
        {{"BS", "NG", "ME", "MA", "NH", "VT"}, 7, runCabbs},
        {{"CB", "CU", "NY", "GH"}, 8, runCbCuNyGh},
        {{"CC"}, 9, runCcah},
        {{"CH"}, 10, runChampus},
        {{"FM"}, 11, runBcbsFlorida},
        {{"G3"}, 12, runGhi},
        {{"G2"}, 13, nullptr},
        {{"MD", "MP"}, 14, runMediCal},
        {{"MT"}, 15, runTrailblazers},
        {{"NO", "ND", "NA", "AK", "AZ", "CO", "HI", "IA", "NV", "OR", "SD", "UT", "WA", "WY"}, 16, runNoridian},
        {{"OW"}, 17, runEdiSystem},
        {{"PN", "NJ", "PA", "BP"}, 18, runMedicareSystem},
        {{"SE"}, 19, runSante},
        {{"TB"}, 20, nullptr},
        {{"CA", "CN", "TC", "TM", "TH", "OH", "WV", "RR"}, 21, runPalmetto},
        {{"TR"}, 22, runRiverbend},
        {{"UM"}, 23, runZuzBbs},
        {{"UW"}, 24, runAskBbs},
        {{"WP"}, 25, runWpsBbs},
        {{"YD"}, 26, nullptr},
    };
    std::set<std::string> listed;
    for (const Case& c : cases)
        for (const std::string& code : c.codes) {
            SCOPED_TRACE(code);
            listed.insert(code);
            const DispatchRow* row = dispatchRowOf(code);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->number, c.row);
            EXPECT_EQ(row->run, c.run);
        }
    // The table holds these codes and no others (MT stands in row 16 as well).
    std::set<std::string> inTable;
    int expectedNumber = 1;
    for (const DispatchRow& row : dispatchTable()) {
        EXPECT_EQ(row.number, expectedNumber++);
        inTable.insert(row.codes.begin(), row.codes.end());
    }
    EXPECT_EQ(inTable, listed);
    EXPECT_NE(std::find(dispatchTable()[15].codes.begin(), dispatchTable()[15].codes.end(), "MT"),
              dispatchTable()[15].codes.end());
    for (const char* unknown : {"", "bl", "Bl", "mt", "B", "BLX", " BL", "BL ", "ZZ", "MC", "G1"})
        EXPECT_EQ(dispatchRowOf(unknown), nullptr) << '"' << unknown << '"';
}

struct Scripting : DialogueOnLine {};

// A code no row holds: the banner (with the close notice when AutoCloseTerm
// is 1) and a hang-up; nothing is sent, no box, no status text.
TEST_F(Scripting, AnUnknownCodeGivesTheBannerAndAHangUp) {
    struct Case {
        const char* code;
        int autoClose;
    };
    for (const Case& c : {Case{"ZZ", 0}, Case{"bl", 1}, Case{"", 2}}) {
        SCOPED_TRACE(c.code);
        TearDown();
        SetUp();
        Terminal& t = connect(R"([])", "S");
        setNumber("AutoCloseTerm", c.autoClose);
        EXPECT_EQ(run(c.code), Ending::AllDone);
        EXPECT_EQ(count(screen, kAllDoneLine), 1);
        EXPECT_EQ(onScreen("**  This Screen will close automatically for you in 10 seconds          **"),
                  c.autoClose == 1);
        EXPECT_EQ(t.running(t.tmrAutoCloseTerm), c.autoClose == 1);
        EXPECT_TRUE(prompter.calls().empty());
        EXPECT_EQ(t.panels[2], "Dialing :5551234");
        EXPECT_FALSE(comm->Online());
        EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
        EXPECT_EQ(comm->UserControlMode, 15);
        EXPECT_EQ(sent().rfind("+++", 0), 0u) << sent();
    }
}

// Scripting2's codes end their session themselves: AR (no dialogue of its
// own) shows the banner once, not a second time.
TEST_F(Scripting, Scripting2EndsItsCodesWithOneBanner) {
    Terminal& t = connect(R"([])", "S");
    EXPECT_EQ(run("AR"), Ending::AllDone);
    EXPECT_EQ(count(screen, kAllDoneLine), 1);
    EXPECT_FALSE(comm->Online());
    EXPECT_FALSE(t.controls["mnuTransfer"].enabled);
}

// A line busy with a transfer: the procedure returns after taking the
// interactive mode and tracing its name; screen, status and line stay.
TEST_F(Scripting, ABusyLineReturnsAtOnce) {
    shared.TroubleshooterLogOn = true;
    Terminal& t = connect(R"([["pause", 0.5], ["run", "rz", "-q", "-b", "-u"]])", "S");
    t.setStatus("Sending by hand");
    t.blnUploadFlag = true;
    ASSERT_TRUE(comm->SendFile(sessionFile().string())) << comm->TransferError();
    ASSERT_TRUE(comm->TransferBusy());
    comm->UserControlMode = 0;
    std::string screenBefore = screen;
    EXPECT_FALSE(runScripting(t, "BL").has_value());
    EXPECT_EQ(comm->UserControlMode, 15);
    EXPECT_EQ(t.panels[2], "Sending by hand");
    EXPECT_EQ(screen, screenBefore);
    EXPECT_TRUE(comm->Online());
    EXPECT_TRUE(t.controls["mnuTransfer"].enabled);
    EXPECT_NE(testsupport::readBytes(data / "Log.txt").find("Scripting\r\n"), std::string::npos);
    t.WaitUntilTransferFinished();
    EXPECT_TRUE(prompter.calls().empty());
}

// A dialogue that stops skipping errors lets a failure through: it ends in
// the error box of the Call command of the session's mode, and the line is
// left as it was. While errors are skipped the same failure is only traced.
TEST_F(Scripting, AFailureLetThroughEndsInTheCallCommandsErrorBox) {
    struct Case {
        const char* mode;
        bool skipErrors;
        const char* procedure;
    };
    for (const Case& c : {Case{"S", false, "mnuConnectAutoSend_Click"}, Case{"R", false, "mnuConnectReceive_Click"},
                          Case{"SR", false, "mnuConnectSendReceive_Click"}, Case{"E", false, "mnuGetERA_Click"},
                          Case{"S", true, ""}}) {
        SCOPED_TRACE(std::string(c.mode) + (c.skipErrors ? " skipping" : ""));
        TearDown();
        SetUp();
        Terminal& t = connect(R"([])", c.mode);
        bool skip = c.skipErrors;
        PayerScripting payer([skip](Terminal& term, const std::string&) -> std::optional<Ending> {
            Session s(term, Procedure::First);
            if (!s.enter("Scripting")) return std::nullopt;
            s.skipErrors = skip;
            return runScript(s, {code([](Session&) -> Flow { throw std::runtime_error("Port is not open"); }),
                                 done()});
        });
        if (!c.skipErrors) prompter.reply(dlg::UserReply::Abort);
        payer.run(t, "UM");
        if (c.skipErrors) {
            EXPECT_TRUE(prompter.calls().empty());
            EXPECT_EQ(count(screen, kAllDoneLine), 1);
            EXPECT_FALSE(comm->Online());
            continue;
        }
        ASSERT_EQ(prompter.calls().size(), 1u);
        const auto& box = prompter.calls()[0];
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, common::errorBoxText(common::kGenericErrorNumber, "Port is not open", c.procedure, 10));
        EXPECT_EQ(box.icon, dlg::Icon::Critical);
        EXPECT_EQ(box.buttons, dlg::Buttons::AbortRetryIgnore);
        EXPECT_EQ(count(screen, kAllDoneLine), 0);
        EXPECT_TRUE(comm->Online());
    }
}

}  // namespace
}  // namespace qm::transmission::test
