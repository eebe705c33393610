// The output settings of a carrier's CARRIER row that the finished claim
// file is written with: separators, line layout, output name and zip
// archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "finishing/finished_text.h"

namespace qm::finishing {

struct CarrierOutputSettings {
    std::string carrierAbbr;                 // CAR_ABBR as the row holds it
    CarrierSeparatorCodes separators;        // ELEMENT, SUBEL, SEGMENT
    LineLayout layout;                       // UNWRAP, BLOCK
    std::optional<std::string> outputName;   // OUTPUT_NM
    std::optional<std::string> zipFile;      // ZIPFILE
    std::optional<std::string> zipPassword;  // ZIPPW; never shown or logged
    bool unwrapStored = false;    // UNWRAP was missing and 1 was stored into the row
    bool tableRebuilt = false;    // CARRIER lacked a column and was rebuilt through TEMPCAR
};

// Reads the carrier's CARRIER row in the data folder (CAR_ABBR compared
// without regard to case, as the table compares text).
//  - When CARRIER lacks one of the columns read here (a table of an older
//    structure, error 3265), the table is rebuilt in the current layout
//    (tables::UpdateCarrierStructure: the old file is left as TEMPCAR.dbf)
//    and the row read again.
//  - A missing UNWRAP is stored as 1 and taken as 1.
// Errors: no CARRIER table (3078), no row for the carrier (3021), and the
// table layer's errors.
CarrierOutputSettings ReadCarrierOutputSettings(const std::filesystem::path& dataFolder,
                                                std::string_view carrierAbbr);

}  // namespace qm::finishing
