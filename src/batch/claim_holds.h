// Holds on a practice's invoices. A claim run takes one as it takes each
// claim up and keeps it until the run's billing marks are done, so a run of
// another data folder (another workstation) on the same practice leaves that
// claim out instead of putting it in a second claim file. Once the marks are
// in, the other run reads them as it takes the claim up and asks before it
// sends the claim again.
//
// A hold lives in the practice itself, so every workstation that reaches the
// practice sees it:
//   AltaPoint 7  a session advisory lock in the practice database, on a
//                connection of the holds' own;
//   AltaPoint 5  a byte-range lock on ".ClaimHolds.<prefix>.lock" in the
//                AltaPoint data folder, one byte per invoice.
// Either way the system lets the holds go when the program ends, however it
// ends: a run that crashed holds nothing back.
//
// A practice where holds cannot be kept (the lock file cannot be made, the
// server refuses the holds' connection) is not held: every take answers
// Unavailable and the run goes on as before, its marks still telling what
// another run marked first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/shared_values.h"
#include "platform/apdb/connection.h"

namespace qm::batch {

class ClaimHolds {
public:
    enum class Take {
        Held,           // this run holds the invoice (or held it already)
        HeldElsewhere,  // another run holds it
        Unavailable,    // holds cannot be kept on this practice (see reason())
    };

    virtual ~ClaimHolds() = default;
    virtual Take take(std::int32_t invoice) = 0;
    // Why holds are not kept (after an Unavailable take); empty otherwise.
    const std::string& reason() const { return reason_; }

protected:
    std::string reason_;
};

// Holds on the practice the shared values name (table type, AltaPoint data
// folder and prefix, or the AltaPoint 7 server and database).
std::shared_ptr<ClaimHolds> OpenClaimHolds(const common::SharedValues& shared);

// The AltaPoint 7 holds on the database `settings` name.
std::shared_ptr<ClaimHolds> OpenServerClaimHolds(const apdb::ConnectionSettings& settings);
// The holds on the dBase practice with table prefix `prefix` in `folder`.
std::shared_ptr<ClaimHolds> OpenFolderClaimHolds(const std::string& folder, const std::string& prefix);

// The message naming claims another run holds (`names`: "GUA001-1001"
// with their invoices), left out of this run's claim file.
std::string HeldElsewhereText(const std::vector<std::pair<std::string, std::int32_t>>& claims);

}  // namespace qm::batch
