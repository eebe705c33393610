// The setup wizard's pages and what Next, Back and Cancel do on each: the
// checks of the first page, the agreement, the chosen carriers, the
// carrier-options page that steps through the chosen rows (passing over
// "ZZ"), and the finish page. The window holds the controls and hands their
// state in and out through the structures below; questions and failed
// checks go through the message-box port.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "carriers/claim_values.h"
#include "platform/dialogs/prompter.h"
#include "setup/wizard_carrier_row.h"

namespace qm::setup {

enum class WizardPage { Intro = 0, Agreement = 1, Carriers = 2, CarrierOptions = 3, Finish = 4 };

// The help topic of a page.
std::int32_t helpTopic(WizardPage page);

// The first page's choices.
struct FirstPageChoices {
    bool isAltaPoint = false;
    int apVersion = 7;             // 7, 6 or 5: the version list's choice
    std::string apTableType;       // "postgres", "ADS_ADT" or "ADS_CDX"
    std::string apDataPath;
    std::string apPrefix;
    std::string pgServer;
    std::string ap7Practice;       // the practice list's selection, "" when none
    std::string formPath;
    bool upgrade = false;
    std::string existingFolder;
};

// The carrier-options page's boxes.
struct CarrierPageFields {
    std::string carrierName;  // shown
    std::string abbr;         // shown
    std::string subIdLabel;   // "Carrier Assigned Submitter ID:" or "Availity User ID:"
    std::string subId;
    std::string testProd;
    std::string lastName;
    std::string firstName;
    std::string contactName;
    std::string contactPhone;  // as typed; the row keeps its digits
};

// The message for the first value of the carrier-options page that cannot
// be stored for `row`'s carrier as it stands, by the rules of the carrier
// setup window: a separator of the claim file (the standard ones, the
// carrier's own, or one its fold gives), a character with no form in the
// X12 character set (the euro sign, a control character other than a tab
// or line break), a value longer than its CARRIER column, or one that folded
// is longer than the X12 element the carrier's rule matrices fill with it
// (`limits`). nullopt when every value may be stored; a letter that folds
// (an accent, "Æ") is stored as typed and goes out as its plain form.
std::optional<std::string> carrierPageRefusal(const CarrierPageFields& fields, const WizardCarrierRow& row,
                                              const std::map<std::string, carriers::ElementLimit>& limits);

// The X12 elements a chosen carrier's values fill, from the rule matrices it
// will be installed with: its members of the support archive in the data
// folder (unpacked into a temporary folder of their own, removed after);
// when the archive holds none, its folder in the earlier installation
// (`earlierFolder`, upgrades) or in the data folder. Empty when none of them
// can be read.
std::map<std::string, carriers::ElementLimit> chosenCarrierElementLimits(const std::string& dataFolder,
                                                                         const WizardCarrierRow& row,
                                                                         const std::string& earlierFolder,
                                                                         const std::string& archivePassword);

inline constexpr const char* kCannotMoveTitle = "Cannot Move to Next Step...";
inline constexpr const char* kNoCarriersText =
    "You cannot continue without selecting ANY carriers. Please select a carrier to submit claims to. You may "
    "later remove the carrier if you wish.";

class WizardFlow {
public:
    WizardFlow(dlg::Prompter& prompter, std::string dataFolder);

    WizardPage page() const { return page_; }
    std::int32_t helpTopicId() const { return helpTopicId_; }
    int carrierIndex() const { return carrierIndex_; }
    int carrierCount() const { return carrierCount_; }
    bool carriersListFilled() const { return carriersListFilled_; }

    FirstPageChoices first;
    bool agreed = false;
    std::vector<WizardCarrierRow> available;
    std::vector<WizardCarrierRow> chosen;
    CarrierPageFields fields;
    // The support archive's password, for reading the chosen carriers' rule
    // matrices; unset, only the carrier folders are read.
    std::function<std::string()> supportArchivePassword;

    // Next on the page in view; true when the page changed.
    bool next();
    // Back on the page in view.
    void back();
    // Cancel: asks; true when the user chose Yes.
    bool cancel();

    // The subset of `fields` a row shows, and the row that the fields store into.
    void loadCarrierPage();
    void saveCarrierPage();

private:
    void fail(const std::string& text);
    bool firstPageChecks();
    void moveTo(WizardPage page);
    bool finishPreparation();

    dlg::Prompter& prompter_;
    std::string dataFolder_;
    WizardPage page_ = WizardPage::Intro;
    std::int32_t helpTopicId_ = 2000;
    int carrierIndex_ = 0;
    int carrierCount_ = 0;
    bool carriersListFilled_ = false;
};

}  // namespace qm::setup

namespace qm::setup {

// What picking an AltaPoint data file sets: a ".adt" file (any case) means
// AltaPoint 6 ("ADS_ADT"), any other AltaPoint 5 ("ADS_CDX"); the prefix is
// the name before its last "." less its last two characters (nullopt when
// that leaves nothing, or the name has no "."); the folder ends in '/'.
struct DataFilePick {
    std::string tableType;
    int version = 5;
    std::optional<std::string> prefix;
    std::string folder;
};
DataFilePick pickAltaPointDataFile(const std::string& file);

// The form folder named by the first line of the practice system's
// Lmlocal.dat: the line when it ends in a separator, else cut after its last
// separator ("" when it has none).
std::string formFolderFromLastPath(const std::string& firstLine);

}  // namespace qm::setup
