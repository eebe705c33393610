// The carriers of a claim file's working copy whose finished files are made.
//
// A claim file for several carriers is finished carrier by carrier, and its
// working copy stays until the claim file's end. Each carrier's finished
// file is listed beside the working copy ("<working copy>.done") before the
// file is put in place, so that a run that ends at any moment leaves a
// record of which carriers went into which file: the settling of the run's
// claim table stamps the claims of a listed carrier whose file is there,
// and Last File, taking the working copy up again, passes over the carriers
// listed with a file in place (their claims are in that file). An entry
// whose file is not there names a finishing that did not end: it counts for
// nothing. The list goes with the working copy, and a new working copy of
// the same name starts without one.
//
// The list is text, one line per carrier: the abbreviation, the batch number
// and the finished file's full path, separated by tabs; it is written whole
// (beside, then renamed) and flushed to the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::intake {

struct FinishedCarrier {
    std::string carrierAbbr;
    std::string batch;            // the batch number as text
    std::filesystem::path file;   // the finished file's full path
};

// "<working copy>.done".
std::filesystem::path FinishedCarriersList(const std::filesystem::path& workingCopy);

// The entries of the working copy's list (none when it has none).
std::vector<FinishedCarrier> ReadFinishedCarriers(const std::filesystem::path& workingCopy);
// The same, or nothing when the list is there but cannot be read (its
// entries are then unknown, not none).
std::optional<std::vector<FinishedCarrier>> ReadFinishedCarrierList(const std::filesystem::path& workingCopy);

// The entries whose finished file is in place, and the saved edits taken up.
std::vector<FinishedCarrier> MadeCarriers(const std::filesystem::path& workingCopy);
std::vector<FinishedCarrier> MadeCarriers(std::vector<FinishedCarrier> entries);

// Adds an entry (replacing one of the same carrier, letter case aside),
// after what this process wrote to its tables (the run table's exclusions
// and stamps) is flushed. Throws NumberedError 75 when the list cannot be
// read or written, and what flushWrittenTables throws when a table cannot be
// flushed.
void AddFinishedCarrier(const std::filesystem::path& workingCopy, const FinishedCarrier& entry);

// Removes the working copy's list; false when it stays (it could not be removed).
bool ForgetFinishedCarriers(const std::filesystem::path& workingCopy);

// The list holds `entries` alone, in their order: written anew whole, so
// that the list is the old one or the new one, never neither (no entries:
// the list goes). Throws NumberedError 75 when it cannot be.
void KeepFinishedCarriers(const std::filesystem::path& workingCopy, const std::vector<FinishedCarrier>& entries);

// The working copies that have a list in `folder` (the list's name less ".done";
// the working copy itself may be gone).
std::vector<std::filesystem::path> ListedWorkingCopies(const std::filesystem::path& folder);

// A carrier whose edits were saved in a file of their own (a stop with its
// edits saved) is listed with no batch and that file: it counts while the
// file is there (a run that ended before the file was written leaves the
// carrier's claims in this working copy alone). Once a run takes the saved
// file up (as its working copy, or moved to today's name), the carrier's
// claims are that run's, whatever becomes of the file later: the entry
// takes this batch and counts from then on, so that the carrier is never
// finished a second time from this working copy.
inline constexpr const char* kSavedEditsTakenUp = "taken up";

// True for an entry of a carrier's saved edits (no finished file of its own),
// taken up or not.
bool IsSavedEdits(const FinishedCarrier& entry);

// The folders whose working copies may carry lists: the carrier folders
// (CARRIER's CAR_PATH) and the data folder's Mixed folder, each once.
std::vector<std::filesystem::path> WorkingCopyFolders(const std::filesystem::path& dataFolder);

// Before a run takes up `savedFile` (a carrier's saved edits): every list in
// the working-copy folders of `dataFolder` that names it as saved edits not
// yet taken up marks it taken up (kSavedEditsTakenUp). Throws NumberedError
// 75 when a list cannot be written.
void MarkSavedEditsTakenUp(const std::filesystem::path& dataFolder, const std::filesystem::path& savedFile);

}  // namespace qm::intake
