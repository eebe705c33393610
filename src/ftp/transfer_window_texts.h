// The texts and small decisions of the FTP transfer window that need no
// window: state texts, sizes, icons, prompts, progress and paths.
#pragma once

#include "ftp/ftp_file.h"

#include <cstdint>
#include <string>

namespace qm::ftp {

enum ListIcon : int { iconParent = 1, iconFolder = 2, iconTextFile = 3, iconOtherFile = 4 };

// Status panel 1 for a session state ("" for 19 and unknown values).
std::string StateText(int state, const std::string& server);
// "OnConnect - arStatusOk"; only "X - " for an unknown status.
std::string EventStatusText(const std::string& event, int status);
// A size as the list and prompts show it: groups of three digits split by blanks.
std::string SizeText(std::int64_t bytes);
// The general date text of a listing date ("" for the zero date).
std::string ListDateText(const FtpDateTime& when);
// 3 for names whose extension marks a text file, else 4.
int GetFileIcon(const std::string& name);
// The parent of a remote directory: "/a/b" -> "/a", "/a" -> "/".
std::string ParentPath(const std::string& directory);
// "Downloading a.txt (4096 bytes transferred)..." by session state.
std::string ProgressText(int state, const std::string& transferName, long long bytes);

// The "File already exists" prompts.
std::string DownloadPromptText(const std::string& localPath, std::int64_t remoteSize, std::int64_t localSize,
                               bool resume);
std::string UploadPromptText(const std::string& name, std::int64_t remoteSize, std::int64_t localSize, bool append);

}  // namespace qm::ftp
