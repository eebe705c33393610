// The claims that went out in a finished claim file but whose invoices were
// not marked billed in the practice (the connection failed, the invoice was
// in use, the run stopped at the marks, or a left-over run table was settled
// without them). They stay pending in AltaPoint, so the next selection would
// find them again: the claim generator asks before it sends one of them
// again, and the list says which.
//
// The list is APUnmarked.txt in the data folder (owner-only), one claim a
// line: CHARTNO, BATCH and the date it was listed (yyyymmdd), separated by
// tabs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::batch {

struct UnmarkedClaim {
    std::string chartNo;  // "<code>-<invoice>" as in HISTORY
    std::string batch;    // the batch number it went out with
    std::string listed;   // yyyymmdd
};

// The invoice number of a CHARTNO: the digits after its last "-"; nullopt
// when there are none.
std::optional<std::int32_t> UnmarkedInvoiceOf(const std::string& chartNo);

// Adds claims to the list (each invoice once). Throws std::runtime_error
// when the list cannot be written.
void ListUnmarkedClaims(const std::filesystem::path& dataFolder, const std::vector<UnmarkedClaim>& claims);

// The listed claims, in the order they were listed; none when there is no
// list or it cannot be read.
std::vector<UnmarkedClaim> UnmarkedClaims(const std::filesystem::path& dataFolder);

// Takes one invoice's claims off the list. Throws std::runtime_error when
// the list cannot be written.
void ForgetUnmarkedClaim(const std::filesystem::path& dataFolder, std::int32_t invoice);

// The question asked before a listed claim is sent again.
std::string UnmarkedClaimQuestion(const std::string& claim, const UnmarkedClaim& listed);

}  // namespace qm::batch
