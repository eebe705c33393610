// The receiver/payer ID table RCVIDS of the data folder as its maintenance
// windows read and change it, and the copies of it in the AltaPoint data
// folder (RCVIDS.adt, RCVIDS.dbf) that every change reaches in AltaPoint
// mode. All statements bind their values.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/apdb/connection.h"
#include "platform/db/database.h"
#include "platform/dialogs/prompter.h"

namespace qm::carriers {

// A DESTID whose first character is one of these is a type letter and an ID.
inline constexpr std::string_view kPayerTypeLetters = "CDFGH";

struct SplitDestId {
    std::string type;  // "C", "D", "F", "G", "H" or ""
    std::string id;    // the rest
};
SplitDestId splitDestId(std::string_view destId);

// One item of the carrier-module lists: "<abbr> = <name>".
struct CarrierModule {
    std::string abbr, name;
    std::string item() const { return abbr + " = " + name; }
};

// The master list's carriers (the installed name, else the master list's),
// then the installed carriers the master list lacks (their name, or "?");
// rows without an abbreviation, "ZZ" and "XX" left out.
std::vector<CarrierModule> CarrierModules(db::Database& data);

// A list row of the receiver-ID window.
struct ReceiverIdRow {
    std::string id;      // "Dest. ID": DESTID without its type letter
    std::string type;    // "Type"
    std::string payer;   // "Dest. Payer": CARRIER_NA
    std::string module;  // "Carrier Module to Use": the module's name
    std::string abbr;    // "Carrier Abbreviation": CARABBR
    std::string destId() const { return type + id; }
};

// RCVIDS's rows in stored order, rows with an empty DESTID left out; the
// module column names the module of `modules` with the row's abbreviation
// (empty when none has it). `progress` hears (rows read, row count).
std::vector<ReceiverIdRow> ReadReceiverIds(db::Database& data, const std::vector<CarrierModule>& modules,
                                           const std::function<void(int, int)>& progress = {});

// The copies in the AltaPoint data folder.
enum class ReceiverIdCopy { Adt, Dbf };
// Opens a connection to one copy in the folder (throws apdb::ApdbError).
using CopyConnector =
    std::function<std::unique_ptr<apdb::Connection>(ReceiverIdCopy copy, const std::filesystem::path& folder)>;
// The program's connector: the ADT copy through table type ADS_ADT (which
// this program cannot open: NotAvailable), the dBase copy through ADS_CDX.
CopyConnector programCopyConnector();

struct ReceiverIdCopies {
    bool altaPoint = false;          // IsAltaPoint
    std::filesystem::path folder;    // APDataFolder
    CopyConnector connect = programCopyConnector();
};

// The table and its copies. Every change goes to the local table first and
// then to each copy that exists at that moment, RCVIDS.adt before RCVIDS.dbf;
// outside AltaPoint mode to the local table only.
class ReceiverIdTable {
public:
    ReceiverIdTable(db::Database& data, ReceiverIdCopies copies);

    // Whether a row has this DESTID.
    bool holds(const std::string& destId);
    // Deletes the rows with this DESTID.
    void remove(const std::string& destId);
    // Moves every row of one carrier module to another.
    void reassign(const std::string& oldAbbr, const std::string& newAbbr);
    // Inserts a row, or updates the rows keyed `key`. The copies' connections
    // are opened before anything is written.
    void insert(const std::string& abbr, const std::string& destId, const std::string& payer);
    void update(const std::string& key, const std::string& abbr, const std::string& destId, const std::string& payer);

    // The pieces of a change, for a caller that runs them as steps of its
    // own: the copies present (ADT first; none outside AltaPoint mode), a
    // connection to one of them, and the statement on the local table.
    std::vector<ReceiverIdCopy> presentCopies() const;
    std::unique_ptr<apdb::Connection> openCopy(ReceiverIdCopy copy);
    void changeLocal(const apdb::Command& command);
    static apdb::Command insertCommand(const std::string& abbr, const std::string& destId, const std::string& payer);
    static apdb::Command updateCommand(const std::string& key, const std::string& abbr, const std::string& destId,
                                       const std::string& payer);

private:
    std::vector<std::unique_ptr<apdb::Connection>> openCopies();
    void change(const apdb::Command& command, bool openCopiesFirst);

    db::Database& data_;
    ReceiverIdCopies copies_;
};

// The reassignment page's abbreviation of an item: the text before the
// first "=", blanks at both ends removed ("" when there is no "=").
std::string moduleAbbrBeforeEquals(std::string_view item);

// The editor's entries and what Apply makes of them.
struct ReceiverIdEntry {
    std::string carrier;    // cboCarrier's text
    int typeIndex = 0;      // cboCarrierType's selected index (-1 for typed text)
    std::string typeText;   // cboCarrierType's text
    std::string typedId;    // txtRCVID
    std::string payer;      // txtDestPayer
};
// The destination ID: no prefix for type index 0, else the first character of
// the type text (none when it is empty), then the typed ID.
std::string composeDestId(int typeIndex, std::string_view typeText, std::string_view typedId);
// CARABBR: the carrier text's first three characters, blanks removed.
std::string entryAbbr(std::string_view carrier);
// The module's name: the text from its sixth character on, blanks removed.
std::string entryModuleName(std::string_view carrier);

enum class ApplyOutcome {
    CarrierRefused,  // carrier text under 4 characters
    IdDeclined,      // a short ID the user did not confirm
    Duplicate,       // another row holds the destination ID
    Aborted,         // Abort in the error box of a failed step
    Written,         // every step ran, or was ignored in its error box
};

// The editor's Apply: checks, asks, writes. The typed ID and the payer are
// taken without their leading and trailing blanks. The copies are opened
// first, then the local table and the copies are written, each a step of the
// error box "in cmdApply_Click": Ignore goes on with the next step (a copy
// that cannot be opened is left out, the local table still written). In edit
// mode the key follows the ID that the last successful Apply stored.
class ReceiverIdEditor {
public:
    ReceiverIdEditor(ReceiverIdTable& table, dlg::Prompter& prompter, bool addMode, std::string key)
        : table_(table), prompter_(prompter), add_(addMode), key_(std::move(key)) {}

    ApplyOutcome apply(const ReceiverIdEntry& entry);
    bool addMode() const { return add_; }
    const std::string& key() const { return key_; }

private:
    ReceiverIdTable& table_;
    dlg::Prompter& prompter_;
    bool add_;
    std::string key_;
};

inline constexpr std::string_view kInvalidCarrierText = "Invalid choice for Carrier. Please Try Again";

}  // namespace qm::carriers
