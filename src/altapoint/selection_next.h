// The selection window's Next without its window: checks the practice table
// and RCVIDS in the AltaPoint data folder, stores the choices for the next
// pull, and builds the service-line query into the shared values.
#pragma once

#include "altapoint/selection_query.h"
#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::altapoint {

struct SelectionChoices {
    SelectionCriteria criteria;
    bool showInsurancePayments = false;
    bool showPatientPayments = false;
};

// The practice and query a preview was filled from. The preview keeps them
// and puts them back before it hands its claims over, so the generator and
// the billing marks work on that practice whatever another selection chose
// meanwhile.
struct PracticeChoice {
    std::string apDataFolder, practicePrefix, pgDatabase;
    std::string lineSelect, lineWhere, orderBy;
    db::Params lineParams;
    std::string claimType;

    static PracticeChoice of(const common::SharedValues& shared);
    void restore(common::SharedValues& shared) const;
};

// The choices the next pull starts from: PRACTICE, PREFIX and the CK_*
// check boxes under Application Settings.
void StoreSelectionChoices(const SelectionChoices& choices, const std::string& prefix, reg::Store& settings);

// The query left for the preview: APLineSelect, APLineWhere, APOrderBy,
// APLineParams and ClaimType.
void LeaveQueryForPreview(const SelectionQuery& query, common::SharedValues& shared);

// True when the query is built (shared APLineSelect, APLineWhere, APOrderBy,
// APLineParams, APPracticePrefix and ClaimType set) and the preview may open;
// false after a message, with the window to stay open.
bool SelectionNext(const SelectionChoices& choices, common::SharedValues& shared, reg::Store& settings,
                   dlg::Prompter& prompter);

}  // namespace qm::altapoint
