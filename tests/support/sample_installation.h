// A whole installation for a test that runs claim files through: the sample
// data folder and a settings store with the Application Settings key, side by
// side in a fresh temporary folder that goes with everything in it.
#pragma once

#include <filesystem>

#include "platform/registry/registry.h"
#include "sample_data_folder.h"
#include "temp_folder.h"

namespace qm::testsupport {

inline constexpr const char* kAppSettingsKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";

// <root>/data laid out by makeSampleDataFolder from the fixtures folder, and
// the store <root>/registry.
class SampleInstallation {
public:
    explicit SampleInstallation(const char* prefix) : root_(prefix), data_(root_.path() / "data") {
        std::filesystem::create_directories(data_);
        makeSampleDataFolder(QM_FIXTURES_DIR, data_);
        store_.createKey(kAppSettingsKey);
    }

    const std::filesystem::path& root() const { return root_.path(); }
    const std::filesystem::path& data() const { return data_; }
    reg::Store& store() { return store_; }

private:
    TempFolder root_;
    std::filesystem::path data_;
    reg::Store store_{root_.path() / "registry"};
};

}  // namespace qm::testsupport
