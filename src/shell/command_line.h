// The program's command line as the start-up reads it: one text, upper-cased,
// with its surrounding quotes removed. A word of its own (between blanks)
// "/LOG" turns the trace log on, "/UPCAR" asks for the carrier-table upgrade,
// in any letter case; the same letters inside a path ("/home/ann/logs/",
// "Upcare clinic/") are no switch. The text without those words is taken as
// the path of a file with a three-letter extension (it is longer than three
// characters and its fourth-last character is a dot).
//
// Upper-casing a path breaks it on a file system whose names are
// case-sensitive, so the file's path is taken from the text as typed: the
// path as given when it exists, else resolved name by name without regard to
// letter case (so "/HOME/ANN/CLAIMS.UNC" still finds /home/ann/claims.unc).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::shell {

struct CommandLine {
    std::string text;             // upper-cased, surrounding quotes removed
    bool traceLog = false;        // "/LOG" stands in the text as a word
    bool upgradeCarriers = false; // "/UPCAR" stands in the text as a word
    std::string extension;        // the last three characters of text; "" when it names no file
    std::string filePath;         // the file's path (see above); "" when it names no file
};

// The arguments after the program's name, joined by single blanks.
std::string joinArguments(int argc, const char* const* argv);

// `workingFolder` anchors a relative path.
CommandLine parseCommandLine(std::string_view raw, const std::filesystem::path& workingFolder);

// The path as given (made absolute) when it exists; else each name resolved
// case-blind from the root; else the path as given, made absolute.
std::filesystem::path resolvePathCaseBlind(const std::filesystem::path& path,
                                           const std::filesystem::path& workingFolder);

}  // namespace qm::shell
