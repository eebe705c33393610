// Feeds bytes as a 277 claim-status file to the translation, with a small
// 277CODES table in a scratch data folder. Checks that the translation ends,
// starts with its title block, and that long texts wrap into short lines
// that give the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/word_wrap.h"
#include "platform/db/database.h"
#include "responses/claim_status_translation.h"
#include "fuzz_scratch.h"

namespace {

using qm::fuzzing::IgnoringPrompter;

// The scratch data folder with a small 277CODES table.
struct ScratchFolder : qm::fuzzing::ScratchFolder {
    ScratchFolder() : qm::fuzzing::ScratchFolder("277") {
        qm::db::Database db(path);
        using qm::dbf::FieldType;
        db.createTable("277CODES", {{"CODE", FieldType::Character, 10, 0},
                                    {"CODE_TYPE", FieldType::Character, 10, 0},
                                    {"MEANING", FieldType::Character, 254, 0},
                                    {"REJECTION", FieldType::Character, 1, 0}});
        const char* rows[][4] = {
            {"A3", "CATEGORY", "Returned as unprocessable claim, rejected and not entered into adjudication", "R"},
            {"A1", "CATEGORY", "Receipt", ""},
            {"21", "STATUS", "Entity's identifier is missing", ""},
            {"20", "STATUS", "Accepted", ""},
            {"85", "ENTITY", "Billing Provider", ""}};
        for (const auto& r : rows)
            db.exec("INSERT INTO \"277CODES\" VALUES (?, ?, ?, ?)",
                    {std::string(r[0]), std::string(r[1]), std::string(r[2]), std::string(r[3])});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder folder;
    static IgnoringPrompter prompter;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string text = input;
    const std::string out = qm::responses::Translate277(text, folder.path, prompter);
    if (out.rfind(std::string(80, '-') + "\r\n", 0) != 0) std::abort();

    // Wrapping a text without line breaks of its own: every line at most 62
    // characters, and nothing lost but the two-blank indents.
    if (input.find_first_of("\r\n") == std::string::npos) {
        const std::string wrapped = qm::common::WordWrapText(input, 62);
        std::size_t start = 0;
        std::string joined;
        for (bool first = true;; first = false) {
            const std::size_t end = wrapped.find("\r\n", start);
            const std::string line = wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (input.size() > 62 && line.size() > 62) std::abort();
            if (!first && !line.starts_with("  ")) std::abort();
            joined += first ? line : line.substr(2);
            if (end == std::string::npos) break;
            start = end + 2;
        }
        if (joined != input) std::abort();
    }
    return 0;
}
