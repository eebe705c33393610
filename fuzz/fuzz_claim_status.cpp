// Feeds bytes as a 277 claim-status file to the translation, with a small
// 277CODES table in a scratch data folder. Checks that the translation ends,
// starts with its title block, and that long texts wrap into short lines
// that give the text back. A 277 of 1 to 40 claims shaped by the bytes, both
// NM1 codes of each loop, checks that each claim names only its own people.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A 277 the bytes shape: 1 to 40 claims, each under a provider level of its
// own or the one before (its provider coded 85 or 1P, or not named), its
// subscriber named IL or not, its patient coded QC or 03 at a dependent
// level, QC at the subscriber level, or not named; the file whole or cut at
// any byte. Every claim's row names only its own subscriber and patient, and
// stands under its own provider's heading.
void shapedStatusFile(const std::uint8_t* data, std::size_t size, const std::filesystem::path& folder,
                      qm::dlg::Prompter& prompter) {
    std::size_t at = 0;
    auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
    const std::size_t claims = 1 + next() % 40;
    struct Claim {
        std::string subscriber, patient, provider;
    };
    std::vector<Claim> expected;
    std::string text =
        "ISA*00*          *00*          *ZZ*12345          *ZZ*QMSUBMIT01     *261214*0800*U*00401*000000889*0*P*:~"
        "GS*HN*12345*QMSUBMIT01*20261214*0800*89*X*004010X070~ST*277*0001~HL*1**20*1~NM1*PR*2*ACME~HL*2*1*21*1~"
        "NM1*41*2*BILLING~";
    int hl = 2, providerHl = 0, segments = 6;
    std::string provider;
    for (std::size_t k = 0; k < claims; ++k) {
        char id[8];
        std::snprintf(id, sizeof id, "%02zu", k);
        const unsigned form = next();
        if (k == 0 || (form & 1)) {
            providerHl = ++hl;
            text += "HL*" + std::to_string(hl) + "*2*19*1~";
            ++segments;
            const unsigned code = (form >> 1) % 3;
            provider = code == 2 ? "(not named)" : std::string("ORG") + id;
            if (code < 2) {
                text += std::string("NM1*") + (code == 0 ? "85" : "1P") + "*2*ORG" + id + "~";
                ++segments;
            }
        }
        Claim c{"", "", provider};
        const int subscriberHl = ++hl;
        text += "HL*" + std::to_string(hl) + "*" + std::to_string(providerHl) + "*22*1~";
        ++segments;
        if (form & 8) {
            text += std::string("NM1*IL*1*L") + id + "*F" + id + "~";
            c.subscriber = std::string("F") + id + " L" + id;
            ++segments;
        }
        const unsigned patient = (form >> 4) % 4;
        if (patient == 0 || patient == 1) {
            text += "HL*" + std::to_string(++hl) + "*" + std::to_string(subscriberHl) + "*23~";
            text += std::string("NM1*") + (patient == 0 ? "QC" : "03") + "*1*P" + id + "*G" + id + "~";
            c.patient = std::string("G") + id + " P" + id;
            segments += 2;
        } else if (patient == 2) {
            text += std::string("NM1*QC*1*P") + id + "*G" + id + "~";
            c.patient = std::string("G") + id + " P" + id;
            ++segments;
        }
        text += std::string("TRN*2*T") + id + "~STC*A1*20261214~";
        segments += 2;
        expected.push_back(c);
    }
    text += "SE*" + std::to_string(segments + 1) + "*0001~GE*1*89~IEA*1*000000889~";
    if (next() & 1) text = text.substr(0, 106 + (next() | next() << 8) % (text.size() - 106));

    const std::string out = qm::responses::Translate277(text, folder, prompter);
    std::string heading;
    for (std::size_t start = 0; start < out.size();) {
        const std::size_t end = std::min(out.find("\r\n", start), out.size());
        const std::string line = out.substr(start, end - start);
        start = end + 2;
        const std::string lead = "The Following Claims are for Provider: ";
        if (line.starts_with(lead)) heading = line.substr(lead.size());
        // A claim's row: 80 columns, its trace "Tkk" at column 61.
        if (line.size() != 80 || line[60] != 'T' || !std::isdigit(static_cast<unsigned char>(line[61])) ||
            !std::isdigit(static_cast<unsigned char>(line[62])) || line[63] != ' ')
            continue;
        const std::size_t k = static_cast<std::size_t>(std::stoi(line.substr(61, 2)));
        if (k >= expected.size()) std::abort();
        auto cell = [&](std::size_t column, std::size_t width) {
            std::string v = line.substr(column - 1, width);
            while (!v.empty() && v.back() == ' ') v.pop_back();
            return v;
        };
        if (cell(12, 15) != expected[k].subscriber) std::abort();
        if (cell(38, 22) != expected[k].patient) std::abort();
        if (heading != expected[k].provider) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder folder;
    static IgnoringPrompter prompter;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string text = input;
    const std::string out = qm::responses::Translate277(text, folder.path, prompter);
    if (out.rfind(std::string(80, '-') + "\r\n", 0) != 0) std::abort();
    shapedStatusFile(data, size, folder.path, prompter);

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
