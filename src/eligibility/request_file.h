// One carrier's eligibility requests placed in the system: the request file
// in the carrier's folder, its batch number, its STATUS row and its out-box
// row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::eligibility {

// The out-box status of a request file.
inline constexpr std::string_view kStatusEligibilityRequest = "Eligibility Request";

// The lock file in the data folder a Create File holds until each file it
// writes is in the out-box (every workstation of the folder takes it).
inline constexpr std::string_view kRequestLockName = ".EligibilityRequests.lock";

// A request file written: where, for which carrier and payer, how many
// people it asks about and its batch number.
struct WrittenRequestFile {
    std::string path;
    std::string carrierAbbr;
    std::string receiverId;
    int requests = 0;
    std::int32_t batch = 0;
};

// Everything the writer reaches: the data folder and BatchNumber
// (shared), the settings store (BATCHID), the user, the out-box list and the
// clock that dates the file name.
struct RequestFileContext {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    intake::OutboxView& outbox;
    std::function<common::DateTime()> now = [] { return common::DateTime::now(); };
    // The files written, in order.
    std::vector<WrittenRequestFile> written = {};
};

// What a press of Create File wrote, for the user: each file with its
// carrier, payer, requests and batch number, and where they wait to be
// sent; "" when nothing was written.
std::string WrittenFilesText(const std::vector<WrittenRequestFile>& files);

// The hierarchical levels of a request: information source (the payer),
// receiver (the provider), subscriber and dependent.
enum class Level { Payer, Provider, Subscriber, Dependent };

// One hierarchical level of a request text: its segment group and, for a
// subscriber or dependent, whether the inquiry is about that person.
struct RequestLevel {
    Level level;
    std::string group;
    bool asked = false;
};

// The requests of one carrier to one payer: their levels in order, the
// receiver ID (the payer ID) the interchange is addressed to, and when the
// text was finished (the date of the transaction and of the inquiry).
struct RequestText {
    std::vector<RequestLevel> levels;
    std::string receiverId;
    common::DateTime made;
};

// The X12 270 transaction set (ST to SE) of `text` in the file numbered
// `batch`: each person asked about gets a trace number made of the date,
// the batch number and the level's number, so no two requests of the
// batch numbers in use share one.
std::string TransactionSet(const RequestText& text, std::int32_t batch);

// The interchange around the transaction set: ISA and GS from the submitter
// ID `senderId` to the text's receiver with the control number `control`
// (the file's batch number), dated `now`, and GE and IEA closing them;
// `test` marks test data.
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

// The request files a Create File ended before their out-box rows (killed,
// or cut off by a power failure, between the file and its row) left in the
// carriers' folders: files named as CreateEligibilityRequest names them
// that no STATUS row names. Each is whole (a file takes its name only once
// its bytes are on the disk) and numbered: it is listed in the out-box
// (a STATUS row of its own, its batch its interchange's control number) to
// be sent like the others. Looked at again under the Create File lock, so a
// file another workstation is still listing is left to it (nothing is done
// when the lock is not had). Returns what was settled, for the user; "" when
// nothing was.
std::string SettleUnlistedRequestFiles(const std::string& dataFolder);

}  // namespace qm::eligibility
