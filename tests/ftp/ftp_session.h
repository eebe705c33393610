// A client on the poll loop against the loopback FTP server, recording every
// event, for the session and transfer tests.
#pragma once

#include "ftp/ftp_client.h"
#include "platform/event/poll_driver.h"
#include "support/ftp_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::ftp::testing {

namespace fs = std::filesystem;

// The declaration order is load-bearing: folder comes before the paths built from it, and driver
// before client, which is constructed on it. Destruction runs backwards, so the client goes before
// the server and the loop. The callbacks hold this, so a Session must stay where it was built.
struct Session {
    // The fault "none" starts no server and leaves the pointer null; connect() must not be used
    // then. Without a clock the driver is built with its own default.
    explicit Session(const std::string& fault = "", ev::Clock* clock = nullptr)
        : driver(clock ? std::make_unique<ev::PollDriver>(*clock) : std::make_unique<ev::PollDriver>()),
          client(std::make_unique<CFtpClient>(*driver)) {
        fs::create_directories(root);
        fs::create_directories(local);
        if (fault != "none") server = std::make_unique<testsupport::FtpServer>(root.string(), fault);
        hook();
    }

    void hook() {
        // Makes one recorder per event. It keeps only the pointer to the name, which is enough
        // because the names are string literals.
        auto status = [this](const char* name) {
            return [this, name](int s) { events[name].push_back(s); };
        };
        client->OnConnect = status("OnConnect");
        client->OnCreateDirectory = status("OnCreateDirectory");
        client->OnDeleteFile = status("OnDeleteFile");
        client->OnGetCurrentDirectory = status("OnGetCurrentDirectory");
        client->OnSetCurrentDirectory = status("OnSetCurrentDirectory");
        client->OnRemoveDirectory = status("OnRemoveDirectory");
        client->OnRenameFile = status("OnRenameFile");
        client->OnDownloadFile = status("OnDownloadFile");
        client->OnUploadFile = status("OnUploadFile");
        client->OnEnumFiles = status("OnEnumFiles");
        client->OnQuitSession = status("OnQuitSession");
        client->OnStateChange = [this](int s) { states.push_back(s); };
        client->OnDataTransferProgress = [this](long long n) { progress.push_back(n); };
        client->SessionProtocolMessage = [this](const std::string& m, int t) { messages.emplace_back(m, t); };
    }

    // Runs the loop until `event` has come once more; returns its status (-1: it never came).
    int waitFor(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        // Only events after this point count: with two OnConnect entries already recorded, only a
        // third ends the wait. An event raised inside the client call itself, before waitFor
        // starts, would therefore be missed.
        std::size_t before = events[event].size();
        if (!driver->runUntil([&] { return events[event].size() > before; }, limit)) return -1;
        return events[event].back();
    }

    // Needs a running server, whose port it reads afresh on each call.
    int connect(const std::string& user = "user", const std::string& password = "secret") {
        client->FtpServer("127.0.0.1");
        client->RemotePort(server->port());
        client->UserName(user);
        client->Password(password);
        client->Connect();
        return waitFor("OnConnect");
    }

    // Compares the whole command and searches the session's full record, so a match may come from
    // an earlier step.
    bool sent(const std::string& command) const {
        for (auto& [m, t] : messages)
            if (t == mtCommand && m == command) return true;
        return false;
    }

    testsupport::TempFolder folder{"qmftp"};
    fs::path root = folder / "server";
    fs::path local = folder / "local";
    std::unique_ptr<ev::PollDriver> driver;
    std::unique_ptr<testsupport::FtpServer> server;
    std::unique_ptr<CFtpClient> client;
    std::map<std::string, std::vector<int>> events;
    std::vector<int> states;
    std::vector<long long> progress;
    std::vector<std::pair<std::string, int>> messages;
};

}  // namespace qm::ftp::testing
