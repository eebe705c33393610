/*
 * Checks what openWithDesktop hands to the desktop's opener and which texts it turns down. The
 * fixture makes its own xdg-open script the only one on PATH; the script writes to a side file and
 * renames it, so a record that exists is complete. Each call of opened() removes the old record
 * first, so a comparison never sees an earlier run.
 */
#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "temp_folder.h"

namespace qm::proc {
namespace {

// A stand-in xdg-open on a PATH of the test's own: it records its arguments,
// one a line, into record.txt.
class DesktopOpen : public test::TempFolder {
protected:
    void SetUp() override {
        test::TempFolder::SetUp();
        record_ = dir_ / "record.txt";
        put("bin/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_.string() + ".part'\n/bin/mv '" + record_.string() +
                ".part' '" + record_.string() + "'\n",
            true);
        ::setenv("PATH", (dir_ / "bin").string().c_str(), 1);
    }

    // What the opener received, or nullopt when it never ran.
    std::optional<std::string> opened(std::string_view text, std::string* error = nullptr) {
        std::filesystem::remove(record_);
        if (!openWithDesktop(text, error)) return std::nullopt;
        // A call that was accepted but left no record gives this text, which keeps it apart from a
        // refusal (nullopt).
        if (!appears(record_)) return "(the opener did not run)";
        return slurp(record_);
    }

    std::filesystem::path record_;
};

TEST_F(DesktopOpen, PassesOneArgumentThatIsNeitherOptionNorStrayAddress) {
    // The script prints one line per argument, so a path split at its spaces would give three
    // lines. A relative name gets "./" in front, which keeps "-rf" from being read as an option.
    const std::pair<std::string, std::string> cases[] = {
        {"/tmp/My Reports/claim 1.txt", "/tmp/My Reports/claim 1.txt"},
        {"-rf", "./-rf"},
        {"--help me.txt", "./--help me.txt"},
        {"reports/x.txt", "./reports/x.txt"},
        {"./x.txt", "./x.txt"},
        {"https://payer.example/portal?a=1;b=$(x)", "https://payer.example/portal?a=1;b=$(x)"},
        {"HTTP://payer.example", "HTTP://payer.example"},
        {"mailto:support@payer.example", "mailto:support@payer.example"},
        {"file:///tmp/x.pdf", "file:///tmp/x.pdf"},
    };
    for (const auto& [text, argument] : cases) {
        std::string error;
        EXPECT_EQ(opened(text, &error), argument + "\n") << text << ": " << error;
    }

    // A file whose name merely looks like an address is opened as a file.
    std::filesystem::current_path(dir_);
    // The file's existence decides: with no such file, the same text is refused in the next test.
    put("ssh:host", "x");
    EXPECT_EQ(opened("ssh:host"), "./ssh:host\n");
}

TEST_F(DesktopOpen, RefusesOtherAddressesAndEmptyText) {
    const std::string cases[] = {"javascript:alert(1)", "smb://server/share", "ssh:host", "http:nohost",
                                 "https://", "https://x\n-y", ""};
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_EQ(opened(text, &error), std::nullopt) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(DesktopOpen, MissingOpenerIsAnError) {
    ::setenv("PATH", (dir_ / "empty").string().c_str(), 1);
    std::string error;
    EXPECT_FALSE(openWithDesktop("/tmp/x.txt", &error));
    EXPECT_NE(error.find("xdg-open"), std::string::npos) << error;
}

}  // namespace
}  // namespace qm::proc
