// An error that carries the number the user sees in the error box
// ("Error <number>: <text>"). Layers give their errors the numbers their
// callers test for (the table errors use the classic database engine's).
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

class NumberedError : public std::runtime_error {
public:
    NumberedError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

}  // namespace qm
