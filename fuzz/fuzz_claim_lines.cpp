// Feeds bytes as a claim file to the line reader, in both of its ways of
// ending lines and with small block sizes taken from the first byte, and
// checks that the lines give back the file: joined with CR LF they are the
// file (CR LF only), and no line holds a CR or LF (any line end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "intake/claim_file_reader.h"
#include "fuzz_scratch.h"

namespace {

const std::filesystem::path& scratchFile() {
    static qm::fuzzing::ScratchFolder folder("lines");
    static const std::filesystem::path file = folder.path / "fuzz.pef";
    return file;
}

std::vector<std::string> lines(const std::filesystem::path& file, std::size_t block, qm::intake::LineEnds ends) {
    qm::intake::LineSource source(file, block, ends);
    std::vector<std::string> out;
    std::string_view line;
    while (source.next(line)) out.emplace_back(line);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t block = 1 + data[0] % 8;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::filesystem::path& file = scratchFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));

    // CR LF only: the lines joined by CR LF are the text (a final CR LF ends
    // the last line and adds none).
    const auto crlf = lines(file, block, qm::intake::LineEnds::CrLf);
    std::string joined;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        if (i) joined += "\r\n";
        joined += crlf[i];
    }
    const bool endsInCrLf = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    if (endsInCrLf) joined += "\r\n";
    if (joined != text) std::abort();
    if (lines(file, 4096, qm::intake::LineEnds::CrLf) != crlf) std::abort();

    // Any line end: no line holds one, and the same lines whatever the block size.
    const auto any = lines(file, block, qm::intake::LineEnds::Any);
    for (const std::string& line : any)
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
    if (lines(file, 4096, qm::intake::LineEnds::Any) != any) std::abort();
    return 0;
}
