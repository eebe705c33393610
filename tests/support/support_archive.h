// The support archive Support.zip as the program's data ships it, built
// from the fixtures into a data folder: the members of the master carriers
// AB and CD (their rule tables made from the sample tables, and a form file
// of AB), and the custom-carrier templates (XXMATRIX.dbf.New with every row
// the wizard fixes, XXVALID.dbf.New, XXCONDIT.dbf.New and ReadMe.txt.New),
// and the application's support tables as "<table>.dbf.app" (RCVIDS,
// ANSI_SEG, UB92_SEG, POSCODES, TOSCODES).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qm::testsupport {

// The members as (name, bytes).
std::vector<std::pair<std::string, std::string>> supportArchiveMembers(const std::filesystem::path& fixtures);

// Writes <data>/Support.zip with the classic password; false on failure.
bool makeSupportArchive(const std::filesystem::path& data, const std::string& password,
                        const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace qm::testsupport
