// A terminal on fixture tables in a temporary data folder, with scripted
// boxes, a recording window stand-in and a poll-driven event loop.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "common/registry_routines.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/event/poll_driver.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"
#include "transmission/terminal/terminal.h"

namespace qm::transmission::test {

inline constexpr const char* kTransmissionKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";

// Stands in for the window around a Terminal: it counts the requests it gets and answers the
// choosers from what the test has prepared.
class RecordingHost : public TerminalHost {
public:
    int closes = 0;
    int chooserShown = 0;
    // Taken from the front, one for each showing. An empty optional means Cancel, and so does a
    // queue that has run out.
    std::deque<std::optional<std::string>> carriers;  // the chooser's answers
    // Both file choosers act as cancelled until a test puts in its own function.
    std::function<bool()> sendChooser = [] { return false; };
    std::function<bool()> receiveChooser = [] { return false; };
    std::function<void()> onRefresh;
    void refresh() override {
        if (onRefresh) onRefresh();
    }
    void closeWindow() override { ++closes; }
    std::optional<std::string> chooseCarrier() override {
        ++chooserShown;
        if (carriers.empty()) return std::nullopt;
        auto a = carriers.front();
        carriers.pop_front();
        return a;
    }
    bool chooseSendFile() override { return sendChooser(); }
    bool chooseReceiveFile() override { return receiveChooser(); }
};

struct TerminalFixture : ::testing::Test {
    testsupport::TempFolder folder;
    std::filesystem::path data = folder / "data";
    reg::Store store{folder / "registry"};
    common::SharedValues shared;
    ev::ManualClock clock;
    ev::SteadyClock steady;
    // Timers run on the test clock, moved by hand; line tests use real time.
    bool realTime = false;
    std::unique_ptr<ev::PollDriver> loop;
    std::unique_ptr<serial::CommControl> comm;
    dlg::ScriptedPrompter prompter;
    RecordingHost host;
    NoScripting scripting;
    std::unique_ptr<Terminal> term;

    // Can also be called by hand to start afresh within a test: the data folder is emptied and
    // built again, while shared, the registry store, the prompter and the host keep their
    // contents.
    void SetUp() override {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        testsupport::makeTablesFromFolder(QM_FIXTURES_DIR "/transmission", data);
        db::Database db(data);
        // Points each carrier at its own folder under the temporary data, so AB gets
        // <data>/carriers/AB/. ZZ is left as the fixture has it.
        db.exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_ABBR || '/' WHERE CAR_ABBR <> 'ZZ'",
                {(data / "carriers").string() + "/"});
        for (const char* abbr : {"AB", "NP", "NL", "WB", "B3"})
            std::filesystem::create_directories(data / "carriers" / abbr);
        store.createKey(kTransmissionKey);
        shared.DataFolder = data.string();
        // The loop comes before the comm control, which is built on it.
        loop = std::make_unique<ev::PollDriver>(realTime ? static_cast<ev::Clock&>(steady) : clock);
        comm = std::make_unique<serial::CommControl>(*loop);
        comm->devFolder = (folder / "no-dev").string();  // no real serial port is ever touched
        comm->stagingFolder = (folder / "staging").string();
    }
    // Reverse order of building: the terminal uses the comm control and the loop, and the comm
    // control uses the loop.
    void TearDown() override {
        term.reset();
        comm.reset();
        loop.reset();
    }
    common::RegistryRoutines settings() { return common::RegistryRoutines::at(store, common::kTransmission); }
    // A settings object that outlives the statement (FilingContext keeps a reference).
    const common::RegistryRoutines& settingsKey() {
        if (!key_) key_ = std::make_unique<common::RegistryRoutines>(settings());
        return *key_;
    }
    std::unique_ptr<common::RegistryRoutines> key_;
    void setNumber(const char* name, int value) {
        settings().SetRegistryValue(name, std::int32_t(value), reg::ValueType::DWord);
    }
    std::filesystem::path carrierFolder(const char* abbr) { return data / "carriers" / abbr; }
    // Returns after one pass of the loop, which runs the set-up that load() leaves to a timer. The
    // reference holds until term is reset or replaced. Reset term before opening again, since the
    // new terminal is built before the assignment destroys the old one.
    Terminal& open(const std::string& abbr) {
        shared.TermCarrierAbbr = abbr;
        term = std::make_unique<Terminal>(shared, store, *comm, prompter, host, scripting, *loop);
        term->load();
        clock.advance(std::chrono::milliseconds(1));
        loop->runOnce(std::chrono::milliseconds(realTime ? 20 : 0));
        return *term;
    }
    // Moves the test clock by whole seconds, running the timers that fall due.
    void seconds(int n) {
        // Every second gets its own pass, so a countdown is seen tick by tick and not as one jump.
        for (int i = 0; i < n; ++i) {
            clock.advance(std::chrono::seconds(1));
            loop->runOnce(std::chrono::milliseconds(0));
        }
    }
    // Cut to 40 characters so that tests can compare the start of a box without its full text.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& c : prompter.calls()) out.push_back(c.text.substr(0, 40));
        return out;
    }
};

}  // namespace qm::transmission::test
