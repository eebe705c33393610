// The custom carrier wizard's logic: the page checks, the abbreviations in
// use, and Finish, which makes a carrier from the answers: the templates of
// Support.zip unpacked into its folder and renamed for its abbreviation, its
// CARRIER row, its receiver IDs routed to it in RCVIDS, and the fixed header
// values written into its rule table <abbr>MATRIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::carriers {

inline constexpr std::int32_t kCustomCarrierHelpTopic = 13000;
inline constexpr std::int32_t kQuestionnaireHelpTopic = 13010;
inline constexpr std::string_view kLicenseFile = "Q5_License.txt";
inline constexpr std::string_view kCannotMoveTitle = "Cannot Move to Next Step...";
inline constexpr std::string_view kExtractingText = "Extracting Necessary Support Files...";
inline constexpr int kWizardPages = 9;

// The answers of the nine pages as the controls hold them.
struct CustomCarrierAnswers {
    // page 1
    bool legalAgree = false;
    // page 2
    std::string nickname;       // txtCarNickName
    std::string ediContact;     // txtEDIContact
    std::string ediPhone;       // txtEDIPhone: the digits typed
    std::string modemPhone;     // txtModemPhone
    std::string abbr;           // txtAbbr, as typed
    // page 3
    bool oneRcvId = true;               // optOneRcvID, else optListofRcvIds
    std::string singleRcvId;            // txtSingleRecevierID
    std::vector<std::string> rcvIds;    // lstRcvIds
    // page 4
    std::string subId;          // txtSubID
    std::string claimsPassword; // txtClaimsPassword
    bool subIsPerson = false;   // OptSubIsPerson, else optSubIsOrg
    std::string subLastName;    // txtSubLastName
    std::string subFirstName;   // txtSubFirstName
    std::string contactPerson;  // txtContactPerson
    std::string contactPhone;   // txtContactPhone: the digits typed
    // page 5: the "Use Other (Specify) :" options and their texts
    bool gs03Other = false;
    std::string gs03;
    bool isa08Other = false;
    std::string isa08;
    bool isa06Other = false;
    std::string isa06;
    bool gs02Other = false;
    std::string gs02;
    bool nm109Other = false;
    std::string nm109;
    // page 6
    std::string receiverName;   // txtContractorName
    bool ref01Other = false;
    std::string ref01;          // cboREF01 text
    bool sbr09Other = false;
    std::string sbr09;          // cboSBR09 text
    // page 7: the separators' combo texts and codes (-1: no separator named)
    std::string elementText = "42=*", subElementText = "58=:", segmentText = "126=~";
    int element = 42, subElement = 58, segment = 126;
    bool elementUseFile = false, subElementUseFile = false, segmentUseFile = false;
    bool unwrap = true;         // optUnwrap, else optKeepWrapped
};

// The widths the answers are stored in: RCVIDS.DESTID and CARRIER_NA, and
// FORMAT of the rule table, which takes the fixed header values.
inline constexpr std::size_t kReceiverIdWidth = 30;
inline constexpr std::size_t kReceiverNameWidth = 60;
inline constexpr std::size_t kRuleValueWidth = 20;

// IsPhoneNumber: at least 7 characters, each a digit, '-', ',', '(' or ')'.
bool IsPhoneNumber(std::string_view text);

// The abbreviations in use: every MCARRIER abbreviation, then those of
// CARRIER that the master list lacks; sorted.
std::vector<std::string> AbbreviationsInUse(const std::filesystem::path& dataFolder);

// The answers with the blanks around their texts taken away, as they are
// checked and stored (the claims password keeps its own).
CustomCarrierAnswers TrimmedAnswers(CustomCarrierAnswers answers);

// CanClickNext: the message of the first failing check of `page` (0 to 8),
// nullopt when the page passes. The abbreviation must be two letters or
// digits, neither the reserved "XX" nor "ZZ", and not in `inUse` (compared
// without regard to case), since it becomes a folder, file names and a
// table name. Every text is checked trimmed, against the column it is
// stored in and, when it goes into the claim file, against the length of
// its X12 element.
std::optional<std::string> CanClickNext(int page, const CustomCarrierAnswers& answers,
                                        const std::vector<std::string>& inUse);

// The lists of page 6 and the separator items of page 7.
const std::vector<std::string>& Ref01Items();
const std::vector<std::string>& Sbr09Items();
std::string SeparatorItem(int code);  // "42=*"

// The code of a list text: the text up to its first '=', blanks trimmed.
std::string ComboCode(std::string_view text);

// The character code a separator combo's text names: an item ("124=|") or a
// typed code ("124") gives its number, one typed character its own code.
// nullopt for anything else and for codes outside 1 to 255.
std::optional<int> SeparatorCode(std::string_view text);

// The checks of pages 1 to 7 again, as Finish runs them before it writes
// anything (the abbreviation's use is not checked again: a second run finds
// the row the first made). The message of the first failing check.
std::optional<std::string> FinishRefusal(const CustomCarrierAnswers& answers);

// One fixed value written into the carrier's rule table.
struct MatrixPatch {
    int segIndex;
    std::string elementId;
    std::string value;
    bool cutToFormat;  // cut to the width of FORMAT
};
std::vector<MatrixPatch> MatrixPatches(const CustomCarrierAnswers& answers);

// NameAs: renames `existing` to `target`; when `target` exists, asks
// "Confirm File Replace" (Yes, No, Cancel) with both files' sizes and dates,
// and replaces it only on Yes. Returns the answer (Yes when none was asked).
dlg::UserReply NameAs(dlg::Prompter& prompter, const std::filesystem::path& existing,
                      const std::filesystem::path& target);

struct CustomCarrierPorts {
    common::SharedValues& shared;
    reg::Store& store;
    dlg::Prompter& prompter;
    std::filesystem::path placesRoot;
    std::function<void(const std::string&)> showAction;  // lblCurrently
    // The window's record of the carrier row its Finish wrote (the
    // abbreviation; "" when none): a Finish pressed again writes its own row
    // again, but never a row another workstation made while the window was
    // open. Null: every row found is taken as this window's.
    std::string* rowWritten = nullptr;
};

// The message of a Finish that found the carrier's row made by another
// workstation while its window was open.
std::string CustomCarrierSetMeanwhileText(const std::string& abbr);

// The message of a Finish that found the data folder's setup taken (`holder`
// names who has it), or could not lock it (`holder` empty).
std::string CustomCarrierTakenText(const std::string& dataFolder, const std::string& holder);

// cmdFinish_Click. Steps that fail show the error box "in cmdFinish_Click";
// false when its Abort ended the run (the window stays open). A second run
// finds the CARRIER row the first made and writes it again. The data
// folder's setup lock is held throughout: a Finish that finds it taken is
// told and makes nothing. The files are made in a folder of the run's own
// and put in place whole; a run that ends without the carrier's row takes
// away what it put there.
bool CreateCustomCarrier(const CustomCarrierPorts& ports, const CustomCarrierAnswers& answers);

}  // namespace qm::carriers
