// The terminal's handling of received text: the wait matcher and the screen
// model on 10 MB of ANSI text in chunks of 1 byte to 4 KiB (target: at least
// 20 MB/s, linear in the amount), and an idle 10-second wait on a quiet line
// (target: under 1% of one core); and lines sent to a line that reads them
// (the everyday write path: its throughput should not fall).
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/event/poll_driver.h"
#include "platform/serial/comm.h"
#include "platform/serial/screen.h"
#include "platform/serial/wait_matcher.h"

namespace {

std::string ansiText(std::size_t bytes) {
    static const std::string kPage =
        "\x1b[2J\x1b[1;1H\x1b[1mMAIN MENU\x1b[0m\r\n 1) Upload claims\r\n 2) Download reports\r\n"
        " 3) Change password\r\n\x1b[7m Selection: \x1b[0m Lorem ipsum dolor sit amet, consectetur adipiscing "
        "elit, sed do eiusmod tempor incididunt ut labore.\r\n";
    std::string text;
    text.reserve(bytes + kPage.size());
    while (text.size() < bytes) text += kPage;
    text.resize(bytes);
    return text;
}

void ReceivedText(benchmark::State& state) {
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const std::size_t total = static_cast<std::size_t>(state.range(1));
    const std::string text = ansiText(total);
    for (auto _ : state) {
        qm::serial::WaitMatcher matcher;
        qm::serial::Screen screen(24, 80);
        screen.setEmulation(2);
        matcher.begin({"LOGOFF>", "NO CARRIER"});
        for (std::size_t at = 0; at < text.size(); at += chunk) {
            std::string_view piece(text.data() + at, std::min(chunk, text.size() - at));
            matcher.append(piece);
            benchmark::DoNotOptimize(matcher.find());
            screen.feed(piece);
        }
        benchmark::DoNotOptimize(screen.version());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
}
BENCHMARK(ReceivedText)
    ->ArgsProduct({{1, 64, 4096}, {1 << 20, 10 << 20}})
    ->Unit(benchmark::kMillisecond);

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A pseudo-terminal pair; false (the benchmark skipped) when there is none.
bool openLine(benchmark::State& state, int& master, int& slave, char (&name)[256]) {
    if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) return true;
    state.SkipWithError("no pseudo-terminal");
    return false;
}

// A wait that nothing answers: the loop must sleep, not spin.
void IdleWait(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    char name[256];
    if (!openLine(state, master, slave, name)) return;
    ::close(slave);
    qm::ev::PollDriver driver;
    qm::serial::CommControl comm(driver);
    comm.ModemName = name;
    std::string error;
    if (!comm.openPort(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        double before = cpuSeconds();
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(comm.WaitFor("never", "|", 10000));
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cpu_share_percent"] = 100.0 * (cpuSeconds() - before) / wall;
    }
    ::close(master);
}
BENCHMARK(IdleWait)->Iterations(1)->Unit(benchmark::kSecond);

// Lines of 80 bytes sent while the other side of the line reads them.
void SentLines(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    char name[256];
    if (!openLine(state, master, slave, name)) return;
    // The slave stays open until the control has opened it: a master with no
    // slave open reads nothing but an error.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[65536];
        while (!stop && ::read(master, buffer, sizeof buffer) > 0) {
        }
    });
    qm::ev::PollDriver driver;
    qm::serial::CommControl comm(driver);
    comm.ModemName = name;
    std::string error;
    const bool opened = comm.openPort(&error);
    ::close(slave);
    if (!opened) {
        state.SkipWithError(error.c_str());
    } else {
        const std::string line(79, 'L');
        const int lines = static_cast<int>(state.range(0));
        for (auto _ : state) {
            for (int i = 0; i < lines; ++i) benchmark::DoNotOptimize(comm.SendLine(line));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lines * 80);
        comm.closePort();
    }
    stop = true;
    ::close(master);
    reader.join();
}
BENCHMARK(SentLines)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
