// The help port: F1 in a window asks for the page of a context number. The
// program's pages are its own; which set of pages applies depends on the
// mode the program runs in (general, or AltaPoint). The Qt viewer
// (platform/ui/help_viewer.h) implements it; tests record the calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::dlg {

enum class HelpSet { General, AltaPoint };

// "general" or "altapoint": the sub-folder of the help folder that holds a set.
const char* helpSetFolder(HelpSet set);

// The page of a context number: <helpFolder>/<set>/<context>.html.
std::filesystem::path helpPage(const std::filesystem::path& helpFolder, HelpSet set, std::int32_t context);

// The contents page of a set, shown for a context without a page:
// <helpFolder>/<set>/contents.html.
std::filesystem::path helpContentsPage(const std::filesystem::path& helpFolder, HelpSet set);

// The text shown when a context has no page.
std::string missingHelpText(std::int32_t context);

class HelpPort {
public:
    virtual ~HelpPort() = default;
    // Shows the page of `context` in `set`; a missing page is said so.
    virtual void showHelp(std::int32_t context, HelpSet set) = 0;
};

// For tests: remembers every request.
class RecordingHelp : public HelpPort {
public:
    struct Request {
        std::int32_t context;
        HelpSet set;
    };
    void showHelp(std::int32_t context, HelpSet set) override { requests.push_back({context, set}); }
    std::vector<Request> requests;
};

}  // namespace qm::dlg
