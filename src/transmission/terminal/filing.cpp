#include "transmission/terminal/filing.h"

#include <cstdio>
#include <vector>

#include "common/ini_file.h"
#include "common/tables/report_tables.h"
#include "common/vbformat.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::transmission {

namespace {

constexpr int kNameLimit = 9999;

bool taken(const std::string& path) { return fs::exists(path); }

}  // namespace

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
    if (!sender.empty()) {
        target = freeSenderName(folder, sender);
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
    if (!fs::moveFile(received, *target, false, &error)) {
        c.prompter.messageBox("The received file " + received.string() + " could not be moved to " + *target + " (" +
                                  error + "). It has been kept where it is.",
                              c.programTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return std::nullopt;
    }
    if (!fs::findCaseBlind(c.dataFolder, "rpts.dbf")) common::tables::CreateTerminalReportsTable(c.dataFolder);
    if (!fs::exists(*target)) return std::nullopt;
    db::Database data(c.dataFolder);
    addReportRow(data, *target, c.carrierAbbr);
    return target;
}

void addReportRow(db::Database& data, const std::string& file, std::string_view carrierAbbr) {
    auto written = fs::lastWriteTime(file);
    common::DateTime when = written ? common::DateTime::fromTimePoint(*written) : common::DateTime::now();
    data.exec("INSERT INTO RPTS (FILE, DATE, \"FROM\", SORTDATE) VALUES (?, ?, ?, ?)",
              {file, common::GeneralDate(when), std::string(carrierAbbr), common::FormatDate(when, "yymmdd hhnn")});
}

namespace {

// The data folder's list of sends whose marks are still to be made: one line
// per send, its fields separated by tabs.
constexpr std::string_view kSentMarksFile = ".SentMarks.pending";

struct SentMark {
    std::string abbr, name, when, day;  // day: YYYY-MM-DD
    std::string line() const { return abbr + '\t' + name + '\t' + when + '\t' + day + '\n'; }
    bool operator==(const SentMark&) const = default;
};

std::filesystem::path sentMarksPath(const db::Database& data) { return data.folder() / kSentMarksFile; }

std::vector<SentMark> readSentMarks(const db::Database& data) {
    std::vector<SentMark> marks;
    const auto text = fs::readFile(sentMarksPath(data));
    if (!text) return marks;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) break;  // a line cut short by a crash carries nothing
        std::vector<std::string> fields;
        std::size_t from = at;
        for (std::size_t tab; (tab = text->find('\t', from)) < end; from = tab + 1)
            fields.push_back(text->substr(from, tab - from));
        fields.push_back(text->substr(from, end - from));
        if (fields.size() == 4 && !fields[1].empty()) marks.push_back({fields[0], fields[1], fields[2], fields[3]});
        at = end + 1;
    }
    return marks;
}

bool writeSentMarks(const db::Database& data, const std::vector<SentMark>& marks) {
    if (marks.empty()) {
        fs::removeFile(sentMarksPath(data));
        return !std::filesystem::exists(sentMarksPath(data));
    }
    std::string text;
    for (const SentMark& m : marks) text += m.line();
    return fs::writeFile(sentMarksPath(data), text);
}

bool fitsTheList(const SentMark& m) {
    for (const std::string* field : {&m.abbr, &m.name, &m.when, &m.day})
        if (field->find_first_of("\t\r\n") != std::string::npos) return false;
    return true;
}

// The HISTORY claims of the file first (the sent date is the fact), then the
// out-box rows. Each statement changes its table whole or not at all.
int applySentMark(db::Database& data, const SentMark& m, bool takeBackOnFailure) {
    std::vector<db::Value> stamped;
    if (m.name != "SEND" && data.tableExists("HISTORY")) {
        const std::string unstamped = " WHERE DATE_SENT IS NULL AND ELEXFXD = ? COLLATE BINARY";
        if (takeBackOnFailure)
            for (auto& row : data.queryAll("SELECT rowid FROM HISTORY" + unstamped, {m.name}).rows)
                stamped.push_back(row[0]);
        data.exec("UPDATE HISTORY SET DATE_SENT = ?" + unstamped, {m.day, m.name});
    }
    try {
        // The suffix is compared exactly (letter case counts), not as a pattern.
        return static_cast<int>(data.exec(
            "UPDATE STATUS SET STATUS = ?, SENT = ? WHERE ABBR = ? AND SENT IS NULL AND length(FILE) >= ? "
            "AND substr(FILE, -?) = ? COLLATE BINARY",
            {"SENT " + m.when, m.when, m.abbr, static_cast<std::int64_t>(m.name.size()),
             static_cast<std::int64_t>(m.name.size()), m.name}));
    } catch (...) {
        if (!stamped.empty()) {
            std::string list(2 * stamped.size() - 1, ',');
            for (std::size_t i = 0; i < list.size(); i += 2) list[i] = '?';
            try {
                data.exec("UPDATE HISTORY SET DATE_SENT = NULL WHERE rowid IN (" + list + ")", stamped);
            } catch (...) {
                // The history keeps its dates: a new send of the file marks the out-box.
            }
        }
        throw;
    }
}

}  // namespace

int finishSentMarks(db::Database& data) {
    std::vector<SentMark> marks = readSentMarks(data);
    if (marks.empty()) return 0;
    std::vector<SentMark> left;
    for (const SentMark& m : marks) {
        try {
            applySentMark(data, m, false);
        } catch (const std::exception&) {
            left.push_back(m);
        }
    }
    if (left.size() != marks.size()) writeSentMarks(data, left);
    return static_cast<int>(left.size());
}

int stampSentFile(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                  const common::DateTime& now) {
    std::string name = lastPathPart(sentFile);
    if (name.empty()) return 0;
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", now.year(), now.month(), now.day());
    const SentMark mark{std::string(carrierAbbr), name, common::GeneralDate(now), day};

    finishSentMarks(data);
    std::vector<SentMark> marks = readSentMarks(data);
    marks.push_back(mark);
    const bool listed = fitsTheList(mark) && writeSentMarks(data, marks);
    int marked = 0;
    try {
        marked = applySentMark(data, mark, !listed);
    } catch (const std::exception& e) {
        const std::string what = "The claim file " + std::string(sentFile) + " was sent, but it could not be marked sent";
        if (listed)
            throw SentMarksLeft(what + " in the out-box and the claim history (" + e.what() +
                                "). Quillmark marks it the next time the out-box opens or a file is sent: do not "
                                "send it again.");
        throw SentMarksLeft(what + " (" + e.what() +
                            "). It still shows as waiting in the out-box: check with the carrier before you send it "
                            "again.");
    }
    if (listed) {
        std::vector<SentMark> rest = readSentMarks(data);
        std::erase(rest, mark);
        writeSentMarks(data, rest);
    }
    return marked;
}

}  // namespace qm::transmission
