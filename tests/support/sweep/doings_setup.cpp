// The setup roads' doings for the sweeps' program:
//   install  the setup wizard's Finish on a data folder without a carrier
//            table: a new installation of the master carriers AB and CD
//   upgrade  the same, taking over the earlier installation beside the data
//            folder (<data>/../OA): its carriers and its history
//   custom   the custom carrier wizard's Finish for the carrier SU
//   custom-typed  the same with the texts typed drawn from the run's seed
//            (more_roads.h): each page passed, or the first that refuses
//            its values shown, the values corrected and the pages passed
//   move     Carrier Setup: SU's folder changed to <data>/SUMOVED and saved
//   custom-page    the custom carrier wizard's pages passed for SU, with the
//                  drawn texts of custom-typed
//   custom-finish  then its Finish, as those pages left it
// Each does what a user would do after a restart too: the wizard is only
// offered while the data folder has no carrier table, and a custom carrier
// whose abbreviation is taken is not made again (its page refuses it).
#include <exception>
#include <string>
#include <vector>

#include "carriers/carrier_setup.h"
#include "carriers/custom_answers.h"
#include "carriers/custom_carrier.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "setup/earlier_carriers.h"
#include "setup/install_run.h"
#include "setup/wizard_carrier_row.h"
#include "support/sweep/more_roads.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using qm::sweep_program::Context;
using qm::sweep_program::tell;
namespace stdfs = std::filesystem;

const char* endName(setup::InstallEnd end) {
    switch (end) {
    case setup::InstallEnd::Finished: return "Finished";
    case setup::InstallEnd::Aborted: return "Aborted";
    case setup::InstallEnd::Refused: return "Refused";
    }
    return "?";
}

// The setup wizard's Finish, when the start-up offers the wizard.
void install(Context& c, bool upgrade) {
    const char* doing = upgrade ? "upgrade" : "install";
    const std::string data = c.shared.DataFolder;
    if (data.empty()) {
        tell("end", std::string(doing) + " no data folder");
        return;
    }
    if (fs::exists(stdfs::path(data) / "Carrier.dbf")) {
        tell("end", std::string(doing) + " not offered");
        return;
    }
    setup::InstallChoices choices;
    choices.upgrade = upgrade;
    choices.openCarrierScreen = false;
    choices.formPath = (stdfs::path(data).parent_path() / "forms").string();
    if (upgrade) choices.existingFolder = (stdfs::path(data).parent_path() / "OA").string();
    setup::prepareTempCarrierTable(data, upgrade, choices.existingFolder);
    {
        db::Database db(data);
        if (upgrade) {
            choices.chosen = setup::FillCarriersList(db, data);
        } else {
            std::vector<setup::WizardCarrierRow> none;
            for (const auto& row : setup::FillMCarrierListbox(db, false, none))
                if (row.abbr() == "AB" || row.abbr() == "CD") choices.chosen.push_back(row);
        }
    }
    setup::InstallPorts ports;
    tell("end", std::string(doing) + " " + endName(setup::runInstallation(c.store, c.shared, c.user, ports, choices)));
}

const sweep_program::AddDoing installDoing{"install", [](Context& c) { install(c, false); }};
const sweep_program::AddDoing upgradeDoing{"upgrade", [](Context& c) { install(c, true); }};

// The places below the installation (not the second workstation's own).
stdfs::path placesOf(const Context& c) { return stdfs::path(c.shared.DataFolder).parent_path() / "home"; }

const sweep_program::AddDoing customDoing{"custom", [](Context& c) {
    if (c.shared.DataFolder.empty()) {
        tell("end", "custom no data folder");
        return;
    }
    const carriers::CustomCarrierAnswers a = carriers::testing::passingAnswers();
    if (auto refusal = carriers::CanClickNext(2, a, carriers::AbbreviationsInUse(c.shared.DataFolder))) {
        tell("end", "custom refused " + *refusal);
        return;
    }
    // A window opened now: it has written no carrier row yet.
    std::string rowWritten;
    carriers::CustomCarrierPorts ports{c.shared, c.store, c.user, placesOf(c), nullptr, &rowWritten};
    tell("end", std::string("custom ") + (carriers::CreateCustomCarrier(ports, a) ? "Finished" : "Aborted"));
}};

// The wizard's pages passed one by one with `a`, as a user clicks Next:
// the first refusal is shown and the user leaves the wizard.
// A page the drawn texts cannot pass is shown, and the user corrects them.
bool pagesPassed(Context& c, const char* doing) {
    const auto inUse = carriers::AbbreviationsInUse(c.shared.DataFolder);
    bool corrected = false;
    for (int page = 1; page <= 7; ++page) {
        const carriers::CustomCarrierAnswers& a = corrected ? sweep_program::correctedCustomCarrierAnswers()
                                                            : sweep_program::drawnCustomCarrierAnswers();
        if (auto refusal = carriers::CanClickNext(page, a, inUse)) {
            tell("box", "Custom Carrier | " + *refusal);
            const bool taken = page == 2 && refusal->find("has already been used") != std::string::npos;
            if (!corrected && !taken) {
                corrected = true;
                tell("corrected", "page " + std::to_string(page));
                page = 0;
                continue;
            }
            tell("end", std::string(doing) + " refused " + (taken ? "the abbreviation" : "page " + std::to_string(page)));
            return false;
        }
    }
    return true;
}

const sweep_program::AddDoing customTyped{"custom-typed", [](Context& c) {
    if (c.shared.DataFolder.empty()) {
        tell("end", "custom-typed no data folder");
        return;
    }
    if (!pagesPassed(c, "custom-typed")) return;
    const carriers::CustomCarrierAnswers& a = sweep_program::correctedCustomCarrierAnswers();
    std::string rowWritten;
    carriers::CustomCarrierPorts ports{c.shared, c.store, c.user, placesOf(c), nullptr, &rowWritten};
    tell("end", std::string("custom-typed ") + (carriers::CreateCustomCarrier(ports, a) ? "Finished" : "Aborted"));
}};

// The wizard read and acted on apart: its pages passed (the abbreviations
// in use read then), later its Finish as those pages left it.
bool customPagePassed = false;
std::string customRowWritten;  // the row that window's Finish wrote

const sweep_program::AddDoing customPage{"custom-page", [](Context& c) {
    if (c.shared.DataFolder.empty()) {
        tell("end", "custom-page no data folder");
        return;
    }
    if (!pagesPassed(c, "custom-page")) return;
    customPagePassed = true;
    tell("end", "custom-page passed");
}};

const sweep_program::AddDoing customFinish{"custom-finish", [](Context& c) {
    if (!customPagePassed) {
        tell("end", "custom-finish not offered");
        return;
    }
    const carriers::CustomCarrierAnswers& a = sweep_program::correctedCustomCarrierAnswers();
    carriers::CustomCarrierPorts ports{c.shared, c.store, c.user, placesOf(c), nullptr, &customRowWritten};
    tell("end", std::string("custom-finish ") + (carriers::CreateCustomCarrier(ports, a) ? "Finished" : "Aborted"));
}};

const char* endName(carriers::SaveOutcome end) {
    switch (end) {
    case carriers::SaveOutcome::Stored: return "Stored";
    case carriers::SaveOutcome::Rejected: return "Rejected";
    case carriers::SaveOutcome::Aborted: return "Aborted";
    }
    return "?";
}

const sweep_program::AddDoing moveDoing{"move", [](Context& c) {
    if (c.shared.DataFolder.empty()) {
        tell("end", "move no data folder");
        return;
    }
    carriers::CarrierSetup window(c.shared, c.store, c.user, {}, placesOf(c));
    window.loadLists();
    const auto position = window.positionOfAbbr("SU");
    if (!position) {
        tell("end", "move no carrier SU");
        return;
    }
    carriers::CarrierScreen screen = window.LoadCarrierInfo(*position);
    screen.carrierPath = fs::EndingSlash((stdfs::path(c.shared.DataFolder) / "SUMOVED").string());
    tell("end", std::string("move ") + endName(window.SaveCarrierInfo(screen, *position)));
}};

}  // namespace
