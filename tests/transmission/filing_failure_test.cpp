// A received file's report row that cannot be written (a failing disk at
// every point of the row's write, the report list's making included): the
// error box tells the user, Retry makes the row once, and Abort or Ignore
// never lose the file: it is either filed with its one row or back where it
// was kept, with no row naming it.
#include <gtest/gtest.h>

#include "platform/dbf/file_io.h"
#include "terminal_support.h"
#include "transmission/terminal/filing.h"

namespace qm::transmission::test {
namespace {

using FilingFailure = TerminalFixture;

const common::DateTime kDay = *common::DateTime::fromParts(2005, 1, 3, 14, 5, 9);

// Answers the first error box with `reply`, the disk mended by then; every
// box is recorded.
class ErrorBoxUser : public dlg::ScriptedPrompter {
public:
    explicit ErrorBoxUser(dlg::UserReply reply) : reply_(reply) {}
    dlg::UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                              dlg::Icon icon, int defaultButton) override {
        const bool errorBox = buttons == dlg::Buttons::AbortRetryIgnore;
        if (errorBox) {
            dbf::detail::stopFailingWrites();
            ++errorBoxes;
        }
        reply(errorBox ? reply_ : dlg::UserReply::OK);
        return ScriptedPrompter::messageBox(text, title, buttons, icon, defaultButton);
    }
    int errorBoxes = 0;

private:
    dlg::UserReply reply_;
};

std::int64_t rowsNaming(const std::filesystem::path& data, const std::string& file) {
    db::Database db(data);
    auto rows = db.query("SELECT COUNT(*) FROM RPTS WHERE FILE = ?", {file});
    return rows.next() ? rows.integer(0) : 0;
}

TEST_F(FilingFailure, AFailedRowIsToldAndTheFileIsFiledOnceOrKept) {
    const std::string target = (data / "Reports" / "MAIL-AB50103-1.txt").string();
    for (const auto reply : {dlg::UserReply::Retry, dlg::UserReply::Abort, dlg::UserReply::Ignore}) {
        bool failedBeforeTheRow = false;
        // Coarse through the report list's making, then fine enough to fail
        // each write of the row (its record, then the table's count).
        for (std::uint64_t budget = 0; budget < 4000; budget += budget < 1000 ? 97 : 5) {
            SCOPED_TRACE(std::string(dlg::replyName(reply)) + " after " + std::to_string(budget) + " bytes");
            std::filesystem::remove_all(data / "Reports");
            for (const char* table : {"RPTS.dbf", "rpts.dbf", "RPTS.DBF"}) std::filesystem::remove(data / table);
            const auto received = folder / "kept" / "got";
            std::filesystem::create_directories(received.parent_path());
            testsupport::writeBytes(received, "REPORT");
            ErrorBoxUser user(reply);
            FilingContext context{data, settingsKey(), "AB", user, kFilingTitle};
            dbf::detail::failWritesAfter(budget);
            const auto filed = fileReceivedFile(context, received, "R.TXT", kDay);
            dbf::detail::stopFailingWrites();
            if (user.errorBoxes == 0) {  // the row went in whole: no failure to tell
                EXPECT_TRUE(filed);
                break;
            }
            ASSERT_EQ(user.errorBoxes, 1);
            EXPECT_NE(user.calls()[0].text.find("Input/output error"), std::string::npos) << user.calls()[0].text;
            if (reply == dlg::UserReply::Retry) {
                ASSERT_TRUE(filed);
                EXPECT_EQ(user.calls().size(), 1u);
            }
            if (filed) {
                EXPECT_EQ(*filed, target);
                EXPECT_EQ(testsupport::readBytes(target), "REPORT");
                EXPECT_FALSE(std::filesystem::exists(received));
                EXPECT_EQ(rowsNaming(data, target), 1);
            } else {
                // Back where it was kept, for the next filing, and the user told so.
                EXPECT_EQ(testsupport::readBytes(received), "REPORT");
                EXPECT_FALSE(std::filesystem::exists(target));
                if (std::filesystem::exists(data / "RPTS.dbf")) {
                    EXPECT_EQ(rowsNaming(data, target), 0);
                }
                ASSERT_EQ(user.calls().size(), 2u);
                EXPECT_NE(user.calls()[1].text.find("kept as " + received.string()), std::string::npos)
                    << user.calls()[1].text;
                failedBeforeTheRow = true;
            }
        }
        if (reply != dlg::UserReply::Retry) {
            EXPECT_TRUE(failedBeforeTheRow);
        }
    }
}

}  // namespace
}  // namespace qm::transmission::test
