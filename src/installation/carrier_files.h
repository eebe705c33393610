// What the start looks at in the carriers the carrier table lists: each one's
// folder and its own files must be there and readable. A setup cut short by
// a power failure (or a folder restored in part) can leave a listed carrier
// with a missing folder, an empty one, or empty or cut-short files; the
// start names them and says how to make them whole, rather than leaving the
// claims of that carrier to fail later.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::installation {

struct IncompleteCarrier {
    std::string name;    // CAR_NAME
    std::string abbr;    // CAR_ABBR
    std::string folder;  // CAR_PATH
    std::vector<std::string> problems;  // what is missing or cut short, one line each
};

// The carriers of the data folder's carrier table other than the mixed
// payer (which has no files of its own) and other than rows that name no
// folder, in table order; `problems` empty.
std::vector<IncompleteCarrier> listedCarriers(const std::filesystem::path& dataFolder);

// Removes the tables a claim run makes anew (the run's raw and error tables
// in the data folder, each carrier's work tables in its folder and in the
// data folder, the raw tables Get Claims makes in the carrier's folder) that
// a power failure left too short to hold their header: they were made
// without a flush, and their run starts over. The number removed.
int removeCutShortWorkTables(const std::filesystem::path& dataFolder);

// The suffix of a carrier's members in the data folder's support archive
// ("*.<suffix>"): its abbreviation, TC for TM and TH.
std::string carrierSupportSuffix(std::string_view abbr);

// The carriers of the data folder's carrier table (the mixed payer aside)
// whose folder is missing or holds no file, or holds a file a setup
// installs of no bytes, a table too short to read, or a rule table
// (<abbr>MATRIX, <abbr>VALID) without rows. The files a
// setup installs are the carrier's tables (but its work tables <abbr>ANSI
// and <abbr>NSF, and the raw tables RAW_ANSI and RAW_NSF made there) and
// the support archive's members for the carrier; what a claim run makes in
// the folder (working copies and their rewrites, kept copies, finished
// files, SEND) is never counted.
std::vector<IncompleteCarrier> incompleteCarriers(const std::filesystem::path& dataFolder);

// True when the data folder's carrier table can be read and holds no
// carrier, not even the mixed payer, while a carrier's folder (one holding
// a rule table) lies in the data folder or a folder of it: the table of a
// setup whose rows a power failure took after it was put in place. A table
// that cannot be read is left to the start's own check.
bool carrierTableWithoutCarriers(const std::filesystem::path& dataFolder);

// Where the start keeps such a table when it offers the setup again.
inline constexpr const char* kUnfinishedCarrierTableName = "Carrier-unfinished.dbf";

inline constexpr const char* kIncompleteCarriersTitle = "Carriers Incomplete";

// The start's message: which carriers, what is wrong with each, and how to
// go on.
std::string incompleteCarriersText(const std::vector<IncompleteCarrier>& carriers);

}  // namespace qm::installation
