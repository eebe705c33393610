// Professional 837 claim files made up for the benchmarks: a plain one
// spread over one or more payers, and a clean one for carrier MC that passes
// MC's sample rule tables.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::bench {

// A payer of a generated file: the receiver of its interchange and the name
// on its NM1 segments.
struct Payer {
    const char* receiverId;
    const char* name;
};

// Routed to MC by the receiver ids of the benchmarks' data folders.
inline constexpr Payer kMedicarePartB{"12345", "MEDICARE PART B"};

// Writes a file of `claims` claims spread over `payers` (the first ones take
// one more when the count does not divide), one interchange each; every
// subscriber has two claims of two service lines; one segment per line.
// With `decimalCharge` the first line's charge of every claim is written
// "100.00" rather than "100". Written in blocks, so no copy of the whole file
// is held. Throws std::runtime_error when the file cannot be written.
void writeProfessionalFile(const std::filesystem::path& file, int claims, const std::vector<Payer>& payers,
                           bool decimalCharge = false);

// `claims` clean claims for MC (receiver 12345), one interchange; every
// subscriber has two claims of one service line each; SE counts the
// segments of the transaction.
std::string cleanMedicareFile(int claims);

}  // namespace qm::bench
