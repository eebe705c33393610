// The desktop's side of the program's file associations, per user, by the
// freedesktop rules:
//   $XDG_DATA_HOME/applications/quillmark.desktop   the program's entry, listing
//                                                    the MIME types it opens
//   $XDG_DATA_HOME/mime/packages/quillmark-<ext>.xml a MIME type
//                                                    application/x-quillmark-<ext>
//                                                    with the glob *.<ext>
//   $XDG_CONFIG_HOME/mimeapps.list                   the default application of
//                                                    each type (xdg-mime default)
// update-mime-database refreshes the user's MIME cache after every change.
// ($XDG_DATA_HOME defaults to ~/.local/share, $XDG_CONFIG_HOME to ~/.config,
// $XDG_DATA_DIRS to /usr/local/share:/usr/share.)
//
// An extension whose files the MIME database already gives a type of its own
// (*.txt is text/plain) is not taken over: those files keep that type and its
// default program, and the caller says so. When the last of our types goes,
// what we added goes with it: the program's entry, the user's MIME cache when
// no package is left in it, and a mimeapps.list left with nothing in it.
//
// Only files of our own are written or removed; an extension is turned into
// a file name only when it is letters, digits, '_' and '-' (others are
// refused). External programs run through argument lists, never a shell.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::desktop {

inline constexpr const char* kDesktopFileName = "quillmark.desktop";

struct DesktopPaths {
    std::filesystem::path dataHome;    // $XDG_DATA_HOME
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME
    std::vector<std::filesystem::path> dataDirs;  // $XDG_DATA_DIRS

    // From the environment, with the freedesktop defaults below $HOME.
    static DesktopPaths fromEnvironment();
};

// "application/x-quillmark-unc" for "UNC".
std::string mimeTypeOf(std::string_view extension);

// Letters, digits, '_' and '-', 1 to 16 characters.
bool usableExtension(std::string_view extension);

class DesktopAssociations {
public:
    DesktopAssociations(DesktopPaths paths, std::string programPath)
        : paths_(std::move(paths)), programPath_(std::move(programPath)) {}

    // Makes files of the extension open with the program: its MIME package,
    // the program's entry, the MIME cache and the default in mimeapps.list.
    // False, with the reason in `error`, when something could not be done.
    bool associate(std::string_view extension, std::string* error = nullptr);

    // Removes the extension's MIME package and its default in mimeapps.list
    // when that default is our entry; the program's entry loses the type.
    bool dissociate(std::string_view extension, std::string* error = nullptr);

    // The MIME type other than ours that the MIME databases (the user's, then
    // those of dataDirs) give files of the extension by their name; "" when
    // none does.
    std::string otherTypeFor(std::string_view extension) const;

    // Whether our MIME package for the extension is there.
    bool isAssociated(std::string_view extension) const;

    // The extensions our packages cover, in upper case.
    std::vector<std::string> associatedExtensions() const;

    const DesktopPaths& paths() const { return paths_; }
    std::filesystem::path desktopFile() const;
    std::filesystem::path packageFile(std::string_view extension) const;

private:
    bool writeDesktopFile(std::string* error) const;
    bool refreshMimeCache(std::string* error) const;
    // The user's MIME database removed when no package is left in it and it
    // holds nothing but what update-mime-database made.
    void removeEmptyMimeDatabase() const;

    DesktopPaths paths_;
    std::string programPath_;
};

}  // namespace qm::desktop
