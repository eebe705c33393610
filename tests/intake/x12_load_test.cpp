#include "intake/x12_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "intake/carrier_work_table.h"
#include "intake/recognition.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "pipeline/x12_837_checks.h"
#include "support/fixture_tables.h"
#include "support/temp_folder.h"

namespace qm::intake {
namespace {

using dlg::ScriptedPrompter;
using dlg::UserReply;

const std::filesystem::path kFixtures(QM_FIXTURES_DIR);

std::string fixture(const char* name) { return fs::readFile(kFixtures / "claims" / name).value(); }

// One RAW_ANSI row as the tests look at it.
struct Raw {
    std::string loop, carrier;
    std::int64_t rcvhl, prvhl, sbrhl, claim, detail, seg;
    std::string id;  // the segment identifier (and qualifier where it tells rows apart)
    friend bool operator==(const Raw&, const Raw&) = default;
};

std::ostream& operator<<(std::ostream& os, const Raw& r) {
    return os << "{" << r.loop << "," << r.carrier << "," << r.rcvhl << "," << r.prvhl << "," << r.sbrhl << ","
              << r.claim << "," << r.detail << "," << r.seg << "," << r.id << "}";
}

struct Loaded {
    std::vector<Raw> rows;
    std::vector<std::string> text;  // RAWDATA followed by RAWDATA2
    db::RowSet raw;
};

class X12Load : public ::testing::Test {
protected:
    void SetUp() override {
        const auto support = kFixtures / "support";
        for (const char* t : {"ANSI_SEG", "UB92_SEG", "RCVIDS", "CARRIER"})
            testsupport::makeTableFromCsv(support / (std::string(t) + ".csv"), data.path(), t);
        shared.DataFolder = data.path().string();
    }

    // Recognises, counts and loads `text` as the working copy; answers the
    // claim count.
    int load(const std::string& text) {
        work = data.path() / "MC261212.pef";
        fs::writeFile(work, text);
        shared.CurrentClaimFile = work.string();
        RecordParseFile(shared, prompter, progress, work);
        EXPECT_NE(shared.CurrentClaimFile, "{STOP}");
        const int count = GetClaimCount(shared, prompter, progress, work);
        DBFMerge(shared, prompter, progress, work);
        return count;
    }

    Loaded rawRows() {
        db::Database db(data.path());
        Loaded out;
        out.raw = db.queryAll("SELECT * FROM RAW_ANSI");
        for (std::size_t i = 0; i < out.raw.rows.size(); ++i) {
            auto text = [&](const char* c) {
                const auto& v = out.raw.at(i, c);
                return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
            };
            auto num = [&](const char* c) { return std::get<std::int64_t>(out.raw.at(i, c)); };
            const std::string data1 = text("RAWDATA");
            std::string id = data1.substr(0, data1.find('*'));
            if (id == "NM1" || id == "REF" || id == "DTP" || id == "HL")
                id = data1.substr(0, data1.find('*', data1.find('*') + 1));
            EXPECT_EQ(num("PATHL"), 0);
            out.rows.push_back({text("LOOP"), text("CARRIER"), num("RCVHL"), num("PRVHL"), num("SBRHL"),
                                num("CLAIM"), num("DETAIL"), num("SEGINDEX"), id});
            out.text.push_back(data1 + text("RAWDATA2"));
        }
        return out;
    }

    db::RowSet history() {
        db::Database db(data.path());
        return db.queryAll("SELECT * FROM HIST_TMP");
    }

    testsupport::TempFolder data;
    common::SharedValues shared;
    ScriptedPrompter prompter;
    NullIntakeProgress progress;
    std::filesystem::path work;
};

bool flag(const db::RowSet& rs, std::size_t row, const char* column) {
    const auto& v = rs.at(row, column);
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
    return false;
}

std::string text(const db::RowSet& rs, std::size_t row, const char* column) {
    const auto& v = rs.at(row, column);
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}

// The small sample: one interchange, one billing provider, two subscribers
// with one claim each, row by row.
TEST_F(X12Load, SmallFileRowByRow) {
    EXPECT_EQ(load(fixture("prof_small.837")), 2);
    const Loaded got = rawRows();
    const std::string C = "MC";
    const std::vector<Raw> expected = {
        {"0", "", 0, 0, 0, 0, 0, 10, "ISA"},
        {"0", "", 0, 0, 0, 0, 0, 50, "GS"},
        {"0", "", 0, 0, 0, 0, 0, 100, "ST"},
        {"0", "", 0, 0, 0, 0, 0, 200, "BHT"},
        {"0", "", 0, 0, 0, 0, 0, 300, "REF*87"},
        // the submitter loop waits for the receiver, then goes with it
        {"1000", C, 1, 0, 0, 0, 0, 400, "NM1*41"},
        {"1000", C, 1, 0, 0, 0, 0, 600, "PER"},
        {"1000", C, 1, 0, 0, 0, 0, 700, "NM1*40"},
        // the provider level waits for the provider's name
        {"2000A", C, 1, 1, 0, 0, 0, 900, "HL*1"},
        {"2000A", C, 1, 1, 0, 0, 0, 1000, "PRV"},
        {"2000A", C, 1, 1, 0, 0, 0, 1200, "NM1*85"},
        {"2000A", C, 1, 1, 0, 0, 0, 1300, "N3"},
        {"2000A", C, 1, 1, 0, 0, 0, 1400, "N4"},
        {"2000A", C, 1, 1, 0, 0, 0, 1600, "REF*1C"},
        // the subscriber loop is released at its claim, under the claim's loop name
        {"2300", C, 1, 1, 1, 0, 0, 2400, "HL*2"},
        {"2300", C, 1, 1, 1, 0, 0, 2500, "SBR"},
        {"2300", C, 1, 1, 1, 0, 0, 2700, "NM1*IL"},
        {"2300", C, 1, 1, 1, 0, 0, 2800, "N3"},
        {"2300", C, 1, 1, 1, 0, 0, 2900, "N4"},
        {"2300", C, 1, 1, 1, 0, 0, 3000, "DMG"},
        {"2300", C, 1, 1, 1, 0, 0, 3400, "NM1*PR"},
        {"2300", C, 1, 1, 1, 1, 0, 5500, "CLM"},
        {"2300", C, 1, 1, 1, 1, 0, 5800, "DTP*431"},
        {"2300", C, 1, 1, 1, 1, 0, 10000, "HI"},
        {"2300", C, 1, 1, 1, 1, 0, 10600, "NM1*DN"},
        {"2400", C, 1, 1, 1, 1, 1, 16100, "LX"},
        {"2400", C, 1, 1, 1, 1, 1, 16200, "SV1"},
        {"2400", C, 1, 1, 1, 1, 1, 17200, "DTP*472"},
        {"2400", C, 1, 1, 1, 1, 1, 19300, "REF*6R"},
        {"2300", C, 1, 1, 2, 0, 0, 2400, "HL*3"},
        {"2300", C, 1, 1, 2, 0, 0, 2500, "SBR"},
        {"2300", C, 1, 1, 2, 0, 0, 2700, "NM1*IL"},
        {"2300", C, 1, 1, 2, 0, 0, 2800, "N3"},
        {"2300", C, 1, 1, 2, 0, 0, 2900, "N4"},
        {"2300", C, 1, 1, 2, 0, 0, 3000, "DMG"},
        {"2300", C, 1, 1, 2, 0, 0, 3400, "NM1*PR"},
        {"2300", C, 1, 1, 2, 2, 0, 5500, "CLM"},
        {"2300", C, 1, 1, 2, 2, 0, 5800, "DTP*431"},
        {"2300", C, 1, 1, 2, 2, 0, 10000, "HI"},
        {"2400", C, 1, 1, 2, 2, 1, 16100, "LX"},
        {"2400", C, 1, 1, 2, 2, 1, 16200, "SV1"},
        {"2400", C, 1, 1, 2, 2, 1, 17200, "DTP*472"},
        // trailers: carrier emptied by SE, key 999999
        {"9999", "", 999999, 0, 0, 0, 0, 24000, "SE"},
        {"9999", "", 999999, 0, 0, 0, 0, 24100, "GE"},
        {"9999", "", 999999, 0, 0, 0, 0, 24200, "IEA"},
    };
    EXPECT_EQ(got.rows, expected);

    // Every row holds its segment whole, terminator included, in file order.
    std::vector<std::string> lines;
    const std::string file = fixture("prof_small.837");
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(got.text, lines);
    EXPECT_EQ(shared.ClaimUCNCounter, 2);
    EXPECT_EQ(prompter.calls().size(), 0u);
}

TEST_F(X12Load, SmallFileClaimRows) {
    load(fixture("prof_small.837"));
    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    struct Row {
        std::int64_t ucn;
        std::string chart, last, first, mi, dos, proc, dx1, ref;
        double charge;
    };
    const Row expected[] = {
        {1, "SM1-555001", "DOE", "JANE", "Q", "2026-12-01", "99213", "4019", "WELBY, MARCUS", 100},
        // no line item control number: the row comes at the end of the claim
        {2, "SM2", "ROE", "RICHARD", "", "2026-12-02", "99212", "4659", "", 50},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        const Row& e = expected[i];
        EXPECT_EQ(std::get<std::int64_t>(h.at(i, "UCN")), e.ucn);
        EXPECT_EQ(text(h, i, "CHARTNO"), e.chart);
        EXPECT_EQ(text(h, i, "LNAME"), e.last);
        EXPECT_EQ(text(h, i, "FNAME"), e.first);
        EXPECT_EQ(text(h, i, "MINIT"), e.mi);
        EXPECT_EQ(text(h, i, "DOS1"), e.dos);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(h.at(i, "DOS2")));
        EXPECT_EQ(text(h, i, "PROCMOD"), e.proc);
        EXPECT_EQ(text(h, i, "DXCODE1"), e.dx1);
        EXPECT_EQ(text(h, i, "DXCODE2"), "");
        EXPECT_EQ(text(h, i, "REF_LNAME"), e.ref);
        EXPECT_DOUBLE_EQ(std::get<double>(h.at(i, "CHARGE")), e.charge);
        EXPECT_EQ(text(h, i, "CAR_ABBR"), "MC");
        EXPECT_EQ(text(h, i, "CARRIER"), "MEDICARE PART B OF OHIO");
        EXPECT_EQ(text(h, i, "PROVIDER"), "SUNNYDALE FAMILY CLINIC,");  // an organisation: name and ", "
        EXPECT_EQ(text(h, i, "PROV_ID"), "990000001");
        EXPECT_FALSE(flag(h, i, "EXCLUDED"));
    }
}

// The file with three payers, one interchange each, with line breaks and
// without: the same rows.
TEST_F(X12Load, ThreePayersKeysAndClaimRows) {
    EXPECT_EQ(load(fixture("prof_three_payers_crlf.837")), 8);
    const Loaded crlf = rawRows();
    const db::RowSet crlfHistory = history();

    const auto histFile = data.path() / "HIST_TMP.dbf";
    fs::removeFile(histFile);
    shared.ClaimUCNCounter = 0;
    EXPECT_EQ(load(fixture("prof_three_payers_unbroken.837")), 8);
    const Loaded unbroken = rawRows();
    EXPECT_EQ(unbroken.rows, crlf.rows);
    EXPECT_EQ(unbroken.text, crlf.text);
    EXPECT_EQ(history().rows, crlfHistory.rows);

    const auto& rows = crlf.rows;
    // Header and trailer segments once per file, without a carrier.
    std::multiset<std::int64_t> carrierless;
    for (const auto& r : rows)
        if (r.carrier.empty()) carrierless.insert(r.seg);
    EXPECT_EQ(carrierless, (std::multiset<std::int64_t>{10, 50, 100, 200, 300, 24000, 24100, 24200}));
    // One submitter, receiver and billing provider per carrier, numbered in file order.
    std::map<std::string, std::int64_t> carrierNo, providerNo;
    int submitters = 0;
    for (const auto& r : rows) {
        if (r.seg == 400) ++submitters;
        if (r.seg == 700) carrierNo[r.carrier] = r.rcvhl;
        if (r.seg == 1200) providerNo[r.carrier] = r.prvhl;
    }
    EXPECT_EQ(submitters, 3);
    EXPECT_EQ(carrierNo, (std::map<std::string, std::int64_t>{{"MC", 1}, {"BS", 2}, {"QQ", 3}}));
    EXPECT_EQ(providerNo, carrierNo);
    // Claims numbered 1..8; a second claim of a subscriber keeps its subscriber number.
    std::vector<std::pair<std::int64_t, std::int64_t>> claims;  // CLAIM, SBRHL
    for (const auto& r : rows)
        if (r.seg == 5500) claims.emplace_back(r.claim, r.sbrhl);
    EXPECT_EQ(claims, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                          {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 5}}));
    EXPECT_EQ(shared.ClaimUCNCounter, 8);
    // "#" in an address became a blank.
    EXPECT_NE(std::find(crlf.text.begin(), crlf.text.end(), "N3*45 OAK STREET APT  4~"), crlf.text.end());

    // Exactly one claim row per claim, in claim order.
    const db::RowSet& h = crlfHistory;
    ASSERT_EQ(h.rows.size(), 8u);
    struct Row {
        const char* abbr;
        const char* chart;
        const char* last;
        const char* first;
        const char* dos;
        double charge;
    };
    const Row expected[] = {
        {"MC", "CH1001-700123", "DOE", "JANE", "2026-12-01", 150},
        {"MC", "CH1002", "ROE", "SAMMY", "2026-12-02", 75.5},  // the patient's name
        // second claim of the same patient: no name segment of its own, the
        // patient's name holds; first line without a line item control
        // number, the second's not used
        {"MC", "CH1003", "ROE", "SAMMY", "2026-12-03", 125.46},
        {"BS", "CH2001-800111", "PUBLIC", "JOHN", "2026-12-04", 200},
        {"BS", "CH2002-800112", "PUBLIC", "JOHN", "2026-12-05", 45},  // a date range gives its first date
        {"BS", "CH2003-800113", "SAMPLE", "ALEX", "1899-12-30", 12},  // no service date; charge "12AB"
        {"QQ", "CH3001-900101", "EXAMPLE", "MORGAN", "2026-12-07", 60},
        {"QQ", "CH3002-900102", "EXAMPLE", "MORGAN", "2026-12-08", 90},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::get<std::int64_t>(h.at(i, "UCN")), static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(text(h, i, "CAR_ABBR"), expected[i].abbr);
        EXPECT_EQ(text(h, i, "CHARTNO"), expected[i].chart);
        EXPECT_EQ(text(h, i, "LNAME"), expected[i].last);
        EXPECT_EQ(text(h, i, "FNAME"), expected[i].first);
        EXPECT_EQ(text(h, i, "DOS1"), expected[i].dos);
        EXPECT_DOUBLE_EQ(std::get<double>(h.at(i, "CHARGE")), expected[i].charge);
        EXPECT_FALSE(flag(h, i, "EXCLUDED"));
    }
    EXPECT_EQ(text(h, 3, "CARRIER"), "BLUE SHIELD OF OHIO");
    EXPECT_EQ(text(h, 6, "CARRIER"), "");  // QQ is not installed
    EXPECT_EQ(text(h, 0, "PROCMOD"), "99213 25");
    EXPECT_EQ(text(h, 0, "DXCODE2"), "25000");
}

// Ordered by the keys, the rows of one carrier (with the rows without a
// carrier) give back that carrier's interchange.
TEST_F(X12Load, KeyOrderRebuildsEachCarriersInterchange) {
    load(fixture("prof_three_payers_crlf.837"));
    const Loaded got = rawRows();

    std::vector<std::string> lines;  // the rewritten file
    const std::string file = fs::readFile(work).value();
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        if (end > at) lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    const char* carriers[] = {"MC", "BS", "QQ"};
    std::size_t first = 0;
    for (int k = 0; k < 3; ++k) {
        // the k-th interchange: from its NM1*41 to the segment before its SE
        const std::size_t from =
            std::find_if(lines.begin() + first, lines.end(), [](auto& l) { return l.rfind("NM1*41", 0) == 0; }) -
            lines.begin();
        const std::size_t to =
            std::find_if(lines.begin() + from, lines.end(), [](auto& l) { return l.rfind("SE*", 0) == 0; }) -
            lines.begin();
        first = to + 1;

        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < got.rows.size(); ++i)
            if (got.rows[i].carrier == carriers[k] || got.rows[i].carrier.empty()) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const Raw& x = got.rows[a];
            const Raw& y = got.rows[b];
            return std::tie(x.rcvhl, x.prvhl, x.sbrhl, x.claim, x.detail, x.seg) <
                   std::tie(y.rcvhl, y.prvhl, y.sbrhl, y.claim, y.detail, y.seg);
        });
        std::vector<std::string> sorted;
        for (std::size_t i : order) sorted.push_back(got.text[i]);
        ASSERT_EQ(sorted.size(), 5 + (to - from) + 3) << carriers[k];
        EXPECT_EQ(sorted[0].substr(0, 3), "ISA");
        EXPECT_EQ(std::vector<std::string>(sorted.begin() + 5, sorted.end() - 3),
                  std::vector<std::string>(lines.begin() + from, lines.begin() + to))
            << carriers[k];
        EXPECT_EQ(sorted[sorted.size() - 3].substr(0, 2), "SE");
    }
}

// Files with the wider range of loops practice systems send (pay-to provider,
// rendering and facility loops, other payers, line adjudication) load whole:
// every segment finds its catalogue row.
struct FullFile {
    const char* name;
    std::vector<std::pair<const char*, std::int64_t>> spots;  // segment text start, its number
};

class X12LoadFullFiles : public X12Load, public ::testing::WithParamInterface<FullFile> {};

TEST_P(X12LoadFullFiles, EverySegmentFindsItsRow) {
    const std::string file = fixture(GetParam().name);
    load(file);
    EXPECT_EQ(prompter.calls().size(), 0u);
    const Loaded got = rawRows();
    std::size_t segments = 0;
    for (std::size_t at = file.find("~\r\n"); at != std::string::npos; at = file.find("~\r\n", at + 1)) ++segments;
    EXPECT_EQ(got.rows.size(), segments);
    for (const auto& [start, seg] : GetParam().spots) {
        std::size_t i = 0;
        while (i < got.text.size() && got.text[i].rfind(start, 0) != 0) ++i;
        ASSERT_LT(i, got.text.size()) << start;
        EXPECT_EQ(got.rows[i].seg, seg) << start;
    }
    EXPECT_EQ(history().rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, X12LoadFullFiles,
    ::testing::Values(
        FullFile{"prof_full_cob.837",
                 {{"CUR*", 1100}, {"NM1*87", 1900}, {"REF*SY", 3100}, {"REF*G1", 8300}, {"REF*F8*ORIG", 8400},
                  {"NM1*82*1*KILDARE", 11000}, {"SBR*P", 12100}, {"AMT*D*", 12400}, {"AMT*F2", 12700},
                  {"MOA", 13600}, {"NM1*PR*2*MEDICARE", 14100}, {"AMT*T*", 20100}, {"SVD", 23000},
                  {"DTP*573", 14200}}},
        FullFile{"inst_full.837",
                 {{"PER*IC*PATIENT", 1800}, {"PAT", 4700}, {"NM1*QC", 4800}, {"DTP*435", 5800}, {"CL1", 6000},
                  {"AMT*F3", 7800}, {"HI*BR", 10300}, {"HI*BG", 10530}, {"NM1*71", 10600}, {"NM1*72", 10900},
                  {"SBR*S", 12100}, {"AMT*C4", 12400}, {"SV2*0300", 16200}, {"REF*6R", 19300}}}),
    [](const auto& info) { return std::string(info.param.name).substr(0, 4) == "prof" ? "Professional"
                                                                                      : "Institutional"; });

TEST_F(X12Load, InstitutionalFileUsesItsCatalogueAndGetsOneRowPerClaim) {
    EXPECT_EQ(load(fixture("inst_one_payer.837")), 2);
    EXPECT_EQ(shared.ClaimType, "UB92");
    const Loaded got = rawRows();
    std::vector<std::int64_t> segs;
    for (const auto& r : got.rows)
        if (r.claim == 1) segs.push_back(r.seg);
    EXPECT_EQ(segs, (std::vector<std::int64_t>{5500, 5700, 6000, 10000, 10200, 10600, 16100, 16200, 17200, 19300,
                                               16100, 16200, 17200}));
    EXPECT_EQ(prompter.calls().size(), 0u);

    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);  // the first line's line item control number adds no second row
    // The row is written where the invoice is known, so the chart number carries it.
    EXPECT_EQ(text(h, 0, "CHARTNO"), "IN5001-600123");
    EXPECT_EQ(text(h, 0, "DOS1"), "2026-12-01");
    EXPECT_EQ(text(h, 0, "DXCODE1"), "4280");
    EXPECT_EQ(text(h, 0, "DXCODE2"), "4280");
    EXPECT_EQ(text(h, 0, "REF_LNAME"), "HOUSE, GREGORY");
    EXPECT_EQ(text(h, 0, "PROVIDER"), "RIVERBEND COMMUNITY HOSPITAL,");
    EXPECT_DOUBLE_EQ(std::get<double>(h.at(0, "CHARGE")), 300);
    EXPECT_EQ(text(h, 1, "CHARTNO"), "IN5002");
    EXPECT_EQ(text(h, 1, "DOS1"), "2026-12-05");
    // The second claim of the subscriber brings no name segment: the loop's name holds.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(text(h, i, "LNAME") + "," + text(h, i, "FNAME") + "," + text(h, i, "MINIT"), "LANE,LOIS,M") << i;
}

// Claim numbers are 32 bits wide: a run goes past 32,767 claims.
TEST_F(X12Load, ClaimNumbersAndClaimRowsRunOnAcrossFilesOfARun) {
    shared.ClaimUCNCounter = 32766;
    load(fixture("prof_small.837"));
    load(fixture("inst_one_payer.837"));
    EXPECT_EQ(shared.ClaimUCNCounter, 32770);
    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::get<std::int64_t>(h.at(i, "UCN")), std::int64_t(32767 + i));
    // RAW_ANSI holds only the last file.
    std::vector<std::int64_t> claims;
    for (const auto& r : rawRows().rows)
        if (r.seg == 5500) claims.push_back(r.claim);
    EXPECT_EQ(claims, (std::vector<std::int64_t>{32769, 32770}));
}

TEST_F(X12Load, ASecondInterchangeForTheSameCarrierMergesIntoTheFirst) {
    std::string second = fixture("prof_small.837");
    for (const char* chart : {"SM1", "SM2"}) {
        const std::string from = std::string("CLM*") + chart + "*";
        second.replace(second.find(from), from.size(), std::string("CLM*X") + chart + "*");
    }
    load(fixture("prof_small.837") + second);
    const Loaded got = rawRows();
    ASSERT_EQ(got.rows.size(), 45u + 14u);  // only the second file's claim segments are new
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> claims;
    for (const auto& r : got.rows)
        if (r.seg == 5500) claims.emplace_back(r.claim, r.rcvhl, r.prvhl, r.sbrhl);
    EXPECT_EQ(claims, (std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>>{
                          {1, 1, 1, 1}, {2, 1, 1, 2}, {3, 1, 1, 1}, {4, 1, 1, 2}}));
    EXPECT_EQ(history().rows.size(), 4u);
}

TEST_F(X12Load, AReceiverWithoutIdExcludesItsClaims) {
    std::string file = fixture("prof_small.837");
    const std::string receiver = "NM1*40*2*MEDICARE PART B*****46*12345~";
    file.replace(file.find(receiver), receiver.size(), "NM1*40*2*MEDICARE PART B*****46*~");
    load(file);

    for (const auto& r : rawRows().rows) {
        EXPECT_TRUE(r.seg < 400 || r.seg >= 2400) << r;  // no submitter, receiver or provider block
        if (r.seg >= 2400 && r.seg < 24000) {
            EXPECT_EQ(r.carrier, "XC");
            EXPECT_EQ(r.rcvhl, 0);
            EXPECT_EQ(r.prvhl, 0);
        }
    }
    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    db::Database db(data.path());
    const db::RowSet errors = db.queryAll("SELECT * FROM ERRORS");
    ASSERT_EQ(errors.rows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(text(h, i, "CAR_ABBR"), "XC");
        EXPECT_TRUE(flag(h, i, "EXCLUDED"));
        EXPECT_EQ(text(errors, i, "R_CODE"), "XC");
        EXPECT_EQ(text(errors, i, "REASON"), "There was no Receiver\\Payer ID in the claim");
        EXPECT_EQ(text(errors, i, "ACTION"), "The claim was excluded by the system");
        EXPECT_EQ(text(errors, i, "PROVIDER"), "SUNNYDALE FAMILY CLINIC,");
    }
    EXPECT_EQ(text(errors, 0, "CHARTNO"), "SM1-555001");
    EXPECT_EQ(text(errors, 0, "PTNAME"), "DOE, JANE");
    EXPECT_EQ(text(errors, 1, "PTNAME"), "ROE, RICHARD");
}

// `file` with SE01 changed by `by` segments.
std::string withSegmentCount(std::string file, int by) {
    std::size_t se = file.find("SE*");
    while (se != std::string::npos && se > 0 && file[se - 1] != '~' && file[se - 1] != '\n') se = file.find("SE*", se + 1);
    const std::size_t end = file.find('*', se + 3);
    const int count = std::stoi(file.substr(se + 3, end - se - 3));
    return file.replace(se + 3, end - se - 3, std::to_string(count + by));
}

// `file` without the segment `segment` (its terminator included).
std::string withoutSegment(std::string file, const std::string& segment) {
    const std::size_t at = file.find(segment);
    EXPECT_NE(at, std::string::npos) << segment;
    if (at == std::string::npos) return file;
    std::size_t end = at + segment.size();
    while (end < file.size() && (file[end] == '\r' || file[end] == '\n')) ++end;
    return withSegmentCount(file.erase(at, end - at), -1);
}

// A subscriber level with no name segment of its own gets blank names, never
// the previous subscriber's: in the history row and in the ERRORS row of a
// claim without a receiver ID alike; a later claim of the same subscriber
// still holds the subscriber's name.
TEST_F(X12Load, ASubscriberWithoutANameSegmentTakesNoOnesName) {
    const std::string secondName = "NM1*IL*1*ROE*RICHARD****MI*222334444A~";
    const std::string professional = withoutSegment(fixture("prof_small.837"), secondName);
    EXPECT_EQ(pipeline_testing::x12Problems(professional), std::vector<std::string>{});
    std::string institutional = fixture("inst_one_payer.837");
    {
        // The second claim moves to a second subscriber, who has no name segment.
        const std::size_t at = institutional.find("CLM*IN5002");
        const std::size_t lineStart = institutional.rfind('~', at) + 1;
        const std::string lineEnd = institutional.substr(lineStart, at - lineStart);
        institutional.insert(at, "HL*3*1*22*0~" + lineEnd + "SBR*P*18*******MA~" + lineEnd);
        institutional = withSegmentCount(institutional, 2);
    }
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> names;  // LNAME,FNAME,MINIT per row
    };
    const Case cases[] = {
        {"professional", professional, {"DOE,JANE,Q", ",,"}},
        {"institutional", institutional, {"LANE,LOIS,M", ",,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data.path() / "HIST_TMP.dbf");
        load(c.file);
        const db::RowSet h = history();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < h.rows.size(); ++i)
            names.push_back(text(h, i, "LNAME") + "," + text(h, i, "FNAME") + "," + text(h, i, "MINIT"));
        EXPECT_EQ(names, c.names);
    }

    std::filesystem::remove(data.path() / "HIST_TMP.dbf");
    std::string noReceiver = professional;
    const std::string receiver = "NM1*40*2*MEDICARE PART B*****46*12345~";
    noReceiver.replace(noReceiver.find(receiver), receiver.size(), "NM1*40*2*MEDICARE PART B*****46*~");
    load(noReceiver);
    const db::RowSet errors = db::Database(data.path()).queryAll("SELECT PTNAME FROM ERRORS");
    ASSERT_EQ(errors.rows.size(), 2u);
    EXPECT_EQ(text(errors, 0, "PTNAME"), "DOE, JANE");
    EXPECT_EQ(text(errors, 1, "PTNAME").find("DOE"), std::string::npos) << text(errors, 1, "PTNAME");
}

TEST_F(X12Load, LongSegmentsAreSplitAt250AndOver500StopTheFile) {
    std::string file = fixture("prof_small.837");
    const std::string n3 = "N3*45 OAK STREET~";
    const std::string heldBack = "N3*" + std::string(296, 'A') + "~";  // 300 characters, held back
    file.replace(file.find(n3), n3.size(), heldBack);
    const std::string dtp = "DTP*431*D8*20261120~\r\n";
    const std::string note = "NTE*ADD*" + std::string(491, 'B') + "~";  // exactly 500
    file.insert(file.find(dtp) + dtp.size(), note + "\r\n");
    load(file);
    const Loaded got = rawRows();
    EXPECT_NE(std::find(got.text.begin(), got.text.end(), heldBack), got.text.end());
    EXPECT_NE(std::find(got.text.begin(), got.text.end(), note), got.text.end());
    for (std::size_t i = 0; i < got.raw.rows.size(); ++i) {
        if (got.text[i] == note || got.text[i] == heldBack) {
            EXPECT_EQ(text(got.raw, i, "RAWDATA").size(), 250u);
            EXPECT_EQ(text(got.raw, i, "RAWDATA2").size(), got.text[i].size() - 250);
        }
    }
    EXPECT_EQ(prompter.calls().size(), 0u);
}

// Rows are written straight into a record image kept from row to row: each
// row's image is what the table's own encoding makes of its values, and no
// text of a long row stays behind in the shorter rows after it.
TEST_F(X12Load, EveryRowIsStoredAsTheTableEncodesItsValues) {
    std::string file = fixture("prof_three_payers_crlf.837");
    const std::string long1 = "NTE*ADD*" + std::string(491, 'B') + "~";  // 500: both halves full
    const std::string long2 = "NTE*ADD*" + std::string(300, 'C') + "~";  // then a shorter second half
    for (const auto& [ref, note] : {std::pair{"REF*6R*7001230001~\r\n", long1}, {"REF*6R*7001230002~\r\n", long2}})
        file.insert(file.find(ref) + std::strlen(ref), note + "\r\n");  // a service line's note
    load(file);

    std::set<std::string> lines;  // the segments of the working copy
    const std::string copy = fs::readFile(work).value();
    for (std::size_t at = 0, end; (end = copy.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.insert(copy.substr(at, end - at));
    const Loaded got = rawRows();
    ASSERT_GT(got.text.size(), 40u);
    for (const std::string& t : got.text) EXPECT_TRUE(lines.count(t)) << t;
    EXPECT_EQ(std::count(got.text.begin(), got.text.end(), long1), 1);
    EXPECT_EQ(std::count(got.text.begin(), got.text.end(), long2), 1);

    dbf::Table raw = dbf::Table::open(data.path() / "RAW_ANSI.dbf");
    const auto length = static_cast<std::size_t>(raw.recordLength());
    std::string image(length, ' ');
    for (std::uint32_t r = 0; r < raw.recordCount(); ++r) {
        ASSERT_EQ(raw.readRecords(r, 1, image.data(), image.size()), 1u);
        EXPECT_EQ(image, raw.encodeRecord(raw.getRecord(r))) << "record " << r;
    }
}

TEST_F(X12Load, ASegmentOver500CharactersStopsTheFile) {
    const std::string original = fixture("long_segment.837");
    prompter.reply(UserReply::OK);
    load(original);

    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "DBF Merge Error: Record too Long");
    EXPECT_EQ(prompter.calls()[0].text,
              "The file you are trying to process appears to be corrupt. Please try regenerating the file and "
              "processing it again. If you continue to get this error, contact your program vendor");
    EXPECT_EQ(shared.CurrentClaimFile, "{STOP}");
    // The rows before the long segment stay; the claim it is in has no row yet.
    const Loaded got = rawRows();
    ASSERT_FALSE(got.rows.empty());
    EXPECT_EQ(got.rows.back().id, "DTP*431");
    EXPECT_EQ(history().rows.size(), 0u);
    // The working copy is as recognition left it: the load never writes it.
    std::string normalised = original;
    EXPECT_EQ(fs::readFile(work).value(), normalised + "\r\n");
}

TEST_F(X12Load, ASegmentWithoutCatalogueRowIsLoggedShownAndLeftOut) {
    prompter.reply(UserReply::OK);
    load(fixture("unknown_segment.837"));

    ASSERT_EQ(prompter.calls().size(), 1u);
    const auto& box = prompter.calls()[0];
    EXPECT_EQ(box.title, "5800-No Match was found for this record!");
    EXPECT_EQ(box.text,
              "Error: No Match Found for the following record: ZZZ*NOT*A*SEGMENT~\r\n"
              "This error can occur for several reasons:\r\n"
              "1)You have a segment that is out of place, or is a duplicate, which usually indicates a corrupt or "
              "incorrect form file.\r\n"
              "2)You have no entry in the ANSISEG table for this segment.\r\n"
              "In either case you will want make a note of the above information, and contact your Quillmark "
              "representative to have this problem corrected. Pressing OK will continue to process your batch, "
              "but this record will be ignored.");
    EXPECT_EQ(shared.LastRawRecord, "Error: No Match Found for the following record: ZZZ*NOT*A*SEGMENT~, 5800");

    const std::string log = fs::readFile(data.path() / "errorlog.txt").value();
    const std::size_t firstEnd = log.find("\r\n");
    EXPECT_EQ(log.substr(firstEnd + 2),
              "DBFMerge\r\nError: No Match Found for the following record: ZZZ*NOT*A*SEGMENT~, 5800\r\n");

    // Everything else loads as without the segment: the search went on from 5800.
    const Loaded got = rawRows();
    EXPECT_EQ(got.rows.size(), 45u);
    for (const auto& t : got.text) EXPECT_EQ(t.find("ZZZ"), std::string::npos);
    EXPECT_NE(shared.CurrentClaimFile, "{STOP}");
    EXPECT_EQ(history().rows.size(), 2u);
}

TEST_F(X12Load, AMissingCatalogueShowsTheErrorBoxAndStopsTheFile) {
    fs::removeFile(data.path() / "ANSI_SEG.dbf");
    prompter.reply(UserReply::Abort);
    load(fixture("prof_small.837"));
    ASSERT_EQ(prompter.calls().size(), 1u);
    EXPECT_EQ(prompter.calls()[0].title, "Error");
    EXPECT_NE(prompter.calls()[0].text.find("in DBFMerge"), std::string::npos);
    EXPECT_EQ(shared.CurrentClaimFile, "{STOP}");
}

TEST_F(X12Load, ARunOfClaimsWithoutLineItemControlNumbersStillGetsOneRowEach) {
    std::string file = fixture("prof_small.837");
    const std::string ref = "REF*6R*5550010001~\r\n";
    file.erase(file.find(ref), ref.size());
    load(file);
    const db::RowSet h = history();
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(text(h, 0, "CHARTNO"), "SM1");
    EXPECT_EQ(text(h, 0, "LNAME"), "DOE");
    EXPECT_EQ(text(h, 1, "LNAME"), "ROE");
}

// The load hands the split the plan of RAW_ANSI it made while writing it: the
// very plan a reading of the table finds (one run per carrier in the three
// payers' file; subscribers met again in a second interchange break MC's rows
// into several runs). It is taken once, and not at all once the table has
// been written since or changed from outside.
TEST_F(X12Load, TheSplitGetsThePlanAReadingWouldFindWhileTheTableIsAsTheLoadLeftIt) {
    std::string second = fixture("prof_small.837");
    for (const char* chart : {"SM1", "SM2"}) {
        const std::string from = std::string("CLM*") + chart + "*";
        second.replace(second.find(from), from.size(), std::string("CLM*X") + chart + "*");
    }
    const std::string files[] = {fixture("prof_three_payers_crlf.837"), fixture("prof_small.837") + second};
    for (const std::string& file : files) {
        load(file);
        db::Database db(data.path());
        const RawTablePlan handed = RawTablePlan::forTable(db, RawFormat::X12);
        EXPECT_TRUE(handed.fromLoad());
        const RawTablePlan read(db, RawFormat::X12);
        EXPECT_FALSE(read.fromLoad());
        EXPECT_TRUE(handed == read);
        EXPECT_FALSE(handed.carriers().empty());
        EXPECT_FALSE(RawTablePlan::forTable(db, RawFormat::X12).fromLoad());  // taken once

        // The tables made from either plan are the same.
        const std::string abbr = handed.carriers().front();
        MakeCarrierWorkTable(db, handed, abbr, "FROMLOAD");
        MakeCarrierWorkTable(db, read, abbr, "FROMREAD");
        EXPECT_EQ(db.queryAll("SELECT * FROM FROMLOAD").rows, db.queryAll("SELECT * FROM FROMREAD").rows);
        db.dropTable("FROMLOAD");
        db.dropTable("FROMREAD");
    }

    const std::function<void(db::Database&)> changes[] = {
        [](db::Database& db) { db.exec("UPDATE RAW_ANSI SET CARRIER = 'XC' WHERE SEGINDEX = 5500"); },
        [](db::Database& db) { db.exec("UPDATE HIST_TMP SET EXCLUDED = 0"); },  // another table
        [this](db::Database&) {
            const auto file = data.path() / "RAW_ANSI.dbf";
            std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
        },
    };
    for (const auto& change : changes) {
        load(fixture("prof_three_payers_crlf.837"));
        db::Database db(data.path());
        change(db);
        const RawTablePlan plan = RawTablePlan::forTable(db, RawFormat::X12);
        EXPECT_FALSE(plan.fromLoad());
        EXPECT_TRUE(plan == RawTablePlan(db, RawFormat::X12));
    }
}

}  // namespace
}  // namespace qm::intake
