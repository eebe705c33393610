/*
 * Runs the setup wizard's page sequence apart from the widgets: next() checks the current page and
 * moves on, back() steps the other way, and refusals reach the user through the prompter. The
 * first page's checks end by preparing the temporary carrier table, and leaving the agreement
 * builds the carrier lists. The options page serves the chosen carriers in turn, with
 * carrierIndex_ as a 1-based position in chosen and fields as the working copy. Those fields pass
 * carrierPageRefusal, with limits from chosenCarrierElementLimits, before saveCarrierPage writes
 * them to the row.
 */
#include "setup/wizard_flow.h"

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>

#include "carriers/carrier_install_files.h"
#include "carriers/carrier_install_master.h"
#include "common/carrier_abbr.h"
#include "common/error_guard.h"
#include "common/routines.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/zip/zip.h"
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"

namespace qm::setup {
namespace {

constexpr const char* kCrLf = "\r\n";

}  // namespace

std::int32_t helpTopic(WizardPage page) {
    switch (page) {
        case WizardPage::Intro: return 2000;
        case WizardPage::Agreement: return 2100;
        case WizardPage::Carriers: return 2300;
        case WizardPage::CarrierOptions: return 2400;
        case WizardPage::Finish: return 2500;
    }
    return 2000;
}

WizardFlow::WizardFlow(dlg::Prompter& prompter, std::string dataFolder)
    : prompter_(prompter), dataFolder_(std::move(dataFolder)) {
    fields.testProd = "TEST";
    fields.subIdLabel = "Carrier Assigned Submitter ID:";
}

// Only shows the text; the page stays because the callers return false afterwards.
void WizardFlow::fail(const std::string& text) {
    prompter_.messageBox(text, kCannotMoveTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
}

void WizardFlow::moveTo(WizardPage page) {
    page_ = page;
    helpTopicId_ = helpTopic(page);
}

// AltaPoint other than version 7 needs a data folder and prefix, AltaPoint 7 a server and a
// practice, and everything else a form folder. The first failing test shows its message and
// returns false, so later tests can rely on earlier ones. The temporary carrier table comes last,
// once those answers have passed.
bool WizardFlow::firstPageChecks() {
    const FirstPageChoices& f = first;
    if (f.isAltaPoint && f.apVersion != 7) {
        const std::string lead =
            "The location of your AltaPoint data files is necessary in order for us to set up your electronic form "
            "files in AltaPoint. ";
        if (f.apDataPath.empty()) {
            fail(lead + "The path you selected did not contain data files. Please check again and enter the location "
                        "of your AltaPoint data files.");
            return false;
        }
        if (!fs::isFolder(f.apDataPath)) {
            fail(lead + "The path you selected does not exist. Please check again and enter a valid path to your "
                        "AltaPoint data files.");
            return false;
        }
        // An empty prefix would turn the search below into *01.dbf, which matches files of any
        // prefix.
        if (f.apPrefix.empty()) {
            fail("You need to specify the prefix to your AltaPoint data files in order to continue.");
            return false;
        }
        const bool adt = f.apTableType == "ADS_ADT";
        // With the prefix AB, an ADS_ADT table needs exactly AB01.adt, while the other type
        // accepts any match of AB*01.dbf, such as ABX01.dbf.
        const bool found = adt ? fs::exists(fs::EndingSlash(f.apDataPath) + f.apPrefix + "01.adt")
                               : !fs::list(f.apDataPath, f.apPrefix + "*01.dbf").empty();
        if (!found) {
            fail("The AltaPoint data file:'" + f.apPrefix + (adt ? "*01.adt'" : "*01.dbf'") +
                 " could not be found in the folder: " + f.apDataPath + " . Please check the path and try again!");
            return false;
        }
    } else if (f.isAltaPoint) {
        if (f.pgServer.empty()) {
            fail("AltaPoint version 7 requires a postgres data server. You need to tell Quillmark what the name of "
                 "your server is so that we know where to pull your claims from.");
            return false;
        }
        if (f.ap7Practice.empty()) {
            fail("Quillmark Setup for AltaPoint version 7 requires that you select a practice. While you may pull "
                 "claims from any number of practices, it is neccesary during setup to choose a practice to make "
                 "sure we can read and write to that practice's data files.");
            return false;
        }
    } else {
        if (f.formPath.empty()) {
            fail("The location of your form files is needed so that we know where to put your Lytec Zararudoru Ririvo "
                 "form upon completion of the wizard. Please enter the location of your form files.");
            return false;
        }
        const std::string folder = fs::EndingSlash(f.formPath);
        // One file of either kind is enough. Finding none is a question, not a refusal: No keeps
        // the path, and only then is the folder itself tested.
        if (fs::list(folder, "*.lci").empty() && fs::list(folder, "*.lns").empty()) {
            const dlg::UserReply again = prompter_.messageBox(
                std::string("The path you have selected as the location of your Lytec form files, does not "
                            "currently contain any form files. Would you like to re-enter this information?") +
                    kCrLf + "Yes: I want to re-enter the form file location" + kCrLf +
                    "No: I do not want to re-enter the form file location, and would like to continue with the "
                    "path I chose",
                "Your form path does not contain any forms.", dlg::Buttons::YesNo, dlg::Icon::None);
            if (again == dlg::UserReply::Yes) return false;
            if (!fs::isFolder(f.formPath)) {
                const dlg::UserReply create = prompter_.messageBox(
                    "The directory: " + folder + " does not exist. Would you like us to create it for you?" + kCrLf +
                        "Yes: create the directory" + kCrLf + "No: Re-enter form path",
                    "Create Directory?", dlg::Buttons::YesNo, dlg::Icon::None);
                if (create != dlg::UserReply::Yes) return false;
                common::ErrorGuard guard(prompter_, "cmdNext_Click");
                guard.step(1, [&] {
                    std::error_code ec;
                    // A path ending in a slash has an empty filename, so trailing separators are
                    // stripped first: /data/forms/ becomes /data/forms.
                    std::filesystem::path target(f.formPath);
                    while (!target.empty() && target.filename().empty()) target = target.parent_path();
                    // create_directory makes one level only, so a missing parent ends in the
                    // error. It also returns false, without an error code, when the folder already
                    // exists, hence the test of ec.
                    if (!std::filesystem::create_directory(target, ec) && ec)
                        throw std::runtime_error("The directory " + folder + " cannot be created: " + ec.message());
                });
                if (guard.aborted()) return false;
            }
        }
    }

    common::ErrorGuard guard(prompter_, "CreateTempCarrierTable");
    bool earlierFound = true;
    guard.step(1, [&] {
        earlierFound = prepareTempCarrierTable(dataFolder_, f.upgrade, f.existingFolder);
    });
    if (!earlierFound) {
        fail("The directory you specified as the location of your previous Quillmark installation (" +
             f.existingFolder +
             ") was incorrect. The support files that we expected to see in this folder were not there. Please "
             "choose a valid path");
        return false;
    }
    return true;
}

bool WizardFlow::finishPreparation() {
    moveTo(WizardPage::Finish);
    return true;
}

// Returns true when the page changes. False covers refusals, but also the step to the next
// carrier, where the options page stays and only its fields are reloaded.
bool WizardFlow::next() {
    switch (page_) {
        case WizardPage::Intro:
            if (!firstPageChecks()) return false;
            moveTo(WizardPage::Agreement);
            return true;
        case WizardPage::Agreement: {
            if (!agreed) {
                fail("");
                return false;
            }
            db::Database dataDb(dataFolder_);
            // Skipped once it has succeeded: after Back and another Next, the user's own moves
            // between the lists must survive. The flag is set after FillCarriersList has returned,
            // so a failed reading leaves it unset.
            if (first.upgrade && !carriersListFilled_) {
                common::ErrorGuard guard(prompter_, "FillCarriersList");
                guard.step(1, [&] {
                    for (const fs::Entry& index : fs::list(dataFolder_, "*.ntx")) fs::removeFile(index.path);
                });
                guard.step(2, [&] {
                    chosen.clear();
                    chosen = FillCarriersList(dataDb, dataFolder_);
                    carriersListFilled_ = true;
                });
            }
            common::ErrorGuard guard(prompter_, "FillMCarrierListbox");
            // Runs on each pass, for a new installation too; chosen is refreshed in place, so the
            // user's picks are kept.
            guard.step(1, [&] { available = FillMCarrierListbox(dataDb, first.upgrade, chosen); });
            moveTo(WizardPage::Carriers);
            return true;
        }
        case WizardPage::Carriers:
            if (chosen.empty()) {
                fail(kNoCarriersText);
                return false;
            }
            carrierCount_ = static_cast<int>(chosen.size());
            carrierIndex_ = 1;
            // A ZZ row at the head is skipped. With ZZ alone the count is 1, so 1 - 1 < 1 holds
            // and the list is treated as empty; with ZZ and AV the count is 2 and the index starts
            // at 2.
            if (chosen[0].abbr() == "ZZ") {
                if (carrierCount_ - 1 < carrierIndex_) {
                    fail(kNoCarriersText);
                    return false;
                }
                carrierIndex_ = 2;
            }
            loadCarrierPage();
            moveTo(WizardPage::CarrierOptions);
            return true;
        case WizardPage::CarrierOptions:
            if (carrierIndex_ >= 1 && carrierIndex_ <= static_cast<int>(chosen.size())) {
                // What the page holds is stored only as the carrier setup
                // window would store it.
                const WizardCarrierRow& row = chosen[carrierIndex_ - 1];
                std::map<std::string, carriers::ElementLimit> limits;
                common::ErrorGuard guard(prompter_, "CarrierPageChecks");
                guard.step(1, [&] {
                    // The earlier folder counts only in an upgrade, so an entry left from a
                    // changed choice is ignored. The password callback may be unset and is tested
                    // before the call.
                    limits = chosenCarrierElementLimits(dataFolder_, row, first.upgrade ? first.existingFolder : "",
                                                        supportArchivePassword ? supportArchivePassword() : "");
                });
                // Limits that could not be read must not pass for a carrier without limits.
                if (guard.aborted()) return false;
                if (auto refusal = carrierPageRefusal(fields, row, limits)) {
                    fail(*refusal);
                    return false;
                }
            }
            // Must come before the index moves, since saveCarrierPage writes to the row
            // carrierIndex_ points at.
            saveCarrierPage();
            if (carrierIndex_ >= carrierCount_) return finishPreparation();
            ++carrierIndex_;
            // The same skip in mid-list: with AV, ZZ and a third carrier, leaving AV raises the
            // index to 2, finds ZZ and goes on to 3. A ZZ row at the end leads to the finish page.
            if (chosen[carrierIndex_ - 1].abbr() == "ZZ") {
                if (carrierIndex_ >= carrierCount_) return finishPreparation();
                ++carrierIndex_;
            }
            loadCarrierPage();
            return false;
        case WizardPage::Finish:
            return false;
    }
    return false;
}

void WizardFlow::back() {
    switch (page_) {
        case WizardPage::Intro: break;
        case WizardPage::Agreement: page_ = WizardPage::Intro; break;
        case WizardPage::Carriers: page_ = WizardPage::Agreement; break;
        case WizardPage::CarrierOptions:
            // Back neither checks nor saves the fields; next() does both. From the first carrier
            // the index drops to 0, which leads to the carriers page, and leaving that page sets
            // the index anew.
            --carrierIndex_;
            if (carrierIndex_ > 0 && carrierIndex_ <= carrierCount_)
                loadCarrierPage();
            else
                page_ = WizardPage::Carriers;
            break;
        case WizardPage::Finish: page_ = WizardPage::CarrierOptions; break;
    }
}

bool WizardFlow::cancel() {
    return prompter_.messageBox(
               "The Setup wizard has not finished gathering the information required for this program to operate. "
               "If you cancel now, all that you have already entered will need to be re-entered the next time you "
               "open the program! Are you sure you want to cancel this setup wizard and exit the program?",
               "Are you sure you wish to exit the setup wizard?", dlg::Buttons::YesNo, dlg::Icon::None, 2) ==
           dlg::UserReply::Yes;
}

void WizardFlow::loadCarrierPage() {
    if (carrierIndex_ < 1 || carrierIndex_ > static_cast<int>(chosen.size())) return;
    const WizardCarrierRow& row = chosen[carrierIndex_ - 1];
    fields.carrierName = row.text;
    fields.abbr = row.abbr();
    fields.subIdLabel = row.abbr() == "AV" ? "Availity User ID:" : "Carrier Assigned Submitter ID:";
    // Names and contact are replaced only by texts the row has, so earlier typing carries over:
    // after Smith for carrier 1, carrier 2 with no name opens with Smith. The submitter ID and
    // mode belong to one carrier and are taken from the row even when empty.
    if (!row[kSubLastName].empty()) fields.lastName = row[kSubLastName];
    if (!row[kSubFirstName].empty()) fields.firstName = row[kSubFirstName];
    if (!row[kContactName].empty()) fields.contactName = row[kContactName];
    if (!row[kContactPhone].empty()) fields.contactPhone = row[kContactPhone];
    fields.subId = row[kSubId];
    fields.testProd = row[kTestProd];
}

void WizardFlow::saveCarrierPage() {
    if (carrierIndex_ < 1 || carrierIndex_ > static_cast<int>(chosen.size())) return;
    WizardCarrierRow& row = chosen[carrierIndex_ - 1];
    row[kSubLastName] = fields.lastName;
    row[kSubFirstName] = fields.firstName;
    row[kContactName] = fields.contactName;
    // The phone's digits, as the carrier setup window stores them (the
    // page's mask adds its brackets, blank and hyphen back when shown).
    row[kContactPhone] = common::RemoveNonNumeric(std::string_view(fields.contactPhone));
    row[kSubId] = fields.subId;
    // Y marks a carrier whose logon is its submitter ID, so the two texts are kept equal;
    // otherwise the logon is left alone.
    if (row[kBbsIdIsSubId] == "Y") row[kBbsId] = fields.subId;
    row[kTestProd] = fields.testProd;
}

namespace {

namespace stdfs = std::filesystem;

// The character a separator code of a row stands for ("" for none).
std::string separatorOf(const std::string& code) {
    if (code.empty()) return {};
    char* end = nullptr;
    const long long n = std::strtoll(code.c_str(), &end, 10);
    // The whole text must be a number: 42 yields SeparatorChar(42), while 42x stops at the x and
    // yields no character.
    return end && *end == '\0' ? carriers::SeparatorChar(n) : std::string();
}

// A folder name of the carrier list that stays inside the folder it is
// joined to.
bool plainFolderName(const std::string& name) {
    // The backslash is refused too, although a POSIX system takes it as an ordinary character,
    // because stored paths may use it as a separator.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// The carrier's rule matrices from the support archive, unpacked into a
// temporary folder of their own and read there; nullopt when the archive
// holds none of them.
std::optional<std::map<std::string, carriers::ElementLimit>> archiveElementLimits(const std::string& dataFolder,
                                                                                  const std::string& abbr,
                                                                                  const std::string& password) {
    const stdfs::path archive = stdfs::path(dataFolder) / carriers::kSupportArchive;
    if (!fs::exists(archive)) return std::nullopt;
    std::error_code ec;
    std::string pattern = (stdfs::temp_directory_path(ec) / "qm-wizard-matrix-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters in place, so own can only be built
    // afterwards. Without a temporary folder the answer is nullopt, as for a missing archive.
    if (ec || ::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    const stdfs::path own(pattern);
    // Deletes the unpacked files on each way out, exceptions included. It refers to own and must
    // be declared after it; errors are dropped because a destructor must not throw.
    struct Removed {
        const stdfs::path& folder;
        ~Removed() {
            std::error_code ignored;
            stdfs::remove_all(folder, ignored);
        }
    } removed{own};
    const std::string suffix = "." + carrierSupportSuffix(abbr);
    bool found = false;
    // Either table is enough. For AV the first pattern is AVMATRIX.* followed by the carrier's
    // suffix.
    for (const char* table : {"MATRIX", "UBMTRX"}) {
        const zip::ExtractResult r =
            zip::extract(fs::resolveCaseBlind(archive), own, abbr + table + ".*" + suffix, password, true);
        found = found || !r.extracted.empty();
    }
    if (!found) return std::nullopt;
    // The suffix is taken off so that the tables are read under their plain names: with a suffix
    // of .X, AVMATRIX.DBF.X becomes AVMATRIX.DBF.
    for (const fs::Entry& entry : fs::list(own, "*" + suffix)) {
        if (entry.name.size() <= suffix.size()) continue;
        std::string error;
        fs::renameFile(entry.path, own / entry.name.substr(0, entry.name.size() - suffix.size()), &error);
    }
    // The limits are complete before removed deletes the folder, as locals are destroyed after the
    // return value is made.
    return carriers::CarrierValueElementLimits(own, abbr);
}

}  // namespace

std::map<std::string, carriers::ElementLimit> chosenCarrierElementLimits(const std::string& dataFolder,
                                                                         const WizardCarrierRow& row,
                                                                         const std::string& earlierFolder,
                                                                         const std::string& archivePassword) {
    const std::string& abbr = row.abbr();
    // The abbreviation becomes part of file patterns, so an unusable one ends here with no limits.
    if (!common::IsUsableCarrierAbbr(abbr)) return {};
    // Only nullopt leads on to the folders; a map from the archive is final, even an empty one.
    if (auto limits = archiveElementLimits(dataFolder, abbr, archivePassword)) return *limits;
    // A carrier the archive does not hold is installed from the earlier
    // installation's folder, or keeps the one it has.
    const std::string folder = carriers::MasterFolderName(row[kCarPath]);
    // The name is joined to a base folder below, and a slash or .. could lead out of it.
    if (!plainFolderName(folder)) return {};
    for (const std::string& base : {earlierFolder, dataFolder}) {
        if (base.empty()) continue;
        const std::string place = fs::EndingSlash(base) + folder;
        // The first folder that exists decides, even if it yields no limits, so the earlier
        // installation goes before the data folder.
        if (fs::isFolder(place)) return carriers::CarrierValueElementLimits(place, abbr);
    }
    return {};
}

std::optional<std::string> carrierPageRefusal(const CarrierPageFields& f, const WizardCarrierRow& row,
                                              const std::map<std::string, carriers::ElementLimit>& limits) {
    std::string idCaption = f.subIdLabel;
    while (!idCaption.empty() && (idCaption.back() == ':' || idCaption.back() == ' ')) idCaption.pop_back();
    if (idCaption.empty()) idCaption = "Submitter ID";
    const std::string lastCaption = "Submitter Last or Organization Name";
    // Tested in the form saveCarrierPage stores: (555) 123-4567 counts as 5551234567, without the
    // mask's characters.
    const std::string phone = common::RemoveNonNumeric(std::string_view(f.contactPhone));
    const std::string separators =
        separatorOf(row[kElement]) + separatorOf(row[kSubElement]) + separatorOf(row[kSegment]);
    // Runs before the length test, so its message wins when a value would fail both.
    if (auto refusal = carriers::ClaimValueRefusal({{idCaption, f.subId},
                                                    {lastCaption, f.lastName},
                                                    {"Submitter First Name", f.firstName},
                                                    {"Contact Person", f.contactName},
                                                    {"Contact Phone", phone},
                                                    {"Test or Production Mode", f.testProd}},
                                                   separators))
        return refusal;
    std::vector<carriers::TypedColumnValue> typed = {
        {idCaption, "SUB_ID", f.subId},
        {lastCaption, "SUB_LSNM", f.lastName},
        {"Submitter First Name", "SUB_FSNM", f.firstName},
        {"Contact Person", "CONTACT_NM", f.contactName},
        {"Contact Phone", "CONTACT_PH", phone},
        {"Test or Production Mode", "TEST_PROD", f.testProd}};
    // The submitter ID is the carrier's logon too when the row says so.
    if (row[kBbsIdIsSubId] == "Y") typed.push_back({idCaption, "BBSUSERID", f.subId});
    return carriers::CarrierValueLengthRefusal(typed, limits);
}

}  // namespace qm::setup

namespace qm::setup {

// Derives the first page's AltaPoint answers from one picked file: AB01.dbf gives the prefix AB,
// ADS_CDX and version 5, while AB01.adt gives ADS_ADT and version 6. The extension is compared
// without regard to case.
DataFilePick pickAltaPointDataFile(const std::string& file) {
    DataFilePick pick;
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    const bool adt = common::UCase(extension) == "ADT";
    pick.tableType = adt ? "ADS_ADT" : "ADS_CDX";
    pick.version = adt ? 6 : 5;
    // Drops the two characters before the dot: in AB01.dbf the dot is at 4, so 4 - 2 leaves AB.
    // The test for more than 2 keeps the unsigned subtraction from wrapping and leaves the prefix
    // unset for 01.dbf.
    if (dot != std::string::npos && dot > 2) pick.prefix = name.substr(0, dot - 2);
    pick.folder = fs::EndingSlash(path.parent_path().string());
    return pick;
}

// C:\forms\a.lci gives C:\forms\, a path already ending in a separator comes back whole, and a
// bare file name gives an empty text.
std::string formFolderFromLastPath(const std::string& firstLine) {
    if (!firstLine.empty() && (firstLine.back() == '\\' || firstLine.back() == '/')) return firstLine;
    const std::size_t cut = firstLine.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : firstLine.substr(0, cut + 1);
}

}  // namespace qm::setup
