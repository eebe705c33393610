// The batch number rule (intake/batch_number.h) under the names the batch
// run's neighbours use.
#pragma once

#include "intake/batch_number.h"

namespace qm::batch {

using intake::BatchNumberHeld;
using intake::FreeBatchNumber;
using intake::StoreBatchNumber;

}  // namespace qm::batch
