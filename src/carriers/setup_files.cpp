/*
 * Splits chosen paths, copies form files into the form folder and looks for a carrier's matrix
 * files. RefreshFormFiles asks first and then runs copyOne for the selected file or for each
 * listed one. copyOne puts its own questions and throws a NumberedError when a step fails, so a
 * refresh can end partway with the earlier files already copied. No state is kept between calls.
 */
#include "carriers/setup_files.h"

#include <filesystem>

#include "common/carrier_abbr.h"
#include "common/date_time.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;

// Gives an empty text when the file time cannot be read, so the replace question still appears,
// only without that date.
std::string modified(const stdfs::path& file) {
    auto when = fs::lastWriteTime(file);
    return when ? common::GeneralDate(common::DateTime::fromTimePoint(*when)) : std::string();
}

void copyOne(dlg::Prompter& prompter, const std::string& name, const std::string& carrierFolder,
             const std::string& formFolder) {
    const stdfs::path source = fs::resolveCaseBlind(fs::EndingSlash(carrierFolder) + name);
    // The source first: a form file is never given up for one that is not there.
    if (!fs::exists(source)) throw NumberedError(53, "File not found: " + source.string());
    // Answering No skips just this file. When several files are refreshed, the folder is still
    // missing for the next one and the question comes again.
    if (!fs::isFolder(formFolder)) {
        const auto answer = prompter.messageBox(
            "Invalid Path: The directory location: \"" + formFolder +
                "\" does not exist. Would you like us to create the path for you?",
            "Invalid Path", dlg::Buttons::YesNo, dlg::Icon::None);
        if (answer != dlg::UserReply::Yes) return;
        std::error_code ec;
        // Only the last folder level is created; if its parent is missing too, this fails and
        // error 76 is thrown.
        if (!stdfs::create_directory(formFolder, ec)) throw NumberedError(76, "Path not found");
    }
    const stdfs::path target = fs::resolveCaseBlind(fs::EndingSlash(formFolder) + name);
    if (fs::exists(target)) {
        const std::string text = "This file already exists in the target directory. Would you like to replace the "
                                 "existing file: \r\n" +
                                 target.string() + "\r\n      Modified: " + modified(target) +
                                 "\r\nWith this one: \r\n" + source.string() + "\r\n      Modified: " +
                                 modified(source);
        // Any reply but Yes keeps the existing file and returns quietly, so a refresh of several
        // files goes on with the next name.
        if (prompter.messageBox(text, "Confirm File Replacement", dlg::Buttons::YesNo, dlg::Icon::None, 2) !=
            dlg::UserReply::Yes)
            return;
    }
    // The whole copy is made beside the target and renamed over it: the old
    // file stays until the new one is complete.
    std::string error;
    // The source is read completely into memory before the target is touched, so a read error
    // leaves the form folder's file as it was.
    const std::optional<std::string> bytes = fs::readFile(source, &error);
    if (!bytes) throw NumberedError(75, "Path/File access error: " + error);
    if (!fs::writeFile(target, *bytes, false, &error)) throw NumberedError(75, "Path/File access error: " + error);
    prompter.messageBox("The following form file: " + name + "\r\nwas copied to the " + formFolder +
                            " folder successfully",
                        "", dlg::Buttons::OKOnly, dlg::Icon::None);
}

}  // namespace

ChosenInputFile splitChosenInputFile(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {"", std::string(path)};
    std::string folder(path.substr(0, slash));
    // For "/claims.unc" the part before the slash is empty; "/" keeps it an absolute folder.
    if (folder.empty()) folder = "/";
    return {folder, std::string(path.substr(slash + 1))};
}

ChosenFormFile splitChosenFormFile(std::string_view path, bool altaPoint) {
    const auto slash = path.rfind('/');
    ChosenFormFile chosen;
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    chosen.folder = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    if (!altaPoint) return chosen;
    // The dot is searched in the name alone, so a dot in a folder name does not count.
    // "/data/ABCXY.dbf" has the base "ABCXY" and gives the prefix "ABC".
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return chosen;
    const std::string_view base = name.substr(0, dot);
    // The size test also protects the subtraction below, which would wrap around for a base
    // shorter than two characters.
    if (base.size() <= 2) return chosen;
    chosen.prefix = std::string(base.substr(0, base.size() - 2));
    return chosen;
}

void RefreshFormFiles(dlg::Prompter& prompter, const std::optional<std::string>& selected,
                      const std::vector<std::string>& listed, const std::string& carrierFolder,
                      const std::string& formFolder) {
    if (selected) {
        const auto answer = prompter.messageBox(
            "This feature will take ONLY the single form file you SELECTED at left, and place it in the form file "
            "directory you specified below. If you had not selected ANY form files, this feature would place ALL "
            "form files appropriate for this carrier into your form folder specified below. Are you sure you wish "
            "to refresh the " +
                *selected + " file?",
            "Do you wish to refresh this file?", dlg::Buttons::YesNo, dlg::Icon::None);
        if (answer == dlg::UserReply::Yes) copyOne(prompter, *selected, carrierFolder, formFolder);
        // With a selection the list is never used, not even after a No.
        return;
    }
    const auto answer = prompter.messageBox(
        "This feature will place all form files for this carrier into the form path specified below. Are you sure "
        "you wish to continue?",
        "Refresh Files?", dlg::Buttons::YesNo, dlg::Icon::None);
    if (answer != dlg::UserReply::Yes) return;
    for (const std::string& name : listed) copyOne(prompter, name, carrierFolder, formFolder);
}

// Later finds overwrite the tag while the count and the flags add up: Matrix.dbf together with
// ABCUBMTRX.dbf gives count 2, tag "ABCUBMTRX", and both nsf and institutional set. A caller that
// sees a count above 1 must therefore go by the flags.
MatrixFiles FindMatrixFiles(const std::string& carrierFolder, const std::string& carrierAbbr) {
    MatrixFiles found;
    const std::string folder = fs::EndingSlash(carrierFolder);
    if (fs::exists(folder + "Matrix.dbf")) {
        found.count = 1;
        found.tag = "MATRIX";
        found.nsf = true;
    }
    // Matrix.dbf does not depend on the abbreviation, so its result is still returned here.
    if (!common::IsUsableCarrierAbbr(carrierAbbr)) return found;  // never forms a file name
    if (fs::exists(folder + carrierAbbr + "Matrix.dbf")) {
        ++found.count;
        found.tag = carrierAbbr + "Matrix";
        found.professional = true;
    }
    if (fs::exists(folder + carrierAbbr + "UBMTRX.dbf")) {
        ++found.count;
        found.tag = carrierAbbr + "UBMTRX";
        found.institutional = true;
    }
    return found;
}

}  // namespace qm::carriers
