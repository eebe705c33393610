// The remittance search: finds the 835 files listed in RPTS that paid a claim
// of a chart number, optionally for a date of service.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::responses {

struct EraSearchCriterion {
    std::string chart;  // as typed
    std::string dos;    // "MM/DD/YYYY", or "" for none
};

struct EraSearchResult {
    std::string chart;
    std::string dos;
    std::string file;  // RPTS FILE
};

// The date column of a criterion: a valid typed date as "MM/DD/YYYY", else "".
std::string criterionDate(const std::string& typed);

// A file's bytes prepared for the search: CR LF pairs removed, capitals;
// nullopt when the file does not begin with "ISA" or lacks "004010X091".
std::optional<std::string> prepareEraSearchText(const std::string& bytes);

// Whether a prepared text holds a CLP whose CLP01 begins with `chart` (any
// case) and, when `dos` is a date, a DTM*472 of that date in that claim.
bool eraTextMatches(const std::string& prepared, const std::string& chart, const std::string& dos);

// What the window shows while the search runs.
class EraSearchProgress {
public:
    virtual ~EraSearchProgress() = default;
    virtual void criterion(std::size_t /*index*/) {}
    virtual void start(int /*maximum*/) {}
    virtual void step() {}
};

// Every criterion in order against every RPTS row in table order, each file
// read anew. A missing RPTS, an empty FILE or an unreadable file is skipped.
std::vector<EraSearchResult> searchRemittances(const std::filesystem::path& dataFolder,
                                               const std::vector<EraSearchCriterion>& criteria,
                                               EraSearchProgress& progress);

}  // namespace qm::responses
