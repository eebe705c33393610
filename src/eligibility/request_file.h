// One carrier's eligibility requests placed in the system: the request file
// in the carrier's folder, its batch number, its STATUS row and its out-box
// row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::eligibility {

// The out-box status of a request file.
inline constexpr std::string_view kStatusEligibilityRequest = "Eligibility Request";

// Everything the writer reaches: the data folder and BatchNumber
// (shared), the settings store (BATCHID), the user, the out-box list and the
// clock that dates the file name.
struct RequestFileContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    intake::OutboxView& outbox;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
};

// One carrier's requests: the X12 270 transaction set (ST to SE) and the
// receiver ID its interchange is addressed to.
struct RequestText {
    std::string set;
    std::string receiverId;
};

// The interchange around a transaction set: ISA and GS from the submitter
// ID `senderId` to `receiverId` with the control number `control`, dated
// `now`, and GE and IEA closing them; `test` marks test data.
std::string Interchange(const RequestText& text, const std::string& senderId, std::int32_t control, bool test,
                        const common::DateTime& now);

// "<abbr><yymmdd>-<n>.270" in `folder` (which ends in its separator).
std::string RequestFileName(const std::string& folder, std::string_view abbr, const common::DateTime& day, int n);

// CreateEligibilityRequest: writes the interchange of `text` (sent by the
// carrier's SUB_ID, numbered by the batch number it gets, test data when
// TEST_PROD begins with "T") and CR LF into the first free name of the day
// (-0 to -99) in the folder of the CARRIER row of `abbr`, gives it the next
// batch number (BATCHID + 1, 1 after 9999, and past any number whose key the
// out-box list still holds), adds a STATUS row for it (status "Eligibility
// Request") and lists it in the out-box with the key "BATCH<n>". Returns
// true when the file was written and listed. A carrier not found, a
// submitter or receiver ID that cannot address an interchange, or all 100
// names of the day taken is a message; other failures the error box naming
// "CreateEligibilityRequest". The file is created owner-only.
bool CreateEligibilityRequest(const RequestText& text, const std::string& abbr, RequestFileContext& context);

}  // namespace qm::eligibility
