// An error raised onward by the asynchronous socket, timer and FTP classes:
// a number, a description and the source that raised it ("CSocket.SendData").
#pragma once

#include "platform/numbered_error.h"

#include <string>

namespace qm::net {

class RaisedError : public NumberedError {
public:
    RaisedError(int number, const std::string& description, std::string source)
        : NumberedError(number, description), description_(description), source_(std::move(source)) {}
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }

private:
    std::string description_;
    std::string source_;
};

// Error 6, "Overflow", raised by conversions of ports and periods.
inline RaisedError overflowError(const std::string& source) { return RaisedError(6, "Overflow", source); }

}  // namespace qm::net
