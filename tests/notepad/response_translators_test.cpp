// The notepad's translators give what the received-report translations give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/shared_values.h"
#include "fixture_tables.h"
#include "notepad/response_translators.h"
#include "platform/dialogs/scripted_prompter.h"
#include "responses/ack_translation.h"
#include "responses/claim_status_translation.h"
#include "temp_folder.h"

namespace qm::notepad {
namespace {

const std::filesystem::path kResponses = std::filesystem::path(QM_FIXTURES_DIR) / "responses";

TEST(ResponseTranslators, KindsAndTranslationsAreTheReceivedReportOnes) {
    testsupport::TempFolder folder;
    // The translators get the data folder through `shared`, so the tables are written there before
    // the translators are built.
    testsupport::makeTablesFromFolder(kResponses / "data", folder.path());
    common::SharedValues shared;
    shared.DataFolder = folder.path().string();
    dlg::ScriptedPrompter prompter;
    ResponseTranslators translators(shared, prompter);
    EXPECT_TRUE(translators.available());

    const std::string ack = testsupport::readBytes(kResponses / "ack_errors.997");
    const std::string status = testsupport::readBytes(kResponses / "claim_status_crlf.277");
    EXPECT_EQ(translators.detectKind(ack), "997");
    EXPECT_EQ(translators.detectKind(status), "277");
    // The kind is read from the very first bytes: the same acknowledgement behind one CR LF counts
    // as no kind.
    EXPECT_EQ(translators.detectKind("\r\n" + ack), "");
    EXPECT_EQ(translators.detectKind("plain text"), "");

    // The direct translation gets a copy, so `ack` stays as read whatever is done with the
    // argument.
    std::string ackCopy = ack;
    EXPECT_EQ(translators.translate997(ack), responses::Translate997(ackCopy, {folder.path(), prompter}));
    std::string statusCopy = status;
    EXPECT_EQ(translators.translate277(status), responses::Translate277(statusCopy, folder.path(), prompter));
    // Both ways of translating share this prompter, so a count of 0 shows that neither of them put
    // up a box.
    EXPECT_EQ(prompter.calls().size(), 0u);
}

}  // namespace
}  // namespace qm::notepad
