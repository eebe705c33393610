#include "transmission/terminal/filing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <variant>
#include <vector>

#include "common/error_guard.h"
#include "common/ini_file.h"
#include "common/tables/report_tables.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

namespace qm::transmission {

namespace {

constexpr int kNameLimit = 9999;
// The width of RPTS's FILE column: a path longer than this cannot be listed.
constexpr std::size_t kReportPathWidth = 254;

bool taken(const std::string& path) { return fs::exists(path); }

}  // namespace

void shareFiledFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    fs::shareWithFolder(fd, std::filesystem::path(path).parent_path());
    ::close(fd);
}

std::string lastPathPart(std::string_view path) {
    std::size_t at = path.find_last_of("\\/");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string receiveFolder(const std::filesystem::path& dataFolder, const common::RegistryRoutines& transmission) {
    std::string ini = common::cIniFile::forDataFolder(dataFolder).getValue("Downloads", "DownloadDir");
    if (!ini.empty()) return fs::EndingSlash(ini);
    std::string fallback = fs::EndingSlash(dataFolder.string()) + "Reports/";
    std::string folder = transmission.getText("ReceivePath", fallback);
    return fs::EndingSlash(folder.empty() ? fallback : folder);
}

int dateNumber(const common::DateTime& day) {
    return (day.year() % 100) * 10000 + day.month() * 100 + day.day();
}

std::optional<std::string> freeMailName(const std::string& folder, std::string_view abbr, int dateNumber) {
    std::string stem = fs::EndingSlash(folder) + "MAIL-" + std::string(abbr) + std::to_string(dateNumber) + "-";
    for (int n = 1; n <= kNameLimit; ++n) {
        std::string name = stem + std::to_string(n) + ".txt";
        if (!taken(name)) return name;
    }
    return std::nullopt;
}

std::string senderBaseName(std::string_view remoteName) {
    std::string name = lastPathPart(remoteName);
    if (name.empty() || name == "." || name == "..") return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return {};
    // A report row keeps no trailing blank: it would name another file.
    if (name.back() == ' ') return {};
    return name;
}

std::optional<std::string> freeSenderName(const std::string& folder, const std::string& name) {
    std::string base = fs::EndingSlash(folder);
    if (!taken(base + name)) return base + name;
    std::size_t dot = name.rfind('.');
    for (int n = 1; n <= kNameLimit; ++n) {
        std::string numbered = dot == std::string::npos
                                   ? name + "(" + std::to_string(n) + ")"
                                   : name.substr(0, dot) + "(" + std::to_string(n) + ")." + name.substr(dot + 1);
        if (!taken(base + numbered)) return base + numbered;
    }
    return std::nullopt;
}

std::optional<std::string> fileReceivedFile(const FilingContext& c, const std::filesystem::path& received,
                                            std::string_view remoteName, const common::DateTime& today) {
    std::string folder = receiveFolder(c.dataFolder, c.transmission);
    std::string error;
    if (!fs::isFolder(folder) && !fs::makeFolders(folder, &error)) {
        c.prompter.messageBox("The receive folder " + folder + " cannot be made (" + error + "). The received file " +
                                  received.string() + " has been kept.",
                              c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return std::nullopt;
    }
    std::optional<std::string> target;
    std::string sender = c.transmission.getNumber("DLUseSource", 0) == 1 ? senderBaseName(remoteName) : "";
    // A sender's name too long for the report list gets a MAIL name, as any
    // other unusable name does.
    if (sender.size() > kReportPathWidth || fs::EndingSlash(folder).size() + sender.size() > kReportPathWidth)
        sender.clear();
    if (!sender.empty()) {
        target = freeSenderName(folder, sender);
        if (target && target->size() > kReportPathWidth) {
            target.reset();
            sender.clear();
        }
    }
    if (!sender.empty()) {
        if (!target) {
            c.prompter.messageBox("You have reached the limit for files with this name: " + sender +
                                      " The limit is 10,000 files. It is time to delete some of these files. Until "
                                      "you do, files of this name are kept in " + received.parent_path().string(),
                                  c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
            return std::nullopt;
        }
    } else {
        target = freeMailName(folder, c.carrierAbbr, dateNumber(today));
        if (!target) {
            c.prompter.messageBox("You have reached the limit of files you can download in one day (10,000). You "
                                  "must delete some files in " + folder +
                                      " in order to continue to download files",
                                  c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
            return std::nullopt;
        }
    }
    if (target->size() > kReportPathWidth) {
        c.prompter.messageBox("The receive folder " + folder + " is too long a path for the report list (RPTS), so "
                              "the received file " + received.string() + " cannot be filed there. It has been kept.",
                              c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return std::nullopt;
    }
    // Another workstation filing into the same folder may take the name
    // between the search and the move: the next free name is taken then.
    for (int attempt = 0;; ++attempt) {
        if (c.beforeMove) c.beforeMove(*target);
        if (fs::moveFile(received, *target, false, &error)) break;
        std::optional<std::string> next;
        if (attempt < kNameLimit && taken(*target) && fs::exists(received))
            next = sender.empty() ? freeMailName(folder, c.carrierAbbr, dateNumber(today)) : freeSenderName(folder, sender);
        if (!next || next->size() > kReportPathWidth || *next == *target) {
            c.prompter.messageBox("The received file " + received.string() + " could not be moved to " + *target +
                                      " (" + error + "). It has been kept where it is.",
                                  c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return std::nullopt;
        }
        target = next;
    }
    if (!fs::exists(*target)) return std::nullopt;
    shareFiledFile(*target);
    if (!makeReportRow(c.dataFolder, *target, c.carrierAbbr, c.prompter)) {
        // A file without its row is lost to the report list: it goes back to
        // where it was kept, and a later filing takes it again.
        std::string back;
        const bool kept = fs::moveFile(*target, received, false, &back);
        if (!kept && c.unlisted) c.unlisted();
        c.prompter.messageBox("The received file could not be added to the report list. " +
                                  (kept ? "It has been kept as " + received.string() +
                                              " and is filed when you next receive files or open the terminal."
                                        : "It was saved as " + *target + " without a report row" +
                                              (c.unlisted ? ", which is made when you next receive files or "
                                                            "open the terminal."
                                                          : ".")),
                              c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return std::nullopt;
    }
    return target;
}

namespace {

// The rows of the report list naming `file`.
std::int64_t reportRowsOf(db::Database& data, const std::string& file) {
    auto rows = data.query("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {file});
    return rows.next() ? rows.integer(0) : 0;
}

// Who a received file is from, as the report list and the mailbox show it:
// the carrier's name in the carrier list, else its abbreviation.
std::string senderOf(db::Database& data, std::string_view carrierAbbr) {
    if (carrierAbbr.empty() || !data.tableExists("CARRIER")) return std::string(carrierAbbr);
    try {
        auto rows = data.query("SELECT CAR_NAME FROM CARRIER WHERE CAR_ABBR = ?", {std::string(carrierAbbr)});
        if (rows.next()) {
            const std::string name = rows.text(0);
            const auto first = name.find_first_not_of(' ');
            if (first != std::string::npos) return name.substr(first, name.find_last_not_of(' ') - first + 1);
        }
    } catch (const std::exception&) {
        // The carrier list cannot be read: the abbreviation names the sender.
    }
    return std::string(carrierAbbr);
}

void insertReportRow(db::Database& data, const std::string& file, std::string_view carrierAbbr) {
    auto written = fs::lastWriteTime(file);
    common::DateTime when = written ? common::DateTime::fromTimePoint(*written) : common::DateTime::now();
    data.exec("INSERT INTO RPTS (FILE, DATE, \"FROM\", SORTDATE) VALUES (?, ?, ?, ?)",
              {file, common::GeneralDate(when), senderOf(data, carrierAbbr), common::FormatDate(when, "yymmdd hhnn")});
}

}  // namespace

bool makeReportRow(const std::filesystem::path& dataFolder, const std::string& file, std::string_view carrierAbbr,
                   dlg::Prompter& prompter) {
    common::ErrorGuard guard(prompter, "FileReceivedFile");
    // The rows naming the file before this one (a row an earlier file of
    // that name left), so that a try whose write failed after the row went
    // in is known by the count.
    std::optional<std::int64_t> before;
    bool listed = false;
    guard.step(10, [&] {
        ensureReportList(dataFolder);
        db::Database data(dataFolder);
        if (!before) {
            before = reportRowsOf(data, file);
        } else if (reportRowsOf(data, file) > *before) {
            listed = true;  // the failed try made it
            return;
        }
        insertReportRow(data, file, carrierAbbr);
        listed = true;
    });
    if (!listed && before) {
        // Abort or Ignore: a failed write may still have left the row in.
        try {
            db::Database data(dataFolder);
            listed = reportRowsOf(data, file) > *before;
        } catch (const std::exception&) {
        }
    }
    if (!listed) return false;
    // The row may be all that names the file once its kept copy goes. A
    // flush that fails keeps the row in the list (it is flushed again with
    // the next one): Retry only flushes.
    guard.step(20, [] { dbf::flushWrittenTables(); });
    return true;
}

void ensureReportList(const std::filesystem::path& dataFolder) {
    if (fs::findCaseBlind(dataFolder, "rpts.dbf")) return;
    try {
        common::tables::CreateTerminalReportsTable(dataFolder);
    } catch (const dbf::DbfError& e) {
        if (e.kind() != dbf::ErrorKind::Exists) throw;
    }
    if (const int err = fs::syncFolder(dataFolder))
        throw std::runtime_error("the report list's name could not be written to the disk in " +
                                 dataFolder.string() + " (" + std::strerror(err) + ")");
}

void addReportRow(db::Database& data, const std::string& file, std::string_view carrierAbbr) {
    insertReportRow(data, file, carrierAbbr);
    // The row may be all that names the file once its kept copy goes.
    dbf::flushWrittenTables();
}

bool markedSentAlready(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr) {
    const std::string name = lastPathPart(sentFile);
    if (name.empty()) return false;
    // Another program's stamp of the file is under way, or waits in the list.
    for (const std::string& waiting : batch::waitingSentMarks(data))
        if (waiting == name) return true;
    if (!data.tableExists("STATUS")) return false;
    // The file's rows, and those of them still waiting; the suffix is
    // compared exactly, as the sent marks match it.
    const auto rows = data.queryAll(
        "SELECT COUNT(*), SUM(CASE WHEN SENT IS NULL OR SENT = '' THEN 1 ELSE 0 END) FROM STATUS "
        "WHERE ABBR = ? AND length(FILE) >= ? AND substr(FILE, -?) = ? COLLATE BINARY",
        {std::string(carrierAbbr), static_cast<std::int64_t>(name.size()), static_cast<std::int64_t>(name.size()),
         name});
    if (rows.rows.empty()) return false;
    auto number = [&](std::size_t column) -> std::int64_t {
        const auto* n = std::get_if<std::int64_t>(&rows.rows[0].at(column));
        return n ? *n : 0;
    };
    return number(0) > 0 && number(1) == 0;
}

OtherSend otherSendOf(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                      std::string* outboxError) {
    try {
        if (markedSentAlready(data, sentFile, carrierAbbr)) return OtherSend::SentAlready;
    } catch (const std::exception& e) {
        if (outboxError) *outboxError = e.what();
    }
    if (batch::sendInDoubt(data, sentFile, carrierAbbr)) return OtherSend::InDoubt;
    return batch::sentElsewhereMayBeUnderWay(data, sentFile, carrierAbbr) ? OtherSend::UnderWay : OtherSend::None;
}

std::string sentAlreadyText(const std::string& file) {
    return "The claim file " + file + " was sent and marked as sent by another Quillmark program (on this or "
           "another workstation) since it was listed here, so the carrier may already have it: it is not sent "
           "again.";
}

std::string sendUnderWayElsewhereText() {
    return "Another program (on this or another workstation) is sending this claim file, or stopped while it was "
           "sending it: it may have been sent already. Check with the carrier before you send it again.";
}

}  // namespace qm::transmission
