// Failures of the table creators and upgraders that are not the table file
// layer's own (those arrive as dbf::DbfError). The numbers are the ones the
// error box showed for the same failure of a file statement.
#pragma once

#include <filesystem>
#include <string>

#include "platform/numbered_error.h"

namespace qm::common::tables {

enum class TableErrorKind {
    BadArgument,  // a name that cannot be a table of the folder
    FileAccess,   // a file could not be renamed, linked, copied or deleted
};

class TableError : public NumberedError {
public:
    static constexpr int kBadArgumentNumber = 5;   // invalid procedure call or argument
    static constexpr int kFileAccessNumber = 75;   // path/file access error

    TableError(TableErrorKind kind, std::filesystem::path file, const std::string& message)
        : NumberedError(kind == TableErrorKind::BadArgument ? kBadArgumentNumber : kFileAccessNumber,
                        message),
          kind_(kind),
          file_(std::move(file)) {}
    TableErrorKind kind() const { return kind_; }
    const std::filesystem::path& file() const { return file_; }

private:
    TableErrorKind kind_;
    std::filesystem::path file_;
};

}  // namespace qm::common::tables
