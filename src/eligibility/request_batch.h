// Create File: the request list turned into one request text per carrier,
// through the work table 270, and each text handed to the writer of its
// request file.
//
// The work table (270.dbf in the data folder) is made anew at every press,
// with six memo columns (a subscriber group outgrows a 254-byte text field),
// filled in list order and read back sorted by CAR_ABBR, PYR, PRV, SBR and
// PAT in binary order: equal texts meet, and a blank value, which reads as
// null, comes first.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/tables/table_def.h"
#include "eligibility/inquiry.h"
#include "eligibility/request_file.h"

namespace qm::eligibility {

// The work table 270.
const common::tables::TableDef& ELIGIBILITY_REQUESTS();

// DBFCreateEmptyEligibilityTable: creates the empty work table in the data
// folder (which must not hold one).
void DBFCreateEmptyEligibilityTable(const std::filesystem::path& dataFolder);

// The groups of one row of the work table.
struct RequestGroups {
    std::string carrierAbbr, payer, provider, subscriber, patient, other;
};

// Builds the request texts of rows sorted as the work table gives them: one
// text per carrier and receiver (the payer ID of the payer group), handed
// over with its carrier abbreviation as soon as it is complete, so every
// interchange is addressed to the payer its requests are for. A payer,
// provider, subscriber or patient group is written when it is not empty and
// differs from the last one written at its level; a change at one level
// writes the levels below again. Each group goes under a hierarchical level
// of its own (payer 20, provider 21, subscriber 22, dependent 23, each
// linked to the one above); the person asked about gets a trace number, the
// eligibility date and the inquiry. Rows without a carrier gather in a text
// handed over with "". `now` is read when each text is finished.
void BuildRequestTexts(const std::vector<RequestGroups>& sorted, const std::function<common::DateTime()>& now,
                       const std::function<void(const RequestText& text, const std::string& abbr)>& handOver);

// cmdCreateFile_Click without its window: the list's rows through the work
// table into request files. Returns the rows that stay in the list: those
// of carriers whose file was not written (not found, names taken, a failure),
// in list order; all of them when the work table could not be made, or when
// the data folder's request lock (kRequestLockName, held until each file is
// in the out-box) is not had: another program is making requests, and the
// user is told.
std::vector<RequestRow> CreateRequestFiles(const std::vector<RequestRow>& list, RequestFileContext& context);

}  // namespace qm::eligibility
