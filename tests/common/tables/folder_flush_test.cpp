// A table rebuilt or packed puts its new file in place by a rename and then
// flushes the folder's names: a flush that fails is reported to the caller,
// never taken as done. The failure is made by the sweeps' step counter,
// preloaded into this test program run again as a child, which fails the
// folder's flush once with EIO.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/tables/pack_table.h"
#include "common/tables/table_def.h"
#include "common/tables/table_error.h"
#include "common/tables/table_rebuild.h"
#include "table_test_support.h"

namespace qm::common::tables {
namespace {

using namespace testing;
using dbf::FieldDef;
using dbf::FieldType;
namespace stdfs = std::filesystem;

const std::vector<FieldDef> kOld = {{"CHARTNO", FieldType::Character, 17, 0}, {"LNAME", FieldType::Character, 20, 0}};
const std::vector<FieldDef> kNew = {{"CHARTNO", FieldType::Character, 17, 0},
                                    {"LNAME", FieldType::Character, 20, 0},
                                    {"BATCH", FieldType::Character, 6, 0}};

// The child's exit codes.
constexpr int kDone = 0, kReported = 3, kOtherFailure = 4;

// What the child does to the table of `folder`.
int road(const std::string& which, const stdfs::path& folder) {
    try {
        if (which == "rebuild") {
            TableDef def;
            def.fileName = "HIST.dbf";
            def.fields = kNew;
            rebuildTable(folder, "HIST.dbf", "HistOld.dbf", def);
        } else {
            PackDBF(folder, "HIST.dbf");
        }
        return kDone;
    } catch (const TableError& e) {
        return e.kind() == TableErrorKind::FileAccess ? kReported : kOtherFailure;
    } catch (...) {
        return kOtherFailure;
    }
}

class FolderFlush : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The child: the road, in the parent's data folder (its own goes).
        if (const char* which = std::getenv("QM_FOLDER_FLUSH_ROAD")) {
            stdfs::remove_all(folder.path());
            ::_exit(road(which, std::getenv("QM_FOLDER_FLUSH_DATA")));
        }
        lay();
    }

    void lay() {
        stdfs::create_directories(data);
        makeTable(data / "HIST.dbf", kOld, {{text("A1"), text("ONE")}, {text("A2"), text("TWO")}}, {1});
    }

    // Runs the road in a child under the step counter; `failAt` 0 fails
    // nothing. Returns the child's exit code (-1: it did not exit).
    int runChild(long failAt) {
        const auto exe = stdfs::read_symlink("/proc/self/exe");
        const auto hook = exe.parent_path() / "libqm_sweep_hook.so";
        EXPECT_TRUE(stdfs::exists(hook)) << hook << " (the sweeps' step counter) is built with the tests";
        const pid_t child = ::fork();
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::setenv("QM_FOLDER_FLUSH_ROAD", GetParam(), 1);
            ::setenv("QM_FOLDER_FLUSH_DATA", data.c_str(), 1);
            ::setenv("LD_PRELOAD", hook.c_str(), 1);
            ::setenv("QM_SWEEP_ROOTS", data.c_str(), 1);
            ::setenv("QM_SWEEP_LOG", log.c_str(), 1);
            ::setenv("QM_SWEEP_AT", std::to_string(failAt).c_str(), 1);
            ::setenv("QM_SWEEP_ACTION", "fail", 1);
            ::setenv("QM_SWEEP_ERRNO", "EIO", 1);
            const std::string filter = "--gtest_filter=*FolderFlush.*";
            ::execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
            ::_exit(5);
        }
        int status = 0;
        if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    TempFolder folder{"qm-folder-flush"};
    const stdfs::path data = folder.path() / "data";
    const stdfs::path log = folder.path() / "steps.log";
};

TEST_P(FolderFlush, AFailedFlushOfTheFolderAfterTheNewTableTookItsNameIsReported) {
    // The clean run: its last flush of the folder is the one after the rename.
    const auto before = fileBytes(data / "HIST.dbf");
    ASSERT_EQ(runChild(0), kDone);
    long lastFolderFlush = 0;
    {
        std::ifstream in(log);
        const std::string wanted = " fsync " + data.string();
        for (std::string line; std::getline(in, line);)
            if (line.size() > wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0)
                lastFolderFlush = std::stol(line);
    }
    ASSERT_GT(lastFolderFlush, 0) << "the road flushes the folder's names";

    // Again, from the same table, with that flush failing.
    stdfs::remove_all(data);
    lay();
    ASSERT_EQ(fileBytes(data / "HIST.dbf"), before);
    stdfs::remove(log);
    EXPECT_EQ(runChild(lastFolderFlush), kReported) << "the failed flush of " << data << " was taken as done";
    // What the rename put in place stays readable: the caller may try again.
    EXPECT_EQ(liveRows(data / "HIST.dbf").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tables, FolderFlush, ::testing::Values("rebuild", "pack"));

}  // namespace
}  // namespace qm::common::tables
