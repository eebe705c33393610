// The Tovrel file's name, its counted copy, and the copy of a practice's
// data files before a run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/date_time.h"

namespace qm::fixedfile {

// "Tovrel" + yymmdd + ".txt" in `folder`, or the first free
// "Tovrel<yymmdd>(n).txt" for n from 1 to 1000; nullopt when all 1,001
// names are taken.
std::optional<std::filesystem::path> FreeTovrelName(const std::filesystem::path& folder, const common::DateTime& day);

// The copy's path: the file's ".txt" replaced by "-<count>.txt".
std::filesystem::path CountedCopyPath(const std::filesystem::path& file, long long count);

// Copies the file to its counted copy (owner-only), replacing a file of that
// name. False with `error` filled when it cannot.
bool MakeCountedCopy(const std::filesystem::path& file, long long count, std::string* error);

// Copies the practice's table files (<prefix> and two digits, with the
// extensions .dbf, .cdx and .dbt, names matched case-blind) from one folder
// to another. False with `error` filled at the first failure.
bool CopyPracticeFiles(const std::filesystem::path& from, const std::filesystem::path& to,
                       const std::string& prefix, std::string* error);

}  // namespace qm::fixedfile
