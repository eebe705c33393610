/*
 * Runs the engine on the stored ports with a copied applier.
 */
#include "validation/validation_service.h"

#include "validation/validation_run.h"

namespace qm::validation {

void ValidationService::dbfCheckforErrors() { validation::dbfCheckforErrors(ports_, applier_); }

}  // namespace qm::validation
