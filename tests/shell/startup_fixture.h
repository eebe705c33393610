// The start-up against a temporary data folder and a temporary settings
// store, with a scripted message-box port and a window port that records
// what it is asked, in order, and answers from a script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/default_settings.h"
#include "common/registry_routines.h"
#include "common/shared_values.h"
#include "common/tables/carrier_table.h"
#include "common/tables/outbox_table.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/registry/registry.h"
#include "shell/shell_window.h"
#include "shell/startup.h"
#include "support/sample_data_folder.h"
#include "support/temp_folder.h"

namespace qm::shell::testing {

namespace stdfs = std::filesystem;

class RecordingWindow : public ShellWindow {
public:
    std::vector<std::string> events;

    // Answers, used in order.
    std::optional<std::string> dataFolderAnswer;
    std::function<void()> setupWizard;  // what the wizard does (nothing by default)
    std::deque<ReminderReply> reminderReplies;
    bool transmitAnswer = false;
    std::string associationReply;

    void setCaption(const std::string& caption) override { events.push_back("caption:" + caption); }
    void setMenuVisible(const std::string& name, bool visible) override {
        events.push_back("menu:" + name + (visible ? "=shown" : "=hidden"));
    }
    void setMenuCaption(const std::string& name, const std::string& caption) override {
        events.push_back("menuCaption:" + name + "=" + caption);
    }
    void showSplash() override { events.push_back("splash"); }
    std::optional<std::string> askDataFolder() override {
        events.push_back("askDataFolder");
        return dataFolderAnswer;
    }
    void runSetupWizard() override {
        events.push_back("setupWizard");
        if (setupWizard)
            setupWizard();
    }
    ReminderReply showReminder(const Reminder& reminder) override {
        events.push_back("reminder:" + reminder.message);
        if (reminderReplies.empty())
            return {};
        ReminderReply reply = reminderReplies.front();
        reminderReplies.pop_front();
        return reply;
    }
    void openWindow(const std::string& name) override { events.push_back("openWindow:" + name); }
    bool askTransmitUnsentFiles() override {
        events.push_back("askUnsent");
        return transmitAnswer;
    }
    void showOutBox() override { events.push_back("outbox"); }
    void startBatchRun() override { events.push_back("batch"); }
    void openNotepad() override { events.push_back("notepad"); }
    std::string askFileAssociation(const std::string& extension) override {
        events.push_back("askAssociation:" + extension);
        return associationReply;
    }
    void runNewFileCommand() override { events.push_back("newFile"); }
    void quit() override { events.push_back("quit"); }

    bool saw(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
};

class StartupTest : public ::testing::Test {
protected:
    // Tests that run several cases call TearDown() and SetUp() between them.
    void SetUp() override {
        root_ = testsupport::makeTempFolder("qm-shell");
        data_ = root_ / "data";
        stdfs::create_directories(data_);
        store_.emplace(root_ / "config" / "registry");
        environment_.today = [] { return std::string("2024-06-15"); };
        environment_.workingFolder = root_;
    }
    void TearDown() override { testsupport::removeTempFolder(root_); }

    reg::Store& store() { return *store_; }
    common::RegistryRoutines app() {
        common::EnsureSettingsKeys(store());
        return common::RegistryRoutines::at(store(), common::kApplicationSettings);
    }
    void setText(const char* name, const std::string& value) {
        app().SetRegistryValue(name, value, reg::ValueType::String);
    }
    void setNumber(const char* name, std::int32_t value) {
        app().SetRegistryValue(name, value, reg::ValueType::DWord);
    }
    // The sample data folder's installation (its carriers and their files),
    // named by DataPath; no splash.
    void installSample() {
        testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data_);
        setText(kDataPathValue, data_.string());
        setNumber(kSplashValue, 0);
    }
    // Medicare's carrier folder in the sample installation.
    stdfs::path mc() const { return data_ / "carriers" / "MC"; }
    // The usual installation: DataPath names the data folder, which holds a
    // carrier table with one carrier; no splash.
    void install() {
        setText(kDataPathValue, data_.string());
        setNumber(kSplashValue, 0);
        common::tables::CreateCarrierTable(data_);
        db::Database db(data_);
        db.exec("INSERT INTO CARRIER (CAR_ABBR, CAR_NAME, SUB_ID) VALUES (?, ?, ?)",
                {std::string("MC"), std::string("MEDICARE"), std::string("111")});
    }
    // The usual installation with MC's folder under the data folder and an
    // empty out-box list: the folder.
    stdfs::path installWithOutBox() {
        install();
        const stdfs::path folder = data_ / "carriers" / "MC";
        stdfs::create_directories(folder);
        db::Database db(data_);
        db.exec("UPDATE CARRIER SET CAR_PATH = ? WHERE CAR_ABBR = 'MC'", {folder.string() + "/"});
        common::tables::OutBoxCreateStatusTable(data_);
        return folder;
    }
    void writeFile(const stdfs::path& file, const std::string& bytes) {
        stdfs::create_directories(file.parent_path());
        testsupport::writeBytes(file, bytes);
    }
    static std::string readFile(const stdfs::path& file) { return testsupport::readBytes(file); }

    StartupEnd run() {
        Startup startup(store(), shared_, prompter_, window_, environment_);
        return startup.run();
    }

    stdfs::path root_;
    stdfs::path data_;
    std::optional<reg::Store> store_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    RecordingWindow window_;
    StartupEnvironment environment_;
};

}  // namespace qm::shell::testing
