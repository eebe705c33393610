// The Medicaid board (YD) over the pseudo-terminal: the claim file goes up
// with the protocol the board names first (ZModem or Kermit programs on the
// board's side), reports always come down with Kermit.
#include <gtest/gtest.h>

#include "transmission/dialogues/transcript_checks.h"

namespace qm::transmission::test {
namespace {

struct Medicaid : PayerDialogue {};

const std::vector<std::string> kLogIn{"Attempting to log onto the Medicaid system", "Waiting for password request",
                                      "Password has been sent", "Awaiting main menu...1", "Awaiting main menu...2",
                                      "Awaiting main menu...3"};
const char* const kRetrieve = "Choosing 2. RETRIEVE (DOWNLOAD) FILE(S)";

TEST_F(Medicaid, RunsItsTranscriptsByMode) {
    const std::vector<std::string> replies{"JDOE\r", "s3cret\r", "\r\n", "\r\n", "\r\n"};
    offered = {{"report.txt", "MEDICAID REPORT\r\n"}};
    runModeCases(
        "YD",
        {
            // ZModem named first, before Kermit: the upload runs with ZModem.
            {"medicaid/zmodem_first_send_and_receive.json", "SR",
             concat(replies, {"1\r", "1\r", "X\r", "2\r", "a\r", "x\r", "x\r"}),
             concat(kLogIn, {"Choosing 1. TRANSMIT (UPLOAD) FILE(S)", "Choosing 1. TRANSMIT PRODUCTION BATCH FILE",
                            "Sending your claim file!", "Choosing X. EXIT TRASMIT MENU", kRetrieve,
                            "Downloading Report Files", kRetrieve}),
             {},
             {"MEDICAID REPORT\r\n"},
             true,
             false},
            // Kermit named first: the upload runs with Kermit; no receive menu,
            // yet the last status text speaks of it.
            {"medicaid/kermit_first_send_only.json", "S", concat(replies, {"1\r", "1\r", "X\r", "x\r"}),
             concat(kLogIn, {"Choosing 1. TRANSMIT (UPLOAD) FILE(S)", "Choosing 1. TRANSMIT PRODUCTION BATCH FILE",
                            "Sending your claim file!", "Choosing X. EXIT TRASMIT MENU", kRetrieve}),
             {},
             {},
             true,
             true},
            // The line loses our first Send-Init: it is repeated, and the
            // claim file still goes up whole.
            {"medicaid/kermit_send_init_lost.json", "S", concat(replies, {"1\r", "1\r", "X\r", "x\r"}),
             concat(kLogIn, {"Choosing 1. TRANSMIT (UPLOAD) FILE(S)", "Choosing 1. TRANSMIT PRODUCTION BATCH FILE",
                            "Sending your claim file!", "Choosing X. EXIT TRASMIT MENU", kRetrieve}),
             {},
             {},
             true,
             true},
            // The carrier's protocol is ZModem; the report still comes with Kermit.
            {"medicaid/receive_only.json", "R", concat(replies, {"2\r", "a\r", "x\r", "x\r"}),
             concat(kLogIn, {kRetrieve, "Downloading Report Files", kRetrieve}),
             {},
             {"MEDICAID REPORT\r\n"},
             false,
             false},
        });
}

TEST_F(Medicaid, FailuresNameTheirStep) {
    runFailureCases("YD", {
                              {"medicaid/notice_missing.json", "SR", "get to the main menu"},
                              {"medicaid/no_protocol_offered.json", "S", "send the claim file"},
                              {"medicaid/claim_file_missing.json", "S", "send the claim file", true, {},
                               "Sending your claim file!"},
                              {"medicaid/drop_before_reports.json", "R", "download your reports"},
                          });
}

}  // namespace
}  // namespace qm::transmission::test
