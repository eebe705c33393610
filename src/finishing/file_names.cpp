/*
 * Chooses the names of finished files and zip archives and decides where a configured name may be
 * written. A name comes either from the carrier, the date and a free two-digit number, or from a
 * pattern whose run of # is filled with digits. Placement then turns a name into a full path or
 * gives the reason it is refused. Nothing here creates a file, though picking a dated name can
 * delete an old one.
 */
#include "finishing/file_names.h"

#include <algorithm>
#include <system_error>

#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::finishing {
namespace {

namespace stdfs = std::filesystem;

constexpr int kFileAccessError = 75;  // "Path/File access error"

// `what` must not be empty, since the search would then never advance. Inserted text is not
// searched again.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, start)) {
        out.append(text.substr(start, at - start));
        out.append(with);
        start = at + what.size();
    }
    out.append(text.substr(start));
    return out;
}

std::string lastChars(std::string_view text, std::size_t n) {
    return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}

// Replaces the first of "####", "###", "##", "#" that occurs in `pattern`
// by the text `fill` gives for its length.
template <class Fill>
std::string fillHashRun(std::string_view pattern, Fill fill) {
    // The longest run is tried first and only that length is filled: "A##B#" has its "##" replaced
    // and keeps the single "#". Of five in a row, the first four are filled and the fifth stays.
    for (std::size_t n = 4; n >= 1; --n) {
        const std::string run(n, '#');
        if (pattern.find(run) != std::string_view::npos) return replaceAll(pattern, run, fill(n));
    }
    return std::string(pattern);
}


// A refusal carries an empty path and the reason; a success carries the path and an empty reason.
Placement refuse(std::string why) { return Placement{{}, std::move(why)}; }

}  // namespace

// For "ABC" on 5 March 2024 the names run from AB240305.F00 to AB240305.F99, and the first one not
// on disk is returned. The name is not reserved: a second call before the file is written returns
// the same one.
std::string GetFileName(std::string_view carrierAbbr, std::string_view folder, std::string_view /*letter*/,
                        const common::DateTime& today) {
    const std::string base = common::EndingSlash(folder) + std::string(carrierAbbr.substr(0, 2)) +
                             common::FormatDate(today, "yymmdd");
    for (int n = 0; n <= 99; ++n) {
        const std::string candidate = base + (n < 10 ? ".F0" : ".F") + std::to_string(n);
        if (!fs::exists(candidate)) return candidate;
    }
    // With all hundred names taken, .F00 is deleted and used again; if it can't be deleted, the
    // error is thrown.
    const std::string first = base + ".F00";
    std::string error;
    if (!fs::removeFile(first, &error)) throw NumberedError(kFileAccessError, error);
    return first;
}

std::string GetFileName(std::string_view carrierAbbr, std::string_view folder, std::string_view letter) {
    return GetFileName(carrierAbbr, folder, letter, common::DateTime::now());
}

// Batch 12345 turns "CL####" into "CL2345". Short numbers are not padded, so batch 7 gives "CL7".
std::string OutputNameFor(std::string_view pattern, std::int32_t batchNumber) {
    const std::string batch = std::to_string(batchNumber);
    return fillHashRun(pattern, [&](std::size_t n) { return lastChars(batch, n); });
}

// The digits are the finished name's last two characters: after "AB240305.F07", "Z####" becomes
// "Z0007" and "Z#" becomes "Z7".
std::string ZipNameFor(std::string_view pattern, std::string_view finishedName) {
    const std::string digits = lastChars(finishedName, 2);
    return fillHashRun(pattern, [&](std::size_t n) {
        switch (n) {
        case 4: return "00" + digits;
        case 3: return "0" + digits;
        case 2: return digits;
        default: return lastChars(digits, 1);
        }
    });
}

Placement PlaceCarrierFile(std::string_view name, const stdfs::path& carrierFolder, const stdfs::path& dataFolder) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.empty() || text.back() == '/') return refuse("it names no file");
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        return refuse("it holds control characters");

    stdfs::path target;
    if (text.find('/') == std::string::npos) {
        if (text == "." || text == "..") return refuse("it names no file");
        target = carrierFolder / text;
    } else {
        if (text.front() != '/') return refuse("a name with a folder must be a full path");
        const stdfs::path given(text);
        for (const auto& part : given)
            if (part == "..") return refuse("it holds a \"..\" part");
        std::error_code ec;
        // Resolving links and requiring the folder to exist lets the containment test compare real
        // locations, so a link inside a permitted folder that leads elsewhere is refused.
        const stdfs::path folder = stdfs::canonical(given.parent_path(), ec);
        if (ec || !stdfs::is_directory(folder, ec)) return refuse("its folder does not exist");
        bool inside = false;
        for (const stdfs::path& root : {carrierFolder, dataFolder}) {
            if (root.empty()) continue;
            // A root that can't be resolved permits nothing, but the other one may still match.
            const stdfs::path canonicalRoot = stdfs::canonical(root, ec);
            if (!ec && fs::isWithin(folder, canonicalRoot)) inside = true;
        }
        if (!inside) return refuse("it lies outside the carrier folder and the data folder");
        target = folder / given.filename();
    }

    const std::string extension = target.extension().string();
    if (ascii::equalsCaseBlind(extension, ".dbf") || ascii::equalsCaseBlind(extension, ".dbt"))
        return refuse("it would replace a table file");
    const stdfs::path existing = fs::resolveCaseBlind(target);
    std::error_code ec;
    // The status is taken without following a link, so a link is refused like a folder is. A
    // target that doesn't exist yet passes.
    const auto status = stdfs::symlink_status(existing, ec);
    if (!ec && stdfs::exists(status) && !stdfs::is_regular_file(status))
        return refuse("it names something that is not a plain file");
    return Placement{target, {}};
}

}  // namespace qm::finishing
