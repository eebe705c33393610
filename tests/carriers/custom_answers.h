// Answers of the custom carrier wizard that pass every page: the carrier SU,
// nicknamed SUNRISE HEALTH, with the one receiver ID SR001.
#pragma once

#include "carriers/custom_carrier.h"

namespace qm::carriers::testing {

inline CustomCarrierAnswers passingAnswers() {
    CustomCarrierAnswers a;
    a.legalAgree = true;
    a.nickname = "SUNRISE HEALTH";
    a.ediContact = "Enrolment desk";
    a.ediPhone = "6145550110";
    a.modemPhone = "9,1-614-555-0111";
    a.abbr = "SU";
    a.singleRcvId = "SR001";
    a.subId = "SUB900";
    a.claimsPassword = "PW";
    a.subLastName = "ACME CLINIC";
    a.contactPerson = "JANE CLERK";
    a.contactPhone = "6145550100";
    a.receiverName = "SUNRISE HEALTH PLAN";
    return a;
}

}  // namespace qm::carriers::testing
