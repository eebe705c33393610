// Downloads, uploads and listings in both data connection modes against a
// real FTP server on loopback.
#include "ftp_session.h"
#include "platform/net/raised_error.h"
#include "support/power_cut_child.h"

#include <fcntl.h>

#include <fstream>
#include <unistd.h>

using namespace qm::ftp;
using namespace qm::ftp::testing;
using qm::testsupport::readBytes;
using qm::testsupport::writeBytes;

namespace {

std::string pattern(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7) % 26);
    return s;
}

class Transfers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(s.connect(), arStatusOk);
        s.client->PassiveMode(GetParam());
    }
    Session s;
};

std::string modeName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Passive" : "Active"; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, Transfers, ::testing::Bool(), modeName);

TEST_P(Transfers, FreshDownloadResumeAndOverWrite) {
    const std::string content = pattern(5000);
    writeBytes(s.root / "r.bin", content);

    s.client->DownloadFile("r.bin", (s.local / "r.bin").string(), false);
    EXPECT_TRUE(s.client->DataTransferInProgress());
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_EQ(readBytes(s.local / "r.bin"), content);
    EXPECT_EQ(s.progress.back(), 5000);
    EXPECT_FALSE(s.sent("REST 0"));
    EXPECT_EQ(qm::testsupport::fileMode(s.local / "r.bin"), 0600u);

    // Resume after the first 1000 bytes: only the rest moves.
    writeBytes(s.local / "r.bin", content.substr(0, 1000));
    s.progress.clear();
    s.client->DownloadFile("r.bin", (s.local / "r.bin").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_TRUE(s.sent("REST 1000"));
    EXPECT_EQ(readBytes(s.local / "r.bin"), content);
    ASSERT_FALSE(s.progress.empty());
    EXPECT_GT(s.progress.front(), 1000);

    // OverWrite replaces a longer local file.
    writeBytes(s.local / "r.bin", pattern(9000, 'A'));
    s.client->DownloadFile("r.bin", (s.local / "r.bin").string(), true);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_EQ(readBytes(s.local / "r.bin"), content);

    // An empty remote file gives an empty local one.
    writeBytes(s.root / "empty", "");
    s.client->DownloadFile("empty", (s.local / "empty").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_TRUE(fs::exists(s.local / "empty"));
    EXPECT_EQ(fs::file_size(s.local / "empty"), 0u);
    EXPECT_EQ(s.client->FtpSessionState(), ssReady);
}

TEST_P(Transfers, UploadInChunksFromTheStartAndFromAnOffset) {
    const std::string content = pattern(1200);
    writeBytes(s.local / "u.bin", content);
    s.client->SendBufferLenght(512);

    s.client->UploadFile((s.local / "u.bin").string(), "u.bin", 0);
    EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk) << s.client->LastFtpError().Description;
    EXPECT_EQ(s.progress, (std::vector<long long>{512, 1024, 1200}));
    EXPECT_EQ(readBytes(s.root / "u.bin"), content);

    writeBytes(s.root / "u.bin", content.substr(0, 500));
    s.progress.clear();
    s.client->UploadFile((s.local / "u.bin").string(), "u.bin", 500);
    EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk);
    EXPECT_TRUE(s.sent("REST 500"));
    EXPECT_EQ(s.progress, (std::vector<long long>{1012, 1200}));
    EXPECT_EQ(readBytes(s.root / "u.bin"), content);

    writeBytes(s.local / "zero", "");
    s.client->UploadFile((s.local / "zero").string(), "zero", 0);
    EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk) << s.client->LastFtpError().Description;
    EXPECT_TRUE(fs::exists(s.root / "zero"));
    EXPECT_EQ(fs::file_size(s.root / "zero"), 0u);

    // A local file that does not exist is refused, never created and sent empty.
    s.client->UploadFile((s.local / "nothing").string(), "u.bin", 0);
    EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusError);
    EXPECT_FALSE(fs::exists(s.local / "nothing"));
    EXPECT_EQ(readBytes(s.root / "u.bin"), content);
}

TEST_P(Transfers, ListingGivesTheEntries) {
    writeBytes(s.root / "one.txt", "1");
    fs::create_directories(s.root / "dir");
    s.client->TransferMode(1);
    s.client->EnumFiles();
    EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk);
    EXPECT_TRUE(s.sent("TYPE A"));
    ASSERT_NE(s.client->CurrentDirectoryFiles(), nullptr);
    std::map<std::string, bool> seen;
    for (const CFtpFile& f : *s.client->CurrentDirectoryFiles()) seen[f.FileName] = f.IsDirectory;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"dir", true}, {"one.txt", false}}));
    EXPECT_NE(s.client->CurrentDirectoryListing().find("one.txt"), std::string::npos);
}

TEST_P(Transfers, MissingFileAndLocalFolderFailTheDownload) {
    s.client->DownloadFile("nope.bin", (s.local / "nope.bin").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusError);
    EXPECT_EQ(s.client->LastFtpError().Number, 16550);

    writeBytes(s.root / "r.bin", "data");
    fs::create_directories(s.local / "folder");
    s.client->DownloadFile("r.bin", (s.local / "folder").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusError);
    EXPECT_EQ(s.client->LastFtpError().Description.rfind("CFtpClient.OpenLocalFile failed: ", 0), 0u)
        << s.client->LastFtpError().Description;
    // The session goes on.
    s.client->DownloadFile("r.bin", (s.local / "r.bin").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
}

TEST(Transfer, ActivePortsFollowOneAnotherWithinTheRange) {
    Session s;
    ASSERT_EQ(s.connect(), arStatusOk);
    std::vector<long> ports;
    for (int i = 0; i < 2; ++i) {
        s.client->EnumFiles();
        ASSERT_EQ(s.waitFor("OnEnumFiles"), arStatusOk);
        for (auto& [m, t] : s.messages)
            if (m.rfind("PORT 127,0,0,1,", 0) == 0) {
                long p1 = 0, p2 = 0;
                std::sscanf(m.c_str() + 15, "%ld,%ld", &p1, &p2);
                if (ports.empty() || ports.back() != p1 * 256 + p2) ports.push_back(p1 * 256 + p2);
            }
    }
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_GE(ports[0], 20000);
    EXPECT_LE(ports[0], 40001);
    EXPECT_EQ(ports[1], ports[0] + 1);
}

TEST(Transfer, AbortedDownloadIsAnErrorNotASuccess) {
    for (bool passive : {false, true}) {
        Session s("abort426");
        ASSERT_EQ(s.connect(), arStatusOk);
        writeBytes(s.root / "abort.bin", pattern(100000));
        s.client->PassiveMode(passive);
        s.client->DownloadFile("abort.bin", (s.local / "abort.bin").string(), false);
        EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusError) << passive;
        EXPECT_EQ(s.client->LastFtpError().Number, 16426);
    }
}

TEST(Transfer, PassiveReplyNamingAnotherHostStillUsesTheServer) {
    Session s("masquerade");
    ASSERT_EQ(s.connect(), arStatusOk);
    writeBytes(s.root / "r.bin", "payload");
    s.client->PassiveMode(true);
    s.client->DownloadFile("r.bin", (s.local / "r.bin").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_EQ(readBytes(s.local / "r.bin"), "payload");
}

TEST(Transfer, PassiveReplyWithoutSixNumbersFailsTheTransfer) {
    Session s("badpasv");
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->PassiveMode(true);
    s.client->EnumFiles();
    EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusError);
    EXPECT_EQ(s.client->LastFtpError().Number, 9);
    EXPECT_EQ(s.client->LastFtpError().Source, "CFtpClient.m_objControlSocket_OnDataArrival");
}

TEST(Transfer, DosListing) {
    Session s("dos");
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->PassiveMode(true);
    s.client->EnumFiles();
    EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk);
    ASSERT_EQ(s.client->CurrentDirectoryFiles()->Count(), 2);
    EXPECT_TRUE(s.client->CurrentDirectoryFiles()->Item(1).IsDirectory);
    EXPECT_EQ(s.client->CurrentDirectoryFiles()->Item(2).FileSize, 1234);
}

TEST_P(Transfers, ResumePastTwoGibibytesMovesOnlyTheTail) {
    const long long base = (1LL << 31) + 1000;  // just over 2 GiB, sparse
    const std::string tail = pattern(700);
    {
        int fd = ::open((s.root / "big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), base), static_cast<ssize_t>(tail.size()));
        ::close(fd);
        ASSERT_EQ(::truncate((s.local / "big.bin").c_str(), base), -1);  // not there yet
        fd = ::open((s.local / "big.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(::ftruncate(fd, base), 0);
        ::close(fd);
    }
    s.client->DownloadFile("big.bin", (s.local / "big.bin").string(), false);
    EXPECT_EQ(s.waitFor("OnDownloadFile"), arStatusOk);
    EXPECT_TRUE(s.sent("REST " + std::to_string(base)));
    EXPECT_EQ(static_cast<long long>(fs::file_size(s.local / "big.bin")), base + 700);
    ASSERT_FALSE(s.progress.empty());
    EXPECT_EQ(s.progress.back(), base + 700);

    // Upload the other way: the server holds the first `base` bytes.
    const std::string more = pattern(300, 'K');
    {
        int fd = ::open((s.local / "big.bin").c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, more.data(), more.size(), base + 700), 300);
        ::close(fd);
    }
    s.progress.clear();
    s.client->UploadFile((s.local / "big.bin").string(), "big.bin", base + 700);
    EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk);
    EXPECT_EQ(static_cast<long long>(fs::file_size(s.root / "big.bin")), base + 1000);
    EXPECT_EQ(s.progress.size(), 1u);
}

TEST_P(Transfers, ListingAskedForInsideTheUploadsEventSeesTheNewFile) {
    // The upload's data connection may close after the listing has begun:
    // that late close must not end the listing.
    writeBytes(s.local / "new.txt", "fresh");
    s.client->OnUploadFile = [this](int status) {
        s.events["OnUploadFile"].push_back(status);
        s.client->EnumFiles();
    };
    s.client->UploadFile((s.local / "new.txt").string(), "new.txt", 0);
    EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk);
    ASSERT_NE(s.client->CurrentDirectoryFiles(), nullptr);
    ASSERT_EQ(s.client->CurrentDirectoryFiles()->Count(), 1);
    EXPECT_EQ(s.client->CurrentDirectoryFiles()->Item(1).FileName, "new.txt");
}

// The server's session dies in the middle of an upload (the connections
// reset while the client still holds unsent data): the upload fails, and
// nothing of it reaches the next connection, in either mode. The next
// upload's copy on the server is exactly the next file, and a listing
// still works.
TEST(Transfer, AnUploadCutOffMidwayFailsAndLeavesNothingForTheNextConnection) {
    const std::string big = pattern(8 * 1024 * 1024);
    const std::string small = pattern(1000, 'K');
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        Session s("dropstor");
        writeBytes(s.local / "drop.bin", big);
        writeBytes(s.local / "small.bin", small);
        ASSERT_EQ(s.connect(), arStatusOk);
        s.client->PassiveMode(passive);
        s.client->SendBufferLenght(8192);
        s.client->UploadFile((s.local / "drop.bin").string(), "drop.bin", 0);
        EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusError);
        ASSERT_TRUE(s.driver->runUntil(
            [&] { return s.client->FtpSessionState() == ssControlConnectionClosed; }, std::chrono::seconds(15)))
            << "the control connection should close with the server's session";

        ASSERT_EQ(s.connect(), arStatusOk);
        s.client->PassiveMode(passive);
        s.client->UploadFile((s.local / "small.bin").string(), "small.bin", 0);
        EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk) << s.client->LastFtpError().Description;
        EXPECT_EQ(readBytes(s.root / "small.bin"), small);
        s.client->EnumFiles();
        EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk) << s.client->LastFtpError().Description;
    }
}

// A server that answers 226 while part of the file was never taken from the
// data connection has not received the file: the upload is a failure, and
// the session goes on with a clean next upload.
TEST(Transfer, A226BeforeTheWholeFileWentIsAFailedUpload) {
    const std::string big = pattern(8 * 1024 * 1024);
    const std::string small = pattern(1000, 'K');
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        Session s("early226");
        writeBytes(s.local / "early.bin", big);
        writeBytes(s.local / "small.bin", small);
        ASSERT_EQ(s.connect(), arStatusOk);
        s.client->PassiveMode(passive);
        s.client->UploadFile((s.local / "early.bin").string(), "early.bin", 0);
        EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusError);
        EXPECT_EQ(s.client->LastFtpError().Number, 16426);
        EXPECT_FALSE(s.client->DataTransferInProgress());

        s.client->UploadFile((s.local / "small.bin").string(), "small.bin", 0);
        EXPECT_EQ(s.waitFor("OnUploadFile"), arStatusOk) << s.client->LastFtpError().Description;
        EXPECT_EQ(readBytes(s.root / "small.bin"), small);
    }
}

namespace qm::ftp::testing {
namespace {

// A server that takes an upload's data and never answers its STOR: after
// the time-out and the user's cancel, the session never stays a reply
// behind. The next command gets its own answer, or the session is closed
// and a new connection works.
TEST(Transfer, AfterAStorNeverAnsweredTheNextCommandGetsItsOwnAnswer) {
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive);
        Session s("silentstor");
        s.client->PassiveMode(passive);
        ASSERT_EQ(s.connect(), arStatusOk);
        s.client->TimeOut(1);
        std::ofstream(s.local / "silent.bin") << std::string(5000, 'S');
        s.client->UploadFile((s.local / "silent.bin").string(), "silent.bin", 0);
        ASSERT_EQ(s.waitFor("OnUploadFile"), arStatusTimeOut);
        s.client->CancelAsyncMethod();
        EXPECT_EQ(s.events["OnUploadFile"].back(), arStatusCancel);
        EXPECT_FALSE(s.client->Busy());
        if (s.client->FtpSessionState() != ssControlConnectionClosed) {
            s.client->EnumFiles();
            EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk) << "the listing took the STOR's reply";
        } else {
            EXPECT_THROW(s.client->EnumFiles(), net::RaisedError);
            ASSERT_EQ(s.connect(), arStatusOk);
            s.client->EnumFiles();
            EXPECT_EQ(s.waitFor("OnEnumFiles"), arStatusOk);
        }
        s.client->TimeOut(60);
        s.client->GetCurrentDirectory();
        EXPECT_EQ(s.waitFor("OnGetCurrentDirectory"), arStatusOk);
    }
}

// A server that never answers QUIT: the time-out comes once, and the
// user's Cancel ends the session (closed, not busy); no time-out follows.
TEST(Transfer, CancelAfterAQuitNeverAnsweredEndsTheSession) {
    Session s("silentquit");
    ASSERT_EQ(s.connect(), arStatusOk);
    s.client->TimeOut(1);
    s.client->QuitSession();
    ASSERT_EQ(s.waitFor("OnQuitSession"), arStatusTimeOut);
    s.client->CancelAsyncMethod();
    EXPECT_EQ(s.events["OnQuitSession"].back(), arStatusCancel);
    EXPECT_FALSE(s.client->Busy());
    EXPECT_EQ(s.client->FtpSessionState(), ssControlConnectionClosed);
    const std::size_t told = s.events["OnQuitSession"].size();
    EXPECT_EQ(s.waitFor("OnQuitSession", std::chrono::milliseconds(2500)), -1) << "a time-out after the cancel";
    EXPECT_EQ(s.events["OnQuitSession"].size(), told);
    ASSERT_EQ(s.connect(), arStatusOk);
}

}  // namespace
}  // namespace qm::ftp::testing

// An upload's file that fails to close once the whole file went out (a disk
// that keeps failing) was still sent whole: the upload is told as done, so
// the file is not sent twice. The close fails in a child run under the step
// counter, the first close after a step the child makes for it.
TEST(Transfer, AnUploadsFileThatFailsToCloseAfterTheWholeFileWentIsSent) {
    const std::string bytes = pattern(300 * 1024);
    if (const std::string root = qm::testsupport::powerCutChildRoot(); !root.empty()) {
        Session s;
        writeBytes(fs::path(root) / "claims.bin", bytes);
        if (s.connect() != arStatusOk) ::_exit(2);
        fs::create_directory(fs::path(root) / "before-the-upload");  // the step the failing close follows
        s.client->UploadFile((fs::path(root) / "claims.bin").string(), "claims.bin", 0);
        const int status = s.waitFor("OnUploadFile");
        if (readBytes(s.root / "claims.bin") != bytes) ::_exit(3);
        ::_exit(status == arStatusOk ? 0 : 4);  // 4: told failed, though the server has it whole
    }
    qm::testsupport::TempFolder folder("qmftp-close");
    const fs::path root = folder / "counted", tmp = folder / "tmp";
    fs::create_directories(root);
    fs::create_directories(tmp);
    std::vector<std::pair<std::string, std::string>> env{{qm::testsupport::kPowerCutChildRoot, root.string()},
                                                         {"TMPDIR", tmp.string()},
                                                         {"QM_SWEEP_ROOTS", root.string()},
                                                         {"QM_SWEEP_LOG", (folder / "steps.log").string()}};
    // A first run finds the step; the second, in a fresh folder, fails the
    // close after it.
    const int status = qm::testsupport::runFailingCallAfterMarker(
        env, folder / "steps.log", "before-the-upload", "close", folder / "outcome.txt", [&] {
            fs::remove_all(root);
            fs::create_directories(root);
        });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's exit code names the check that failed";
    EXPECT_NE(readBytes(folder / "outcome.txt").find(" close "), std::string::npos)
        << readBytes(folder / "outcome.txt");
    EXPECT_NE(readBytes(folder / "outcome.txt").find("claims.bin EIO"), std::string::npos)
        << readBytes(folder / "outcome.txt");
}
