// Feeds arbitrary bytes to the claim-file intake as a working copy in a data
// folder holding the support tables (segment catalogues, CARRIER, RCVIDS):
// recognition rewrites it, the claims are counted, and the load puts an X12
// file into RAW_ANSI or an NSF file into RAW_NSF, with HIST_TMP. Every box
// is answered as a user would go on (Ignore in the error box, else the first
// button); the steps report their failures through those boxes, so nothing
// may come out of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "common/shared_values.h"
#include "fuzz_scratch.h"
#include "intake/recognition.h"
#include "intake/x12_load.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "tests/support/fixture_tables.h"

namespace {

namespace stdfs = std::filesystem;

class GoingOnPrompter : public qm::dlg::Prompter {
public:
    qm::dlg::UserReply messageBox(const std::string&, const std::string&, qm::dlg::Buttons buttons, qm::dlg::Icon,
                                  int) override {
        if (buttons == qm::dlg::Buttons::AbortRetryIgnore) return qm::dlg::UserReply::Ignore;
        return qm::dlg::repliesOf(buttons).front();
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
};

// A data folder with the support tables, in memory where the system has a
// memory file system. What a run adds (raw tables, HIST_TMP, the error log)
// is removed before the next, so every run starts from the same folder.
class DataFolder {
public:
    DataFolder() {
        qm::testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "support", path);
        for (const auto& entry : stdfs::directory_iterator(path)) support.insert(entry.path().filename().string());
    }
    void clean() const {
        std::error_code ec;
        for (const auto& entry : stdfs::directory_iterator(path, ec))
            if (!support.count(entry.path().filename().string())) stdfs::remove_all(entry.path(), ec);
    }

    qm::fuzzing::ScratchFolder scratch{"intake"};
    const stdfs::path& path = scratch.path;
    std::set<std::string> support;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DataFolder folder;
    folder.clean();
    const stdfs::path workingCopy = folder.path / "MC261212.pef";
    if (!qm::fs::writeFile(workingCopy, std::string_view(reinterpret_cast<const char*>(data), size), true))
        std::abort();

    qm::common::SharedValues shared;
    shared.DataFolder = folder.path.string();
    shared.CurrentClaimFile = workingCopy.string();
    GoingOnPrompter prompter;
    qm::intake::NullIntakeProgress progress;

    qm::intake::RecordParseFile(shared, prompter, progress, workingCopy);
    if (shared.CurrentClaimFile == qm::intake::kStopped) return 0;
    shared.TotalClaimCount = qm::intake::GetClaimCount(shared, prompter, progress, workingCopy);
    qm::intake::DBFMerge(shared, prompter, progress, workingCopy);
    return 0;
}
