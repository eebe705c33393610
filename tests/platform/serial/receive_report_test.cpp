// A receive whose report cannot be kept on the disk (a full disk, a folder
// the user cannot write) is refused before anything is received: a file
// that arrived whole but could not be filed would otherwise be taken for a
// partial one at the next start, and deleted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/event/poll_driver.h"
#include "platform/serial/comm.h"
#include "support/serial_line.h"
#include "support/temp_folder.h"

namespace qm::serial {
namespace {

using namespace std::chrono_literals;

TEST(ReceiveReport, AReceiveWhoseReportCannotBeWrittenIsRefusedAndTheNextOneReceives) {
    // The receive's tag and its report, each in turn made impossible to
    // write (a folder lies where the file goes).
    for (const char* blocked : {".from", ".report"}) {
        SCOPED_TRACE(blocked);
        testsupport::TempFolder folder;
        testsupport::SimulatedLine line(folder.path() / "line", R"({"numbers": {"5551234": "CONNECT 9600"},
            "session": [["expect", "GET\r"], ["pause", 0.3], ["run_socket", "sz", "-q", "-b", "report.txt"]]})");
        testsupport::writeBytes(line.boardFiles() / "report.txt", "REPORT\r\n");
        ev::PollDriver driver;
        CommControl comm(driver);
        comm.ModemName = line.linePath().string();
        comm.guardTime = 50ms;
        comm.commandTimeout = 2s;
        comm.dialTimeout = 20s;
        comm.PhoneNumber = "5551234";
        comm.Protocol = 5;
        comm.stagingFolder = (folder.path() / "staging").string();
        const std::filesystem::path receive =
            std::filesystem::path(comm.stagingFolder) / receiveFolderName(::getpid(), 1);
        const std::filesystem::path blocker = receive.string() + blocked;
        std::filesystem::create_directories(blocker);
        ASSERT_TRUE(comm.dial());

        EXPECT_FALSE(comm.ReceiveFile(""));
        EXPECT_NE(comm.TransferError().find("The folder for received files cannot be written"), std::string::npos)
            << comm.TransferError();
        EXPECT_FALSE(comm.TransferBusy());
        EXPECT_FALSE(std::filesystem::exists(receive));

        // Once the folder can be written again, the line receives.
        std::filesystem::remove(blocker);
        std::string received;
        comm.onFinishFile = [&](const FinishedTransfer& done) { received = done.localPath; };
        ASSERT_TRUE(comm.SendLine("GET"));
        ASSERT_TRUE(comm.ReceiveFile("")) << comm.TransferError();
        comm.waitUntilTransferFinished();
        EXPECT_EQ(comm.TransferError(), "");
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(testsupport::readBytes(received), "REPORT\r\n");
        comm.hangUp();
        EXPECT_EQ(line.finish(), "OK");
    }
}

}  // namespace
}  // namespace qm::serial
