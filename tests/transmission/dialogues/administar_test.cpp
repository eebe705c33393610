// The Administar board (AS) over the pseudo-terminal, with the real ZModem
// programs on the board's side: one transfer per "SENDING", one more after
// "ACTIVITY".
#include <gtest/gtest.h>

#include "transmission/dialogues/transcript_checks.h"

namespace qm::transmission::test {
namespace {

struct Administar : PayerDialogue {};

const char* const kAnswer = "Waiting for Administar to answer...";

const std::vector<std::pair<std::string, std::string>> kBoardFiles{
    {"rpt1.txt", "REPORT 1\r\n"}, {"rpt2.txt", "REPORT 2\r\n"}, {"rpt3.txt", "REPORT 3\r\n"},
    {"last.txt", "LAST REPORT\r\n"}, {"era.txt", "ERA 835\r\n"}};

TEST_F(Administar, RunsItsTranscriptsByMode) {
    offered = kBoardFiles;
    runModeCases(
        "AS",
        {
            // "S" receives too: three reports acknowledged, then the last one.
            {"administar/send_three_reports.json", "S",
             {"JDOE\r", "s3cret\r", "@sndzmodem\r", "MAILIT\r", "GOTREPORT\r", "GOTREPORT\r", "GOTREPORT\r"},
             {kAnswer, "Telling Anthem we want to send", "Sending Claims", "Claims have been sent!", "Logging off"},
             {},
             {"LAST REPORT\r\n", "REPORT 1\r\n", "REPORT 2\r\n", "REPORT 3\r\n"},
             true,
             false},
            {"administar/receive_one_report.json", "R",
             {"JDOE\r", "s3cret\r", "@rcvzmodem\r", "GOTREPORT\r"},
             {kAnswer, "Logging off"},
             {},
             {"LAST REPORT\r\n", "REPORT 1\r\n"},
             false,
             false},
            // "ACTIVITY" at once: one transfer, nothing acknowledged.
            {"administar/remittances_at_once.json", "E",
             {"JDOE\r", "s3cret\r", "@payzmodem\r"},
             {kAnswer, "Logging off"},
             {},
             {"ERA 835\r\n"},
             false,
             false},
        });
}

TEST_F(Administar, FailuresNameTheirStep) {
    offered = kBoardFiles;
    runFailureCases("AS", {
                              {"administar/no_start.json", "SR", "send or receive files"},
                              {"administar/no_rz_ready.json", "SR", "choose the send command"},
                              {"administar/claim_file_missing.json", "S", "choose the send command", true, {},
                               "Sending Claims"},
                              // What came before the failure stays filed.
                              {"administar/silent_after_report.json", "R", "Obtain Reports", false,
                               {"REPORT 1\r\n"}},
                              {"administar/report_not_confirmed.json", "R", "log off after the file was sent",
                               false, {"REPORT 1\r\n"}},
                          });
}

}  // namespace
}  // namespace qm::transmission::test
