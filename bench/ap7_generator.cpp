// Throughput of the AltaPoint 7 claim generator: a practice database on a
// PostgreSQL server started through scripts/pg_server, whose batch table
// holds N claims of three service lines each, routed to two carriers,
// generated with the AltaPoint 7 template fixture into work tables, claim
// files, HIST_TMP and the trace log (always written). Every claim reads its
// records with a dozen bound statements.
//
// Counters: claims_per_second (N / wall time of one run); the runs of 1,000,
// 5,000 and 10,000 claims show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "altapoint/ap7/claim_data.h"
#include "altapoint/generator_run.h"
#include "altapoint/template_table.h"
#include "common/shared_values.h"
#include "platform/apdb/pg_connection.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "support/data_folder.h"
#include "support/generator_runs.h"
#include "tests/support/fixture_tables.h"

namespace {

namespace fsys = std::filesystem;
using namespace qm;
using FT = dbf::FieldType;

const fsys::path kRoot = fsys::path(QM_SOURCE_DIR);

// The server for the whole benchmark binary, stopped at exit.
class Server {
public:
    Server() : file_(fsys::temp_directory_path() / ("qm_bench_pg_" + std::to_string(::getpid()) + ".info")) {
        if (std::system(("'" + (kRoot / "scripts" / "pg_server").string() + "' start '" + file_.string() + "'").c_str()))
            throw std::runtime_error("scripts/pg_server could not start a server");
        std::ifstream in(file_);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "port")
                settings_.port = std::atoi(value.c_str());
            else if (key == "user")
                settings_.user = value;
            else if (key == "password")
                settings_.password = value;
        }
        settings_.tableType = "postgres";
        settings_.server = "127.0.0.1";
    }
    ~Server() {
        [[maybe_unused]] const int rc =
            std::system(("'" + (kRoot / "scripts" / "pg_server").string() + "' stop '" + file_.string() + "'").c_str());
    }
    apdb::ConnectionSettings settings(const std::string& database) const {
        apdb::ConnectionSettings s = settings_;
        s.database = database;
        return s;
    }

private:
    fsys::path file_;
    apdb::ConnectionSettings settings_;
};

Server& server() {
    static Server s;
    return s;
}

// A practice database of N bills with three charge lines each, half billed to
// MCARE and half to BLUE, over three patients; and the batch table.
std::string makePractice(int n, const fsys::path& data) {
    const std::string name = "qm_bench_" + std::to_string(n);
    {
        apdb::PgConnection admin(server().settings("postgres"));
        admin.execute({"DROP DATABASE IF EXISTS " + name, {}});
        admin.execute({"CREATE DATABASE " + name + " TEMPLATE qm_ap7", {}});
    }
    apdb::PgConnection c(server().settings(name));
    c.execute({"INSERT INTO billing (invoice, patient, client, employee, ins1_code, ins1_guar, ins1_stat, charges, "
               "date) SELECT 10000 + i, p, p, 'DR1', CASE WHEN i % 2 = 0 THEN 'MCARE' ELSE 'BLUE' END, p, 'P', 150, "
               "DATE '2026-11-02' FROM generate_series(0, " + std::to_string(n - 1) +
                   ") AS i, LATERAL (SELECT (ARRAY['SMI001', 'MUL001', 'GUA001'])[i % 3 + 1] AS p) AS pick",
               {}});
    c.execute({"INSERT INTO billing_detail (invoice, line, patient, employee, code, extended, date, code_type, "
               "bill_pat, bill_never, diag) SELECT invoice, k, patient, 'DR1', (ARRAY['99213', '85025', "
               "'93000'])[k], 50, date, 'CH', false, false, '1' FROM billing, generate_series(1, 3) AS k "
               "WHERE invoice >= 10000",
               {}});
    db::Database db(data);
    db.createTable("ECLAIMS", {{"CAR_ABBR", FT::Character, 5, 0},   {"CARRIER", FT::Character, 30, 0},
                               {"PROVIDER", FT::Character, 30, 0},  {"PRVUNQID", FT::Character, 30, 0},
                               {"SBR_CODE", FT::Character, 30, 0},  {"PAT_CODE", FT::Character, 30, 0},
                               {"LNAME", FT::Character, 30, 0},     {"FNAME", FT::Character, 30, 0},
                               {"MIDDLE", FT::Character, 15, 0},    {"INVOICE", FT::Numeric, 11, 0}});
    auto batch = dbf::Table::open(db.tablePath("ECLAIMS"));
    const char* patients[] = {"SMI001", "MUL001", "GUA001"};
    dbf::Table::Appender e(batch);
    for (int i = 0; i < n; ++i) {
        const bool mc = i % 2 == 0;
        const std::string patient = patients[i % 3];
        e.append({std::string(mc ? "MC" : "BS"), std::string("CARRIER"), std::string("HOPPER, GRACE"),
                  std::string(mc ? "L1234P0001" : "L1234B0002"), patient, patient, patient, std::string("A"),
                  std::string(), std::int64_t{10000 + i}});
    }
    return name;
}

void BM_GenerateAP7Claims(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    bench::SampleDataFolder folder("qmbench-ap7gen-");
    testsupport::makeTablesFromFolder(kRoot / "tests" / "fixtures" / "altapoint7" / "templates", folder.data);
    const std::string database = makePractice(n, folder.data);
    bench::RunSettings settings(folder.path);
    const auto cursor = altapoint::LoadTemplate(folder.data, "PROF");

    bench::TimeGeneratorRuns(state, folder.data, settings, n, [&](const altapoint::GeneratorPorts& ports) {
        // The practice as the program names it: each claim is held in it.
        const apdb::ConnectionSettings practice = server().settings(database);
        ports.shared.APTableType = "postgres";
        ports.shared.PGServer = practice.server;
        ports.shared.PGPort = practice.port;
        ports.shared.PGLastDatabase = practice.database;
        ports.shared.PGUser = practice.user;
        ports.shared.PGPassword = practice.password;
        apdb::PgConnection connection(server().settings(database));
        altapoint::ap7::AP7ClaimData data(connection, folder.data);
        return altapoint::RunGenerator(ports, data, cursor, altapoint::AltaPoint7Policy(), common::DateTime::now());
    });
}
BENCHMARK(BM_GenerateAP7Claims)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
