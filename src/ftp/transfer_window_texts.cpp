/*
 * Builds the strings of the transfer window and makes a few choices from a name or path. State and
 * status numbers are the ones the FTP client reports, and the sizes in both prompts go through
 * SizeText. The prompts just ask: what Yes and No do is decided in the window's click handlers, so
 * wording and handlers must change together.
 */
#include "ftp/transfer_window_texts.h"

#include "common/date_time.h"
#include "common/vbformat.h"

namespace qm::ftp {

std::string StateText(int state, const std::string& server) {
    switch (state) {
        case 0: return "Ready";
        case 1: return "The control connection is closed";
        case 2: return "Connecting to the " + server + "...";
        case 3: return "Connected";
        case 4: return "Authentication in progress...";
        case 5: return "User has been logged in successfully";
        case 6: return "Changing current directory...";
        case 7: return "Deleting file...";
        case 8: return "Removing directory...";
        case 9: return "Creating directory...";
        case 10: return "Renaming file...";
        case 11: return "Establishing data connection...";
        case 12: return "Data connection established";
        case 13: return "Retrieving directory info...";
        case 14: return "Directory info retrieved";
        case 15: return "Download in progress...";
        case 16: return "Download complete";
        case 17: return "Upload in progress...";
        case 18: return "Upload complete";
        default: return "";
    }
}

std::string EventStatusText(const std::string& event, int status) {
    static const char* names[] = {"arStatusOk", "arStatusError", "arStatusTimeOut", "arStatusCancel"};
    std::string text = event + " - ";
    // The range test guards the array index; status 1 gives "OnConnect - arStatusError".
    if (status >= 0 && status <= 3) text += names[status];
    return text;
}

std::string SizeText(std::int64_t bytes) { return common::FormatNumber(static_cast<double>(bytes), "### ### ###"); }

std::string ListDateText(const FtpDateTime& when) {
    auto d = common::DateTime::fromParts(when.year, when.month, when.day, when.hour, when.minute);
    // When the parts give no date the text is empty.
    return d ? common::GeneralDate(*d) : std::string();
}

int GetFileIcon(const std::string& name) {
    std::size_t dot = name.rfind('.');
    // A name without a dot is taken whole as its extension: "LOG" counts as a text file, "README"
    // does not.
    std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
    // Folds A to Z alone, so "A.TXT" matches "txt" whatever the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static const char* textKinds[] = {"asp", "asa", "inc", "css", "shtml", "txt", "htm", "html", "lst", "log", "ini", "inf", ""};
    for (const char* k : textKinds)
        if (ext == k) return iconTextFile;
    return iconOtherFile;
}

std::string ParentPath(const std::string& directory) {
    std::size_t slash = directory.rfind('/');
    // A slash at 0 means a path like "/a": cutting there would leave an empty path, so the root is
    // returned. A path with no slash gives the root too.
    if (slash == std::string::npos || slash == 0) return "/";
    return directory.substr(0, slash);
}

std::string ProgressText(int state, const std::string& transferName, long long bytes) {
    std::string what;
    // Other states leave `what` empty, and the text is then just the byte count in its
    // parentheses.
    if (state == 13) what = "Retrieving directory listing";
    else if (state == 15) what = "Downloading " + transferName;
    else if (state == 17) what = "Uploading " + transferName;
    return what + " (" + std::to_string(bytes) + " bytes transferred)...";
}

std::string DownloadPromptText(const std::string& localPath, std::int64_t remoteSize, std::int64_t localSize,
                               bool resume) {
    // With `resume`, Yes appends and No overwrites; without it, Yes cancels and No overwrites. The
    // note about No therefore fits both.
    return "File " + localPath + " already exists!\r\n\r\nSize of remote file:\t" + SizeText(remoteSize) +
           "\tbytes\r\nSize of local file:\t" + SizeText(localSize) + "\tbytes\r\n\r\n" +
           (resume ? "Would you like to append remaining file data?" : "Would you like to cancel download?") +
           "\r\n\r\nNote: If you choose No new file will be created.";
}

std::string UploadPromptText(const std::string& name, std::int64_t remoteSize, std::int64_t localSize, bool append) {
    std::string text = "File " + name + " already exists!\r\n\r\nSize of the remote file:\t" + SizeText(remoteSize) +
                       " bytes\r\nSize of the local file:\t" + SizeText(localSize) + " bytes\r\n\r\n";
    // Yes differs between the branches: it appends in the first and replaces the remote file in
    // the second.
    if (append)
        text += "Would you like to apend remaining data?\r\n\r\nNote: If you choose No, new file will be created.";
    else
        text += "Do you want to upload the new file anyway?\r\n\r\nNote: If you choose Yes, the old file will be replaced with the new one.";
    return text;
}

}  // namespace qm::ftp
