// Data folders and settings stores for the benchmarks.
#pragma once

#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "temp_folder.h"

namespace qm::bench {

// A temporary folder whose "data" folder is laid out with the sample
// carriers (MC, BS and ZZ): support tables, carrier and input folders, and
// the rule and message tables.
class SampleDataFolder : public TempFolder {
public:
    explicit SampleDataFolder(const std::string& prefix);

    std::filesystem::path data;
};

// The settings store of a run, <folder>/registry, with the Application
// Settings key made.
class RunSettings : public reg::Store {
public:
    explicit RunSettings(const std::filesystem::path& folder);
};

// In `data` (which must exist): the segment catalogues ANSI_SEG and UB92_SEG
// from the fixtures, and empty RCVIDS and CARRIER tables for the benchmark
// to fill.
void makeIntakeTables(const std::filesystem::path& data);

// In `folder` (which must exist): an AltaPoint 5 practice "ABC" (its
// practice, employee, provider-ID, patient and insurer tables) and the
// professional and institutional claim templates, from the fixtures.
void makeAltaPointPractice(const std::filesystem::path& folder);

}  // namespace qm::bench
