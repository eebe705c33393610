// The out-box as a sending doing finds it: the sent marks another program
// left to make are made first (told when some still wait), then the files of
// one carrier listed.
#pragma once

#include <string>
#include <vector>

#include "batch/outbox.h"
#include "batch/sent_marks.h"
#include "platform/db/database.h"
#include "support/pipeline_ports.h"
#include "support/sweep/sweep_program.h"

namespace qm::sweep_program {

inline std::vector<std::string> outboxFilesOf(Context& c, const std::string& carrier) {
    {
        db::Database data(c.shared.DataFolder);
        const int waiting = batch::finishSentMarks(data);
        if (waiting > 0) tell("send", "marks still waiting " + std::to_string(waiting));
    }
    testsupport::ListOutbox outbox;
    batch::OutBoxFillList(outbox.rows, c.shared.DataFolder, c.user);
    std::vector<std::string> files;
    for (const auto& row : outbox.rows.rows())
        if (row.field(2) == carrier && !row.field(4).empty()) files.push_back(row.field(4));
    return files;
}

}  // namespace qm::sweep_program
