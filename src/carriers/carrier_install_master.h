// The master list of supported carriers, MCARRIER.dbf in the data folder:
// one row per carrier the program knows before it is installed. The program
// only reads it. Column names are matched without regard to case, and a
// column the table lacks reads as empty (Null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

namespace qm::carriers {

struct MasterCarrier {
    std::string abbr;       // CAR_ABBR
    std::string shortName;  // CAR_ABBRNM
    std::string fullName;   // CAR_FULLNM
    std::string availFor;   // AVAIL_FOR
    std::string phone;      // CAR_PHONE
    std::string bbsPhone;   // BBSPHONE
    std::string bbsPhone2;  // BBSPHONE2 (empty where the table lacks it)
    std::optional<std::string> path;  // CAR_PATH; nullopt when Null
    std::string fileIn;     // FILE_IN
    std::string fileInEx;   // FILE_IN_EX
    std::string testProd;   // TEST_PROD
    std::string autoSend;   // AUTOSEND
    std::string bbsIdIsSid; // BBSIDISSID
    std::optional<std::int64_t> protocol, emulation;
    std::optional<std::int64_t> element, subElement, segment, block, unwrap;

    // The recommended output format with the Null rules.
    std::int64_t elementOrDefault() const { return element.value_or(42); }      // "*"
    std::int64_t subElementOrDefault() const { return subElement.value_or(58); } // ":"
    std::int64_t segmentOrDefault() const { return segment.value_or(126); }     // "~"
    std::int64_t blockOrDefault() const { return block.value_or(0); }
    std::int64_t unwrapOrDefault() const { return unwrap.value_or(1); }
};

inline constexpr std::string_view kMasterTable = "MCARRIER";

// Every row in stored order; empty when the folder has no MCARRIER.
std::vector<MasterCarrier> ReadMasterCarriers(db::Database& db);

// The first row whose CAR_ABBR equals `abbr` exactly.
std::optional<MasterCarrier> FindMasterCarrier(db::Database& db, std::string_view abbr);

// The folder name a master carrier gets under the data folder: the last
// folder name of its CAR_PATH ("C:\OLD\PAYER1\" gives "PAYER1", "PAYER1"
// stays), "" for an empty path.
std::string MasterFolderName(std::string_view carPath);

}  // namespace qm::carriers
