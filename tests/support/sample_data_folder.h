// A practice's data folder laid out with the sample carriers, for tests and
// benchmarks that run claim files the whole way through.
#pragma once

#include <filesystem>

namespace qm::testsupport {

// Fills `data` (which must exist) from the fixtures folder: the support
// tables (CARRIER with MC, BS and ZZ, whose folders point inside `data`),
// the carrier folders "carriers/MC" and "carriers/BS", the mixed folder, the
// input locations "input/mc", "input/bs" and "input/zz", "ClaimFiles", and
// the rule and message tables: MC's and BS's in their carrier folders, the
// others in `data`.
void makeSampleDataFolder(const std::filesystem::path& fixtures, const std::filesystem::path& data);

}  // namespace qm::testsupport
