#include "fixedfile/tovrel_file.h"

#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"

namespace qm::fixedfile {

std::optional<std::filesystem::path> FreeTovrelName(const std::filesystem::path& folder,
                                                    const common::DateTime& day) {
    const std::string stem = "Tovrel" + common::FormatDate(day, "yymmdd");
    const std::filesystem::path plain = folder / (stem + ".txt");
    if (!fs::exists(plain)) return plain;
    for (int n = 1; n <= 1000; ++n) {
        const std::filesystem::path numbered = folder / (stem + "(" + std::to_string(n) + ").txt");
        if (!fs::exists(numbered)) return numbered;
    }
    return std::nullopt;
}

std::filesystem::path CountedCopyPath(const std::filesystem::path& file, long long count) {
    std::string text = file.string();
    text.resize(text.size() >= 4 ? text.size() - 4 : 0);
    return text + "-" + std::to_string(count) + ".txt";
}

bool MakeCountedCopy(const std::filesystem::path& file, long long count, std::string* error) {
    const std::filesystem::path copy = CountedCopyPath(file, count);
    if (fs::exists(copy) && !fs::removeFile(fs::resolveCaseBlind(copy), error)) return false;
    return fs::copyFileOwnerOnly(file, copy, true, error);
}

bool CopyPracticeFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::string& prefix, std::string* error) {
    if (!fs::isFolder(to) && !fs::makeFolders(to, error)) return false;
    for (const fs::Entry& entry : fs::list(from, prefix + "??.*")) {
        const std::string& name = entry.name;
        if (name.size() != prefix.size() + 6) continue;
        const std::string digits = name.substr(prefix.size(), 2);
        const std::string ext = name.substr(prefix.size() + 2);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (!ascii::equalsCaseBlind(ext, ".dbf") && !ascii::equalsCaseBlind(ext, ".cdx") &&
            !ascii::equalsCaseBlind(ext, ".dbt"))
            continue;
        if (!fs::copyFile(from / name, to / name, true, error)) return false;
    }
    return true;
}

}  // namespace qm::fixedfile
