// Every help topic the program opens has a page of its own, in each help
// set. The topics are read from the code: every number handed to the help
// port and every number a window keeps as its help topic. Topics a window
// works out as it runs (the setup wizard's pages, the options pages) are
// collected by asking the code that works them out.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings_fixture.h"
#include "options/server_info.h"
#include "options/ui/frm_options.h"
#include "platform/dialogs/help.h"
#include "platform/dialogs/scripted_prompter.h"
#include "setup/wizard_flow.h"
#include "support/temp_folder.h"

namespace qm {
namespace {

namespace stdfs = std::filesystem;

// Expressions whose topics are worked out as the program runs; the test
// collects those below from the code that computes them. A window's F1 topic
// (setHelpTopic) is read like the others; F1 in each such window is pressed
// by window_text_test.
const std::set<std::string> kWorkedOut = {
    "helpTopic(page)",                // the setup wizard's page
    "flow_.helpTopicId()",            // the same, as the wizard holds it
    "14000 + 100 * (index + 1)",      // the options page shown
    "helpTopicID_",                   // the same, as the options window holds it
};

// The shared topic itself: whatever the window in front set, which the scan
// finds where that window sets it.
bool isTheSharedTopic(const std::string& expr) {
    const std::string name = "shared.HelpTopicID", member = "shared_.HelpTopicID";
    const auto endsWith = [&](const std::string& tail) {
        return expr.size() >= tail.size() && expr.compare(expr.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(name) || endsWith(member);
}

std::string withoutComments(const std::string& text) {
    static const std::regex comment(R"(//[^\n]*)");
    return std::regex_replace(text, comment, "");
}

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    const auto last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

struct SourceTopics {
    std::set<int> topics;
    std::vector<std::string> unknown;  // expressions the test cannot read, with their file
};

SourceTopics topicsInTheSource() {
    const stdfs::path src = stdfs::path(QM_SOURCE_DIR) / "src";
    std::map<std::string, std::string> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        // The help port itself only passes numbers on.
        if (entry.path().parent_path().filename() == "dialogs" && entry.path().stem() == "help") continue;
        if (entry.path().stem() == "help_viewer") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        files[entry.path().lexically_relative(src).string()] = withoutComments(text.str());
    }
    // Named help numbers: kSomethingHelpTopic = 1234.
    std::map<std::string, int> named;
    static const std::regex constant(R"(\b(k\w*HelpTopic\w*)\s*=\s*(\d+))");
    for (const auto& [name, text] : files)
        for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
            named[(*m)[1]] = std::stoi((*m)[2]);

    SourceTopics found;
    static const std::regex uses(
        R"(showHelp\(\s*([^,;]+?)\s*,|\b(?:HelpTopicID|helpTopicID_|helpTopicId_)\s*=\s*([^;]+);|setHelpTopic\(\s*\w+\s*,\s*(?:\[[^\]]*\]\s*\{\s*return\s+([^;]+);\s*\}|([^;]+?))\s*\);)");
    static const std::regex number(R"(\d+)");
    for (const auto& [name, text] : files) {
        for (std::sregex_iterator m(text.begin(), text.end(), uses), end; m != end; ++m) {
            std::string whole;
            for (int group = 1; group <= 4; ++group)
                if ((*m)[group].matched) whole = trimmed((*m)[group].str());
            // A choice between two topics gives both.
            std::vector<std::string> exprs{whole};
            std::smatch choice;
            static const std::regex twoWays(R"(\?\s*([\w:]+)\s*:\s*([\w:]+)$)");
            if (std::regex_search(whole, choice, twoWays)) exprs = {choice[1], choice[2]};
            for (const std::string& expr : exprs) {
                const auto scope = expr.rfind("::");
                const std::string last = scope == std::string::npos ? expr : expr.substr(scope + 2);
                if (std::regex_match(expr, number)) {
                    if (std::stoi(expr) != 0) found.topics.insert(std::stoi(expr));  // 0: no topic yet
                } else if (named.count(last)) {
                    found.topics.insert(named[last]);
                } else if (!kWorkedOut.count(expr) && !isTheSharedTopic(expr)) {
                    found.unknown.push_back(name + ": " + expr);
                }
            }
        }
    }
    return found;
}

class HelpTopics : public common::SettingsStoreTest {};

TEST_F(HelpTopics, EveryTopicTheProgramOpensHasAPageInEachSet) {
    SourceTopics found = topicsInTheSource();
    EXPECT_TRUE(found.unknown.empty()) << "help topics the test cannot read (name the number in a constant, or "
                                          "collect it below): "
                                       << ::testing::PrintToString(found.unknown);
    // The sanity of the scan itself: the carrier setup and the report list are found.
    EXPECT_TRUE(found.topics.count(11000) && found.topics.count(10000));

    // The setup wizard's pages.
    for (int page = 0; page <= static_cast<int>(setup::WizardPage::Finish); ++page)
        found.topics.insert(setup::helpTopic(static_cast<setup::WizardPage>(page)));

    // The options window: F1 on opening and on each page.
    testsupport::TempFolder data{"qm-help-topics"};
    common::SharedValues shared;
    shared.DataFolder = data.path().string();
    dlg::ScriptedPrompter prompter;
    for (int i = 0; i < 4; ++i) prompter.reply(dlg::UserReply::OK);  // the boxes a fresh settings store brings
    options::ServerInfoNotAvailable serverInfo(prompter);
    dlg::RecordingHelp help;
    {
        options::frmOptions window(store(), shared, prompter, serverInfo);
        window.setHelp(&help);
        window.show();
        QTest::keyClick(&window, Qt::Key_F1);
        auto* tabs = window.findChild<QTabWidget*>("tbsOptions");
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QTest::keyClick(&window, Qt::Key_F1);
        }
        ASSERT_EQ(help.requests.size(), static_cast<std::size_t>(tabs->count() + 1));
    }
    for (const auto& request : help.requests) found.topics.insert(request.context);

    const stdfs::path folder = stdfs::path(QM_SOURCE_DIR) / "help";
    std::vector<std::string> missing;
    for (dlg::HelpSet set : {dlg::HelpSet::General, dlg::HelpSet::AltaPoint}) {
        if (!stdfs::exists(dlg::helpContentsPage(folder, set))) missing.push_back(dlg::helpSetFolder(set) + std::string(" contents"));
        for (int topic : found.topics)
            if (!stdfs::exists(dlg::helpPage(folder, set, topic)))
                missing.push_back(std::string(dlg::helpSetFolder(set)) + "/" + std::to_string(topic));
    }
    EXPECT_TRUE(missing.empty()) << "help topics without a page: " << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace qm
