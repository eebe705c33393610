// Workstations that make the data folder's key at the same moment: one key
// is made, and every one of them reads that key, so that each run's claims
// carry the folder's key and no run takes another's for a stranger's.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch/finished_claims.h"
#include "platform/fs/fs.h"
#include "support/temp_folder.h"

namespace qm::batch {
namespace {

namespace stdfs = std::filesystem;

constexpr int kWorkstations = 4;
constexpr int kRounds = 60;

// Each of kWorkstations threads asks for the folder's key at once; the keys
// they got and the key the file holds afterwards.
struct Race {
    std::vector<std::string> got;
    std::string after;
};

Race raceFor(const stdfs::path& data) {
    Race race;
    race.got.assign(kWorkstations, std::string());
    std::barrier start(kWorkstations);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWorkstations; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                race.got[static_cast<std::size_t>(i)] = DataFolderKey(data);
            } catch (const std::exception& e) {
                race.got[static_cast<std::size_t>(i)] = std::string("! ") + e.what();
            }
        });
    for (auto& t : threads) t.join();
    race.after = DataFolderKey(data);
    return race;
}

TEST(DataFolderKeyRace, WorkstationsMakingTheKeyAtOnceAllReadTheOneMade) {
    testsupport::TempFolder tmp("qm-key-race");
    for (int round = 0; round < kRounds; ++round) {
        const stdfs::path data = tmp.path() / ("data" + std::to_string(round));
        stdfs::create_directories(data);
        const Race race = raceFor(data);
        for (const std::string& key : race.got) ASSERT_EQ(key, race.after) << "round " << round;
        // Nothing of the losers' is left beside it.
        int files = 0;
        for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(data)) ++files;
        EXPECT_EQ(files, 1) << "round " << round;
    }
}

TEST(DataFolderKeyRace, WorkstationsOfACopiedFolderAllReadItsOneNewKey) {
    testsupport::TempFolder tmp("qm-key-race");
    const stdfs::path original = tmp.path() / "original";
    stdfs::create_directories(original);
    const std::string originalKey = DataFolderKey(original);
    for (int round = 0; round < kRounds / 2; ++round) {
        const stdfs::path copy = tmp.path() / ("copy" + std::to_string(round));
        stdfs::copy(original, copy, stdfs::copy_options::recursive);
        const Race race = raceFor(copy);
        EXPECT_NE(race.after, originalKey);
        for (const std::string& key : race.got) ASSERT_EQ(key, race.after) << "round " << round;
    }
}

}  // namespace
}  // namespace qm::batch
