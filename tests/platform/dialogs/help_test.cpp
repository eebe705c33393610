/*
 * A page path joins the root, the set's folder and the context number, as in
 * /h/altapoint/11500.html, and the missing-page text must contain that number.
 */
#include "platform/dialogs/help.h"

#include <gtest/gtest.h>

namespace qm::dlg {
namespace {

TEST(HelpPages, APageBelongsToItsSetAndContext) {
    EXPECT_EQ(helpPage("/h", HelpSet::General, 11000), std::filesystem::path("/h/general/11000.html"));
    EXPECT_EQ(helpPage("/h", HelpSet::AltaPoint, 11500), std::filesystem::path("/h/altapoint/11500.html"));
    EXPECT_NE(missingHelpText(11000).find("11000"), std::string::npos);
}

}  // namespace
}  // namespace qm::dlg
