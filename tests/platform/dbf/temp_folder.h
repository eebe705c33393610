// The dbf tests' temporary folder and byte helpers.
#pragma once

#include "../../support/temp_folder.h"

namespace qm::dbf::test {

using qm::testsupport::TempFolder;
using qm::testsupport::readBytes;
using qm::testsupport::writeBytes;
using qm::testsupport::patchBytes;

}  // namespace qm::dbf::test
