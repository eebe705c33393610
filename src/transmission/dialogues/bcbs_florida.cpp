// The BCBS of Florida dialogue (script code FM). After the board's "+++"
// greeting every request is a one-line command file uploaded to the board:
// the log-on, a change of protocol, the request to submit claims (followed
// by the claim file), four report requests (each followed by one download)
// and the log-off. The dialogue paces itself with fixed pauses and checks
// only that the line is still up.
//
// The command files are written owner-only into a private folder under
// their fixed names (the board sees only the name) and removed with it when
// the session ends, as the log-on file holds the password; the screen shows
// the log-on with the password masked.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/registry_routines.h"
#include "common/routines.h"
#include "platform/fs/fs.h"
#include "transmission/dialogues/dialogues.h"

namespace qm::transmission::dialogues {

namespace {

constexpr const char* kMarker = "$BCBSF$";
constexpr const char* kMaskedPassword = "********";

struct ReportRequest {
    const char* file;
    const char* command;
    const char* requestWords;
    const char* status;
    const char* downloadWords;  // nullptr: the request words stay
};

const ReportRequest kReportRequests[] = {
    {"OBTAIN.997", "$BCBSF$ OBTAIN EDI TRANTYPE=FAK EOR=CRLF $BCBSF$", "ask for an aknowledgement file",
     "File has been sent, asking for aknowledgement report", "download an aknowledgement file"},
    {"OBTAIN.835", "$BCBSF$ OBTAIN EDI ALL TRANTYPE=ERN $BCBSF$", "ask for an ERA file", "Asking for ERA File",
     nullptr},
    {"OBTAIN.REJ", "$BCBSF$ OBTAIN REJ TRANTYPE=REJ $BCBSF$", "ask for a Rejections file",
     "Asking for Rejection File", "download a rejection file"},
    {"OBTAIN.277", "$BCBSF$ OBTAIN EDI TRANTYPE=ECS $BCBSF$", "ask for a Claim Status Response file",
     "Asking for Claim Status Response File", "download a claim status response file"},
};

// The command files of one session: a private folder in the carrier folder,
// made on the first write and removed with its files when the session ends.
class CommandFiles {
public:
    explicit CommandFiles(Session& s) : s_(s) {}
    ~CommandFiles() {
        if (folder_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        if (ec) s_.trace("The command files could not be removed: " + ec.message());
    }
    CommandFiles(const CommandFiles&) = delete;
    CommandFiles& operator=(const CommandFiles&) = delete;

    // Writes the one-line file `name` (replacing an earlier one) owner-only;
    // its path, or "" when it could not be written (traced).
    std::string write(const std::string& name, const std::string& commandLine) {
        if (folder_.empty()) {
            std::string pattern = fs::EndingSlash(s_.terminal().CarrierFolder) + ".commands-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                s_.trace("The folder for the command files could not be made in " + s_.terminal().CarrierFolder);
                return {};
            }
            folder_ = pattern;
        }
        const std::string path = fs::EndingSlash(folder_) + name;
        std::string error;
        if (!fs::replaceFile(path, commandLine + "\r\n", S_IRUSR | S_IWUSR, &error)) {
            s_.trace("The command file " + name + " could not be written: " + error);
            return {};
        }
        return path;
    }

private:
    Session& s_;
    std::string folder_;
};

// Sends a command file as an upload. `startedWords` and `startedStatus`
// (when not empty) are set once the transfer is under way. A failed
// transfer is only traced: the next line test notices a lost line.
void sendCommand(Session& s, const std::string& path, const std::string& startedWords = {},
                 const std::string& startedStatus = {}) {
    s.uploadFlag(true);
    const bool started = !path.empty() && s.comm().SendFile(path);
    if (!started) s.trace("The command file was not sent: " + s.comm().TransferError());
    if (!startedWords.empty()) s.step(startedWords);
    if (!startedStatus.empty()) s.status(startedStatus);
    if (!started) return;
    s.terminal().WaitUntilTransferFinished();
    if (!s.comm().TransferError().empty()) s.trace("Command file: " + s.comm().TransferError());
}

std::string command(const std::string& words) {
    return common::UCase(std::string(kMarker) + " " + words + " " + kMarker);
}

}  // namespace

Ending runBcbsFlorida(Session& s) {
    Terminal& t = s.terminal();
    // Its own set-up: only the wait time-out; no line test before the greeting.
    s.useTimeoutSetting(30);
    CommandFiles files(s);
    auto lineDown = [&s] { return !s.online(); };

    s.status("Waiting for BCBS of Florida (+++).....");
    if (s.wait("+++") < 0) {
        s.step("log in( We did not receive our expected +++). ");
        return s.lostConnection();
    }
    s.status("Received Acknowledgement...");
    s.status("Waiting 15 seconds...");
    s.pause(15);
    if (lineDown()) return s.allDone();

    // The log-on: always with XModem CRC.
    const std::string logon =
        std::string(kMarker) + " LOGON " + t.BBSLoginID + " " + t.BBSPassword + " " + kMarker;
    const std::string logonPath = files.write("LOGON", logon);
    s.status("Attempting to Log On to BCBS of Florida's BBS");
    s.step("log on");
    if (lineDown()) return s.lostConnection();
    s.print(std::string("Sending Command: ") + kMarker + " LOGON " + t.BBSLoginID + " " + kMaskedPassword + " " +
            kMarker);
    s.protocol(1);
    s.comm().DownloadFolder = t.CarrierFolder;
    if (lineDown()) return s.lostConnection();
    sendCommand(s, logonPath, "send logon file");
    s.status("Logon has been sent, Changing to " + t.ProtocolName + " protocol");
    s.print("Logon Sent");
    s.print("");
    s.print("Waiting 10 Seconds");
    s.pause(10);

    // XModem and Kermit stay on XModem CRC; the others are asked for.
    if (t.ProtocolName != "XMODEM" && t.ProtocolName != "KERMIT") {
        const std::string line = command("SET PROTOCOL " + t.ProtocolName);
        const std::string path = files.write("protocol", line);
        s.print("Sending Command: " + line);
        sendCommand(s, path);
        s.pause(3);
        s.protocol(t.ProtocolNumber);
    }

    if (!s.modeIs({"R"})) {
        s.step("send the transmit request file");
        if (lineDown()) return s.lostConnection();
        const std::string line = command("SUBMIT EDI");
        const std::string path = files.write("SUBMIT.837", line);
        s.print(line);
        sendCommand(s, path, {}, "Submitting request to send claims");
        s.pause(10);
        if (lineDown()) return s.lostConnection();

        s.step("send your claim file");
        s.comm().DownloadFolder = t.CarrierFolder;
        s.status("Sending your claims file");
        if (lineDown()) return s.lostConnection();
        if (!s.upload()) return s.lostConnection();
        s.status("File Sent:Waiting 25 seconds...");
        s.pause(25);
        if (s.modeIs({"S"})) return s.allDone();
    }

    for (const ReportRequest& request : kReportRequests) {
        s.step(request.requestWords);
        if (lineDown()) return s.lostConnection();
        const std::string line = common::UCase(request.command);
        const std::string path = files.write(request.file, line);
        s.print(line);
        sendCommand(s, path, {}, request.status);
        s.pause(10);
        if (lineDown()) return s.lostConnection();
        if (request.downloadWords) s.step(request.downloadWords);
        if (!s.download()) return s.lostConnection();
        s.pause(10);
    }

    const std::string path = files.write("LOGOFF", command("LOGOFF EOR=CRLF"));
    s.status("Logging off");
    s.step("log off");
    sendCommand(s, path);
    s.pause(3);
    return s.allDone();
}

}  // namespace qm::transmission::dialogues
