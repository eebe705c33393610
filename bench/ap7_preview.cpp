// The AltaPoint 7 preview fill: service lines from the practice database
// turned into the preview's rows, each payer ID's carrier looked up in the
// routing table RCVIDS (500 rows) once per ID. Lines: 5,000 to 20,000 over
// 50 payer IDs, three lines per invoice, in detail mode. The fill of 20,000
// lines should stay under one second and grow linearly with the lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "altapoint/ap7/preview.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/temp_folder.h"

namespace {

using qm::db::RowSet;
using qm::db::Value;

// IDs are zero-padded to four digits, so 7 gives P0007. Both the service lines and the routing
// rows take their IDs from here, which is what makes the lookups match. The buffer has room for
// numbers of up to six digits.
std::string payerId(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "P%04d", i);
    return id;
}

// Each row's values must stay in the order of the column list, since they are matched to it by
// position alone.
RowSet serviceLines(int count) {
    RowSet lines;
    lines.columns = {"chart",    "fullname", "firstname", "middle", "lastname", "invoice", "code",
                     "line_chg", "date",     "end_date",  "charges", "ins1_type", "prov_id", "sbr_code",
                     "zuz_id1",  "prv_code", "prvunqid"};
    lines.rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int invoice = 1000 + i / 3;
        // Charts repeat after 4,000 invoices: in the 20,000-line run, invoices 1000 and 5000 both
        // get CH1000.
        const std::string chart = "CH" + std::to_string(invoice % 4000);
        // The payer is picked per invoice, so an invoice's lines agree on it; P0000 to P0049 all
        // exist among the 500 routing rows.
        lines.rows.push_back({chart, std::string("Patient, Name ") + std::to_string(invoice), std::string("Name"),
                              std::string("Q"), std::string("Patient"), std::int64_t{invoice}, std::string("99213"),
                              125.5, std::string("2026-11-02"), Value{}, 376.5, std::string("0"),
                              std::string("P0001"), chart, payerId(invoice % 50), std::string("DR1"),
                              std::string("L1234P0001")});
    }
    return lines;
}

class RoutingFolder {
public:
    RoutingFolder() {
        qm::db::Database data(tmp_.path);
        data.createTable("RCVIDS", {{"DESTID", qm::dbf::FieldType::Character, 30, 0},
                                    {"CARABBR", qm::dbf::FieldType::Character, 50, 0},
                                    {"CARRIER_NA", qm::dbf::FieldType::Character, 60, 0}});
        for (int i = 0; i < 500; ++i)
            data.exec("INSERT INTO RCVIDS VALUES (?, ?, ?)",
                      {payerId(i), std::string("C") + std::to_string(i % 90), "PAYER NUMBER " + std::to_string(i)});
        shared_.DataFolder = tmp_.path.string();
    }
    const qm::common::SharedValues& shared() const { return shared_; }

private:
    // Declared first because the constructor body creates the table inside this folder.
    qm::bench::TempFolder tmp_{"qm_bench_ap7"};
    qm::common::SharedValues shared_;
};

void PreviewFill(benchmark::State& state) {
    // Static, so the 500 inserts happen once and outside the timed loop.
    static RoutingFolder routing;
    const RowSet lines = serviceLines(static_cast<int>(state.range(0)));
    qm::dlg::ScriptedPrompter prompter;
    for (auto _ : state) {
        // Rebuilt in every pass and timed with the fill, so no pass starts with carriers an
        // earlier one looked up.
        auto carriers = std::make_shared<qm::altapoint::ap7::PayerCarriers>(
            qm::altapoint::ap7::PayerCarriers::fromRoutingTable(routing.shared(), prompter));
        qm::altapoint::PreviewGrid grid;
        grid.fill(lines, true, [carriers](const std::string& id) { return (*carriers)(id); });
        benchmark::DoNotOptimize(grid.rows().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PreviewFill)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
