// The run values that the program's parts hand each other: one SharedValues
// object, owned by the application and passed by reference to each component
// that reads or writes these values. Members keep the names the rest of the
// documentation uses (CurrentClaimFile, CarriersToCheck, ...).
//
// Not here, on purpose:
//  - values that only carried something from one procedure to the next (the
//    statement text being built, the shared loop counter, the list row being
//    filled, the last message-box answer, shared record sets, the help
//    viewer's window handle, the main window's Tag reply slot): they are
//    locals, parameters and return values of the code that uses them;
//  - the data-folder and carrier-folder databases and the AltaPoint
//    connection: whoever needs one opens it (qm::db::Database on a folder);
//  - the settings object (registry) and the text report viewer.
// Counters that once were 16 bits wide are 32-bit here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"

namespace qm::common {

// Rows numbered from 1, each a small struct whose text columns can also be
// reached by number, so code can say either queue.row(1).fullPath or
// queue.at(4, 1) ("column 4 of row 1").
template <class Row>
class RowList {
public:
    // The number of the last row (0 when the list is empty).
    int count() const { return static_cast<int>(rows_.size()); }
    bool empty() const { return rows_.empty(); }

    Row& row(int number) { return rows_.at(index(number)); }
    const Row& row(int number) const { return rows_.at(index(number)); }

    // The text in `column` of row `number`; std::out_of_range for a row or
    // column that does not exist.
    std::string& at(int column, int number) { return row(number).column(column); }
    const std::string& at(int column, int number) const { return row(number).column(column); }

    // Appends a row as number count() + 1 and returns it.
    Row& add(Row value = {}) {
        rows_.push_back(std::move(value));
        return rows_.back();
    }
    // Rows 1 to `last`: rows already there are kept, new ones are empty.
    void resize(int last) { rows_.resize(last < 0 ? 0 : static_cast<std::size_t>(last)); }
    void clear() { rows_.clear(); }

    auto begin() { return rows_.begin(); }
    auto end() { return rows_.end(); }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

    friend bool operator==(const RowList&, const RowList&) = default;

private:
    static std::size_t index(int number) {
        if (number < 1)
            throw std::out_of_range("rows are numbered from 1");
        return static_cast<std::size_t>(number - 1);
    }
    std::vector<Row> rows_;
};

// A claim file of a run (ClaimFileQueue) or of a search (FoundFileList).
struct ClaimFileRow {
    std::string carrierName;    // column 1: the carrier's name; "Mixed" for a mixed file
    std::string carrierAbbr;    // column 2: "ZZ" for a mixed file
    std::string folder;         // column 3
    std::string fullPath;       // column 4: "APDDL" for claims generated from AltaPoint data
    std::string carrierFolder;  // column 5

    std::string& column(int number);
    const std::string& column(int number) const;
    friend bool operator==(const ClaimFileRow&, const ClaimFileRow&) = default;
};

// A carrier of the current claim file (CarriersToCheck).
struct CarrierCheckRow {
    std::string carrierName;  // column 1 (CAR_NAME)
    std::string carrierAbbr;  // column 2
    std::string folder;       // column 3: the carrier folder
    std::string x12;          // column 8: "Y" when the work table holds X12, "N" for NSF
    std::string batch;        // column 9: the batch number as Str writes it (" 42")

    bool isX12() const { return x12 == "Y"; }
    std::string& column(int number);
    const std::string& column(int number) const;
    friend bool operator==(const CarrierCheckRow&, const CarrierCheckRow&) = default;
};

using ClaimFileList = RowList<ClaimFileRow>;
using CarrierCheckList = RowList<CarrierCheckRow>;

// What the validation engine tells an error dialog about the violation being
// shown: 21 text slots, 0 to 20, whose meaning the engine and the dialogs
// agree on. Emptying it makes every slot the empty text.
struct ErrorDescriptor {
    static constexpr std::size_t kSlots = 21;
    std::array<std::string, kSlots> items;

    std::string& operator[](std::size_t slot) { return items.at(slot); }
    const std::string& operator[](std::size_t slot) const { return items.at(slot); }
    void clear() { items.fill(std::string{}); }
};

struct SharedValues {
    SharedValues() = default;
    SharedValues(const SharedValues&) = delete;  // one object, handed by reference
    SharedValues& operator=(const SharedValues&) = delete;

    // ---- folders and modes, set at start-up ----
    std::string DataFolder;        // the data folder (registry DataPath); may lack its final '/'
    bool IsAltaPoint = false;      // the practice system is AltaPoint (registry PMS begins "ALTA")
    std::string PMSName;           // the text of registry PMS, "" when absent
    std::string APDataFolder;      // the AltaPoint data folder (registry FormPath)
    std::string APTableType;       // "ADS_CDX", "ADS_ADT" or "postgres" (registry ADSTableType)
    bool TroubleshooterLogOn = false;  // "/LOG" on the command line: the trace log is written
    std::int32_t HelpTopicID = 0;  // the help topic of the window in front

    // ---- the batch run ----
    ClaimFileList ClaimFileQueue;  // the claim files of the run
    ClaimFileList FoundFileList;   // the result of the last search for new or interrupted files
    std::string CurrentClaimFile;  // the claim file being processed; "{STOP}" stops the run
    CarrierCheckList CarriersToCheck;  // the carriers of the current file
    bool ClaimsReadyToCheck = false;   // at least one carrier work table waits to be checked
    std::int32_t TotalClaimCount = 0;     // the claims of the current file or batch
    std::int32_t ClaimsCheckedCount = 0;  // the claims checked so far
    std::int32_t ClaimUCNCounter = 0;     // the last claim number given in the run
    std::int32_t BatchNumber = 0;         // the batch number of the carrier file (1-9999)
    std::string LastRawRecord;     // the raw record being loaded; the third line of errorlog.txt

    // The X12 separators of the claims being processed (one character each).
    std::string ElementSeparator;
    std::string SubElementSeparator;
    std::string SegmentTerminator;

    std::string ClaimType;           // "UB92" institutional, else "PROF"
    std::string ClaimFileFormat;     // "ANSI" or "NSF": the format of the claim file being processed
    // How the claim file's text is written, decided for the whole file when
    // it is read ("1252", "UTF-8", "EITHER"; "" when no file decided it):
    // every value of the file is measured, cut, upper-cased and folded as
    // the letters it holds in that encoding (common/x12_text.h).
    std::string ClaimFileEncoding;
    std::string CurrentCarrierAbbr;  // the carrier being validated, finished or edited
    std::string CurrentCarrierPath;  // its folder
    std::string CarrierFileFormat;   // "ANSI" or "NSF": the format of its work table

    // ---- the validation engine and its error dialogs ----
    ::qm::common::ErrorDescriptor ErrorDescriptor;
    std::string ErrorDecision;       // "{Stop}", "{Ignore}", "{Exclude}" or the corrected value
    // A carrier of the file being checked was stopped with its edits not
    // saved: its claims are in the claim file's working copy alone.
    bool CarrierStoppedUnsaved = false;
    // The carriers of the claim file being processed (upper-case
    // abbreviations) whose file cannot be made as it is: a value refused it
    // at the finishing, or a rule row refused a value at the check. Such a
    // file would be refused again, so the claim run lets their claims go
    // with the claim file instead of keeping them for Last File.
    std::set<std::string> CarriersRefused;
    // The carriers whose finishing a failure ended (the user answered
    // Abort): whatever it stamped or wrote of its file does not count as made.
    std::set<std::string> CarriersFinishingEnded;
    std::vector<std::string> ValidValueList;  // the valid values of a "V-" error, from index 0
    std::string RenderingProviderID; // element 9 of the last rendering-provider segment met

    // ---- reports ----
    std::string ReportTemplate;     // template path; a name without a folder is taken in the data folder
    std::string ReportDataFile;     // the data table
    std::string ReportSubDataFile;  // the second data table (ERA reports)
    std::string ReportKind;         // "Summary", "Error", "PWK", "History", "997" or "ERA"
    std::string TableToPack;        // a report-template table to compact after the template editor

    // The one-segment-per-line copies the mailbox writes; the report list
    // deletes them when it closes (DeleteTempFiles). Only real entries are
    // kept: the list is empty when nothing waits.
    std::vector<std::string> TempFileList;

    // ---- carrier setup ----
    std::string SetupPreselectCarrier;  // CAR_NAME the setup window opens on, locked; "" = none

    // ---- transmission ----
    std::string TermCarrierAbbr;          // the carrier the terminal or the web upload serves; "" = none
    std::string gloTermSendFile;          // the claim file the session sends
    std::string TermFirstFile;            // the out-box row's file the session sends first; "" = none chosen
    bool globlnStatusAvailable = false;   // STATUS.dbf was there and the session row came from the out-box
    bool MailOnlySession = false;         // the mailbox opened the terminal to fetch mail only
    std::string gloTermReceiveFile;       // the local file of a manual download; the new name of a filed one

    // ---- the notepad ----
    std::string NotepadFile;  // the file the notepad window opens

    // ---- AltaPoint claim selection ----
    std::string APPracticePrefix;  // the table prefix of the chosen practice
    std::string APConnectKind;     // "postgres" once an AltaPoint 7 window has opened
    std::string APLineSelect;      // the three parts of the service-line query, joined in this order
    std::string APLineWhere;
    std::string APOrderBy;
    db::Params APLineParams;       // the values bound to the '?' marks of APLineWhere, in order
    std::string PGServer;          // the AltaPoint 7 server; loaded from the INI file
    std::int32_t PGPort = 0;
    std::string PGUser;
    std::string PGPassword;        // kept in memory only; never logged
    std::string PGLastDatabase;
};

// Notes a carrier in one of the run's carrier sets (CarriersRefused,
// CarriersFinishingEnded), letter case aside.
void NoteCarrier(std::set<std::string>& carriers, std::string_view carrierAbbr);
// Whether the set notes the carrier, letter case aside.
bool CarrierNoted(const std::set<std::string>& carriers, std::string_view carrierAbbr);

}  // namespace qm::common
