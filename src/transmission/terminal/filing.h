// Filing of files received over the modem line and stamping of claim files
// sent: the receive folder and its names, the report rows in RPTS, and the
// sent marks in the out-box (STATUS) and the claim history (HISTORY).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "batch/sent_marks.h"
#include "common/date_time.h"
#include "common/registry_routines.h"
#include "platform/dialogs/prompter.h"

namespace qm::db {
class Database;
}

namespace qm::transmission {

// The receive folder, with its final '/': Quillmark.INI [Downloads]
// DownloadDir when not empty, else the setting ReceivePath, else the data
// folder's Reports folder.
std::string receiveFolder(const std::filesystem::path& dataFolder, const common::RegistryRoutines& transmission);

// Today's date as "YYMMDD" read as a whole number (a leading zero falls away).
int dateNumber(const common::DateTime& day);

// "<folder>MAIL-<abbr><date number>-<n>.txt" for the first n from 1 to 9999
// naming no file; nullopt when all are taken.
std::optional<std::string> freeMailName(const std::string& folder, std::string_view abbr, int dateNumber);

// The name a sender gave a file, reduced to its last part (after the last
// '/' or '\'); "" when that is no usable file name ("", ".", "..", or
// holding control characters).
std::string senderBaseName(std::string_view remoteName);

// "<folder><name>" when free, else the first free numbered variant
// ("a.b(1).txt", "README(1)"), n from 1 to 9999; nullopt when all are taken.
std::optional<std::string> freeSenderName(const std::string& folder, const std::string& name);

// The title of the filing's boxes: the application's.
inline constexpr const char* kFilingTitle = "Quillmark";

struct FilingContext {
    std::filesystem::path dataFolder;
    const common::RegistryRoutines& transmission;  // the Transmission settings key
    std::string carrierAbbr;                       // the session carrier (RPTS FROM)
    dlg::Prompter& prompter;
    std::string programTitle;
    // Told where the file is about to be moved, just before the move.
    std::function<void(const std::string& target)> beforeMove = {};
    // Told when the file lies at its place without its report row (the row
    // could not be made, and the file could not go back where it was kept):
    // its kept entry, which names that place, must stay, so that a later
    // start makes the row.
    std::function<void()> unlisted = {};
};

// Gives a received file filed in a folder shared with a group that group,
// which may read and change it (another workstation's user opens and deletes
// its reports); elsewhere, or a file of another user, it stays as it is.
void shareFiledFile(const std::string& path);

// Moves a received file into the receive folder under its new name and adds
// its RPTS row (creating RPTS when the data folder has none). The new path,
// or nullopt when the file could not be filed: then it stays where it is,
// and the user has been told why.
std::optional<std::string> fileReceivedFile(const FilingContext& context, const std::filesystem::path& received,
                                            std::string_view remoteName, const common::DateTime& today);

// Makes the data folder's report list (RPTS) when it has none (another
// workstation may make it at the same moment). Its name is on the disk
// before the call returns, so that a row made in it, which may be all that
// names a received file, is not lost with it to a power cut.
void ensureReportList(const std::filesystem::path& dataFolder);

// Adds the RPTS row of a report file: its path, its file time as a general
// date and as "YYMMDD hhmm", and the carrier. The row is on the disk when
// the call returns.
void addReportRow(db::Database& data, const std::string& file, std::string_view carrierAbbr);

// Makes the report row of a received file that now lies at `file` (making
// the report list when the data folder has none), under the error box: a
// failed write or flush is shown to the user. Retry makes the row only when
// the failed try left none, and flushes again a row already made; Abort and
// Ignore leave it as it stands. True when the file's row is in the report
// list (a row whose flush failed is: it goes to the disk with the next
// flush); false when it is not, and the caller keeps the file where a later
// filing finds it.
bool makeReportRow(const std::filesystem::path& dataFolder, const std::string& file, std::string_view carrierAbbr,
                   dlg::Prompter& prompter);

// The marks of a sent file (batch/sent_marks.h), under the names the
// transmission windows use.
using batch::finishSentMarks;
using batch::SentMarksLeft;
using batch::stampSentFile;

// The part of a path after its last '\' or '/'.
std::string lastPathPart(std::string_view path);

// Whether another program sent this carrier's claim file since it was listed
// here: the list of sent marks still to make names it, or the out-box holds
// it only as sent. A file with no out-box row, or with a row still waiting,
// is not.
bool markedSentAlready(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr);

// What other programs' sends of a claim file about to be sent leave, looked
// at once this program's own send is written down as under way: of two
// sends starting together, the later one to look sees the other.
enum class OtherSend {
    None,
    SentAlready,  // stamped sent since it was listed (markedSentAlready)
    InDoubt,      // the user was told it may have been sent, and has not settled that
    UnderWay,     // another program's send under way, or stopped while it was
};
// An out-box that cannot be read counts as no stamp (the reason goes to
// `outboxError`); another's send under way is still looked for.
OtherSend otherSendOf(db::Database& data, std::string_view sentFile, std::string_view carrierAbbr,
                      std::string* outboxError = nullptr);

// What the user is told when a claim file about to be sent was sent by
// another program in the meantime.
std::string sentAlreadyText(const std::string& file);

// What the user is told when another program has a send of the same claim
// file under way (or stopped while it had one).
std::string sendUnderWayElsewhereText();

}  // namespace qm::transmission
