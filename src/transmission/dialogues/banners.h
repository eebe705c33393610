// Screen banners that more than one dialogue prints.
#pragma once

#include <string>
#include <vector>

namespace qm::transmission::dialogues {

// The border line of the banners.
inline constexpr const char* kStars = "**************************************************************************";

// The acknowledgement reports are not ready yet.
inline const std::vector<std::string> kNoReportsBanner = {
    "",
    "",
    "",
    "**************************************************************************",
    "**                    No Reports!                                       **",
    "**      The Carrier has indicated to us that there are no 997 Reports   **",
    "** available at this time. This is usually caused by a delay in the     **",
    "** amount of time it takes to generate this report after you have       **",
    "** submitted claims. We recommend that you log back in and check your   **",
    "** mail ONLY in about an hour so that you will get this report.         **",
    "**************************************************************************",
    "",
    "",
};

// No submission analysis report is waiting.
inline const std::vector<std::string> kNoAnalysisBanner = {
    "",
    "",
    "**************************************************************************",
    "**              No Submission Analysis report at this time!                          **",
    "**************************************************************************",
    "",
    "",
};

}  // namespace qm::transmission::dialogues
