// Values typed into Carrier Setup beside a UTF-8 claim file: each is stored
// as typed and goes out as its own letters folded, or the save is refused
// naming its field; a value that folds to blanks alone is refused, never
// sent as an empty element the payer requires. One case of each kind, and one drawn
// at random from the run's seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "carriers/carrier_setup.h"
#include "carriers/claim_values.h"
#include "pipeline/stop_runs.h"
#include "pipeline/x12_837_checks.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "support/random_inputs/typed_values.h"

namespace qm::pipeline_testing {
namespace {

constexpr const char* kMuller = "M\xC3\x9CLLER";  // UTF-8, the claim file's own

struct TypedSetup {
    std::string contact, lastName, submitterId;
};

class TypedSetupValues : public StopRunFixture {
protected:
    TypedSetupValues() : StopRunFixture("qm_typed_setup_values") {}

    // Carrier Setup on MC with the values typed, saved.
    carriers::SaveOutcome save(const TypedSetup& typed) {
        carriers::CarrierSetup window(shared_, store_, boxes_, {}, data_.parent_path() / "home");
        window.loadLists();
        const auto position = window.positionOfAbbr("MC");
        EXPECT_TRUE(position.has_value());
        if (!position) return carriers::SaveOutcome::Aborted;
        carriers::CarrierScreen screen = window.LoadCarrierInfo(*position);
        screen.contactName = typed.contact;
        screen.subLastName = typed.lastName;
        screen.submitterId = typed.submitterId;
        return window.SaveCarrierInfo(screen, *position);
    }
    std::string stored(const char* column) {
        db::Database d(data_);
        auto rows = d.query(std::string("SELECT ") + column + " FROM CARRIER WHERE CAR_ABBR = 'MC'");
        return rows.next() ? rows.text(0) : "(no row)";
    }
    // MC's finished file of the run, "" when none.
    std::string finishedFile() {
        for (const auto& row : outbox_.rows.rows())
            if (row.field(3) == "Ready to Send!" && row.field(2) == "MC") return fs::readFile(row.field(4)).value_or("");
        return {};
    }

    // The whole road over one set of typed values: saved as typed, or refused
    // naming a field whose value cannot go out; saved, the claim file's run
    // sends each value folded, and every element the payer requires with a
    // value.
    void expectTypedValuesGoOutAsTyped(const TypedSetup& typed) {
        std::string file = splitThreePayers().medicare;
        const std::size_t subscriber = file.find("NM1*IL*1*DOE*");
        ASSERT_NE(subscriber, std::string::npos);
        file.replace(subscriber, 13, std::string("NM1*IL*1*") + kMuller + "*");
        ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", file));

        struct Field {
            const char* caption;
            const char* column;
            const std::string& value;
            const char* element;  // the segment's lead in the finished file and the dialog's key's element
            const char* key;
        };
        const std::vector<Field> fields = {
            {"Billing Contact Person", "CONTACT_NM", typed.contact, "PER*IC*", "PER02"},
            {"Submitter Last or Org Name", "SUB_LSNM", typed.lastName, "NM1*41*2*", "NM103"},
            {"Submitter ID", "SUB_ID", typed.submitterId, "NM1*41*2*", "NM109"},
        };
        db::Database d(data_);
        const std::string separators = carriers::CarrierSeparators(d, "MC");
        const auto limits = carriers::CarrierValueElementLimits(data_ / "carriers/MC", "MC");
        const auto cannot = [&](const Field& f) {
            const auto it = limits.find(f.column);
            return random_inputs::whyCannotGoOut(f.value, it == limits.end() ? 0 : it->second.size, separators);
        };

        prompter_.shown.clear();
        const carriers::SaveOutcome outcome = save(typed);
        if (outcome != carriers::SaveOutcome::Stored) {
            ASSERT_EQ(outcome, carriers::SaveOutcome::Rejected);
            ASSERT_EQ(prompter_.shown.size(), 1u);
            bool named = false, refusable = false;
            for (const Field& f : fields) {
                if (prompter_.shown[0].find(f.caption) != std::string::npos) named = true;
                if (cannot(f) || random_inputs::foldsToBlank(f.value)) refusable = true;
            }
            EXPECT_TRUE(named) << prompter_.shown[0];
            EXPECT_TRUE(refusable) << "refused values that can go out: " << prompter_.shown[0];
            return;
        }
        for (const Field& f : fields) {
            std::string kept = f.value;
            while (!kept.empty() && kept.back() == ' ') kept.pop_back();
            EXPECT_EQ(random_inputs::shownBytes(stored(f.column)), random_inputs::shownBytes(kept)) << f.caption;
            const auto why = cannot(f);
            EXPECT_FALSE(why.has_value()) << f.caption << " saved, though " << why.value_or("");
        }

        EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
        const std::string finished = finishedFile();
        ASSERT_FALSE(finished.empty()) << diagnostics();
        EXPECT_EQ(x12Problems(finished), std::vector<std::string>{}) << finished;
        EXPECT_NE(finished.find("NM1*IL*1*MULLER*"), std::string::npos) << finished;
        for (const Field& f : fields) {
            std::string fold = common::foldX12Value(f.value, false).text;
            while (!fold.empty() && fold.back() == ' ') fold.pop_back();
            fold.erase(0, std::min(fold.size(), fold.find_first_not_of(' ')));
            // An empty field leaves the claim file's own value, which the
            // check of the required elements above has seen.
            if (fold.empty()) continue;
            for (char& c : fold)  // the finished file is in capitals
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            const std::string lead = f.element;
            const std::size_t at = finished.find(lead);
            ASSERT_NE(at, std::string::npos) << finished;
            const std::string segment = finished.substr(at, finished.find('~', at) - at);
            EXPECT_NE(segment.find((std::string(f.key) == "NM109" ? "*46*" : "*") + fold), std::string::npos)
                << f.caption << " \"" << random_inputs::shownBytes(f.value) << "\" went out as " << segment;
        }
    }
};

// The values of one case: the contact, the submitter's name, its ID; the
// last case drawn from the run's seed.
TypedSetup caseOf(int i) {
    static const TypedSetup cases[] = {
        {"ANDR\xC8 DUPONT", "M\xDCLLER \x8AKODA CLINIC", "SUB\xC6" "1"},
        {"\t\xA0\xA0", "ACME CLINIC", "SUB900"},
        {"JANE CLERK", "\xA0\t", "SUB900"},
        {"\xA0JANE CLERK\t", "ACME|CLINIC!", "SUB900"},
        {"", "ACME CLINIC", "SUB900"},
        {"JANE CLERK", "", "SUB900"},
    };
    if (i < static_cast<int>(std::size(cases))) return cases[i];
    random_inputs::Draw d("carrier setup beside a claim file");
    const int refused = d.chance(0.3) ? d.between(0, 2) : -1;
    TypedSetup drawn{random_inputs::drawTyped(d, 33, refused == 0).bytes,
                     random_inputs::drawTyped(d, 35, refused == 1).bytes,
                     random_inputs::drawTyped(d, 16, refused == 2).bytes};
    std::printf("typed values beside a UTF-8 claim file, %s: \"%s\", \"%s\", \"%s\"\n",
                random_inputs::seedNote().c_str(), random_inputs::shownBytes(drawn.contact).c_str(),
                random_inputs::shownBytes(drawn.lastName).c_str(), random_inputs::shownBytes(drawn.submitterId).c_str());
    return drawn;
}

class EachTypedSetup : public TypedSetupValues, public ::testing::WithParamInterface<int> {};

TEST_P(EachTypedSetup, GoesOutAsTypedOrIsRefusedByName) {
    const TypedSetup typed = caseOf(GetParam());
    SCOPED_TRACE(random_inputs::shownBytes(typed.contact) + " / " + random_inputs::shownBytes(typed.lastName) + " / " +
                 random_inputs::shownBytes(typed.submitterId) + "; " + random_inputs::seedNote());
    expectTypedValuesGoOutAsTyped(typed);
}

INSTANTIATE_TEST_SUITE_P(TypedSetupValues, EachTypedSetup, ::testing::Range(0, 7));

// A carrier value of blanks alone that is already stored (an import, Copy
// Settings, an earlier build: Carrier Setup refuses it) is no value: the
// claim file's own value goes out, never an empty element.
TEST_F(TypedSetupValues, AStoredValueOfBlanksAloneLeavesTheClaimFilesOwn) {
    {
        db::Database d(data_);
        d.exec("UPDATE CARRIER SET CONTACT_NM = ?, SUB_LSNM = ? WHERE CAR_ABBR = 'MC'",
               {std::string("\t\xA0\xA0"), std::string("\xA0")});
    }
    ASSERT_TRUE(fs::writeFile(data_ / "input/mc/MCELEX.UNC", splitThreePayers().medicare));
    EXPECT_EQ(searchAndRun("NEW"), batch::RunEnd::Completed) << diagnostics();
    const std::string finished = finishedFile();
    ASSERT_FALSE(finished.empty()) << diagnostics();
    EXPECT_EQ(x12Problems(finished), std::vector<std::string>{}) << finished;
    for (const char* lead : {"PER*IC*", "NM1*41*2*"}) {
        const std::size_t at = finished.find(lead);
        ASSERT_NE(at, std::string::npos) << finished;
        EXPECT_NE(finished[at + std::string(lead).size()], '*') << lead << " went out empty: " << finished;
    }
}

}  // namespace
}  // namespace qm::pipeline_testing
