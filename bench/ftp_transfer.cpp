// FTP transfers against the loopback FTP server (passive, default chunk) and
// the listing parser on a long listing. Reports bytes per second and the
// peak resident memory, which should stay flat whatever the file size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/support/memory.h"
#include "bench/support/temp_folder.h"
#include "ftp/ftp_client.h"
#include "ftp/listing_parser.h"
#include "platform/event/poll_driver.h"
#include "tests/support/ftp_server.h"

namespace {

// A whole number of the 1 MiB blocks that makeFile writes, so the file on disk has exactly this
// size.
constexpr long long kFileBytes = 256LL << 20;

// Writes whole 1 MiB blocks until `size` is reached, so a size in between is rounded up to the
// next MiB.
void makeFile(const std::filesystem::path& path, long long size) {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    std::string block(1 << 20, '\0');
    // 31 and 251 share no factor, so the bytes run through all of 0 to 250 before repeating: i = 8
    // gives 248, i = 9 gives 279 % 251 = 28.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 % 251);
    for (long long done = 0; done < size; done += static_cast<long long>(block.size()))
        if (::write(fd, block.data(), block.size()) < 0) break;
    ::close(fd);
}

// Member order matters: destruction runs backwards, so the client goes before the driver it was
// built on, and the server before the folder it serves.
struct Loopback {
    qm::bench::TempFolder folder{"qm-bench-ftp-"};
    std::unique_ptr<qm::testsupport::FtpServer> server;
    qm::ev::PollDriver driver;
    std::unique_ptr<qm::ftp::CFtpClient> client;
    int last = -1;
    bool done = false;

    Loopback() {
        std::filesystem::create_directories(folder.path / "server");
        server = std::make_unique<qm::testsupport::FtpServer>((folder.path / "server").string());
        client = std::make_unique<qm::ftp::CFtpClient>(driver);
        // One handler serves all three operations. A timeout status is recorded in `last` but
        // leaves `done` false, so wait() keeps running the loop.
        client->OnConnect = client->OnDownloadFile = client->OnUploadFile = [this](int s) {
            last = s;
            done = s != qm::ftp::arStatusTimeOut;
        };
        client->FtpServer("127.0.0.1");
        client->RemotePort(server->port());
        client->UserName("user");
        client->Password("secret");
        client->PassiveMode(true);
        client->Connect();
        wait();
    }
    // Call it right after starting an operation. `done` is cleared here, after the start, so the
    // completion has to arrive from the driver's loop; one reported inside the starting call would
    // be wiped out.
    void wait() {
        done = false;
        driver.runUntil([this] { return done; }, std::chrono::minutes(5));
    }
};

void BM_FtpDownload(benchmark::State& state) {
    Loopback net;
    makeFile(net.folder.path / "server" / "big.bin", kFileBytes);
    // Taken after the file is made, so the block buffer and the login do not count as growth.
    qm::bench::resetPeakResident();
    long before = qm::bench::residentKb();
    for (auto _ : state) {
        net.client->DownloadFile("big.bin", (net.folder.path / "down.bin").string(), true);
        net.wait();
        if (net.last != qm::ftp::arStatusOk) state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["peak_growth_kB"] = static_cast<double>(qm::bench::peakResidentKb() - before);
}
BENCHMARK(BM_FtpDownload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_FtpUpload(benchmark::State& state) {
    Loopback net;
    // Lies outside the "server" folder, so the upload never writes onto its own source.
    makeFile(net.folder.path / "up.bin", kFileBytes);
    qm::bench::resetPeakResident();
    long before = qm::bench::residentKb();
    for (auto _ : state) {
        net.client->UploadFile((net.folder.path / "up.bin").string(), "up.bin", 0);
        net.wait();
        if (net.last != qm::ftp::arStatusOk) state.SkipWithError("upload failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["peak_growth_kB"] = static_cast<double>(qm::bench::peakResidentKb() - before);
}
// Wall time, because a transfer spends part of its time waiting in the poll loop.
BENCHMARK(BM_FtpUpload)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_ListingParse(benchmark::State& state) {
    std::string listing = "total 100000\r\n";
    for (int i = 0; i < 100000; ++i)
        listing += "-rw-r--r--   1 owner    group      " + std::to_string(1000 + i) + " Jan 15 12:34 file" +
                   std::to_string(i) + ".txt\r\n";
    // The lines carry no year, so a fixed date keeps the parser's input the same on every run.
    const qm::ftp::FtpDateTime now{2024, 6, 10, 9, 0};
    for (auto _ : state) {
        auto files = qm::ftp::ParseDirectoryListing(listing, now);
        // The "total" line must not become an entry: 100,001 lines give 100,000 files.
        if (!files || files->Count() != 100000) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_ListingParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
