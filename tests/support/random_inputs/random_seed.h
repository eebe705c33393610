// The seed of the inputs the tests draw at random: QM_RANDOM_SEED when it is
// set, otherwise a new one for each run of a test program (from the clock),
// so that every run of the suite feeds inputs no earlier run fed. The seed
// is printed once per program, and every failure message of a test that
// draws should carry `seedNote()`, so that a failure can be run again with
// the same inputs.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qm::random_inputs {

inline std::uint64_t runSeed() {
    static const std::uint64_t seed = [] {
        std::uint64_t s = 0;
        if (const char* set = std::getenv("QM_RANDOM_SEED"); set && *set) {
            s = std::strtoull(set, nullptr, 10);
        } else {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            s = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) ^
                (static_cast<std::uint64_t>(::getpid()) << 40);
            s %= 1000000000000ULL;  // short enough to type
        }
        std::printf("random seed %llu (QM_RANDOM_SEED=%llu repeats it)\n", static_cast<unsigned long long>(s),
                    static_cast<unsigned long long>(s));
        std::fflush(stdout);
        return s;
    }();
    return seed;
}

// For a failure message: "random seed N (QM_RANDOM_SEED=N repeats it)".
inline std::string seedNote() {
    const std::string n = std::to_string(runSeed());
    return "random seed " + n + " (QM_RANDOM_SEED=" + n + " repeats it)";
}

// Draws of one stream: the run's seed and the stream's name (each input a
// test draws has a stream of its own, so that adding a draw to one leaves
// the others as they were for a given seed).
class Draw {
public:
    explicit Draw(std::string_view stream, std::uint64_t seed = runSeed()) {
        std::uint64_t h = 1469598103934665603ULL;  // FNV-1a of the stream's name
        for (char c : stream) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        std::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                          static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(h >> 32)};
        gen_.seed(seq);
    }
    // A whole number from `least` to `most`, both included.
    int between(int least, int most) { return std::uniform_int_distribution<int>(least, most)(gen_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(gen_); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(between(0, static_cast<int>(from.size()) - 1))];
    }
    std::mt19937_64& engine() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace qm::random_inputs
