// Feeds bytes as a received report: both kind detectors, then the 997/TA1
// translation of the notepad and of the mailbox (which rewrites the file one
// segment per line). Checks that the notepad form of the text is the one the
// mailbox writes and that every translation, also of the normalised text,
// starts with its title block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/fs.h"
#include "responses/ack_translation.h"
#include "responses/file_kind.h"
#include "fuzz_scratch.h"

namespace {

using qm::fuzzing::IgnoringPrompter;

// The scratch data folder with a small 997CODES table.
struct ScratchFolder : qm::fuzzing::ScratchFolder {
    ScratchFolder() : qm::fuzzing::ScratchFolder("ack") {
        std::ofstream(path / "997CODES") << "AK304,8,\"Segment Has Data Element Errors\"\r\nAK403,1,Missing\r\n"
                                            "AK502,5,One or More Segments in Error\r\nTA105,024,Invalid\r\n";
    }
};

const char* const kTitleBlock =
    "--------------------------------------------------------------------------------\r\n"
    "                       ANSI 997 Aknowledgement File                             \r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder folder;
    static IgnoringPrompter prompter;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string strict = input;
    const std::string kind = qm::responses::AutoDetectFileType(strict);
    if (input.size() >= 106 && strict.find_first_of("\r\n") != std::string::npos) std::abort();
    if (input.size() < 106 && (!kind.empty() || strict != input)) std::abort();
    const std::string editorKind = qm::responses::AutoDetectFileTypeOfEditor(input);
    if (!editorKind.empty() && input.compare(0, 3, "ISA") != 0) std::abort();

    const qm::responses::AckTranslationContext context{folder.path, prompter,
                                                       *qm::common::DateTime::fromParts(2026, 12, 13)};
    std::string text = input;
    const std::string notepad = qm::responses::Translate997(text, context);
    if (notepad.rfind(kTitleBlock, 0) != 0) std::abort();
    std::string again = text;
    if (qm::responses::Translate997(again, context).rfind(kTitleBlock, 0) != 0) std::abort();

    const std::filesystem::path report = folder.path / "report.997";
    if (!qm::fs::writeFile(report, input)) std::abort();
    const auto preview = qm::responses::PreviewANSI997Handler(report, context);
    if (!preview) std::abort();
    // The payer's file stays as it arrived; the viewer's translation and the
    // preview pane's are the same text.
    if (*qm::fs::readFile(report) != input) std::abort();
    const auto shown = qm::responses::TranslateAckFile(report, context);
    if (!shown || *qm::fs::readFile(preview->translationFile) != shown->text) std::abort();
    return 0;
}
