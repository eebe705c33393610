// The AltaPoint 7 service-line query: the selection window's options and
// ranges over the practice database's own tables (billing, billing_detail,
// insurance, patient, provider_id, employee), every typed value bound.
#pragma once

#include "altapoint/selection_query.h"

namespace qm::altapoint::ap7 {

inline constexpr const char* kReprintAll = "Reprint All!";

// The select list and FROM clause, ending with a blank.
extern const char* const kAP7LineSelect;
// " ORDER BY billing.patient, billing.invoice;": the lines of one invoice
// come together.
extern const char* const kAP7OrderBy;

// Throws SelectionError naming the field for an invoice that is no whole
// number or a date that is no date.
SelectionQuery BuildAP7SelectionQuery(const SelectionCriteria& criteria);

}  // namespace qm::altapoint::ap7
