#include "batch_run.h"

#include "platform/fs/fs.h"

namespace qm::bench {

SampleBatchRun::SampleBatchRun(const std::string& folderPrefix, const std::string& claimFile)
    : folder(folderPrefix), settings(folder.path) {
    fs::writeFile(folder.data / "input/mc/MCELEX.UNC", claimFile);
    shared.DataFolder = folder.data.string();
}

}  // namespace qm::bench
