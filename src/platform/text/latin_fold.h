// Latin letters with marks as the plain ASCII letters they are written with
// where only ASCII can go ("ř" as "r", "Ł" as "L", "Œ" as "OE"). Shared by
// the practice-database boundary (text read into Windows-1252) and the X12
// character set.
#pragma once

namespace qm::text {

// The ASCII letters a Latin letter folds to, or nullptr when the code point
// is none of them. Covers the letters of U+00C0 to U+00FF (as Windows-1252
// holds them), U+0100 to U+017F, and the Romanian comma letters.
const char* latinLetterFold(char32_t codePoint);

}  // namespace qm::text
