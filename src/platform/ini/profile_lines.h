// The lines of a profile file as byte ranges of its text, so that a change
// can rewrite the lines it touches and keep every other byte.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>
#include "platform/ascii.h"

namespace qm::ini {

struct ProfileLine {
    enum class Kind { Blank, Comment, Section, Entry, Other };

    Kind kind = Kind::Other;
    std::size_t begin = 0;       // first byte of the line
    std::size_t contentEnd = 0;  // end of the text, before CR LF / LF
    std::size_t next = 0;        // first byte of the next line
    bool ended = false;          // the line ends in LF (not the file's end)
    std::string_view name;       // Section: its name; Entry: the key (both trimmed)
    std::size_t valueBegin = 0;  // Entry: first byte after '=' and the blanks after it
    std::string_view value;      // Entry: the value, trimmed, quotes kept

};

std::vector<ProfileLine> scanProfile(std::string_view text);

// Spaces, tabs and stray CRs around the text removed.
std::string_view trimBlanks(std::string_view text);

// The value as a reader sees it: a matching pair of enclosing double or
// single quotes removed.
std::string_view unquoted(std::string_view value);

using ascii::equalsCaseBlind;

}  // namespace qm::ini
