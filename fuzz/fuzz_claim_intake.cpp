// Feeds arbitrary bytes to the claim-file intake as a working copy in a data
// folder holding the support tables (segment catalogues, CARRIER, RCVIDS):
// recognition rewrites it, the claims are counted, and the load puts an X12
// file into RAW_ANSI or an NSF file into RAW_NSF, with HIST_TMP. Every box
// is answered as a user would go on (Ignore in the error box, else the first
// button); the steps report their failures through those boxes, so nothing
// may come out of them. The value oracle: the file's encoding is the one its
// whole text decides, and the working copy taken up again is read in it;
// every value loaded goes through the finished file's
// gate as the fold of what came in, within its element, or is refused naming
// the element; every element the matrix requires that the checks read as a
// value goes out with one; the validation's cut and upper-casing keep whole
// letters; the history keeps the names as they go out (printable ASCII
// capitals).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "common/line_ends.h"
#include "common/shared_values.h"
#include "fuzz_scratch.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "value_oracle.h"
#include "intake/claim_file_reader.h"
#include "intake/recognition.h"
#include "intake/x12_load.h"
#include "platform/dialogs/prompter.h"
#include "platform/fs/fs.h"
#include "tests/support/fixture_tables.h"

namespace {

namespace stdfs = std::filesystem;

class GoingOnPrompter : public qm::dlg::Prompter {
public:
    qm::dlg::UserReply messageBox(const std::string&, const std::string&, qm::dlg::Buttons buttons, qm::dlg::Icon,
                                  int) override {
        if (buttons == qm::dlg::Buttons::AbortRetryIgnore) return qm::dlg::UserReply::Ignore;
        return qm::dlg::repliesOf(buttons).front();
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
};

// A data folder with the support tables, in memory where the system has a
// memory file system. What a run adds (raw tables, HIST_TMP, the error log)
// is removed before the next, so every run starts from the same folder.
class DataFolder {
public:
    DataFolder() {
        qm::testsupport::makeTablesFromFolder(stdfs::path(QM_FIXTURES_DIR) / "support", path);
        for (const auto& entry : stdfs::directory_iterator(path)) support.insert(entry.path().filename().string());
    }
    void clean() const {
        std::error_code ec;
        for (const auto& entry : stdfs::directory_iterator(path, ec))
            if (!support.count(entry.path().filename().string())) stdfs::remove_all(entry.path(), ec);
    }

    qm::fuzzing::ScratchFolder scratch{"intake"};
    const stdfs::path& path = scratch.path;
    std::set<std::string> support;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static DataFolder folder;
    folder.clean();
    const stdfs::path workingCopy = folder.path / "MC261212.pef";
    if (!qm::fs::writeFile(workingCopy, std::string_view(reinterpret_cast<const char*>(data), size), true))
        std::abort();

    qm::common::SharedValues shared;
    shared.DataFolder = folder.path.string();
    shared.CurrentClaimFile = workingCopy.string();
    GoingOnPrompter prompter;
    qm::intake::NullIntakeProgress progress;

    qm::intake::RecordParseFile(shared, prompter, progress, workingCopy);
    if (shared.CurrentClaimFile == qm::intake::kStopped) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view afterMark = input.starts_with(qm::intake::kByteOrderMark) ? input.substr(3) : input;
    const bool x12 = afterMark.starts_with("ISA");
    // The file's encoding is the one its whole text decides as its values
    // are read: an X12 file's with its CR LF pairs removed.
    const std::string text = x12 ? qm::common::withoutCrLf(input) : std::string(input);
    if (shared.ClaimFileEncoding != qm::common::textEncodingName(qm::common::DecideTextEncoding(text))) std::abort();
    // The working copy taken up again (Last File) is read in the encoding
    // decided for the claim file (its separators printable ASCII: a
    // separator of the upper half is no claim file's).
    const auto ascii = [](const std::string& one) {
        return one.size() == 1 && static_cast<unsigned char>(one[0]) >= 0x20 && static_cast<unsigned char>(one[0]) < 0x7F;
    };
    if (x12 && ascii(shared.ElementSeparator) && ascii(shared.SubElementSeparator) && ascii(shared.SegmentTerminator)) {
        const stdfs::path again = folder.path / "MC261212.wrk";
        if (!qm::fs::writeFile(again, qm::fs::readFile(workingCopy).value_or(""), true)) std::abort();
        qm::common::SharedValues later;
        later.DataFolder = shared.DataFolder;
        later.CurrentClaimFile = again.string();
        qm::intake::RecordParseFile(later, prompter, progress, again);
        if (later.CurrentClaimFile == qm::intake::kStopped || later.ClaimFileEncoding != shared.ClaimFileEncoding)
            std::abort();
    }
    shared.TotalClaimCount = qm::intake::GetClaimCount(shared, prompter, progress, workingCopy);
    qm::intake::DBFMerge(shared, prompter, progress, workingCopy);

    if (shared.ClaimFileFormat != "ANSI" || shared.ElementSeparator.size() != 1 ||
        shared.SubElementSeparator.size() != 1 || shared.SegmentTerminator.size() != 1)
        return 0;
    const qm::finishing::Separators claim{shared.ElementSeparator[0], shared.SubElementSeparator[0],
                                          shared.SegmentTerminator[0]};
    qm::finishing::ValueRules rules;
    rules.encoding = qm::common::textEncodingFromName(shared.ClaimFileEncoding);
    // The elements the tests' Medicare matrix requires.
    static const std::set<std::string> required =
        qm::fuzzing::requiredElements(std::string(QM_FIXTURES_DIR) + "/validation/carrier/MCMATRIX.csv");
    if (required.empty()) std::abort();
    qm::db::Database db(folder.path);
    if (db.tableExists("RAW_ANSI")) {
        const qm::db::RowSet rows = db.queryAll("SELECT RAWDATA, RAWDATA2 FROM RAW_ANSI");
        for (std::size_t i = 0; i < rows.rows.size(); ++i) {
            const std::string segment = qm::db::asText(rows.rows[i][0]) + qm::db::asText(rows.rows[i][1]);
            qm::fuzzing::checkGate(segment, claim, rules);
            qm::fuzzing::checkRequired(segment, claim, rules, required);
            qm::fuzzing::checkFileReading(segment, claim, rules);
            for (std::string_view v : qm::fuzzing::valuesOf(segment, claim)) {
                qm::fuzzing::checkCutAndCase(v, rules.encoding);
                qm::fuzzing::checkBlank(v, rules.encoding);
            }
        }
    }
    // A carrier setup value in this file keeps its own reading too.
    qm::fuzzing::checkSetupValue(input.substr(size / 2), claim, rules);
    if (db.tableExists("HIST_TMP")) {
        const qm::db::RowSet rows = db.queryAll("SELECT LNAME, FNAME, PROVIDER FROM HIST_TMP");
        for (const auto& row : rows.rows)
            for (const auto& value : row)
                for (char c : qm::db::asText(value))
                    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
                        (c >= 'a' && c <= 'z'))
                        std::abort();
    }
    return 0;
}
