// A Tovrel run on the fixture data in a temporary folder, with the
// missing-field answers scripted.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shared_values.h"
#include "fixedfile/tovrel_generator.h"
#include "fixture_tables.h"
#include "platform/dialogs/scripted_prompter.h"
#include "temp_folder.h"

namespace qm::fixedfile::testing {

// Answers go out front to back, one per question. The question is stored before the queue is
// checked, so an unscripted one still shows up in asked. An empty queue throws, with the field
// number from d[1], so a run that asks more than the test planned gets no made-up answer.
struct ScriptedMissingField : MissingFieldPort {
    std::deque<std::string> answers;
    std::vector<common::ErrorDescriptor> asked;
    std::string ask(const common::ErrorDescriptor& d) override {
        asked.push_back(d);
        if (answers.empty()) throw std::runtime_error("unscripted missing-field question for field " + d[1]);
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
};

struct RecordingTovrelProgress : TovrelProgressPort {
    bool shown = false;
    std::vector<std::string> patients, invoices;
    // The -1 start values tell a bar that was never set from one set to 0.
    std::int64_t max = -1, value = -1;
    void showProgressPage() override { shown = true; }
    void setCurrentPatient(std::string_view t) override { patients.emplace_back(t); }
    void setCurrentInvoice(std::string_view t) override { invoices.emplace_back(t); }
    void setBarMax(std::int64_t m) override { max = m; }
    void setBarValue(std::int64_t v) override { value = v; }
};

inline std::filesystem::path fixtureDir() { return std::filesystem::path(QM_FIXTURES_DIR) / "fixedfile"; }

// Data folder (TOVRELMX) at <tmp>/data, practice T1 at <tmp>/alta.
struct TovrelBench {
    testsupport::TempFolder tmp{"tovrel"};
    common::SharedValues shared;
    dlg::ScriptedPrompter prompter;
    ScriptedMissingField missing;
    RecordingTovrelProgress progress;

    // The tables are built anew in this bench's own temporary folder, so bills marked by a run do
    // not carry over to another bench.
    TovrelBench() {
        testsupport::makeTablesFromFolder(fixtureDir() / "data", tmp / "data");
        testsupport::makeTablesFromFolder(fixtureDir() / "altapoint", tmp / "alta");
        shared.DataFolder = (tmp / "data").string();
        shared.APDataFolder = (tmp / "alta").string();
        shared.APTableType = "ADS_CDX";
    }
    std::filesystem::path outFolder() const { return tmp / "data" / "Tovrel"; }

    static TovrelRunOptions options() {
        TovrelRunOptions o;
        o.practiceEntry = "T1  -  SUNRISE FAMILY PRACTICE";
        // A fixed day keeps date-dependent output repeatable.
        o.today = *common::DateTime::fromParts(2010, 6, 7);
        return o;
    }
    // The generator is new for each call, but tables, progress and missing belong to the bench. A
    // second run therefore starts from the tables the first one left and adds to the same recorded
    // calls.
    TovrelResult run(const TovrelRunOptions& o) {
        TovrelGenerator g(shared, prompter, missing, progress, AltaPointPracticeData(shared.APTableType));
        return g.run(o);
    }
};

}  // namespace qm::fixedfile::testing
