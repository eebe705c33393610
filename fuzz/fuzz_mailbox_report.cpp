// Feeds bytes as a report in the mailbox: the preview of its row (kind,
// translation, batch note, unpacking of an archive), Open Report and the
// one-segment-per-line copy of a claim file. Checks that the recorded note of
// a 997 is one of its two forms and that the copy holds every byte of the
// report besides line breaks. A note says "OK" only for an acknowledgment
// that arrived whole, and an unknown batch only for one that did not. A 997
// of 1 to 60 batches shaped by the bytes checks each batch's own status,
// the note's width and the preview's listing of every batch.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "platform/dialogs/file_chooser.h"
#include "platform/fs/fs.h"
#include "responses/ack_translation.h"
#include "responses/mailbox_commands.h"
#include "responses/report_view.h"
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

// The properties every note of a 997 answering `batches` has: it fits RPTS's
// NOTE; it leads with errors when a batch has errors, says "OK" only of
// batches that are OK, and names an unknown batch only for a part cut before
// it named one; a note of batches all OK names them "Claim Batch(es) ... OK".
// `shaped`: the batches are numbers (the shaped 997), so every property is
// checked; for any input only the width and what the note leads with.
void checkSeveralBatchNote(const std::string& note, const std::vector<qm::responses::AckBatchStatus>& batches,
                           bool shaped) {
    if (note.size() > qm::responses::kNoteWidth) std::abort();
    bool errors = false, problems = false, ok = false, unknown = false;
    for (const auto& b : batches) {
        errors = errors || (!b.batch.empty() && b.errors);
        problems = problems || b.batch.empty() || b.errors || !b.whole;
        ok = ok || (!b.batch.empty() && b.whole && !b.errors);
        unknown = unknown || b.batch.empty();
    }
    if (errors != note.starts_with("Errors Reported on ")) std::abort();
    if (!problems && !note.starts_with("Claim Batch")) std::abort();
    if (!shaped) return;
    if ((note.find(" OK") != std::string::npos) != ok) std::abort();
    if (unknown != (note.find("Unknown Batch") != std::string::npos)) std::abort();
    // The first batch with errors is always named.
    for (const auto& b : batches)
        if (!b.batch.empty() && b.errors && b.whole) {
            if (note.find(b.batch) == std::string::npos) std::abort();
            break;
        }
}

// A 997 the bytes shape: 1 to 60 batches from 101, each in an interchange
// of its own or all in one, each accepted or rejected with an AK3, the file
// whole or cut at any byte of one batch's part (and the parts after it
// whole). Each batch's status comes from its own part only; the note fits
// its field and the preview's listing names every batch.
void answeredBatches(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    const unsigned form = next();
    const std::size_t count = 1 + next() % 60;
    const bool oneInterchange = (form & 4) != 0;
    std::vector<std::string> parts;
    std::vector<bool> rejected;
    auto control = [](std::size_t n) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%09zu", n);
        return std::string(digits);
    };
    auto isa = [&](std::size_t n) {
        return "ISA*00*          *00*          *ZZ*PAYER          *ZZ*SUBMITTER      *240105*1200*^*00401*" + control(n) +
               "*0*P*:~";
    };
    for (std::size_t b = 0; b < count; ++b) {
        const bool bad = (b < 5 ? (form >> (3 + b)) & 1 : next() & 1) != 0;
        rejected.push_back(bad);
        const std::string batch = std::to_string(101 + b);
        const std::string st = std::to_string(1001 + b);
        std::string set = "ST*997*" + st + "~AK1*HC*" + batch + "~AK2*837*0001~";
        std::size_t segs = 3;
        if (bad) {
            set += "AK3*NM1*15*2010*8~AK4*3**1~AK5*R*5~AK9*R*1*1*0~";
            segs += 4;
        } else {
            set += "AK5*A~AK9*A*1*1*1~";
            segs += 2;
        }
        set += "SE*" + std::to_string(segs + 1) + "*" + st + "~";
        const std::string group = "GS*FA*PAYER*SUBMITTER*20240105*1200*" + std::to_string(b + 1) + "*X*004010~" + set +
                                  "GE*1*" + std::to_string(b + 1) + "~";
        parts.push_back(oneInterchange ? group : isa(b + 1) + group + "IEA*1*" + control(b + 1) + "~");
    }
    const std::size_t cutPart = next() % (count + 1);  // count: nothing cut
    std::string text = oneInterchange ? isa(1) : std::string();
    std::vector<std::size_t> starts;
    for (std::size_t b = 0; b < count; ++b) {
        starts.push_back(text.size());
        std::string part = parts[b];
        // Cut anywhere past its interchange header (which gives the separators).
        if (b == cutPart && !oneInterchange) part = part.substr(0, 106 + (next() | next() << 8) % (part.size() - 106));
        text += part;
    }
    if (oneInterchange) text += "IEA*" + std::to_string(count) + "*" + control(1) + "~";
    const std::vector<qm::responses::AckBatchStatus> batches = qm::responses::acknowledgedBatches(text);
    for (const auto& b : batches) {
        if (b.batch.empty()) {
            // Only a cut part leaves its batch unnamed.
            if (cutPart >= count || oneInterchange || b.whole) std::abort();
            continue;
        }
        if (b.batch.size() > 4) std::abort();
        const std::size_t n = static_cast<std::size_t>(std::stoi(b.batch)) - 101;
        if (n >= count) std::abort();  // a batch the file does not answer
        // Errors are a batch's own: a batch accepted whole never reads as rejected.
        if (b.errors && !rejected[n]) std::abort();
        if (b.whole && rejected[n] && !b.errors) std::abort();
        // A part after the cut one, whole, is whole.
        if (n > cutPart && cutPart < count && !oneInterchange && !b.whole) std::abort();
    }
    // Every batch the whole parts name is named.
    for (std::size_t b = 0; b < count; ++b) {
        if (b == cutPart && !oneInterchange) continue;
        bool named = false;
        for (const auto& s : batches) named = named || s.batch == std::to_string(101 + b);
        if (!named) std::abort();
    }
    if (batches.size() > 1) {
        checkSeveralBatchNote(qm::responses::ackBatchNote(text, 0), batches, true);
        const std::string listing = qm::responses::ackBatchListing(text);
        for (const auto& b : batches)
            if (!b.batch.empty() && listing.find("Batch " + b.batch + "\r\n") == std::string::npos) std::abort();
    }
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
    const std::vector<qm::responses::AckBatchStatus> batches = qm::responses::acknowledgedBatches(input);
    for (const qm::responses::MailboxRow& row : list.rows) {
        if (row.type != qm::responses::kTypeAck) continue;
        if (batches.size() > 1) {
            // A file answering several batches: what the note says of them.
            checkSeveralBatchNote(row.note, batches, false);
            continue;
        }
        if (!row.note.starts_with("Errors Reported on Batch ") && !row.note.starts_with("Claim Batch ") &&
            !row.note.starts_with("Incomplete Report on Batch ") &&
            row.note != "Incomplete Report on an Unknown Batch!" &&
            row.note != "Errors Reported on an Unknown Batch! (Incomplete Report)")
            std::abort();
        if (row.note.ends_with(" OK") && !whole) std::abort();
        // Only a cut acknowledgment leaves its batch unknown.
        if (row.note.find("an Unknown Batch") != std::string::npos && whole) std::abort();
    }
    answeredBatches(data, size);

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
