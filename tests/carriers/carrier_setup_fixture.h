// The ground the carrier setup tests share: a data folder made from the
// carrier fixtures (CARRIER with "ZZ" first, Medicare and Blue Shield from
// the master list, a custom carrier whose name holds double quotes;
// MCARRIER; SCRIPTS), carrier folders with their paths stored, a settings
// store with its keys, and a support archive built on demand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carriers/carrier_setup.h"
#include "common/default_settings.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/technician_login.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "platform/zip/zip.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::carriers::testing {

namespace stdfs = std::filesystem;

// The classic password the shipped support archive is made with.
inline std::string classicArchivePassword() {
    // The store is made in an empty folder of its own, so the password is the one a site with no
    // settings gets, whatever a test has written to `store_`.
    testsupport::TempFolder folder;
    reg::Store store(folder.path() / "registry");
    return common::supportArchivePassword(store);
}

// Builds `archive` from files named as the members, with the password.
inline void makeArchive(const stdfs::path& archive, const std::vector<std::pair<std::string, std::string>>& members,
                        const std::string& password) {
    // Members are stored under the names of the files added, so each payload is first written to a
    // staging file that bears its member name, suffix included.
    testsupport::TempFolder staging;
    std::vector<stdfs::path> files;
    for (const auto& [name, bytes] : members) {
        testsupport::writeBytes(staging / name, bytes);
        files.push_back(staging / name);
    }
    zip::AddOptions options;
    options.password = password;
    // A failed ASSERT returns from this helper alone and marks the test failed; the calling test
    // body still runs on.
    ASSERT_TRUE(zip::addFiles(archive, files, options).ok());
}

// Each test gets a fresh instance with its own folder, tables, settings and prompter, so tests can
// rewrite rows freely. Changes go through `setup()`, while `rowOf`, `column` and `text` open the
// tables separately and so see what was really stored, not what the window remembers.
class CarrierSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_ / "data";
        stdfs::create_directories(data_);
        testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "carriers", data_);
        for (const char* abbr : {"MC", "BS", "CU"}) stdfs::create_directories(data_ / "carriers" / abbr);
        stdfs::create_directories(data_ / "Mixed");
        db::Database db(data_);
        // The paths are stored with a closing slash, the form a save writes too, so a test can
        // compare a shown or saved path as plain text.
        for (const char* abbr : {"MC", "BS", "CU"})
            db.exec("UPDATE CARRIER SET CAR_PATH = ? WHERE CAR_ABBR = ?",
                    {(data_ / "carriers" / abbr).string() + "/", std::string(abbr)});
        db.exec("UPDATE CARRIER SET CAR_PATH = ? WHERE CAR_ABBR = 'ZZ'", {(data_ / "Mixed").string() + "/"});
        common::EnsureSettingsKeys(store_);
        shared_.DataFolder = data_.string();
    }

    // The window is built at the first call, not in SetUp, so a test can first change tables,
    // settings or `shared_`. After `setup_.reset()` the next call builds a new window and reads
    // the lists again.
    CarrierSetup& setup() {
        if (!setup_) {
            setup_ = std::make_unique<CarrierSetup>(shared_, store_, prompter_,
                                                    std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB0"},
                                                    tmp_ / "home");
            setup_->loadLists();
        }
        return *setup_;
    }
    // The position is the index in the list the window has loaded, not a row number in the table.
    // A code that is not listed records a failure and gives -1, and the test goes on.
    int positionOf(const std::string& abbr) {
        const auto& list = setup().carriers();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].abbr == abbr) return static_cast<int>(i);
        ADD_FAILURE() << "no carrier " << abbr;
        return -1;
    }
    CarrierScreen load(const std::string& abbr) { return setup().LoadCarrierInfo(positionOf(abbr)); }

    // Every column of the carrier's row as text.
    std::vector<std::string> rowOf(const std::string& abbr) {
        db::Database db(data_);
        auto rows = db.queryAll("SELECT * FROM CARRIER WHERE CAR_ABBR = ?", {abbr});
        std::vector<std::string> out;
        if (rows.rows.empty()) return out;
        for (std::size_t i = 0; i < rows.columns.size(); ++i) {
            // Each value is prefixed with its column name, so when two snapshots differ the
            // failure shows which column changed.
            const db::Value& v = rows.rows[0][i];
            std::string text;
            if (auto* s = std::get_if<std::string>(&v)) text = *s;
            else if (auto* n = std::get_if<std::int64_t>(&v)) text = std::to_string(*n);
            else if (dbf::isNull(v)) text = "<null>";
            out.push_back(rows.columns[i] + "=" + text);
        }
        return out;
    }
    db::Value column(const std::string& abbr, const std::string& name) {
        db::Database db(data_);
        // A column name cannot be a bound parameter, so it is joined into the statement; the code
        // is bound. With no such row, `at(0)` throws and the test fails.
        auto rows = db.queryAll("SELECT " + name + " FROM CARRIER WHERE CAR_ABBR = ?", {abbr});
        return rows.rows.at(0).at(0);
    }
    // A null comes back as "<null>" and an empty string as "", so a test can tell a cleared column
    // from one holding empty text.
    std::string text(const std::string& abbr, const std::string& name) {
        db::Value v = column(abbr, name);
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        if (auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
        return "<null>";
    }
    common::RegistryRoutines settings() { return common::RegistryRoutines::at(store_, common::kApplicationSettings); }

    // Members are built in this order and destroyed in reverse: the folder comes first because
    // `store_` lives inside it, and `setup_` last because it works on the shared values, store and
    // prompter above it.
    testsupport::TempFolder tmp_;
    stdfs::path data_;
    reg::Store store_{tmp_ / "registry"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    std::unique_ptr<CarrierSetup> setup_;
};

}  // namespace qm::carriers::testing
