// The claims that went out in a finished claim file but whose invoices were
// not marked billed in the practice (the connection failed, the invoice was
// in use, the run stopped at the marks, or a left-over run table was settled
// without them). They stay pending in AltaPoint, so the next selection would
// find them again: the claim generator asks before it sends one of them
// again, and the list says which.
//
// The list is APUnmarked.txt in the data folder (owner-only), one claim a
// line: the practice, CHARTNO, BATCH and the date it was listed (yyyymmdd),
// separated by tabs. An entry is known by its practice and CHARTNO: practices
// number their bills alike, and within one practice the invoice number that
// ends CHARTNO names the bill. A line of an older list carries no practice
// (CHARTNO, BATCH, date): it stands for its invoice in every practice.
//
// The practice of a run's claim table is kept beside it (.HIST_TMP.practice),
// so that claims settled from a table an earlier run left are listed under
// the practice they came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_values.h"

namespace qm::batch {

struct UnmarkedClaim {
    std::string practice;  // PracticeKey; "" on a line of an older list
    std::string chartNo;   // "<code>-<invoice>" as in HISTORY
    std::string batch;     // the batch number it went out with
    std::string listed;    // yyyymmdd
};

// The practice a run works on: on AltaPoint 7 "postgres://<server>:<port>/
// <database>", otherwise "<table type>:<AltaPoint data folder>|<prefix>".
std::string PracticeKey(const common::SharedValues& shared);

// The invoice number of a CHARTNO: the digits after its last "-"; nullopt
// when there are none.
std::optional<std::int32_t> UnmarkedInvoiceOf(const std::string& chartNo);

// True when the entry is the claim of `invoice` in `practice` (an entry
// without a practice stands for every practice).
bool IsListedClaim(const UnmarkedClaim& entry, std::string_view practice, std::int32_t invoice);

// Adds claims to the list (each practice's invoice once; a new batch
// replaces the old). Throws std::runtime_error when the list cannot be
// written.
void ListUnmarkedClaims(const std::filesystem::path& dataFolder, const std::vector<UnmarkedClaim>& claims);

// The listed claims, in the order they were listed; none when there is no
// list or it cannot be read.
std::vector<UnmarkedClaim> UnmarkedClaims(const std::filesystem::path& dataFolder);

// Takes the practice's invoice off the list. Throws std::runtime_error when
// the list cannot be written.
void ForgetUnmarkedClaim(const std::filesystem::path& dataFolder, std::string_view practice, std::int32_t invoice);

// The question asked before a listed claim is sent again. `waiting`: the
// file of its batch was never sent and waits in the out-box, so the claim is
// not called sent.
std::string UnmarkedClaimQuestion(const std::string& claim, const UnmarkedClaim& listed, bool waiting = false);

// True when the out-box (STATUS) holds a file of the batch that was not sent.
bool BatchWaitsInOutbox(const std::filesystem::path& dataFolder, std::string_view batch);

// The practice of the run's claim table (HIST_TMP): written when a run in
// AltaPoint mode makes the table (kNoPractice outside AltaPoint mode),
// removed when a left-over table is settled. nullopt when none is kept.
inline constexpr std::string_view kNoPractice = "-";
void KeepRunPractice(const std::filesystem::path& dataFolder, std::string_view practice);
std::optional<std::string> RunPractice(const std::filesystem::path& dataFolder);
void ForgetRunPractice(const std::filesystem::path& dataFolder);
// The key of the run of the claim table, kept with its practice: "" when
// none is (a table of an earlier build, or of no practice).
std::string RunKey(const std::filesystem::path& dataFolder);

}  // namespace qm::batch
