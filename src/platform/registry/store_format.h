// The settings store's file format, version 1: line-based, ASCII, readable.
//
//     QUILLMARK-REGISTRY 1
//
//     key "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings"
//       value "DataPath" sz "/home/ann/Quillmark"
//       value "Path" expand_sz "%HOME%\\data"
//       value "Key" binary "00ff7f"
//       value "BATCHID" dword 17
//       value "Recent" multi_sz "one" "two"
//
// The first line names the format and its version. A "key" line selects a key
// (creating it and its missing parents); the "value" lines after it belong to
// that key. Texts are in double quotes with the escapes \\ \" \t \n \r and
// \xHH (any byte); the writer escapes every control byte and every byte from
// 0x7F up, so the file stays plain ASCII. Binary data is a quoted string of
// hex digit pairs, a number is unsigned decimal, a multi-string is zero or
// more quoted texts. Blank lines are ignored, tokens are separated by spaces
// or tabs, and a CR before the line end is ignored. An empty file is an
// empty store.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"

namespace qm::reg {

inline constexpr std::string_view kStoreHeader = "QUILLMARK-REGISTRY 1";

// Throws Error{Damaged} naming `file` and the line at the first fault.
KeyTree parseStore(std::string_view bytes, const std::filesystem::path& file);

std::string serializeStore(const KeyTree& tree);

}  // namespace qm::reg
