// Values of each source through the claim-file road: the claim file's own, the
// carrier setup's and a correction typed in the error dialog each go out as
// the letters their source holds, also after Stop and Save Edits and Last
// File; a file decided UTF-8 by its byte-order mark stays UTF-8 for Last
// File; and a claim file whose structure is broken never puts one claim in
// two carriers' files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pipeline/stop_runs.h"
#include "pipeline/x12_837_checks.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"

namespace qm::pipeline_testing {
namespace {

class ValueSources : public StopRunFixture {
protected:
    ValueSources() : StopRunFixture("qm_value_sources") {}

    void setCarrierValue(const char* column, const std::string& value) {
        db::Database(data_).exec(std::string("UPDATE CARRIER SET ") + column + " = ? WHERE CAR_ABBR = 'MC'", {value});
    }
    // The files of the out-box rows, by carrier.
    std::multimap<std::string, std::string> sentFiles() {
        std::multimap<std::string, std::string> out;
        for (const auto& row : outbox_.rows.rows())
            if (row.field(3) == "Ready to Send!") out.emplace(row.field(2), row.field(4));
        return out;
    }
};

constexpr const char* kPraxis = "M\xC3\x9CLLER PRAXIS";  // UTF-8, the claim file's own

// A UTF-8 claim file with a carrier setup value and a typed correction,
// both Windows-1252 text: each goes out as its own letters, after Stop and
// Save Edits and Last File as well; the saved edits keep the byte-order
// mark, so Last File reads the file's own letters as UTF-8 again.
TEST_F(ValueSources, SetupValuesAndTypedCorrectionsKeepTheirReadingThroughSavedEdits) {
    std::string file = splitThreePayers().medicare;
    const std::size_t patient = file.find("NM1*QC*1*ROE*");
    ASSERT_NE(patient, std::string::npos);
    file.replace(patient, 13, std::string("NM1*QC*1*") + kPraxis + "*");
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file));
    setCarrierValue("CONTACT_NM", "H\xC5\x96KON BERG");
    dialogs_.answers["MC:M-2700-NM103"] = "JOS\xC9";  // typed: the dialog hands Windows-1252 text over
    dialogs_.stopAt = "MC:X-16200-SV101-2";
    boxes_.first["Save Edits Thus Far?"] = {dlg::UserReply::Yes};

    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_TRUE(boxes_.first["Save Edits Thus Far?"].empty()) << diagnostics();
    const std::vector<std::string> saved = folderFiles("MC", "*.pef");
    ASSERT_EQ(saved.size(), 1u) << diagnostics();
    const std::string edits = fs::readFile(data_ / "carriers/MC" / saved[0]).value_or("");
    EXPECT_EQ(edits.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(edits.find("NM1*IL*1*JOS\xC3\x89*RICHARD"), std::string::npos) << edits;

    outbox_.rows.clear();
    EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
    const auto sent = sentFiles();
    ASSERT_EQ(sent.count("MC"), 1u) << diagnostics();
    const std::string finished = fs::readFile(sent.find("MC")->second).value_or("");
    EXPECT_EQ(x12Problems(finished), std::vector<std::string>{});
    EXPECT_NE(finished.find("NM1*QC*1*MULLER PRAXIS*SAMMY"), std::string::npos) << finished;
    EXPECT_NE(finished.find("PER*IC*HA-KON BERG*"), std::string::npos) << finished;
    EXPECT_NE(finished.find("NM1*IL*1*JOSE*RICHARD"), std::string::npos) << finished;
}

// A file decided UTF-8 by its byte-order mark alone ("ŠIMON" reads as
// Windows-1252 too): stopped with its edits saved, or not saved (Last File
// then takes the working copy up as the intake made it), Last File reads it
// as UTF-8 again and sends its letters.
TEST_F(ValueSources, AFileDecidedByItsByteOrderMarkStaysUtfEightForLastFile) {
    for (const dlg::UserReply save : {dlg::UserReply::Yes, dlg::UserReply::No}) {
        SCOPED_TRACE(save == dlg::UserReply::Yes ? "saved" : "not saved");
        std::string file = "\xEF\xBB\xBF" + splitThreePayers().medicare;
        const std::size_t at = file.find("NM1*IL*1*DOE*");
        ASSERT_NE(at, std::string::npos);
        file.replace(at, 13, "NM1*IL*1*\xC5\xA0IMON*");
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file));
        dialogs_.stopAt = "MC:V-2500-SBR09";
        boxes_.first["Save Edits Thus Far?"] = {save};
        outbox_.rows.clear();
        EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
        EXPECT_TRUE(boxes_.first["Save Edits Thus Far?"].empty()) << diagnostics();
        EXPECT_TRUE(sentFiles().empty()) << diagnostics();

        outbox_.rows.clear();
        const std::size_t boxesBefore = prompter_.shown.size();
        EXPECT_EQ(searchAndRun("LAST"), batch::RunEnd::Completed) << diagnostics();
        const auto sent = sentFiles();
        ASSERT_EQ(sent.count("MC"), 1u) << diagnostics() << [&] {
            std::string all;
            for (const auto& b : prompter_.shown) all += b + "\n";
            return all;
        }();
        const std::string finished = fs::readFile(sent.find("MC")->second).value_or("");
        EXPECT_EQ(x12Problems(finished), std::vector<std::string>{});
        EXPECT_NE(finished.find("NM1*IL*1*SIMON*JANE"), std::string::npos) << finished;
        for (std::size_t i = boxesBefore; i < prompter_.shown.size(); ++i)
            EXPECT_EQ(prompter_.shown[i].find("reads two ways"), std::string::npos) << prompter_.shown[i];
        for (const char* carrier : {"MC"}) {
            EXPECT_TRUE(folderFiles(carrier, "*.pef").empty()) << carrier;
            EXPECT_TRUE(folderFiles(carrier, "*.wrk").empty()) << carrier;
        }
    }
}

// A claim file whose structure is broken (a transaction's SE before its ST)
// never puts a claim in two carriers' finished files: each claim is in one
// carrier's file at most, and recorded once at most.
TEST_F(ValueSources, AnSeBeforeItsStNeverPutsAClaimInTwoCarriersFiles) {
    Interchanges file = splitThreePayers();
    file.blueShield = insertAfter(file.blueShield, "*2*X*004010X098A1~\r\n", "SE*40*0002~\r\n");
    placeClaimFile(file);
    EXPECT_NE(searchAndRun("NEW"), batch::RunEnd::Aborted) << diagnostics();

    std::map<std::string, std::vector<std::string>> carriersOf;  // claim -> carriers whose file holds it
    for (const auto& [carrier, path] : sentFiles()) {
        const std::string finished = fs::readFile(path).value_or("");
        EXPECT_EQ(x12Problems(finished), std::vector<std::string>{}) << carrier;
        for (std::size_t at = finished.find("CLM*"); at != std::string::npos; at = finished.find("CLM*", at + 1))
            carriersOf[finished.substr(at + 4, finished.find('*', at + 4) - at - 4)].push_back(carrier);
    }
    for (const auto& [claim, carriers] : carriersOf) EXPECT_EQ(carriers.size(), 1u) << claim << "\n" << diagnostics();
    const auto recorded = history();
    for (const auto& [claim, finishedFile] : recorded) EXPECT_EQ(recorded.count(claim), 1u) << claim << "\n" << historyText();
}

}  // namespace
}  // namespace qm::pipeline_testing
