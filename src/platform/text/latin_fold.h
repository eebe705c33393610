// Latin letters with marks as the plain ASCII letters they are written with
// where only ASCII can go ("ř" as "r", "Ł" as "L", "Œ" as "OE"). Shared by
// the practice-database boundary (text read into Windows-1252) and the X12
// character set.
#pragma once

namespace qm::text {

// The ASCII letters a Latin letter folds to, or nullptr when the code point
// is none of them: every letter with marks of U+00C0 to U+024F and of Latin
// Extended Additional (U+1E00 to U+1EFF, "ễ" as "e"), the ligatures
// ("AE", "OE", "IJ", "DZ"), the thorn as "TH"/"th" and the eth as "D"/"d".
const char* latinLetterFold(char32_t codePoint);

// True for a combining mark (U+0300 to U+036F and the other combining
// diacritical blocks): written after its letter in decomposed text (NFD), it
// falls away when the letter is folded ("e" U+0301 is "e").
bool isCombiningMark(char32_t codePoint);

}  // namespace qm::text
