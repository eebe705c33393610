// The AltaPoint hook-up of the setup wizard: the practice databases of an
// AltaPoint 7 server, and the program's entry in a practice's menu of other
// programs (ten slots of a menu text and a program path in the practice
// table).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/apdb/connection.h"

namespace qm::setup {

inline constexpr const char* kMenuText = "Quillmark Direct Zararudoru Ririvo";
inline constexpr const char* kWrongPasswordText =
    "An incorrect database password was used while trying to setup Quillmark for use with your AltaPoint version. "
    "To set the correct password, first go into AltaPoint and choose HIPAA | Server Passwords and enter a password "
    "there. That same password needs to be used in Quillmark to allow access to your AltaPoint data.";

// The databases of the server that are not templates, by name, leaving out
// exactly "postgres". `connection` is open on the server's template1.
std::vector<std::string> practiceDatabases(apdb::Connection& connection);

// The slot (1..10) the entry goes into: the first whose trimmed menu text is
// empty (a slot without any value counts as empty too) or is the program's
// own text; 0 when all ten hold other programs.
int menuSlot(const std::vector<std::optional<std::string>>& menuTexts);

enum class MenuEntry { Added, PathRenewed, NoFreeSlot };

// Writes the program's entry into the first row of the practice table (the
// table "practice" for AltaPoint 7, prefix + "01" otherwise), reading and
// writing the row in one transaction that holds it locked on AltaPoint 7.
// Errors of the data pass through as apdb::ApdbError.
MenuEntry addProgramToPracticeMenu(apdb::Connection& connection, const std::string& prefix,
                                   const std::string& programPath);

}  // namespace qm::setup

#include <functional>
#include <memory>

#include "common/shared_values.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::setup {

using ConnectionOpener = std::function<std::unique_ptr<apdb::Connection>(const apdb::ConnectionSettings&)>;

// The practice list of the AltaPoint 7 server in the shared settings: the
// names, and the position of the one the setting PRACTICE names (-1 for
// none; a match sets PGLastDatabase). A wrong password shows its message
// and gives nullopt; other errors show the error box naming
// "GetAP7PracticeList" and give nullopt.
struct PracticeList {
    std::vector<std::string> names;
    int preselected = -1;
};
std::optional<PracticeList> GetAP7PracticeList(common::SharedValues& shared, reg::Store& store,
                                               dlg::Prompter& prompter, const ConnectionOpener& open);

// Enters the program (`programPath`) into the chosen practice's menu. Errors
// show the error box naming "AddQ5ToAPMenu"; AltaPoint data this program
// cannot reach, and a menu whose ten slots are taken, show a message. The
// setup goes on in every case.
void AddQ5ToAPMenu(common::SharedValues& shared, reg::Store& store, dlg::Prompter& prompter,
                   const ConnectionOpener& open, const std::string& programPath);

}  // namespace qm::setup
