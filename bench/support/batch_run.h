// Everything a batch run over the sample data folder needs around it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "batch/ports.h"
#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "data_folder.h"
#include "ports.h"

namespace qm::bench {

// A sample data folder with `claimFile` waiting in MC's input folder as
// MCELEX.UNC, the run's settings and shared values, and a stand-in for every
// window and question of the run.
struct SampleBatchRun {
    SampleBatchRun(const std::string& folderPrefix, const std::string& claimFile);
    // The same with the claim file written by `writeClaimFile` to the path
    // it is given.
    SampleBatchRun(const std::string& folderPrefix,
                   const std::function<void(const std::filesystem::path&)>& writeClaimFile);

    SampleDataFolder folder;
    RunSettings settings;
    common::SharedValues shared;
    CountingPrompter prompter;
    FailingDialogs dialogs;
    batch::RecordingProgress progress;
    ListOutbox outbox;
    batch::NoRunReports reports;
    NoMark mark;
};

}  // namespace qm::bench
