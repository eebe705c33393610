/*
 * Picks the names of a Tovrel file and its counted copy, copies files, and keeps the run's record
 * on the disk as lines of a key, a tab and a value. The record is written whole at each stage,
 * read back when the next run starts and removed once the run is settled. CountedCopyOfCutRun
 * joins the two halves: it takes the copy's path from the record or works it out from the file's
 * line ends.
 */
#include "fixedfile/tovrel_file.h"

#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"

#include <cstring>

namespace qm::fixedfile {

// It only looks for a free name and makes nothing, so the caller must keep other runs out until
// the file exists. With the plain name and (1) taken, the result ends in "(2).txt".
std::optional<std::filesystem::path> FreeTovrelName(const std::filesystem::path& folder,
                                                    const common::DateTime& day) {
    const std::string stem = "Tovrel" + common::FormatDate(day, "yymmdd");
    const std::filesystem::path plain = folder / (stem + ".txt");
    if (!fs::exists(plain)) return plain;
    for (int n = 1; n <= 1000; ++n) {
        const std::filesystem::path numbered = folder / (stem + "(" + std::to_string(n) + ").txt");
        if (!fs::exists(numbered)) return numbered;
    }
    return std::nullopt;
}

std::filesystem::path CountedCopyPath(const std::filesystem::path& file, long long count) {
    std::string text = file.string();
    // Cuts the last 4 characters whatever they are, so the name is expected to end in ".txt"; with
    // count 25, "T.txt" becomes "T-25.txt".
    text.resize(text.size() >= 4 ? text.size() - 4 : 0);
    return text + "-" + std::to_string(count) + ".txt";
}

bool MakeCountedCopy(const std::filesystem::path& file, long long count, std::string* error) {
    const std::filesystem::path copy = CountedCopyPath(file, count);
    if (fs::exists(copy) && !fs::removeFile(fs::resolveCaseBlind(copy), error)) return false;
    return fs::copyFileOwnerOnly(file, copy, true, error);
}

bool CopyPracticeFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::string& prefix, std::string* error) {
    if (!fs::isFolder(to) && !fs::makeFolders(to, error)) return false;
    for (const fs::Entry& entry : fs::list(from, prefix + "??.*")) {
        const std::string& name = entry.name;
        // Two digits and a 4-character extension make 6: with prefix "ABC", "ABC11.dbf" has 9
        // characters and passes, "ABC11.dbfx" has 10 and does not. The test also keeps both substr
        // calls within the name.
        if (name.size() != prefix.size() + 6) continue;
        const std::string digits = name.substr(prefix.size(), 2);
        const std::string ext = name.substr(prefix.size() + 2);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!ascii::equalsCaseBlind(ext, ".dbf") && !ascii::equalsCaseBlind(ext, ".cdx") &&
            !ascii::equalsCaseBlind(ext, ".dbt"))
            continue;
        if (!fs::copyFile(from / name, to / name, true, error)) return false;
    }
    return true;
}

std::filesystem::path CountedCopyOfCutRun(const TovrelRunJournal& j) {
    if (!j.copy.empty()) return j.copy;
    if (j.file.empty()) return {};
    const std::optional<std::string> text = fs::readFile(j.file);
    if (!text) return {};
    long long records = 0;
    // A record ends in CR LF, so the line ends count the records: three of them give a copy named
    // "-3.txt".
    for (std::size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at + 2)) ++records;
    const std::filesystem::path copy = CountedCopyPath(j.file, records);
    // Only a copy with the same bytes as the file is named, so a different file that happens to
    // bear the name is left alone.
    if (!fs::exists(copy) || fs::readFile(copy) != text) return {};
    return copy;
}

std::filesystem::path TovrelJournalPath(const std::filesystem::path& dataFolder) {
    return fs::findCaseBlind(dataFolder, "TovrelRun.txt").value_or(dataFolder / "TovrelRun.txt");
}

std::optional<TovrelRunJournal> ReadTovrelJournal(const std::filesystem::path& dataFolder) {
    const std::filesystem::path path = TovrelJournalPath(dataFolder);
    if (!fs::exists(path)) return std::nullopt;
    std::string error;
    const std::optional<std::string> text = fs::readFile(path, &error);
    if (!text) throw std::runtime_error("The record of an earlier Tovrel run (" + path.string() + ") cannot be read: " + error);
    TovrelRunJournal j;
    std::size_t at = 0;
    while (at < text->size()) {
        std::size_t end = text->find('\n', at);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first tab parts key and value, so a value may itself hold tabs; "marking" has none
        // and is its own key. Unknown keys are passed over, and repeated "bill" lines add up in
        // order.
        const std::size_t tab = line.find('\t');
        const std::string key = line.substr(0, tab);
        const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (key == "file") j.file = value;
        else if (key == "copy") j.copy = value;
        else if (key == "practice") j.practiceFolder = value;
        else if (key == "prefix") j.prefix = value;
        else if (key == "records") j.records = std::atoll(value.c_str());
        else if (key == "bill") j.bills.push_back(value);
        else if (key == "marking") j.marking = true;
    }
    return j;
}

bool WriteTovrelJournal(const std::filesystem::path& dataFolder, const TovrelRunJournal& j, std::string* error) {
    std::string text = "file\t" + j.file.string() + "\r\npractice\t" + j.practiceFolder.string() + "\r\nprefix\t" +
                       j.prefix + "\r\n";
    if (!j.copy.empty()) {
        text += "copy\t" + j.copy.string() + "\r\nrecords\t" + std::to_string(j.records) + "\r\n";
        for (const std::string& bill : j.bills) text += "bill\t" + bill + "\r\n";
    }
    if (j.marking) text += "marking\r\n";
    const std::filesystem::path path = TovrelJournalPath(dataFolder);
    if (!fs::writeFile(path, text, true, error)) return false;
    if (const int err = fs::syncFile(path)) {
        if (error) *error = std::strerror(err);
        return false;
    }
    // The folder is flushed as well, since a newly made file can lose its name in a power cut
    // although its bytes are on the disk.
    if (const int err = fs::syncFolder(dataFolder)) {
        if (error) *error = std::strerror(err);
        return false;
    }
    return true;
}

bool RemoveTovrelJournal(const std::filesystem::path& dataFolder, std::string* error) {
    const std::filesystem::path path = TovrelJournalPath(dataFolder);
    // No record is a success, so a run may ask for the removal without knowing whether one was
    // written.
    if (!fs::exists(path)) return true;
    return fs::removeFile(path, error);
}

}  // namespace qm::fixedfile
