// The Tovrel file generator: selects the unmarked bills of one AltaPoint
// practice within the chosen ranges and writes one 382-character record per
// bill into "Tovrel/Tovrel<yymmdd>.txt" of the data folder, laid out by the
// TOVRELMX table, asking the user for missing required values. At the end it
// copies the file to a name carrying the record count, optionally marks the
// processed bills in LAST_RX, and tells the user where the file is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "fixedfile/bill_selection.h"
#include "fixedfile/practice_data.h"
#include "platform/dialogs/prompter.h"

namespace qm::fixedfile {

// The missing-field dialog: shown modally with the descriptor filled
// (1 field number, 2 patient name, 3 chart, 6 field name, 9 invoice); answers
// "{Stop}", "{Ignore}", "{Exclude}" or the value to write.
class MissingFieldPort {
public:
    virtual ~MissingFieldPort() = default;
    virtual std::string ask(const common::ErrorDescriptor& descriptor) = 0;
};

// The window's progress page.
class TovrelProgressPort {
public:
    virtual ~TovrelProgressPort() = default;
    virtual void showProgressPage() = 0;      // the options give way to the progress page
    virtual void setCurrentPatient(std::string_view text) = 0;
    virtual void setCurrentInvoice(std::string_view text) = 0;
    virtual void setBarMax(std::int64_t max) = 0;
    virtual void setBarValue(std::int64_t value) = 0;
};

struct TovrelRunOptions {
    std::string practiceEntry;  // cboAPPractice's text: "<prefix>  -  <name>"
    bool markBills = false;     // ckMarkField
    bool copyData = false;      // ckCopyData
    std::string copyFrom, copyTo;
    TovrelRanges ranges;
    common::DateTime today;     // names the file
};

enum class TovrelOutcome {
    NotStarted,  // a check refused the run; nothing was written
    NoBills,     // the selection was empty; nothing was written
    Failed,      // a failure ended the run; the file holds what was written, no copy
    Done,        // the file and its copy are ready (also after "Stop")
};

struct TovrelResult {
    TovrelOutcome outcome = TovrelOutcome::NotStarted;
    std::filesystem::path file;
    std::filesystem::path copy;
    std::int32_t records = 0;
};

// Opens the practice data of a folder (the practice prefix checked).
using PracticeDataOpener =
    std::function<std::unique_ptr<TovrelPracticeData>(const std::filesystem::path& folder, const std::string& prefix)>;

// The opener for AltaPoint 5 data through platform/apdb.
PracticeDataOpener AltaPointPracticeData(const std::string& tableType);

class TovrelGenerator {
public:
    TovrelGenerator(common::SharedValues& shared, dlg::Prompter& prompter, MissingFieldPort& missingField,
                    TovrelProgressPort& progress, PracticeDataOpener openData);

    TovrelResult run(const TovrelRunOptions& options);

    // The table prefix of a practice entry: up to and including its first
    // blank, trimmed ("" without a blank).
    static std::string PrefixOf(std::string_view practiceEntry);

private:
    class Run;
    common::SharedValues& shared_;
    dlg::Prompter& prompter_;
    MissingFieldPort& missingField_;
    TovrelProgressPort& progress_;
    PracticeDataOpener openData_;
};

}  // namespace qm::fixedfile

namespace qm::fixedfile {
// What the window and the generator say for AltaPoint 6 and 7 data.
std::string NotAvailableText(const std::string& tableType);
}  // namespace qm::fixedfile
