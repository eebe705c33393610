// A report window for the remittance and acknowledgment tests: while it is
// shown it copies the tables the report request names into a folder of the
// test (a run removes its own tables once its window has closed), and it
// may run something of its own first (another workstation's run met while
// the report is open).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/shared_values.h"
#include "finishing/report_request.h"
#include "temp_folder.h"

namespace qm::responses {

struct KeptReportWindow : finishing::ReportWindow {
    explicit KeptReportWindow(const common::SharedValues& shared) : shared_(shared) {}
    void show() override {
        ++shown;
        if (during) during();
        namespace sfs = std::filesystem;
        const sfs::path tables = sfs::path(shared_.ReportDataFile).parent_path();
        sfs::remove_all(kept.path() / "tables");
        sfs::create_directories(kept.path() / "tables");
        dataMode = testsupport::fileMode(shared_.ReportDataFile);
        for (const auto& entry : sfs::directory_iterator(tables))
            if (entry.is_regular_file()) sfs::copy_file(entry.path(), kept.path() / "tables" / entry.path().filename());
        dataFile = kept.path() / "tables" / sfs::path(shared_.ReportDataFile).filename();
        subDataFile = shared_.ReportSubDataFile.empty()
                          ? sfs::path()
                          : kept.path() / "tables" / sfs::path(shared_.ReportSubDataFile).filename();
    }
    int shown = 0;
    std::function<void()> during;
    testsupport::TempFolder kept;
    std::filesystem::path dataFile, subDataFile;  // the copies of the last showing
    unsigned dataMode = 0;                        // the shown table's permission bits

private:
    const common::SharedValues& shared_;
};

// TMPDIR set to `folder` for a scope (where report runs make their work
// folders), put back after.
class ScopedTempDir {
public:
    explicit ScopedTempDir(const std::filesystem::path& folder) {
        if (const char* was = std::getenv("TMPDIR")) was_ = was, had_ = true;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~ScopedTempDir() {
        if (had_) ::setenv("TMPDIR", was_.c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

private:
    std::string was_;
    bool had_ = false;
};

}  // namespace qm::responses
