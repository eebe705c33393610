// HIST_TMP of the data folder as the finishing writes it: each claim's total
// charge, and the finished file's name, batch number and carrier folder on
// the run's rows of the carrier. The file is read in one pass per statement
// and only the rows concerned are written (the validation engine's cursor on
// HIST_TMP reads the file live and sees the changes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dbf/dbf.h"

namespace qm::finishing {

class RunHistory {
public:
    // Opens HIST_TMP.dbf (any letter case); db::DbError TableMissing (3078)
    // when the folder has none.
    explicit RunHistory(const std::filesystem::path& dataFolder);
    ~RunHistory();

    // CHARGE = charge on every row whose UCN is the claim number.
    void setCharge(std::int64_t claim, double charge);

    // The stamps of a finished file, as two statements run one after the
    // other would leave them, with one write per row:
    //  1. ELEXFXD = name and BATCH = batch on the rows whose ELEXFXD is blank
    //     and whose CAR_ABBR is the carrier's (letter case aside);
    //  2. CAR_PATH = folder on the rows whose ELEXFXD is then the name
    //     (letter case aside).
    // Returns the rows written.
    std::size_t stampFinishedFile(std::string_view name, std::string_view batch, std::string_view carrierAbbr,
                                  std::string_view folder);

    // Many writes in a row (see dbf::Table::holdWrites; dbf::HeldWrites
    // holds them for a scope).
    void holdWrites() { table_->holdWrites(); }
    void releaseWrites() { table_->releaseWrites(); }

private:
    int field(std::string_view name) const;
    // Calls `visit` with each live record's number and image.
    template <class Visit>
    void scan(Visit visit) const;

    struct ChargeRow {
        std::uint32_t recno;
        dbf::Value charge;  // as the row holds it
    };
    std::unique_ptr<dbf::Table> table_;
    std::unordered_map<std::int64_t, std::vector<ChargeRow>> byClaim_;
    bool indexed_ = false;
};

}  // namespace qm::finishing
