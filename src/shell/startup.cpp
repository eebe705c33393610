#include "shell/startup.h"

#include <map>

#include "altapoint/ap7/server_settings.h"
#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/interrupted_claim_files.h"
#include "batch/sent_marks.h"
#include "batch/unlisted_files.h"
#include "batch/run_completion.h"
#include "common/default_places.h"
#include "common/default_settings.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "eligibility/request_file.h"
#include "intake/batch_number.h"
#include "intake/working_copy.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/file_lock.h"
#include "platform/fs/fs.h"
#include "platform/fs/full_disk.h"
#include "common/tables/table_error.h"
#include "shell/carrier_upgrade.h"
#include "shell/menu_commands.h"
#include "shell/file_association.h"
#include "shell/outbox_status.h"
#include "shell/receiver_id_update.h"
#include "shell/reminders.h"
#include "installation/carrier_files.h"
#include "installation/report_templates.h"
#include "shell/settings_import.h"
#include "shell/update_archive.h"

namespace qm::shell {

namespace stdfs = std::filesystem;

namespace {

inline constexpr const char* kCarrierFile = "Carrier.dbf";
inline constexpr const char* kRunTableFile = "HIST_TMP.dbf";
inline constexpr const char* kSecureFtpProgram = "BRSFT.exe";
inline constexpr const char* kRemoteSupportPattern = "*Support.exe";
inline constexpr const char* kMessageTitle = "Quillmark";

common::RegistryRoutines appSettings(reg::Store& store) {
    return common::RegistryRoutines::at(store, common::kApplicationSettings);
}

}  // namespace

std::string mainCaption(const std::string& pmsName) {
    return pmsName.empty() ? std::string("Quillmark") : "Quillmark for " + pmsName;
}

Startup::Startup(reg::Store& store, common::SharedValues& shared, dlg::Prompter& prompter, ShellWindow& window,
                 StartupEnvironment environment)
    : store_(store), shared_(shared), prompter_(prompter), window_(window), env_(std::move(environment)) {}

std::string Startup::today() const {
    return env_.today ? env_.today() : common::FormatDate(common::DateTime::now(), "yyyy-mm-dd");
}

void Startup::endProgram(const std::string& text) {
    prompter_.messageBox(text, kMessageTitle, dlg::Buttons::OKOnly, dlg::Icon::Critical);
    window_.quit();
}

StartupEnd Startup::run() {
    if (!prepareSettings())
        return StartupEnd::ProgramEnds;

    common::ErrorGuard guard(prompter_, kStartupProcedure);
    bool ends = false;
    bool atOutBox = false;
    auto leave = [&]() { return guard.aborted() || ends || atOutBox; };

    guard.step(20, [&] {
        commandLine_ = parseCommandLine(env_.commandLine, env_.workingFolder);
        shared_.TroubleshooterLogOn = commandLine_.traceLog;
    });
    guard.step(30, [&] { ends = !findDataFolder(); });
    // Nothing below works without a data folder.
    if (guard.aborted() || ends || shared_.DataFolder.empty())
        return ends ? StartupEnd::ProgramEnds : StartupEnd::Aborted;

    guard.step(40, [&] { showProgramMenus(); });
    guard.step(50, [&] { applyUpdate(); });
    guard.step(60, [&] { importSettingsFile(); });
    guard.step(70, [&] { loadPracticeMode(); });
    guard.step(80, [&] { showSettingMenusAndSplash(); });
    guard.step(90, [&] { ends = !firstRunCheck(); });
    if (leave())
        return ends ? StartupEnd::ProgramEnds : StartupEnd::Aborted;
    // The defaults of missing settings, once the setup wizard (which writes
    // its own, BATCHID among them) has had its turn.
    if (!fillDefaultSettings())
        return StartupEnd::ProgramEnds;

    guard.step(100, [&] { ends = !carrierTableReadable(); });
    if (leave())
        return ends ? StartupEnd::ProgramEnds : StartupEnd::Aborted;
    guard.step(105, [&] { openEarlierFilesToGroup(); });
    guard.step(110, [&] { upgradeCarriers(); });
    guard.step(115, [&] { tellIncompleteCarriers(); });
    guard.step(117, [&] { removeDeadCopies(); });
    guard.step(118, [&] { restoreEmptyWorkingCopies(); });
    guard.step(120, [&] {
        db::Database dataDb(dataFolder());
        mergeReceiverIdUpdate(dataDb, dataFolder());
    });
    guard.step(125, [&] { installReportTemplateFiles(); });
    guard.step(130, [&] {
        // Take-backs an earlier start could not make are tried again first;
        // those still not made (or not made by this settling) are named.
        std::string takeBackFailure;
        if (shared_.IsAltaPoint)
            batch::RetryPendingTakeBacks(shared_, &takeBackFailure);
        deleteLeftOverRunTable();
        if (shared_.IsAltaPoint)
            if (const auto pending = batch::PendingTakeBacks(dataFolder()); !pending.empty())
                prompter_.messageBox(batch::PendingTakeBacksText(pending, takeBackFailure), kMessageTitle,
                                     dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    });
    guard.step(135, [&] {
        // Request files a cut-short Create File left out of the out-box.
        if (const std::string settled = eligibility::SettleUnlistedRequestFiles(dataFolder()); !settled.empty())
            prompter_.messageBox(settled, kSettledRunTitle, dlg::Buttons::OKOnly, dlg::Icon::Information);
    });
    guard.step(137, [&] {
        // Finished claim files whose out-box row a run could not write.
        if (const std::string settled = batch::SettleUnlistedFinishedFiles(dataFolder()); !settled.empty())
            prompter_.messageBox(settled, kSettledRunTitle, dlg::Buttons::OKOnly, dlg::Icon::Information);
    });
    guard.step(140, [&] {
        db::Database dataDb(dataFolder());
        showDueReminders(dataDb, window_, today());
    });
    guard.step(150, [&] {
        db::Database dataDb(dataFolder());
        resetOutBoxStatusTexts(dataDb);
    });
    guard.step(160, [&] { atOutBox = offerUnsentFiles(); });
    if (leave())
        return atOutBox ? StartupEnd::AtOutBox : StartupEnd::Aborted;

    guard.step(170, [&] { showMailMenus(); });
    guard.step(180, [&] { actOnCommandLineFile(); });
    guard.step(190, [&] { autoSearch(); });
    return guard.aborted() ? StartupEnd::Aborted : StartupEnd::Finished;
}

// The five settings keys (the first start creates them). A damaged settings
// file ends the program untouched.
bool Startup::prepareSettings() {
    return withUsableSettings([&] { common::EnsureSettingsKeys(store_); });
}

// The defaults of missing values.
bool Startup::fillDefaultSettings() {
    return withUsableSettings([&] { common::FillDefaultRegistryValues(store_); });
}

bool Startup::withUsableSettings(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const reg::Error& e) {
        endProgram("The settings file " + e.file().string() + " cannot be used:\r\n" + e.what() +
                   "\r\n\r\nNothing in it was changed. Repair or restore the file, then start Quillmark again.");
        return false;
    }
}

// DataPath, else the program's own folder when it holds the carrier table,
// else the user's choice (stored as DataPath). No choice ends the program.
bool Startup::findDataFolder() {
    auto settings = appSettings(store_);
    std::string folder = settings.getText(kDataPathValue, "");
    if (folder.empty() && !env_.programFile.empty()) {
        const stdfs::path programFolder = env_.programFile.parent_path();
        if (fs::exists(programFolder / kCarrierFile))
            folder = programFolder.string();
    }
    if (folder.empty()) {
        auto chosen = window_.askDataFolder();
        if (!chosen || chosen->empty()) {
            window_.quit();
            return false;
        }
        folder = *chosen;
        settings.SetRegistryValue(kDataPathValue, folder, reg::ValueType::String);
    }
    shared_.DataFolder = folder;
    return true;
}

void Startup::showProgramMenus() {
    window_.setMenuVisible("mnuRemoteSupport", !fs::list(dataFolder(), kRemoteSupportPattern).empty());
    window_.setMenuVisible("mnuSecureFTP", fs::exists(dataFolder() / kSecureFtpProgram));
}

void Startup::applyUpdate() {
    const UpdateOutcome outcome = applyUpdateArchive(dataFolder());
    if (!outcome.error.empty())
        prompter_.messageBox(updateFailureText(outcome), "Update", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

void Startup::importSettingsFile() {
    const ImportOutcome outcome = importSettings(store_, dataFolder());
    if (!outcome.error.empty())
        prompter_.messageBox(importFailureText(outcome), "Settings Import", dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
}

void Startup::loadPracticeMode() {
    auto settings = appSettings(store_);
    shared_.PMSName = settings.getText(kPmsValue, "");
    shared_.IsAltaPoint = common::UCase(shared_.PMSName).rfind("ALTA", 0) == 0;
    window_.setCaption(mainCaption(shared_.PMSName));
    if (shared_.IsAltaPoint) {
        window_.setMenuCaption("mnuNewFile", std::string(kGetClaimsCaption));
        shared_.APDataFolder = settings.getText(kFormPathValue, common::defaultPlace(common::DefaultPlace::AltaPointData));
        shared_.APTableType = settings.getText(kTableTypeValue, kDefaultTableType);
        // An AltaPoint 7 practice's server, for every run that reaches the
        // practice (Last File's marks, the out-box's look at them), not only
        // for one that opens Get Claims first. A port that cannot be read is
        // reported where Get Claims and the server settings load it.
        if (shared_.APTableType == "postgres") {
            try {
                altapoint::ap7::LoadAP7ServerInfo(shared_, store_);
            } catch (const NumberedError&) {
            }
        }
    }
}

void Startup::showSettingMenusAndSplash() {
    auto settings = appSettings(store_);
    window_.setMenuVisible("mnuTovrel", settings.getNumber(kTovrelValue, 0) == 1);
    if (settings.getNumber(kSplashValue, 1) == 1)
        window_.showSplash();
}

std::string unfinishedSetupText(const std::string& keptAs) {
    return "The carrier table of this data folder holds no carrier, while the folders of carriers are there: the "
           "setup that made it was cut short before the table's rows reached the disk (a power failure, for "
           "example). The setup is offered again; the carrier files already in place are used as they are.\r\n"
           "The empty table is kept as " + keptAs + ".";
}

// No carrier table: the setup wizard makes one. Still none: the program ends.
// A carrier table without carriers beside carrier folders is a setup a power
// failure cut short: it is set aside and the setup offered again.
bool Startup::firstRunCheck() {
    if (fs::exists(dataFolder() / kCarrierFile) && !setAsideCarrierTableWithoutCarriers())
        return true;
    window_.runSetupWizard();
    if (fs::exists(dataFolder() / kCarrierFile))
        return true;
    window_.quit();
    return false;
}

bool Startup::setAsideCarrierTableWithoutCarriers() {
    if (!installation::carrierTableWithoutCarriers(dataFolder()))
        return false;
    const stdfs::path table = fs::resolveCaseBlind(dataFolder() / kCarrierFile);
    const stdfs::path kept = dataFolder() / installation::kUnfinishedCarrierTableName;
    std::string error;
    if (!fs::moveFile(table, kept, /*overwrite=*/true, &error))
        throw NumberedError(75, "Path/File access error: " + error);
    prompter_.messageBox(unfinishedSetupText(kept.string()), kUnfinishedSetupTitle, dlg::Buttons::OKOnly,
                         dlg::Icon::Exclamation);
    return true;
}

// The tables and files an earlier version made for their owner only, in a
// data folder shared with a group: this user's are opened to the group, so
// the folder's other users are not refused (another user's wait for that
// user's start, and a refusal names them).
void Startup::openEarlierFilesToGroup() {
    const stdfs::path data = dataFolder();
    if (fs::privateAccessIn(data).group == static_cast<gid_t>(-1))
        return;
    fs::openFilesToFolderGroup(data);
    std::vector<stdfs::path> folders;
    for (const char* sub : {"ClaimFiles", "Reports", "Mixed"})
        if (const auto folder = fs::findCaseBlind(data, sub)) folders.push_back(*folder);
    for (const installation::IncompleteCarrier& carrier : installation::listedCarriers(data))
        if (fs::isFolder(carrier.folder)) folders.emplace_back(carrier.folder);
    for (const stdfs::path& folder : folders) {
        // The folder itself too, when it is this user's: the others must
        // make and change files in it.
        fs::shareFolderLikeParent(folder.has_filename() ? folder : folder.parent_path());
        fs::openFilesToFolderGroup(folder);
    }
}

// A carrier table that cannot be read ends the program before anything
// touches it.
bool Startup::carrierTableReadable() {
    const stdfs::path file = fs::resolveCaseBlind(dataFolder() / kCarrierFile);
    try {
        dbf::Table table = dbf::Table::open(file, dbf::Table::Mode::ReadOnly);
        for (std::uint32_t recno = 0, count = table.recordCount(); recno < count; ++recno)
            table.getRecord(recno);
        db::Database dataDb(dataFolder());  // the data folder opened as a database
        return true;
    } catch (const dbf::DbfError& e) {
        if (e.kind() == dbf::ErrorKind::Locked || e.kind() == dbf::ErrorKind::Io)
            throw;  // not damage: the error box offers Retry
        endProgram("The carrier table " + file.string() + " is damaged and cannot be read:\r\n" + e.what() +
                   "\r\n\r\nNothing in it was changed. Restore the file from a backup, then start Quillmark "
                   "again.");
        return false;
    }
}

void Startup::upgradeCarriers() {
    const CarrierUpgradeReasons reasons =
        carrierUpgradeReasons(store_, dataFolder(), env_.programFile, commandLine_.upgradeCarriers);
    if (!reasons.any())
        return;
    const std::string flagLeft = upgradeCarrierTable(store_, dataFolder(), env_.programFile);
    if (!flagLeft.empty())
        prompter_.messageBox("The carrier table was brought up to date, but the file " +
                                 std::string(kCarrierUpgradeFlagName) + " that asked for it could not be deleted (" +
                                 flagLeft + "), so every start will bring the table up to date again. Delete the "
                                 "file from the data folder.",
                             "Carrier Upgrade", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

// A carrier the table lists whose folder or files are missing or cut short
// (a setup cut short by a power failure) is named, with how to go on; the
// start goes on for the other carriers.
void Startup::tellIncompleteCarriers() {
    const std::vector<installation::IncompleteCarrier> incomplete = installation::incompleteCarriers(dataFolder());
    if (!incomplete.empty())
        prompter_.messageBox(installation::incompleteCarriersText(incomplete), installation::kIncompleteCarriersTitle,
                             dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

// What a killed program or a power failure left that nothing counts on: the
// temporary files of copies whose program is gone, in the folders the
// program copies and writes into (the data folder, its claim-file and report
// folders, the carriers' folders; a copy another program is still writing
// keeps its file), and the run's work tables left without their header.
void Startup::removeDeadCopies() {
    const stdfs::path data = dataFolder();
    fs::removeDeadTemporaries(data);
    for (const char* sub : {"ClaimFiles", "Reports", "Mixed"})
        if (const auto folder = fs::findCaseBlind(data, sub)) fs::removeDeadTemporaries(*folder);
    for (const installation::IncompleteCarrier& carrier : installation::listedCarriers(data))
        fs::removeDeadTemporaries(carrier.folder);
    installation::removeCutShortWorkTables(data);
}

// Working copies a power cut left empty beside their kept copies take the
// kept copy's bytes again (or are named), while no claim run of the data
// folder goes on.
void Startup::restoreEmptyWorkingCopies() {
    const stdfs::path data = dataFolder();
    std::vector<std::string> folders;
    for (const installation::IncompleteCarrier& carrier : installation::listedCarriers(data))
        folders.push_back(carrier.folder);
    if (const auto mixed = fs::findCaseBlind(data, "Mixed")) folders.push_back(mixed->string());
    std::vector<intake::EmptyWorkingCopy> found;
    batch::ClaimRunHold hold;
    for (const std::string& folder : folders) {
        if (fs::list(folder, "*.pef").empty()) continue;
        if (!hold.held()) {
            hold = batch::TakeClaimRun(data);
            if (!hold.held()) return;  // a run goes on: its working copies are its own
        }
        for (intake::EmptyWorkingCopy& copy : intake::RestoreEmptyWorkingCopies(folder))
            found.push_back(std::move(copy));
    }
    if (const std::string text = intake::EmptyWorkingCopiesText(found); !text.empty())
        prompter_.messageBox(text, kSettledRunTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
}

// The report templates the settings and template lists point at: the
// missing ones are written; a message only for those that cannot be.
void Startup::installReportTemplateFiles() {
    const installation::TemplateInstallOutcome outcome =
        installation::installReportTemplates(store_, dataFolder(), report::ReportRegistry::standard());
    if (!outcome.failures.empty())
        prompter_.messageBox(installation::templateInstallFailureText(outcome), installation::kTemplateInstallTitle, dlg::Buttons::OKOnly,
                             dlg::Icon::Exclamation);
}

namespace {

// ": 7 of Medicare and 5 of Blue Shield", ", all of Medicare" (", of
// Medicare" for one claim); "" when the carriers are not known.
std::string carriersOfClaims(std::int64_t claims, const std::vector<std::pair<std::string, std::int64_t>>& byCarrier) {
    if (byCarrier.empty()) return {};
    if (byCarrier.size() == 1) return (claims == 1 ? ", of " : ", all of ") + byCarrier.front().first;
    std::string text = ":";
    for (std::size_t i = 0; i < byCarrier.size(); ++i) {
        text += i == 0 ? " " : i + 1 == byCarrier.size() ? " and " : ", ";
        text += std::to_string(byCarrier[i].second) + " of " + byCarrier[i].first;
    }
    return text;
}

}  // namespace

std::string settledRunText(const SettledRun& settled) {
    const auto joined = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names)
            text += "\r\n    " + name;
        return text;
    };
    std::string text = std::string(settled.fullDisk ? kSettledFullDiskLead : kSettledRunLead);
    if (!settled.keptFiles.empty())
        text += "\r\n\r\nThese finished claim files were kept: they wait in the out-box, and their claims are in the "
                "claim history." +
                joined(settled.keptFiles);
    if (settled.claimsTakenUp > 0) {
        text += "\r\n\r\n" + std::to_string(settled.claimsTakenUp) +
                (settled.claimsTakenUp == 1 ? " claim was" : " claims were") + " in no finished file" +
                carriersOfClaims(settled.claimsTakenUp, settled.claimsTakenUpByCarrier) + ". ";
        if (!settled.claimFilesTakenUp.empty())
            text += std::string("They were taken up again and wait in these claim files") +
                    (settled.claimsTakenUpByCarrier.size() > 1
                         ? " (a claim file holds the claims of all its carriers, whichever carrier's folder it is in)"
                         : "") +
                    "; choose Last File to process them:" + joined(settled.claimFilesTakenUp);
        else
            text += settled.altaPoint ? "They were not sent and are not in the claim history: they stay pending in "
                                        "AltaPoint, and Get Claims selects them again."
                                      : "They were not sent and are not in the claim history: process their claim "
                                        "file again.";
    } else if (settled.runTable && settled.keptFiles.empty()) {
        text += "\r\n\r\nThe run had taken in no claim yet: nothing of it was sent or kept.";
        if (!settled.claimFilesTakenUp.empty())
            text += " These claim files wait to be processed; choose Last File to process them:" +
                    joined(settled.claimFilesTakenUp);
    }
    if (settled.claimsMarked > 0)
        text += "\r\n\r\n" + std::to_string(settled.claimsMarked) +
                (settled.claimsMarked == 1 ? " invoice of their claims was" : " invoices of their claims were") +
                " marked billed in AltaPoint.";
    if (!settled.sentMarks.empty())
        text += "\r\n\r\nThese claim files had been sent; they are now marked sent in the out-box and the claim "
                "history:" +
                joined(settled.sentMarks);
    if (settled.fullDisk)
        text += "\r\n\r\n" + std::string(kSettledFullDiskEnd);
    return text;
}

namespace {

// The claims of the run table in no finished file, by carrier: the name the
// carrier list gives its abbreviation, else the claims' payer, else the
// abbreviation; in name order. Claims of no carrier at all are not named.
std::vector<std::pair<std::string, std::int64_t>> unfinishedClaimsByCarrier(db::Database& dataDb,
                                                                            const stdfs::path& data) {
    const db::RowSet rows = dataDb.queryAll(
        "SELECT Trim(Coalesce(CAR_ABBR, '')) AS ABBR, Max(Trim(Coalesce(CARRIER, ''))) AS PAYER, Count(*) AS CLAIMS "
        "FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = '' "
        "GROUP BY Trim(Coalesce(CAR_ABBR, ''))");
    const std::vector<installation::IncompleteCarrier> listed = installation::listedCarriers(data);
    const auto text = [](const db::Value& v) {
        const auto* s = std::get_if<std::string>(&v);
        return s ? *s : std::string();
    };
    std::map<std::string, std::int64_t> byName;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const std::string abbr = text(rows.at(r, "ABBR"));
        std::string name = text(rows.at(r, "PAYER"));
        for (const installation::IncompleteCarrier& carrier : listed)
            if (!abbr.empty() && common::UCase(carrier.abbr) == common::UCase(abbr) && !carrier.name.empty())
                name = carrier.name;
        if (name.empty()) name = abbr;
        const auto* claims = std::get_if<std::int64_t>(&rows.at(r, "CLAIMS"));
        if (name.empty() || !claims || *claims <= 0) continue;
        byName[name] += *claims;
    }
    return {byName.begin(), byName.end()};
}

}  // namespace

// What a claim run that did not end left is settled, and the user is told
// in one box: the sent marks it had still to make are made; the claims of
// its finished files are stamped and kept (the history, the out-box), the
// others are dropped from its run table and come back with their claim
// file, which Last File takes up. The run table of a claim run going on at
// another workstation of the data folder is that run's own, not a left-over.
void Startup::deleteLeftOverRunTable() {
    const stdfs::path data = dataFolder();
    // The folder's shared files an earlier version made for this user only
    // are opened to the folder's group, so its other users are not refused.
    batch::OpenClaimRunLockToGroup(data);
    intake::OpenBatchNumberToGroup(data);
    SettledRun settled;
    {
        db::Database dataDb(data);
        const std::vector<std::string> waiting = batch::waitingSentMarks(dataDb);
        if (!waiting.empty() && batch::finishSentMarks(dataDb) == 0)
            settled.sentMarks = waiting;
    }
    settled.runTable = fs::findCaseBlind(data, kRunTableFile).has_value();
    settled.altaPoint = shared_.IsAltaPoint;
    if (!settled.runTable && !batch::AnyFinishedCarrierLists(data)) {
        tellSettled(settled);
        return;
    }
    std::string holder;
    batch::ClaimRunHold hold = batch::TakeClaimRun(data, &holder);
    if (!hold.held() && !holder.empty()) {
        settled.runTable = false;
        tellSettled(settled);
        return;
    }
    // Looked at again under the hold: a run of another workstation that
    // ended meanwhile took its run table with it.
    settled.runTable = fs::findCaseBlind(data, kRunTableFile).has_value();
    // A run whose last write came no later than a write that found the disk
    // full was stopped by the full disk. The marks are told once.
    if (settled.runTable) {
        const auto runTable = fs::findCaseBlind(data, kRunTableFile);
        const auto lastWrite = runTable ? fs::lastWriteTime(*runTable) : std::nullopt;
        std::vector<stdfs::path> folders{data};
        for (const installation::IncompleteCarrier& carrier : installation::listedCarriers(data))
            folders.emplace_back(carrier.folder);
        for (const stdfs::path& folder : folders) {
            const auto noted = fs::fullDiskNoted(folder);
            if (noted && lastWrite && *noted + std::chrono::seconds(2) >= *lastWrite) settled.fullDisk = true;
            if (noted) fs::forgetFullDisk(folder);
        }
    }
    // A run table whose making never reached the disk (a power cut before
    // the run's first durable point) holds nothing the run counted on: it
    // goes as a run table that never got its name would have.
    if (const auto runTable = fs::findCaseBlind(data, kRunTableFile); runTable && dbf::cutShortWhenMade(*runTable)) {
        std::string error;
        if (!fs::removeFile(*runTable, &error)) throw NumberedError(75, "Path/File access error: " + error);
        settled.runTable = false;
    }
    const batch::InterruptedClaimFiles files = batch::SettleInterruptedClaimFiles(data);
    if (settled.runTable) {
        db::Database dataDb(data);
        const char* wentOut = "Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) <> ''";
        const db::RowSet kept = dataDb.queryAll(
            std::string("SELECT DISTINCT Trim(ELEXFXD) FROM HIST_TMP WHERE ") + wentOut + " ORDER BY 1");
        for (const auto& row : kept.rows)
            if (const auto* name = std::get_if<std::string>(&row.at(0)))
                settled.keptFiles.push_back(*name);
        const db::RowSet unfinished = dataDb.queryAll(
            "SELECT Count(*) FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = ''");
        if (const auto* n = std::get_if<std::int64_t>(&unfinished.rows.at(0).at(0)))
            settled.claimsTakenUp = *n;
        settled.claimsTakenUpByCarrier = unfinishedClaimsByCarrier(dataDb, data);
    }
    if (settled.runTable || files.changed)
        settled.claimFilesTakenUp = files.waitingCopies;
    settled.listsChanged = files.changed;
    if (settled.runTable) {
        // The kept claims' marks the run had still to make are made, or
        // taken back, as its user answered (asked now when the run ended
        // before the question was answered).
        batch::InterruptedRunMarkQuestion question(prompter_, data);
        const batch::RecordedClaims marked = batch::SettleLeftOverMarks(shared_, &store_, &question);
        settled.claimsMarked = static_cast<std::int64_t>(marked.size());
        batch::SettleLeftOverRunClaims(data, nullptr, marked);
    }
    tellSettled(settled);
}

void Startup::tellSettled(const SettledRun& settled) {
    if (!settled.runTable && !settled.listsChanged && settled.sentMarks.empty())
        return;
    prompter_.messageBox(settledRunText(settled), kSettledRunTitle, dlg::Buttons::OKOnly, dlg::Icon::Information);
}

// True when the user chose Transmit: the out-box is shown and the start-up
// ends there.
bool Startup::offerUnsentFiles() {
    db::Database dataDb(dataFolder());
    // A send a stopped program had under way may have reached the carrier:
    // the user is told before the program offers the file again.
    if (const auto mayHaveGone = batch::sendsThatMayHaveGone(dataDb); !mayHaveGone.empty()) {
        prompter_.messageBox(batch::sendsThatMayHaveGoneText(mayHaveGone), batch::kMayHaveBeenSentTitle,
                             dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        batch::dismissSendsThatMayHaveGone(mayHaveGone);
    }
    if (pendingOutBoxFiles(dataDb) == 0)
        return false;
    if (appSettings(store_).getNumber(kIgnoreExistingFilesValue, 0) != 0)
        return false;
    if (!window_.askTransmitUnsentFiles())
        return false;
    window_.showOutBox();
    return true;
}

void Startup::showMailMenus() {
    const std::int32_t qmail = appSettings(store_).getNumber(kQmailValue, 0);
    window_.setMenuVisible("mnuQMail", qmail > 0);
    window_.setMenuVisible("mnuEligibility", qmail == 2);
}

void Startup::actOnCommandLineFile() {
    if (commandLine_.extension.empty())
        return;
    db::Database dataDb(dataFolder());
    FileAction action = fileActionFor(storedFileAction(dataDb, commandLine_.extension));
    if (action == FileAction::Ask)
        action = fileActionFromReply(window_.askFileAssociation(commandLine_.extension));
    const stdfs::path file(commandLine_.filePath);
    if (action == FileAction::Process) {
        shared_.ClaimFileQueue.clear();
        shared_.ClaimFileQueue.add({"Mixed", "ZZ", common::EndingSlash(file.parent_path().string()), file.string(), ""});
        window_.startBatchRun();
    } else if (action == FileAction::Edit) {
        shared_.NotepadFile = file.string();
        window_.openNotepad();
    }
}

void Startup::autoSearch() {
    if (appSettings(store_).getNumber(kAutoSearchValue, 0) == 1)
        window_.runNewFileCommand();
}

}  // namespace qm::shell
