/*
 * Derives the names around a claim file: a free name for the day, a part name and a .pef name
 * beside it. Choosing a name only tests for existence and creates nothing.
 */
#include "altapoint/claim_file_name.h"

#include "common/vbformat.h"
#include "intake/working_copy.h"

namespace qm::altapoint {

std::optional<std::filesystem::path> ChooseClaimFileName(const std::filesystem::path& carrierFolder,
                                                         const std::string& carrierAbbr,
                                                         const common::DateTime& day) {
    // For carrier "AB" on 5 March 2024 the base is "AB240305"; numbers 0 to 99 then supply the
    // extension.
    const std::string base = carrierAbbr + common::FormatDate(day, "yymmdd");
    for (int n = 0; n < 100; ++n) {
        std::filesystem::path candidate = carrierFolder / (base + intake::UntouchedCopyExtension(n));
        std::error_code ec;
        // A failed existence check does not count as free, so the next number is tried.
        if (!std::filesystem::exists(candidate, ec) && !ec)
            return candidate;
    }
    return std::nullopt;
}

std::filesystem::path PartNameOf(const std::filesystem::path& claimFile) {
    return claimFile.string() + std::string(kPartSuffix);
}

std::filesystem::path PefNameOf(const std::filesystem::path& claimFile) {
    std::string text = claimFile.string();
    // Drops a dot and three characters: "AB240305.txt" gives "AB240305.pef".
    if (text.size() >= 4)
        text.resize(text.size() - 4);
    return text + ".pef";
}

std::string AllClaimFileNamesTakenMessage(const std::string& carrierAbbr, const std::filesystem::path& folder) {
    return "All 100 claim file names of today for carrier " + carrierAbbr + " are taken in '" + folder.string() +
           "'. Send or remove some of these files and get the claims again. No claims were generated for this "
           "carrier.";
}

}  // namespace qm::altapoint
