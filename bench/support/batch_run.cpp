/*
 * Sets up a batch run on a new sample data folder, which is built first because the settings store
 * and the claim file both go inside it.
 */
#include "batch_run.h"

#include "platform/fs/fs.h"

namespace qm::bench {

SampleBatchRun::SampleBatchRun(const std::string& folderPrefix, const std::string& claimFile)
    : SampleBatchRun(folderPrefix, [&](const std::filesystem::path& path) { fs::writeFile(path, claimFile); }) {}

SampleBatchRun::SampleBatchRun(const std::string& folderPrefix,
                               const std::function<void(const std::filesystem::path&)>& writeClaimFile)
    : folder(folderPrefix), settings(folder.path) {
    writeClaimFile(folder.data / "input/mc/MCELEX.UNC");
    shared.DataFolder = folder.data.string();
}

}  // namespace qm::bench
