// The Tovrel file's name, its counted copy, and the copy of a practice's
// data files before a run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/date_time.h"

namespace qm::fixedfile {

// "Tovrel" + yymmdd + ".txt" in `folder`, or the first free
// "Tovrel<yymmdd>(n).txt" for n from 1 to 1000; nullopt when all 1,001
// names are taken.
std::optional<std::filesystem::path> FreeTovrelName(const std::filesystem::path& folder, const common::DateTime& day);

// The copy's path: the file's ".txt" replaced by "-<count>.txt".
std::filesystem::path CountedCopyPath(const std::filesystem::path& file, long long count);

// Copies the file to its counted copy (owner-only), replacing a file of that
// name. False with `error` filled when it cannot.
bool MakeCountedCopy(const std::filesystem::path& file, long long count, std::string* error);

// Copies the practice's table files (<prefix> and two digits, with the
// extensions .dbf, .cdx and .dbt, names matched case-blind) from one folder
// to another. False with `error` filled at the first failure.
bool CopyPracticeFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::string& prefix, std::string* error);

// What a Tovrel run has made so far, kept in the data folder
// (TovrelRun.txt) from before its file is made until its bills are marked,
// so that a run cut short (a kill, a power cut) is named at the next Next.
// Written whole and flushed at each change: the file being written and the
// practice whose bills it marks; once the file is on the disk, the name of
// its counted copy and the record count, before the copy is begun; once the
// copy is on the disk, the bills to mark, and then the marks begin.
struct TovrelRunJournal {
    std::filesystem::path file;
    std::filesystem::path copy;        // set once the file is on the disk, before its copy is begun
    std::filesystem::path practiceFolder;
    std::string prefix;
    long long records = 0;
    std::vector<std::string> bills;    // the invoices to mark (key texts)
    bool marking = false;              // the marks may have begun
};

// The counted copy a run cut short before its marks may have left: the one
// its record names, or, for a record an earlier build wrote (which named the
// copy only once its marks began), the file's counted copy when it holds the
// file's records; empty when there is none to name.
std::filesystem::path CountedCopyOfCutRun(const TovrelRunJournal& journal);

std::filesystem::path TovrelJournalPath(const std::filesystem::path& dataFolder);
// The journal a run left; nullopt when there is none. Throws when it is
// there but cannot be read (it is never passed over unread).
std::optional<TovrelRunJournal> ReadTovrelJournal(const std::filesystem::path& dataFolder);
// Writes it whole, flushed (file and folder). False with `error` filled.
bool WriteTovrelJournal(const std::filesystem::path& dataFolder, const TovrelRunJournal& journal,
                        std::string* error);
// Removes it, the removal flushed. False with `error` filled.
bool RemoveTovrelJournal(const std::filesystem::path& dataFolder, std::string* error);

}  // namespace qm::fixedfile
