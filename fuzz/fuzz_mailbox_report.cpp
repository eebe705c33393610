// Feeds bytes as a report in the mailbox: the preview of its row (kind,
// translation, batch note, unpacking of an archive), Open Report and the
// one-segment-per-line copy of a claim file. Checks that the recorded note of
// a 997 is one of its two forms and that the copy holds every byte of the
// report besides line breaks. A note says "OK" only for an acknowledgment
// that arrived whole, and an unknown batch only for one that did not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/fs/fs.h"
#include "responses/ack_translation.h"
#include "responses/mailbox_commands.h"
#include "responses/x12_envelope.h"
#include "fuzz_scratch.h"

namespace {

using qm::fuzzing::IgnoringPrompter;

class NoHandOvers : public qm::responses::MailboxHandOvers {
public:
    void openInNotepad(const std::string&) override {}
    void getMail(const std::string&) override {}
    void showAckDetail(const std::string&) override {}
};

struct ScratchFolder : qm::fuzzing::ScratchFolder {
    ScratchFolder() : qm::fuzzing::ScratchFolder("mailbox") {
        std::ofstream(path / "997CODES") << "AK304,8,\"Segment Has Data Element Errors\"\r\nAK403,1,Missing\r\n";
        qm::common::tables::CreateReportsTable(path);
    }
};

std::string withoutLineBreaks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace stdfs = std::filesystem;
    static ScratchFolder folder;
    static IgnoringPrompter prompter;
    static qm::dlg::ScriptedFileChooser chooser;
    static NoHandOvers handOvers;
    static qm::common::SharedValues shared;
    shared.DataFolder = folder.path.string();
    shared.TempFileList.clear();
    const std::string input(reinterpret_cast<const char*>(data), size);

    // Each run starts from the report alone in its folder and RPTS.
    std::error_code ec;
    for (const auto& entry : stdfs::directory_iterator(folder.path, ec))
        if (entry.path().filename() != "997CODES" && entry.path().filename() != "RPTS.dbf")
            stdfs::remove_all(entry.path(), ec);
    qm::db::Database db(folder.path);
    db.exec("DELETE FROM RPTS");
    db.pack("RPTS");
    const std::string report = (folder.path / "report.txt").string();
    qm::fs::writeFile(report, input);
    db.exec("INSERT INTO RPTS (FILE, \"FROM\") VALUES (?, 'MC')", {report});

    const qm::responses::MailboxContext context{shared, prompter, chooser, handOvers};
    qm::responses::MailboxList list;
    list.append({report, "", "MC", "", "", "", ""});
    list.selected = {true};
    qm::responses::PreviewReport(context, list);
    // A note is one of its forms, and "OK" only for a whole acknowledgment.
    const qm::responses::NormalisedAck ack = qm::responses::normaliseAck(input);
    const bool whole = qm::responses::checkEnvelope(ack.lines, ack.separators.element.empty() ? '\0' : ack.separators.element[0],
                                                    ack.separators.terminator.empty() ? '\0' : ack.separators.terminator[0])
                           .whole();
    for (const qm::responses::MailboxRow& row : list.rows) {
        if (row.type != qm::responses::kTypeAck) continue;
        if (!row.note.starts_with("Errors Reported on Batch ") && !row.note.starts_with("Claim Batch ") &&
            !row.note.starts_with("Incomplete Report on Batch ") &&
            row.note != "Incomplete Report on an Unknown Batch!" &&
            row.note != "Errors Reported on an Unknown Batch! (Incomplete Report)")
            std::abort();
        if (row.note.ends_with(" OK") && !whole) std::abort();
        // Only a cut acknowledgment leaves its batch unknown.
        if (row.note.find("an Unknown Batch") != std::string::npos && whole) std::abort();
    }

    qm::fs::writeFile(report, input);
    list.rows.assign(1, {report, "", "MC", "", "", "", ""});
    list.selected = {true};
    qm::responses::OpenReports(context, list);

    qm::fs::writeFile(report, input);
    const stdfs::path copy = qm::responses::writeClaimFileUnwrapped(report);
    const std::string written = qm::fs::readFile(copy).value_or("");
    if (withoutLineBreaks(written) != withoutLineBreaks(input)) std::abort();
    return 0;
}
