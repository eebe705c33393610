// What the start-up does with a file named on the command line, by the
// FILE_EXT table (FILE_EXT.dbf in the data folder): the ACTION of the first
// row whose EXT is the file's extension.
#pragma once

#include <optional>
#include <string>

#include "platform/db/database.h"

namespace qm::shell {

enum class FileAction {
    Nothing = 0,
    Process = 1,   // queue it and start the batch run
    Edit = 2,      // open it in the notepad
    Transmit = 3,  // (not done from the start-up: nothing)
    Ask = 4,
};

// The ACTION of the first row for the extension; nullopt when the table is
// missing, it has no row for the extension, or the ACTION is empty.
std::optional<int> storedFileAction(db::Database& dataDb, const std::string& extension);

// What to do: the stored action when it is 0 to 3, else Ask.
FileAction fileActionFor(const std::optional<int>& stored);

// The file-association question's reply: "1" Process, "2" Edit, anything
// else Nothing.
FileAction fileActionFromReply(const std::string& reply);

}  // namespace qm::shell
