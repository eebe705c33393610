// What a work table is made of: its name, its file in the folder, its fields
// in order, and whether the file is kept from other users of the machine.
#pragma once

#include <string>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::common::tables {

using Layout = std::vector<dbf::FieldDef>;

struct TableDef {
    std::string table;     // the name SQL uses
    std::string fileName;  // the file created in the folder
    Layout fields;         // in column order, names upper-case as stored
    bool ownerOnly = false;  // patient data or passwords: stays 0600 when rebuilt
};

}  // namespace qm::common::tables
