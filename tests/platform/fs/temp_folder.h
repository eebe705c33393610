// The fs tests' fixture: a fresh folder, removed afterwards.
#pragma once

#include "../../support/temp_folder.h"

namespace qm::fs::test {

using TempFolder = qm::testsupport::TempFolderTest;

}  // namespace qm::fs::test
