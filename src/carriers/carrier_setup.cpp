/*
 * Loads one carrier's setup screen from the CARRIER table, checks what was typed and writes it
 * back together with the settings and the carrier's folder. Positions refer to the list that
 * loadLists fills, so that has to run before a load. A load or a save that meets a missing column
 * has the table structure updated and then runs once more. A save goes through checks, settings,
 * folder and row in this order, so the row names a folder only after that folder is in place.
 * Failures inside a guarded step go to its error guard, and the caller of a save gets an outcome.
 */
#include "carriers/carrier_setup.h"

#include <cstring>

#include "batch/claim_run_lock.h"

#include "carriers/carrier_install_files.h"
#include "carriers/claim_values.h"
#include "carriers/typed_text.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "common/carrier_abbr.h"
#include "common/date_time.h"
#include "common/default_places.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/technician_login.h"
#include "common/tables/carrier_row.h"
#include "common/tables/carrier_table.h"
#include "common/tables/layouts.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;

// The uniqueness check cuts names to this width. It has to agree with the column, or two names
// that differ only behind the cut could be stored alike.
constexpr int kNameWidth = 14;  // CAR_NAME
constexpr int kInvalidPropertyValue = 380;

// Gives a stored value as text: the whole number 5 becomes "5" and a flag becomes "True" or
// "False". Null gives an empty text, so a caller that must tell Null from empty has to test the
// value itself, as the protocol and emulation steps do.
std::string textOf(const db::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    if (const auto* real = std::get_if<double>(&value)) return common::CStr(*real);
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "True" : "False";
    return {};
}

// A real number is cut toward zero, so 2.9 gives 2. Text goes through Val, and a text that makes
// it throw gives nullopt, as do Null and a flag.
std::optional<std::int64_t> numberOf(const db::Value& value) {
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return *whole;
    if (const auto* real = std::get_if<double>(&value)) return static_cast<std::int64_t>(*real);
    if (const auto* text = std::get_if<std::string>(&value)) {
        try {
            return static_cast<std::int64_t>(common::Val(*text));
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A stored date ("YYYY-MM-DD") in the short date form ("1/5/2026").
std::string shortDateOf(const db::Value& value) {
    const std::string text = textOf(value);
    // Text too short for "YYYY-MM-DD", an empty one from Null included, goes back unchanged. From
    // "2026-01-05" the year is taken at index 0, the month at 5 and the day at 8; parts that form
    // no date also give the stored text back.
    if (text.size() < 10) return text;
    auto date = common::DateTime::fromParts(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                            std::stoi(text.substr(8, 2)));
    return date ? common::ShortDate(*date) : text;
}

// Reverses shortDateOf for the save. An empty field becomes Null, and so would a text that is no
// date, but checkValues has refused such a text before the row is written.
db::Value storedDate(const std::string& typed) {
    if (typed.empty()) return db::Value{};
    auto date = common::ParseDate(typed);
    if (!date) return db::Value{};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date->year(), date->month(), date->day());
    return std::string(buffer);
}

// An empty text counts as blank, because all_of is true for an empty range. Spaces are the only
// blanks here; a tab is not one.
bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// This one kind of database error leads to the structure update and a second attempt; other kinds
// go on to the guard or the caller.
bool isColumnMissing(const db::DbError& error) { return error.kind() == db::ErrorKind::ColumnMissing; }

// The spelling matters: writeAltaPointTables compares one of these names to choose its message,
// and forms the archive member by adding ".ap".
const std::vector<std::string> kTables = {"ANSIFORM.dbf", "ANSIICMD.dbf", "RCVIDS.dbf"};

}  // namespace

// The seven names match the stored values 0 to 6 that loadOnce accepts beside -1, so a name added
// here needs that range widened too.
const std::vector<std::string>& protocolNames() {
    static const std::vector<std::string> names = {"XModem Checksum", "XModem CRC", "XModem 1K", "YModem",
                                                   "YModem-G",        "ZModem",     "Kermit"};
    return names;
}

// The five names match the stored values 0 to 4; loadOnce leaves the screen's emulation alone for
// a higher number.
const std::vector<std::string>& emulationNames() {
    static const std::vector<std::string> names = {"NONE", "TTY", "ANSI", "VT52", "VT100"};
    return names;
}

const std::vector<std::string>& testProdNames() {
    static const std::vector<std::string> names = {"TEST", "PROD"};
    return names;
}

// The method is compared exactly. Whatever is neither of the two named methods, such as a serial
// port or a modem name, gets the BBS labels.
MethodLabels labelsForMethod(std::string_view method) {
    if (method == kSecureFtpMethod) return {"FTP Login:", "FTP Password:", "SFTP Profile:", false, std::nullopt, false};
    if (method == kWebMethod) return {"WEB Login ID:", "WEB Password:", "WEB Address:", true, false, true};
    return {"BBS Login ID:", "BBS Password:", "BBS Phone #", true, true, true};
}

// The modem of the transmission settings comes first, then the first serial port, and an empty
// text when there is neither.
std::string defaultModemName(reg::Store& store, const std::vector<std::string>& serialPorts) {
    std::string modem = common::RegistryRoutines::at(store, common::kTransmission).getText(kModemValue);
    if (!modem.empty()) return modem;
    return serialPorts.empty() ? std::string() : serialPorts.front();
}

// Splits at the first dot: "ZZELEX.UNC" gives "ZZELEX" and "UNC", and "A.B.C" gives "A" and "B.C".
// An empty name is valid and gives two empty parts; nullopt means there is no dot, which
// checkValues refuses.
std::optional<InputFileParts> splitInputFile(std::string_view elexFile) {
    if (elexFile.empty()) return InputFileParts{};
    const auto dot = elexFile.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return InputFileParts{std::string(elexFile.substr(0, dot)), std::string(elexFile.substr(dot + 1))};
}

CarrierSetup::CarrierSetup(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                           std::vector<std::string> serialPorts, stdfs::path placesRoot)
    : shared_(shared),
      store_(store),
      prompter_(prompter),
      serialPorts_(std::move(serialPorts)),
      placesRoot_(std::move(placesRoot)),
      dataFolder_(shared.DataFolder) {}

void CarrierSetup::loadLists() {
    shared_.HelpTopicID = kCarrierSetupHelpTopic;
    // Taken again from the shared values, which may have changed since the constructor copied the
    // folder.
    dataFolder_ = shared_.DataFolder;
    db::Database db(dataFolder_);
    carriers_.clear();
    // The order of this list is the order of the rows as read. loadOnce relies on it when it first
    // looks for a carrier at the row with the same position.
    for (auto rows = db.query("SELECT CAR_NAME, CAR_ABBR FROM CARRIER"); rows.next();)
        carriers_.push_back({rows.text(0), rows.text(1)});
    // Without the table the script list keeps what it held. An entry reads "AB - Name", and its
    // first two characters are the code that saveOnce compares.
    if (fs::exists(stdfs::path(dataFolder_) / "SCRIPTS.dbf")) {
        scripts_.clear();
        for (auto rows = db.query("SELECT ABBR, BBSNAME FROM SCRIPTS ORDER BY ABBR"); rows.next();)
            scripts_.push_back(rows.text(0) + " - " + rows.text(1));
    }
}

// Names are compared exactly, letter case included, and the first of several equal names wins.
std::optional<int> CarrierSetup::preselectPosition(std::string_view name) const {
    for (std::size_t i = 0; i < carriers_.size(); ++i)
        if (carriers_[i].name == name) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<int> CarrierSetup::positionOfAbbr(std::string_view abbr) const {
    for (std::size_t i = 0; i < carriers_.size(); ++i)
        if (carriers_[i].abbr == abbr) return static_cast<int>(i);
    return std::nullopt;
}

// Makes at most two attempts. The screen of an attempt that asked for the rebuild is thrown away,
// and the update runs after loadOnce has returned, when its own database object is gone.
CarrierScreen CarrierSetup::LoadCarrierInfo(int position) {
    bool rebuildWanted = false;
    CarrierScreen screen = loadOnce(position, rebuildWanted, true);
    if (!rebuildWanted) return screen;
    common::tables::UpdateCarrierStructure(dataFolder_);
    // Once only: a column still missing after the rebuild is reported.
    rebuildWanted = false;
    return loadOnce(position, rebuildWanted, false);
}

// Fills the screen in stages that share the row, the guard and the rebuild flag. When the flag
// comes back set, the returned screen is incomplete and must not be shown. With allowRebuild false
// the flag stays unset and a missing column is treated like other failures.
CarrierScreen CarrierSetup::loadOnce(int position, bool& rebuildWanted, bool allowRebuild) {
    CarrierScreen screen;
    // Thrown before the guard exists, so for a negative position or one past the end the caller
    // has to handle the error.
    if (position < 0 || position >= static_cast<int>(carriers_.size()))
        throw NumberedError(kInvalidPropertyValue, "Invalid property value");
    const CarrierListItem item = carriers_[static_cast<std::size_t>(position)];

    db::Database db(dataFolder_);
    db::RowSet rows;
    std::size_t row = 0;
    common::ErrorGuard guard(prompter_, "LoadCarrierInfo");
    // A guarded part of the load: a missing column asks for the rebuild
    // instead of showing the box; other failures show it.
    auto covered = [&](int step, const std::function<void()>& body) {
        // After a rebuild request or an abort the later parts are passed over, so one missing
        // column does not lead to a row of further messages.
        if (rebuildWanted || guard.aborted()) return;
        guard.step(step, [&] {
            try {
                body();
            } catch (const db::DbError& error) {
                // Caught inside the step, before the guard can see it. On the first attempt the
                // flag is set quietly; on the second the error is thrown on to the guard.
                if (!isColumnMissing(error) || !allowRebuild) throw;
                rebuildWanted = true;
            }
        });
    };
    // Both helpers refer to rows and row by reference, so they read whatever row step 1 settles on
    // and must not be called before it has found one.
    auto col = [&](std::string_view name) -> const db::Value& { return rows.at(row, name); };
    auto text = [&](std::string_view name) { return textOf(col(name)); };

    bool found = false;
    covered(1, [&] {
        rows = db.queryAll("SELECT * FROM CARRIER");
        // The row the list entry was made from, else the first of its abbreviation.
        if (static_cast<std::size_t>(position) < rows.rows.size() &&
            textOf(rows.at(static_cast<std::size_t>(position), "CAR_ABBR")) == item.abbr &&
            textOf(rows.at(static_cast<std::size_t>(position), "CAR_NAME")) == item.name) {
            row = static_cast<std::size_t>(position);
            found = true;
            return;
        }
        // Reached when the table no longer agrees with the list, for example after a carrier was
        // renamed or rows moved. The abbreviation alone then identifies the carrier.
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            if (textOf(rows.at(i, "CAR_ABBR")) == item.abbr) {
                row = i;
                found = true;
                return;
            }
        // The carrier is gone from the table. The guard takes this error, found stays false, and
        // the load ends with the screen as it is.
        throw NumberedError(3021, "No current record.");
    });
    covered(2, [&] {
        screen.carrierName = text("CAR_NAME");
        screen.carrierAbbr = text("CAR_ABBR");
        // A load also changes shared state: the current abbreviation is set here and the current
        // path further down, so they follow the carrier on the screen.
        shared_.CurrentCarrierAbbr = screen.carrierAbbr;
    });
    // Everything below reads from the found row, so the load cannot go on without one.
    if (rebuildWanted || guard.aborted() || !found) return screen;

    // Folders, method, serial settings, phone and script: failures go to the
    // caller's box; a missing column asks for the rebuild here too, so a
    // table of any older layout loads.
    try {
        auto settings = common::RegistryRoutines::at(store_, common::kApplicationSettings);
        if (shared_.IsAltaPoint) {
            screen.formPath =
                settings.getText(kFormPathValue, common::defaultPlace(common::DefaultPlace::AltaPointData, placesRoot_));
            screen.apPrefix = settings.getText(kAPDataPrefixValue, kDefaultDataPrefix);
            // Only 0 and 1 are kept as stored. A setting of 7 is shown as 2, and 2 is also the
            // value when nothing is stored; the save applies the same rule.
            const std::int32_t mark = settings.getNumber(kAPMarkClaimsValue, 2);
            screen.markClaims = mark == 0 || mark == 1 ? mark : 2;
        } else {
            screen.formPath =
                settings.getText(kFormPathValue, common::defaultPlace(common::DefaultPlace::PracticeForms, placesRoot_));
        }
        screen.locked = screen.carrierAbbr == kMixedFileCarrier || screen.carrierAbbr.empty();

        screen.genericName = text("CONTRACTOR");
        screen.ediContact = text("CAR_PHONE");
        // The master list supplies the number when the carrier has none of its own. Since the save
        // writes this field to CAR_PHONE, the number taken from there ends up in the carrier's
        // row.
        if (screen.ediContact.empty() && db.tableExists("MCARRIER")) {
            auto master = db.queryAll("SELECT CAR_PHONE FROM MCARRIER WHERE CAR_ABBR = ?", {screen.carrierAbbr});
            if (!master.rows.empty()) screen.ediContact = textOf(master.at(0, "CAR_PHONE"));
        }
        screen.carrierPath = text("CAR_PATH");
        shared_.CurrentCarrierPath = screen.carrierPath;
        if (!screen.carrierPath.empty() && fs::isFolder(screen.carrierPath))
            for (const fs::Entry& entry : fs::list(screen.carrierPath, shared_.IsAltaPoint ? "*.apf" : "*.lns"))
                screen.formFiles.push_back(entry.name);
        screen.inputPath = text("MED_PATH");
        // "ZZELEX" and "UNC" give "ZZELEX.UNC". A name without an extension gives "ZZELEX.", and
        // the kept dot lets splitInputFile take it apart again on the save.
        if (!text("FILE_IN").empty()) screen.elexFile = text("FILE_IN") + "." + text("FILE_IN_EX");
        screen.claimsPW = text("PASSWORD");
        screen.contactName = text("CONTACT_NM");
        screen.contactPhone = text("CONTACT_PH");

        screen.commMethods = serialPorts_;
        screen.commMethods.emplace_back(kWebMethod);
        // Secure FTP is offered only where its program lies in the data folder. The stored method
        // is shown below even if it is not among the offered ones.
        if (fs::exists(stdfs::path(dataFolder_) / std::string(kSecureFtpProgram)))
            screen.commMethods.emplace_back(kSecureFtpMethod);
        screen.commMethod = text("MODEM_NAME");
        if (screen.commMethod.empty()) screen.commMethod = defaultModemName(store_, serialPorts_);

        screen.comSettings = text("COMSET");

        const std::string webAddress = text("WEB_ADDR");
        // One screen field serves two columns, so the method has to be settled first. A web
        // carrier whose address is blank shows its BBS number instead; the save picks the column
        // by the method again.
        screen.bbsPhone = screen.commMethod == kWebMethod && !isBlank(webAddress) ? webAddress : text("BBSPHONE");
        screen.script = text("SCRIPT");
    } catch (const db::DbError& error) {
        if (!isColumnMissing(error) || !allowRebuild) throw;
        // The screen is only partly filled here; LoadCarrierInfo discards it and loads again after
        // the update.
        rebuildWanted = true;
        return screen;
    }

    // The alternate number and the remaining columns: guarded again.
    std::optional<db::RowSet> master;
    if (db.tableExists("MCARRIER"))
        master = db.queryAll("SELECT * FROM MCARRIER WHERE CAR_ABBR = ?", {screen.carrierAbbr});
    // Uses the guard directly and not covered: a master list without BBSPHONE2 is recognized by
    // its negative column index, so it hides the alternate number and asks for no rebuild of the
    // carrier table.
    guard.step(10, [&] {
        screen.altPhoneVisible = master && !master->rows.empty() && master->columnIndex("BBSPHONE2") >= 0 &&
                                 !isBlank(textOf(master->at(0, "BBSPHONE2")));
    });
    covered(11, [&] {
        const db::Value& stored = col("PROTOCOL");
        if (dbf::isNull(stored)) return;
        auto value = numberOf(stored);
        // Null has kept the screen's default above. A text that gives no number, or a number
        // outside -1 to 6 such as 7, is an error for the guard.
        if (!value || *value < -1 || *value > 6) throw NumberedError(kInvalidPropertyValue, "Invalid property value");
        screen.protocol = static_cast<int>(*value);
    });
    covered(12, [&] {
        screen.bbsId = text("BBSUSERID");
        screen.bbsPW = text("BBSUSERPW");
        screen.altBbsPW = text("BBSPW2");
    });
    covered(13, [&] {
        const db::Value& stored = col("EMULATION");
        if (dbf::isNull(stored)) return;
        auto value = numberOf(stored);
        // Milder than the protocol: 5 or an unreadable value is passed over and the default stays,
        // while -2 is an error.
        if (!value || *value > 4) return;
        if (*value < -1) throw NumberedError(kInvalidPropertyValue, "Invalid property value");
        screen.emulation = static_cast<int>(*value);
    });
    covered(14, [&] {
        screen.testProd = text("TEST_PROD");
        // An empty indicator is shown as TEST, not PROD, and the next save stores it so.
        if (screen.testProd.empty()) screen.testProd = "TEST";
    });
    covered(15, [&] {
        screen.subLastName = text("SUB_LSNM");
        screen.subFirstName = text("SUB_FSNM");
        screen.email = text("EMAIL");
        screen.submitterId = text("SUB_ID");
        screen.date1 = shortDateOf(col("DATE1"));
        screen.date2 = shortDateOf(col("DATE2"));
    });
    return screen;
}

// ---- saving ---------------------------------------------------------------

namespace {

constexpr std::string_view kInvalidFileLocationTitle = "Invalid File Location!";
constexpr std::string_view kInvalidFileLocationText =
    "Your AltaPoint Data files could not be found at the specified location. Please check the path in the form "
    "files tab, as well as the data prefix, to ensure they are accurate. You may use the browse button to help you.";
constexpr std::string_view kUniqueNameTitle = "Please choose a unique carrier name...";
constexpr std::string_view kInvalidPathText =
    "This does not appear to be a valid path for your carrier files. Please try again";
constexpr std::string_view kDate1Text =
    "The First NPI Compliance date field needs to be a valid date. If you plan to use this feature, please enter a "
    "valid date in this field. If you do not, simply delete the contents of the text box.";
constexpr std::string_view kDate2Text =
    "The second NPI compliance date field needs to be a valid date. If you plan to use this feature, please enter "
    "a valid date in this field. If you do not, simply delete the contents of the text box.";
constexpr std::string_view kInputFileText =
    "The input file name needs a name and an extension separated by a period, for example ZZELEX.UNC. Please "
    "try again";

}  // namespace

bool CarrierSetup::reject(const std::string& text, const std::string& title) {
    prompter_.messageBox(text, title, dlg::Buttons::OKOnly, dlg::Icon::None);
    return false;
}

// Returns the text of the first check that fails, or nullopt when the screen can be stored. The
// title is filled for the AltaPoint location and the duplicate name and stays empty for the other
// refusals. Nothing is written here, so a refusal leaves tables, settings and folders as they
// were.
std::optional<std::string> CarrierSetup::checkValues(const CarrierScreen& screen, int position,
                                                     std::string& title) const {
    title.clear();
    if (shared_.IsAltaPoint) {
        const std::string folder = fs::EndingSlash(screen.formPath);
        // One of the two file types is enough: with the prefix "XY" the folder must hold
        // "XY11.dbf" or "XY11.adt".
        if (!fs::exists(folder + screen.apPrefix + "11.dbf") && !fs::exists(folder + screen.apPrefix + "11.adt")) {
            title = kInvalidFileLocationTitle;
            return std::string(kInvalidFileLocationText);
        }
    }
    // Unique name: the name as it would be stored, against every other
    // carrier's. Stored names read back without their trailing blanks, and
    // blanks before a name are not stored, so both sides are compared
    // without them.
    const std::string stored = TrimBlanks(common::tables::cutToWidth(TrimBlanks(screen.carrierName), kNameWidth));
    for (std::size_t i = 0; i < carriers_.size(); ++i) {
        // The carrier's own entry must not count as a duplicate. The abbreviation recognizes it
        // even when the position is out of date.
        if (static_cast<int>(i) == position || carriers_[i].abbr == screen.carrierAbbr) continue;
        const std::string other = TrimBlanks(common::tables::cutToWidth(TrimBlanks(carriers_[i].name), kNameWidth));
        if (ascii::equalsCaseBlind(other, stored)) {
            title = kUniqueNameTitle;
            return "The name for the carrier that you specified: " + screen.carrierName +
                   " is not a unique name. You already have a carrier with this exact name. Please choose a "
                   "unique name.";
        }
    }
    // A relative path would depend on the folder the program happens to run in, so only an
    // absolute one is stored.
    if (screen.carrierPath.empty() || !stdfs::path(screen.carrierPath).is_absolute())
        return std::string(kInvalidPathText);
    // An empty date passes and is stored as Null.
    if (!screen.date1.empty() && !common::ParseDate(screen.date1)) return std::string(kDate1Text);
    if (!screen.date2.empty() && !common::ParseDate(screen.date2)) return std::string(kDate2Text);
    // After this check a missing dot is ruled out, which lets saveOnce dereference the split
    // result without testing it.
    if (!splitInputFile(screen.elexFile)) return std::string(kInputFileText);
    // The values a claim file carries hold none of its separators, and no
    // character without a form in the X12 character set.
    db::Database db(dataFolder_);
    if (auto refusal = ClaimValueRefusal({{"Carrier Nickname", screen.genericName},
                                          {"Submitter Last or Org Name", screen.subLastName},
                                          {"Submitter First Name", screen.subFirstName},
                                          {"Billing Contact Person", screen.contactName},
                                          {"Email", screen.email},
                                          {"Submitter ID", screen.submitterId},
                                          {"Password", screen.claimsPW},
                                          {"Test/Prod Indicator", screen.testProd}},
                                         CarrierSeparators(db, screen.carrierAbbr)))
        return refusal;
    return lengthRefusal(screen);
}

// Nothing typed is cut on its way: a value longer than its column of the
// carrier table, or than the X12 element the carrier's matrix fills with it,
// is refused with the field and its limit. The carrier name is cut to its
// column, as the list shows it, and the input file's extension to its
// three characters.
std::optional<std::string> CarrierSetup::lengthRefusal(const CarrierScreen& screen) const {
    // The phone is measured as it will be stored: "555-0100" counts as seven digits, not eight
    // characters.
    const std::string digits = common::RemoveNonNumeric(std::string_view(screen.contactPhone));
    const std::optional<InputFileParts> file = splitInputFile(screen.elexFile);
    // The list has to follow what saveOnce writes, down to the final slash of the paths: a path
    // that just fits its column without the slash is too long with it. A text column added to the
    // save needs an entry here, or its value could be cut.
    const std::vector<TypedColumnValue> typed = {
        {"Carrier Nickname", "CONTRACTOR", screen.genericName},
        {"Carrier Contact Number", "CAR_PHONE", screen.ediContact},
        {"Submitter Last or Org Name", "SUB_LSNM", screen.subLastName},
        {"Submitter First Name", "SUB_FSNM", screen.subFirstName},
        {"Billing Contact Person", "CONTACT_NM", screen.contactName},
        {"Contact Phone", "CONTACT_PH", digits},
        {"Email", "EMAIL", screen.email},
        {"Submitter ID", "SUB_ID", screen.submitterId},
        {"Password", "PASSWORD", screen.claimsPW},
        {"Test/Prod Indicator", "TEST_PROD", screen.testProd},
        {"Carrier Path", "CAR_PATH", fs::EndingSlash(screen.carrierPath)},
        {"Input Medical Data Path", "MED_PATH", fs::EndingSlash(screen.inputPath)},
        {"Input Medical Data File Name", "FILE_IN", file ? file->name : std::string()},
        {"connection settings", "COMSET", screen.comSettings},
        {screen.commMethod == kWebMethod ? "web address" : "BBS Phone #",
         screen.commMethod == kWebMethod ? "WEB_ADDR" : "BBSPHONE", screen.bbsPhone},
        {"BBS Login ID", "BBSUSERID", screen.bbsId},
        {"BBS Password", "BBSUSERPW", screen.bbsPW},
        {"Alternate Password", "BBSPW2", screen.altBbsPW},
    };
    return CarrierValueLengthRefusal(typed, CarrierValueElementLimits(screen.carrierPath, screen.carrierAbbr));
}

// On a missing column the structure is updated and the whole save runs again, checks included. A
// folder made by the first attempt is found by the second and left alone. If a column is still
// missing after that, the save ends as Aborted and there is no third attempt.
SaveOutcome CarrierSetup::SaveCarrierInfo(CarrierScreen& screen, int position) {
    bool rebuildWanted = false;
    SaveOutcome outcome = saveOnce(screen, position, rebuildWanted);
    if (!rebuildWanted) return outcome;
    common::tables::UpdateCarrierStructure(dataFolder_);
    rebuildWanted = false;
    outcome = saveOnce(screen, position, rebuildWanted);
    return rebuildWanted ? SaveOutcome::Aborted : outcome;
}

// A database error gives an empty text. The caller compares the result with two characters, so an
// empty one reads as no stored script.
std::string CarrierSetup::storedScript(const std::string& abbr) const {
    try {
        db::Database db(dataFolder_);
        auto rows = db.queryAll("SELECT SCRIPT FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                {abbr, abbr});
        return rows.rows.empty() ? std::string() : db::valueText(rows.at(0, "SCRIPT"));
    } catch (const db::DbError&) {
        return {};  // a table of an older layout without the column
    }
}

// Makes one attempt at the save. Rejected means that nothing was written. Aborted can come after
// the settings or the folder were written, since both precede the row; the next save starts again
// from the checks and finds them there.
SaveOutcome CarrierSetup::saveOnce(CarrierScreen& screen, int position, bool& rebuildWanted) {
    std::string title;
    screen.carrierName = TrimBlanks(screen.carrierName);  // blanks around a name are never stored
    if (auto refusal = checkValues(screen, position, title)) {
        reject(*refusal, title);
        return SaveOutcome::Rejected;
    }

    // The script text stays when it begins with a listed script's code, or
    // when it is the carrier's stored script, which a script list that does
    // not know it must not clear.
    if (!screen.script.empty()) {
        bool listed = false;
        // Only the first two characters decide: "AB - Main" matches the listed entry that begins
        // with "AB", whatever follows. A text of one character cannot hold a code and is cleared.
        if (screen.script.size() > 1)
            for (const std::string& entry : scripts_)
                if (entry.compare(0, 2, screen.script, 0, 2) == 0) listed = true;
        if (!listed && screen.script.size() > 1 && storedScript(screen.carrierAbbr) == screen.script.substr(0, 2))
            listed = true;
        if (!listed) screen.script.clear();
    }

    common::ErrorGuard guard(prompter_, "SaveCarrierInfo");
    auto settings = common::RegistryRoutines::at(store_, common::kApplicationSettings);
    // A setting the store cannot write stops the save in the error box,
    // which names the settings file and why.
    guard.step(3, [&] {
        if (shared_.IsAltaPoint) {
            // Has to run before FormPath is stored, because it reads the old setting to find the
            // folder from which tables can be copied.
            writeAltaPointTables(screen);
            settings.StoreRegistryValue(kFormPathValue, screen.formPath, reg::ValueType::String);
            shared_.APDataFolder = screen.formPath;
            settings.StoreRegistryValue(kAPDataPrefixValue, screen.apPrefix, reg::ValueType::String);
            settings.StoreRegistryValue(kAPMarkClaimsValue, std::int32_t{screen.markClaims == 1 ? 1 : screen.markClaims == 0 ? 0 : 2},
                                        reg::ValueType::DWord);
        } else {
            settings.StoreRegistryValue(kFormPathValue, screen.formPath, reg::ValueType::String);
        }
    });
    if (guard.aborted()) return SaveOutcome::Aborted;
    // The row names the new folder only once its files are whole.
    if (!guard.step(11, [&] { makeCarrierFolder(screen); }) || guard.aborted()) return SaveOutcome::Aborted;

    const std::string digits = common::RemoveNonNumeric(std::string_view(screen.contactPhone));
    std::string storedName;
    bool stored = false;
    guard.step(12, [&] {
        db::Database db(dataFolder_);
        try {
            common::tables::CarrierRowEdit edit(db);
            // Safe to dereference because checkValues has refused a name without a dot.
            const InputFileParts file = *splitInputFile(screen.elexFile);
            edit.DBFPutRsCarS("CAR_NAME", screen.carrierName);
            // Kept for the list entry, which must show the name as cut for its column and not as
            // typed.
            storedName = edit.cutFor("CAR_NAME", screen.carrierName);
            edit.DBFPutRsCarS("CONTRACTOR", screen.genericName);
            edit.DBFPutRsCarS("CAR_PATH", fs::EndingSlash(screen.carrierPath));
            edit.DBFPutRsCarS("CAR_PHONE", screen.ediContact);
            edit.DBFPutRsCarS("MED_PATH", fs::EndingSlash(screen.inputPath));
            edit.DBFPutRsCarS("FILE_IN", file.name);
            edit.DBFPutRsCarS("FILE_IN_EX", file.extension);
            edit.DBFPutRsCarS("SUB_ID", screen.submitterId);
            edit.DBFPutRsCarS("PASSWORD", screen.claimsPW);
            edit.DBFPutRsCarS("CONTACT_NM", screen.contactName);
            edit.DBFPutRsCarS("CONTACT_PH", digits);
            edit.DBFPutRsCarS("TEST_PROD", screen.testProd);
            edit.DBFPutRsCarS("SUB_LSNM", screen.subLastName);
            edit.DBFPutRsCarS("SUB_FSNM", screen.subFirstName);
            edit.DBFPutRsCarS("EMAIL", screen.email);
            edit.putWhole("MODEM_NAME", screen.commMethod);
            // An empty field is not written, so the stored connection settings stay as they are.
            if (!screen.comSettings.empty()) edit.DBFPutRsCarS("COMSET", screen.comSettings);
            // Only the column of the chosen method is written. The number and script of a carrier
            // switched to the web stay in its row and are there again when it is switched back.
            if (screen.commMethod == kWebMethod) {
                edit.DBFPutRsCarS("WEB_ADDR", screen.bbsPhone);
            } else {
                edit.DBFPutRsCarS("BBSPHONE", screen.bbsPhone);
                // The column takes the two-character code alone: "AB - Main" is stored as "AB".
                edit.DBFPutRsCarS("SCRIPT", screen.script.size() > 1 ? screen.script.substr(0, 2) : std::string());
            }
            edit.putWhole("PROTOCOL", std::int64_t{screen.protocol});
            edit.DBFPutRsCarS("BBSUSERID", screen.bbsId);
            edit.DBFPutRsCarS("BBSUSERPW", screen.bbsPW);
            edit.DBFPutRsCarS("BBSPW2", screen.altBbsPW);
            edit.putWhole("EMULATION", std::int64_t{screen.emulation});
            edit.putWhole("DATE1", storedDate(screen.date1));
            edit.putWhole("DATE2", storedDate(screen.date2));
            edit.store(screen.carrierAbbr);
            stored = true;
        } catch (const db::DbError& error) {
            // As in the load, a missing column is kept from the guard, so it leads to the
            // structure update and not to an error box.
            if (!isColumnMissing(error)) throw;
            rebuildWanted = true;
        }
    });
    // SaveCarrierInfo replaces this outcome with that of the second attempt.
    if (rebuildWanted) return SaveOutcome::Aborted;
    if (guard.aborted() || !stored) return SaveOutcome::Aborted;

    // Done only after the row is stored, so a failed save leaves the phone number on the screen as
    // it was typed.
    screen.contactPhone = digits;
    // The list entry of this carrier shows the stored name.
    std::size_t entry = carriers_.size();
    // The position counts only if the entry there carries this abbreviation; otherwise the first
    // entry with it is taken. A carrier that is not listed leaves the list unchanged.
    if (position >= 0 && static_cast<std::size_t>(position) < carriers_.size() &&
        carriers_[static_cast<std::size_t>(position)].abbr == screen.carrierAbbr)
        entry = static_cast<std::size_t>(position);
    else
        for (std::size_t i = 0; i < carriers_.size(); ++i)
            if (carriers_[i].abbr == screen.carrierAbbr) {
                entry = i;
                break;
            }
    if (entry < carriers_.size()) carriers_[entry].name = storedName;
    return SaveOutcome::Stored;
}

// Finds each of the three tables by the same order of choice: one already in the form folder
// stays, else the one in the previous form folder is copied, else it is unpacked from the support
// archive. Tables in use thus move along with a changed path and are not replaced by the
// archive's.
void CarrierSetup::writeAltaPointTables(const CarrierScreen& screen) {
    const std::string target = fs::EndingSlash(screen.formPath);
    const std::string previous = fs::EndingSlash(common::RegistryRoutines::at(store_, common::kApplicationSettings)
                                                     .getText(kFormPathValue, common::defaultPlace(
                                                                                  common::DefaultPlace::AltaPointData,
                                                                                  placesRoot_)));
    for (const std::string& name : kTables) {
        if (fs::exists(target + name)) continue;
        // When the path has not changed, both folders are the same, so this test fails as well and
        // the archive supplies the table.
        if (fs::exists(previous + name)) {
            std::string error;
            if (!fs::copyFile(fs::resolveCaseBlind(previous + name), target + name, false, &error))
                throw NumberedError(75, "Path/File access error: " + error);
            continue;
        }
        const std::string tail = name == "ANSIFORM.dbf"
                                     ? " decompressing your support files for your application path"
                                     : " decompressing your AltaPoint support files for your AltaPoint data path";
        // The archive member carries an added ending, "ANSIFORM.dbf.ap" for "ANSIFORM.dbf", which
        // the rename below takes off. Extraction errors have been shown by then.
        unpackSupport(name + ".ap", screen.formPath, tail);
        const std::string unpacked = target + name + ".ap";
        if (fs::exists(unpacked)) fs::renameFile(fs::resolveCaseBlind(unpacked), target + name);
    }
}

// Throws when the folder cannot be completed, which makes step 11 of the save fail before the row
// is written. A folder that exists already is left as it is, without a look at its files.
void CarrierSetup::makeCarrierFolder(const CarrierScreen& screen) {
    if (fs::isFolder(screen.carrierPath)) return;
    stdfs::path target = stdfs::path(screen.carrierPath).lexically_normal();
    // A path with a final slash has an empty file name: "/data/PAYER1/" becomes "/data/PAYER1"
    // here, so that the name for the folder beside it can be formed.
    if (!target.has_filename()) target = target.parent_path();
    const std::string& abbr = screen.carrierAbbr;
    std::error_code ec;
    if (!common::IsUsableCarrierAbbr(abbr) || target.filename().empty()) {  // never forms a file name
        // Without a usable abbreviation there is no mask to unpack by, so the folder is made
        // empty. create_directory makes one level only, so a missing parent folder ends in the
        // error.
        if (!stdfs::create_directory(screen.carrierPath, ec))
            throw NumberedError(76, "Path not found: " + screen.carrierPath);
        fs::shareFolderLikeParent(screen.carrierPath);
        return;
    }
    // One setup of the data folder at a time: two saves at once would unpack
    // into the same place. The second waits a moment, then is told.
    std::string holder;
    // The hold stays in scope to the end of the method, so it covers the unpacking, the renaming
    // and the writing to disk.
    const batch::ClaimRunHold hold = batch::TakePracticeLock(dataFolder_, std::string(kSetupLockName), &holder);
    // The two messages tell the cases apart: an empty holder stands for a lock file that could not
    // be made, a filled one names who is setting up the folder.
    if (!hold.held())
        throw NumberedError(75, holder.empty()
                                    ? "The data folder " + dataFolder_.string() +
                                          " cannot be locked to make the carrier's folder (its lock file cannot be "
                                          "made there); nothing was saved."
                                    : "The data folder " + dataFolder_.string() + " is being set up by " + holder +
                                          ", so the carrier's folder " + screen.carrierPath +
                                          " was not made and nothing was saved. Choose Retry once that has finished.");
    if (fs::isFolder(screen.carrierPath)) return;  // made meanwhile, whole
    // The new folder is whole or not there: its files are unpacked beside it
    // and it takes its name only once they are all there, so neither a
    // failure nor a killed save leaves a folder that a later save would take
    // as complete. What a killed save left beside it is cleared first.
    const stdfs::path part = target.parent_path() / ("." + target.filename().string() + ".unpacking");
    stdfs::remove_all(part, ec);
    if (!stdfs::create_directory(part, ec)) throw NumberedError(76, "Path not found: " + screen.carrierPath);
    fs::shareFolderLikeParent(part);  // the carrier's folder and its files take a shared data folder's group
    try {
        // The extraction has already shown its own errors; the throw is what stops the save and
        // clears the partly filled folder.
        if (unpackSupport("*." + abbr, part,
                          " decompressing your carrier's support files into: " + screen.carrierPath + " (" + abbr +
                              ") ") > 0)
            throw NumberedError(75, UnpackFailedText("carrier " + abbr, screen.carrierPath,
                                                     "save again; until then the carrier keeps its earlier folder"));
        const std::string suffix = "." + abbr;
        // Strips the suffix as unpackCarrierFiles does, but asks nothing: the folder is new, so a
        // file of the plain name can only come from this same unpacking.
        for (const fs::Entry& file : fs::list(part, "*" + suffix)) {
            if (file.name.size() <= suffix.size() ||
                file.name.compare(file.name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const stdfs::path plain = file.path.parent_path() / file.name.substr(0, file.name.size() - suffix.size());
            if (fs::exists(plain)) continue;  // a file of the plain name stays; the suffixed one too
            std::string error;
            if (!fs::renameFile(file.path, plain, &error)) throw NumberedError(75, "Path/File access error: " + error);
        }
        // The support archive holds nothing of this carrier (a custom
        // carrier): the new folder takes a copy of the carrier's own files
        // from the folder it has now, or the change is refused.
        if (fs::list(part, "*").empty()) copyCarrierFiles(screen, part);
        // Its files are on the disk before the folder takes its name, and the
        // name before the carrier table names the folder.
        if (const int err = fs::syncFiles(part))
            throw NumberedError(75, "Path/File access error: " + screen.carrierPath +
                                        ": cannot write the carrier's files to the disk: " + std::strerror(err));
        stdfs::rename(part, target, ec);
        if (ec) throw NumberedError(75, "Path/File access error: " + target.string() + ": " + ec.message());
        if (const int err = fs::syncFolder(target.parent_path()))
            throw NumberedError(75, "Path/File access error: " + target.string() +
                                        ": cannot write the folder's name to the disk: " + std::strerror(err));
    } catch (...) {
        // Removes the partly filled folder and passes the error on to the guard. After a
        // successful rename nothing lies under this name any more, so a failure in the last step
        // leaves the finished folder in place.
        stdfs::remove_all(part, ec);
        throw;
    }
}

// Takes the source folder from the stored row, since the screen already holds the new path. An
// error thrown here passes through the cleanup in makeCarrierFolder, so the partly filled folder
// goes too.
void CarrierSetup::copyCarrierFiles(const CarrierScreen& screen, const stdfs::path& part) {
    // The inner block ends the life of the database object before any file is copied.
    std::string earlier;
    {
        db::Database db(dataFolder_);
        const auto rows = db.queryAll("SELECT CAR_PATH FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                      {screen.carrierAbbr, screen.carrierAbbr});
        if (!rows.rows.empty()) earlier = db::valueText(rows.at(0, "CAR_PATH"));
    }
    // Takes only the files directly in the earlier folder; its sub-folders are not copied.
    std::vector<fs::Entry> files;
    if (!earlier.empty() && fs::isFolder(earlier))
        for (const fs::Entry& entry : fs::list(earlier, "*"))
            if (!fs::isFolder(entry.path)) files.push_back(entry);
    // An empty source is refused, because a later save would find the new folder and accept it as
    // it is, without files.
    if (files.empty())
        throw NumberedError(75, "The support files hold nothing for carrier " + screen.carrierAbbr +
                                    ", and its folder " + (earlier.empty() ? std::string("(none stored)") : earlier) +
                                    " holds no files to copy into " + screen.carrierPath +
                                    ". The carrier keeps its earlier folder; choose a folder that holds its files, "
                                    "or add its support files first.");
    for (const fs::Entry& file : files) {
        std::string error;
        // A copy is a file this program writes: owner-only, whatever the
        // mode of the file it copies.
        if (!fs::copyFileOwnerOnly(file.path, part / file.name, false, &error))
            throw NumberedError(75, "Path/File access error: " + error);
    }
}

// Joins the shared extraction routine to this object's data folder, store and prompter. The result
// is the number of errors, which the user has seen by then.
int CarrierSetup::unpackSupport(std::string_view mask, const stdfs::path& target, const std::string& tail) {
    return ExtractSupportMembers(store_, prompter_, dataFolder_.string(), mask, target, tail);
}

}  // namespace qm::carriers
