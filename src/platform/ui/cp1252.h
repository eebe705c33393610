// Windows-1252 bytes <-> QString, used where core text meets a widget.
// Bytes 0x00-0x7F and 0xA0-0xFF are Latin-1; 0x80-0x9F carry the Windows
// characters (euro sign, curly quotes, dashes...). The five bytes Windows
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// characters of the same number, so every byte string survives a round trip.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qm::ui {

QString fromCp1252(std::string_view bytes);

// Characters Windows-1252 cannot hold become '?'.
std::string toCp1252(const QString& text);

}  // namespace qm::ui
