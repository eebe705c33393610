// Professional 837 claim files made up for the benchmarks: a plain one
// spread over one or more payers, a clean one for carrier MC that passes
// MC's sample rule tables, and a realistic one over three payers that passes
// the rule tables of both sample carriers.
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
// Routed to BS and to MC by the sample data folder's receiver ids (the
// payer-type letter in front is dropped by the routing).
inline constexpr Payer kBlueShield{"C67890", "BLUE SHIELD"};
inline constexpr Payer kCommercialPayer{"F24680", "COMMERCIAL PAYER"};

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

// A file of `claims` claims in the shape of a practice's real claim files,
// written in blocks (no copy of the whole file is held): three payers, one
// interchange each, with half the claims for kMedicarePartB, three tenths
// for kBlueShield and the rest for kCommercialPayer. Every claim has its
// own subscriber (name, member id, address, birth date, payer), a
// dependent patient for one claim in eight, one HI with one or two
// diagnosis codes and one to four SV1 service lines with their dates;
// names, addresses, codes and amounts vary from claim to claim and are the
// same on every run. The claims pass the sample carriers' rule tables (MC's
// procedure and diagnosis lists included); SE counts its transaction.
// Throws std::runtime_error when the file cannot be written.
void writeRealisticFile(const std::filesystem::path& file, int claims);

}  // namespace qm::bench
