/*
 * Turns fixture tables into archive members held in memory, and writes such members out as a
 * password-protected zip. The two halves meet only in the list of name and bytes, so a caller can
 * change members between the calls. Each half works in a scratch folder of its own, removed before
 * it returns.
 */
#include "support_archive.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fixture_tables.h"
#include "platform/zip/zip.h"

namespace qm::testsupport {
namespace {

namespace stdfs = std::filesystem;

std::string bytesOf(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

stdfs::path scratchFolder() {
    // mkdtemp overwrites the six X's in place, so `tmpl` holds the real folder name afterwards.
    std::string tmpl = (stdfs::temp_directory_path() / "qm-support-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> supportArchiveMembers(const stdfs::path& fixtures) {
    const stdfs::path scratch = scratchFolder();
    const stdfs::path rules = fixtures / "validation" / "carrier";
    // Makes a rule table the first time it is asked for and reads the same file after that:
    // MCMATRIX serves both ABMATRIX.dbf.AB and XXMATRIX.dbf.New.
    auto table = [&](const char* csv) {
        const stdfs::path made = scratch / (std::string(csv) + ".dbf");
        if (!stdfs::exists(made)) makeTableFromCsv(rules / (std::string(csv) + ".csv"), scratch, csv);
        return bytesOf(made);
    };
    auto tableFrom = [&](const stdfs::path& folder, const char* name) {
        makeTableFromCsv(folder / (std::string(name) + ".csv"), scratch, name);
        return bytesOf(scratch / (std::string(name) + ".dbf"));
    };
    // A member's name and its source differ: the AB and XX members carry the MC tables' bytes, the
    // CD members those of BS.
    std::vector<std::pair<std::string, std::string>> members = {
        {"ABMATRIX.dbf.AB", table("MCMATRIX")},
        {"ABVALID.dbf.AB", table("MCVALID")},
        {"ABCONDIT.dbf.AB", table("MCCONDIT")},
        {"ABCLAIM.lns.AB", "Form file of carrier AB: one claim form layout.\r\n"},
        {"CDMATRIX.dbf.CD", table("BSMATRIX")},
        {"CDVALID.dbf.CD", table("BSVALID")},
        {"CDCONDIT.dbf.CD", table("BSCONDIT")},
        {"XXMATRIX.dbf.New", table("MCMATRIX")},
        {"XXVALID.dbf.New", table("MCVALID")},
        {"XXCONDIT.dbf.New", table("MCCONDIT")},
        {"ReadMe.txt.New", "The templates of a custom carrier.\r\n"},
        // The application's support tables, unpacked into the data folder.
        {"RCVIDS.dbf.app", tableFrom(fixtures / "support", "RCVIDS")},
        {"ANSI_SEG.dbf.app", tableFrom(fixtures / "support", "ANSI_SEG")},
        {"UB92_SEG.dbf.app", tableFrom(fixtures / "support", "UB92_SEG")},
        {"POSCODES.dbf.app", tableFrom(fixtures / "eligibility" / "data", "POSCODES")},
        {"TOSCODES.dbf.app", tableFrom(fixtures / "eligibility" / "data", "TOSCODES")},
    };
    // The bytes are already in `members`, and with an error code a failed removal does not throw.
    std::error_code ec;
    stdfs::remove_all(scratch, ec);
    return members;
}

bool makeSupportArchive(const stdfs::path& data, const std::string& password,
                        const std::vector<std::pair<std::string, std::string>>& members) {
    const stdfs::path scratch = scratchFolder();
    std::vector<stdfs::path> files;
    for (const auto& [name, bytes] : members) {
        // The stream closes at the end of each pass, so the bytes have left its buffer before
        // addFiles reads the file.
        std::ofstream out(scratch / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        files.push_back(scratch / name);
    }
    zip::AddOptions options;
    options.password = password;
    // The result is taken before the scratch folder goes, because the zip is made from the files
    // in it.
    const bool ok = zip::addFiles(data / "Support.zip", files, options).ok();
    std::error_code ec;
    stdfs::remove_all(scratch, ec);
    return ok;
}

}  // namespace qm::testsupport
