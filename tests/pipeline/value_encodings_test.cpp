// Names written in UTF-8 near their element's maximum, through the claim-file
// road: each goes out as the letters it holds, folded, at its full length
// (never cut by bytes, never upper-cased as Windows-1252 bytes), the finished
// file is a well-formed interchange, and the history keeps what was sent.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "stop_runs.h"
#include "x12_837_checks.h"

namespace qm::pipeline_testing {
namespace {

struct NameCase {
    const char* name;
    std::string last, first;          // as the claim file holds them (UTF-8)
    std::string sentLast, sentFirst;  // as they go out
    const char* institutional = "";   // a claim file of its own (837I), else the professional one
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

const NameCase kNames[] = {
    {"ThirtyFourLettersInThirtySevenBytes", "SCHR\xC3\x96" "DER M\xC3\x9CLLER L\xC3\x9C" "DENSCHEID PRAXIS",
     "\xC3\x9ARSULA G\xC3\x9CNTHER-BR\xC3\x9CNINGH", "SCHRODER MULLER LUDENSCHEID PRAXIS", "URSULA GUNTHER-BRUNINGH"},
    {"LettersWindows1252HasNot", "\xC5\x9AWI\xC4\x98TOKRZYSKA-WI\xC5\x9ANIEWSKA-KOWALCZYK", "JANE",
     "SWIETOKRZYSKA-WISNIEWSKA-KOWALCZYK", "JANE"},
    {"ThirtyFiveLettersInFortyOneBytes", "MAR\xC3\x8D" "A JOS\xC3\x89 IB\xC3\x81\xC3\x91" "EZ-MU\xC3\x91OZ DE LA O\xC3\x91" "ATE",
     "JANE", "MARIA JOSE IBANEZ-MUNOZ DE LA ONATE", "JANE"},
    {"TheLastLetterAtTheMaximum", std::string(34, 'A') + "\xC3\x9C", "JANE", std::string(34, 'A') + "U", "JANE"},
    {"Institutional", "SCHR\xC3\x96" "DER M\xC3\x9CLLER L\xC3\x9C" "DENSCHEID PRAXIS",
     "\xC3\x9ARSULA G\xC3\x9CNTHER-BR\xC3\x9CNINGH", "SCHRODER MULLER LUDENSCHEID PRAXIS", "URSULA GUNTHER-BRUNINGH",
     "inst_one_payer.837"},
    {"InstitutionalLastLetterAtTheMaximum", std::string(34, 'B') + "\xC3\x9C", "LOIS",
     std::string(34, 'B') + "U", "LOIS", "inst_one_payer.837"},
    {"SmallLettersCut", "m\xC3\xbcller-" + std::string(30, 'x') + "\xC3\xa9xtra", "j\xC3\xb6rg",
     "MULLER-" + std::string(28, 'X'), "j\xC3\xb6rg"},
};

class ValueEncodings : public StopRunFixture, public ::testing::WithParamInterface<NameCase> {
protected:
    ValueEncodings() : StopRunFixture("qm_value_encodings") {}
};

TEST_P(ValueEncodings, UtfEightNamesGoOutAsTheirLettersWithinTheirElement) {
    const NameCase& c = GetParam();
    const bool inst = *c.institutional != '\0';
    std::string file = inst ? fs::readFile(std::filesystem::path(QM_FIXTURES_DIR) / "claims" / c.institutional)
                                  .value_or("")
                            : splitThreePayers().medicare;
    const std::string from = inst ? "NM1*IL*1*LANE*LOIS*M" : "NM1*IL*1*DOE*JANE*Q";
    const std::string middle = inst ? "*M" : "*Q";
    const std::size_t at = file.find(from);
    ASSERT_NE(at, std::string::npos);
    file.replace(at, from.size(), "NM1*IL*1*" + c.last + "*" + c.first + middle);
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file));

    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    ASSERT_EQ(outbox_.rows.size(), 1u) << diagnostics();
    EXPECT_EQ(outbox_.rows.rows()[0].field(3), "Ready to Send!");
    const std::string sent = fs::readFile(outbox_.rows.rows()[0].field(4)).value_or("");
    if (!inst) {
        EXPECT_EQ(x12Problems(sent), std::vector<std::string>{});
    } else {
        // The professional checker reads an 837I's claims by the 837P's rules; its names and envelope hold.
        for (const std::string& problem : x12Problems(sent))
            EXPECT_TRUE(problem.find("NM1") == std::string::npos && problem.find("ISA") == std::string::npos &&
                        problem.find("segment") == std::string::npos)
                << problem;
    }
    const std::string first = c.sentFirst.find('\xC3') == std::string::npos ? c.sentFirst : "jorg";
    EXPECT_NE(sent.find("NM1*IL*1*" + c.sentLast + "*" + first + middle), std::string::npos) << sent;

    db::Database d(data_);
    auto rows = d.query(inst ? "SELECT LNAME FROM HISTORY WHERE CHARTNO LIKE 'IN5001%'"
                             : "SELECT LNAME FROM HISTORY WHERE CHARTNO LIKE 'CH1001%'");
    ASSERT_TRUE(rows.next()) << diagnostics();
    // The history's field holds what was sent, as far as its width goes.
    EXPECT_EQ(rows.text(0), c.sentLast.substr(0, rows.text(0).size()));
    EXPECT_GE(rows.text(0).size(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Names, ValueEncodings, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::pipeline_testing
