// The second half of the finishing of a carrier file: the cleaned work table
// is written as the finished claim file, with the carrier's separators and
// line layout, under its finished name in the carrier folder; copies are
// kept, the output name and zip archive made when the carrier asks for them,
// the run's HIST_TMP rows stamped, and the out-box row brought to "Ready to
// Send!".
//
// Files (the carrier folder is shared.CurrentCarrierPath):
//  - the finished text is written, whole, to <AB><yymmdd>.Fnn in the
//    carrier folder (GetFileName); the claim file's working copy
//    (shared.CurrentClaimFile) stays for the claim file's other carriers
//    (the batch driver removes it at the claim file's end), and the finished
//    file is listed beside it (intake/finished_carriers.h) before it is put
//    in place;
//  - SEND in the carrier folder holds the same text, unless the carrier's
//    output name takes it;
//  - <data>/ClaimFiles/<batch>.txt holds a copy (an older one of the same
//    batch number is replaced);
//  - OUTPUT_NM ("#" runs from the batch number): SEND is renamed to it;
//  - ZIPFILE ("#" runs from the finished name's sequence digits): a zip
//    archive of the output-name file (else of SEND), encrypted with ZIPPW
//    when that is set.
// Every file holding claims is created readable by its owner only (0600).
// An output or archive name that would put its file outside the carrier
// folder and the data folder is refused with a message (see
// PlaceCarrierFile): the file stays SEND, or no archive is made and the
// out-box lists the finished file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error_guard.h"
#include "finishing/finishing_ports.h"
#include "finishing/work_table.h"

namespace qm::finishing {

// Progress labels, out-box texts and message texts of these steps.
inline constexpr std::string_view kGettingFileNameAction = "Getting File Name!";
inline constexpr std::string_view kCreatingFileAction = "Creating Finished File!";
inline constexpr std::string_view kCreatingFileStatus = "Creating Finished Claim File...";
inline constexpr std::string_view kSwappingAction = "Swapping Control Characters!";
inline constexpr std::string_view kRemovingCrlfAction = "Removing CRLF Characters!";
inline constexpr std::string_view kUpdatingHistoryAction = "Updating History Table!";
inline constexpr std::string_view kUpdatingClaimFileAction = "Updating Claim File in History Table!";
inline constexpr std::string_view kReadyStatus = "Ready to Send!";
inline constexpr std::string_view kZipErrorTitle = "Error Comprressing Claim file";
inline constexpr std::string_view kSeparatorsRefusedTitle = "Carrier Separators Not Used";
inline constexpr std::string_view kOutputNameRefusedTitle = "Output Name Not Used";
inline constexpr std::string_view kZipNameRefusedTitle = "Zip Archive Name Not Used";

inline constexpr std::string_view kSendFileName = "SEND";
inline constexpr std::string_view kClaimFilesFolder = "ClaimFiles";

// The zip failure message: "There was an error number <n> compressing your
// claim file." CR LF <the error's text> CR LF "The file will be sent
// uncompressed".
std::string ZipErrorText(int errorNumber, std::string_view errorText);

struct WrittenFile {
    std::string finishedFile;  // full path of <AB><yymmdd>.Fnn
    std::string outputFile;    // full path of the output-name file, when one was made
    std::string zipFile;       // full path of the zip archive, when one was made
    std::string outboxPath;    // what the out-box row lists as the file to transmit
    bool carrierTableRebuilt = false;  // CARRIER had an older layout and was rebuilt
    bool ready = false;        // the out-box row reads "Ready to Send!"
};

// Runs the steps for the carrier of shared.CurrentCarrierAbbr under `guard`
// (Abort returns at once). `fileChargeTotal` is the out-box amount ("$" and
// the amount with '.', whatever the locale). `table` is the work table as
// the clean-up left it; when empty it is read from the carrier folder. The
// line-layout step has no error box of its own: a failure there is thrown
// to the caller.
WrittenFile WriteFinishedFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                              double fileChargeTotal, std::optional<WorkTable>& table);
WrittenFile WriteFinishedFile(FinishingPorts& ports, common::ErrorGuard& guard, OutboxItem& outboxItem,
                              double fileChargeTotal);

}  // namespace qm::finishing
