// The claim templates in the AltaPoint data folder: ANSIFORM with its command
// rows ANSIICMD (professional), UB92FORM with UB92ICMD (institutional), read
// as the joined, ordered rows the template walk goes through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "altapoint/template_walk.h"

namespace qm::altapoint {

struct TemplateTables {
    std::string form;     // "ANSIFORM" or "UB92FORM"
    std::string command;  // "ANSIICMD" or "UB92ICMD"
};

// By ClaimType: "UB92" institutional, anything else professional.
TemplateTables TemplateTablesFor(const std::string& claimType);

// The first support file of the claim type that the folder lacks
// ("ANSIFORM.dbf", ...); nullopt when both are there.
std::optional<std::string> MissingTemplateFile(const std::filesystem::path& apDataFolder,
                                               const std::string& claimType);

// "A necessary support file: '...' was not found ..." for a missing file.
std::string MissingTemplateMessage(const std::string& file, const std::string& apDataFolder);
inline constexpr const char* kMissingSupportTitle = "Required Support File Missing";

// Every template row once per command row of its SEGELEMENT, ordered by ID,
// SEGINDEX, ELEMENT_ID and IC_ORDER.
TemplateCursor LoadTemplate(const std::filesystem::path& apDataFolder, const std::string& claimType);

}  // namespace qm::altapoint
