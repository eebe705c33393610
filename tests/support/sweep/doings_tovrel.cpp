// The Tovrel generator's doing for the sweeps' program:
//   tovrel  the Tovrel window over practice T1 of the AltaPoint 5 data beside
//           the installation (<root>/alta, the practice's own tables, which
//           every workstation shares), every range left open and the
//           processed bills marked: the file written bill by bill, its
//           counted copy made, the bills marked; a missing value is typed
//           as the user of the fixture types it (an SSN, a birth date), any
//           other left out of the record ("{Ignore}")
// It tells how it ended with "end tovrel <outcome> <records>".
#include <filesystem>
#include <string>

#include "common/date_time.h"
#include "fixedfile/tovrel_generator.h"
#include "support/sweep/sweep_program.h"

namespace {

using namespace qm;
using sweep_program::Context;
using sweep_program::tell;
namespace stdfs = std::filesystem;

struct TypedMissingField : fixedfile::MissingFieldPort {
    std::string ask(const common::ErrorDescriptor& d) override {
        tell("missing", "field " + d[1] + " of invoice " + d[9]);
        if (d[1] == "3") return "987654321";
        if (d[1] == "5") return "19700515";
        return "{Ignore}";
    }
};

struct NoProgress : fixedfile::TovrelProgressPort {
    void showProgressPage() override {}
    void setCurrentPatient(std::string_view) override {}
    void setCurrentInvoice(std::string_view) override {}
    void setBarMax(std::int64_t) override {}
    void setBarValue(std::int64_t) override {}
};

const char* endName(fixedfile::TovrelOutcome o) {
    switch (o) {
    case fixedfile::TovrelOutcome::NotStarted: return "NotStarted";
    case fixedfile::TovrelOutcome::NoBills: return "NoBills";
    case fixedfile::TovrelOutcome::Failed: return "Failed";
    case fixedfile::TovrelOutcome::Done: return "Done";
    }
    return "?";
}

const sweep_program::AddDoing tovrel{"tovrel", [](Context& c) {
    if (c.shared.DataFolder.empty()) return;
    const stdfs::path installation = sweep_program::installationOf(c);
    c.shared.APDataFolder = (installation / "alta").string();
    c.shared.APTableType = "ADS_CDX";
    TypedMissingField missing;
    NoProgress progress;
    fixedfile::TovrelGenerator generator(c.shared, c.user, missing, progress,
                                         fixedfile::AltaPointPracticeData(c.shared.APTableType));
    fixedfile::TovrelRunOptions options;
    options.practiceEntry = "T1  -  SUNRISE FAMILY PRACTICE";
    options.markBills = true;
    options.today = common::DateTime::now();
    const fixedfile::TovrelResult result = generator.run(options);
    tell("end", std::string("tovrel ") + endName(result.outcome) + " " + std::to_string(result.records));
}};

}  // namespace
