// Numbers and dates as text, in the forms the old runtime wrote them, pinned
// to the United States English settings ('.' decimal sign, ',' grouping,
// "$", month/day/year, 12-hour clock with AM/PM). Files, list texts and keys
// the program has always written depend on these exact forms.
//
// Numbers are first taken to 15 significant digits, as the runtime held a
// double for display; every rounding below works on that decimal text.
//
//   Str(5) " 5"      Str(-2.5) "-2.5"   Str(0.5) " .5"    Str(1e15) " 1E+15"
//   CStr(0.5) "0.5"  CStr(1/3.0) "0.333333333333333"      CStr(1e-5) "1E-05"
//   FormatNumber(1234.5, "#,##0.00") "1,234.50"   FormatNumber(0, "##,###") ""
//   CurrencyText(-1234.567) "($1,234.57)"         RoundCurrency(2.675) 2.68
//   KiloBytes(1234) "1.234"                        ShortDate "1/5/2026"
//   GeneralDate "1/5/2026 3:04:05 PM" ("1/5/2026" at midnight, "3:04:05 PM"
//   on the zero date)  FormatDate(d, "yyyymmdd, hh:mm:ss") "20260105, 15:04:05"
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/date_time.h"

namespace qm::common {

// ---- numbers to text ----

// The runtime's Str: a blank in front of a number that is not negative, "-"
// in front of a negative one; no "0" before the decimal sign (" .5", "-.25");
// 15 significant digits; whole numbers without decimals; scientific form
// ("1E+15", "1.5E-05") from 1E+15 up and below 1E-04.
std::string Str(double value);
std::string Str(std::int64_t value);
template <std::integral T>
std::string Str(T value) {
    return Str(static_cast<std::int64_t>(value));
}

// The runtime's plain number-to-text conversion (CStr, and what "&" joins
// write): as Str without the leading blank and with the "0" before the
// decimal sign ("0.5", "-0.25"). This is also the "General Number" form.
std::string CStr(double value);
std::string CStr(std::int64_t value);
template <std::integral T>
std::string CStr(T value) {
    return CStr(static_cast<std::int64_t>(value));
}
inline std::string GeneralNumber(double value) { return CStr(value); }

// The runtime's Format with a number pattern. Supported: the digit
// placeholders '0' (always a digit) and '#' (a digit only when there is
// one), '.', ',' between integer placeholders (groups of three), '%' (the
// value times 100), literal text (any other character, "quoted" runs, and
// \x for one character), and up to three ';'-separated sections (positive;
// negative;zero). A digit that overflows the integer placeholders goes to
// the first one. Halves round away from zero. A negative value shown in the
// first section gets a "-" in front of everything ("-$5.00"). The named
// forms "General Number", "Currency", "Fixed", "Standard" and "Percent" are
// known (any letter case).
//   "0.00": 1234.5 -> "1234.50"    "##,###": 1234 -> "1,234", 0 -> ""
//   "$##0.00": 5 -> "$5.00"        "#.##": 5 -> "5."
std::string FormatNumber(double value, std::string_view pattern);

// Format(value, "Currency"): "$1,234.57"; negative "($1,234.57)".
std::string CurrencyText(double value);

// A value passed through the currency form and read back: rounded to two
// decimals, halves away from zero (2.675 -> 2.68, -0.125 -> -0.13).
double RoundCurrency(double value);

// A file length as the size lists show it: bytes / 1000 in the general
// number form (1234 -> "1.234", 2000 -> "2", 0 -> "0"). Callers add " kb".
std::string KiloBytes(std::uintmax_t bytes);

// ---- dates to text ----

// "M/D/YYYY": 1/5/2026.
std::string ShortDate(const DateTime& value);
// "H:MM:SS AM": 3:04:05 PM, 12:00:00 AM.
std::string LongTime(const DateTime& value);
// "dddd, mmmm dd, yyyy": Monday, January 05, 2026.
std::string LongDate(const DateTime& value);
// The general date form: short date and long time joined by a blank; the
// date alone at midnight; the time alone on the zero date (so the zero date
// itself reads "12:00:00 AM").
std::string GeneralDate(const DateTime& value);

// The runtime's Format with a date pattern. Letters are read in any case.
//   d dd ddd dddd    day 5, 05, Mon, Monday;  ddddd short date; dddddd long date
//   m mm mmm mmmm    month 1, 01, Jan, January; m and mm right after an hour
//                    (h, hh; literals between them do not count) are minutes
//   y yy yyyy        day of the year (1-366), 26, 2026
//   h hh  n nn  s ss hour, minute, second; hours run 0-23 unless the pattern
//                    holds AM/PM, am/pm, A/P, a/p or AMPM
//   w ww  q          weekday (1 Sunday), week of the year, quarter
//   c ttttt          general date, long time
//   / :              the date and time separators ("/" and ":")
// Anything else is copied; "quoted" runs and \x are literal.
std::string FormatDate(const DateTime& value, std::string_view pattern);

// ---- text to numbers and dates ----

// The runtime's Val: the number a text begins with, 0 when it begins with
// none. Blanks, tabs and line feeds are skipped anywhere; a sign, digits, one
// '.', and an exponent (E or D) are read; reading stops at the first other
// character ("1,250.00" -> 1, " 1 2 3" -> 123, "-.5x" -> -0.5, "1e3" -> 1000).
// The &H and &O forms are not read. Throws NumberedError 6 (Overflow) for a
// number beyond the double range.
double Val(std::string_view text);

// The runtime's CLng of a number: rounded to the nearest whole number, halves
// to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Throws
// NumberedError 6 (Overflow) outside the 32-bit range.
std::int32_t CLng(double value);

// A text read as a number by the runtime's rules for CLng and IsNumeric, in
// the United States number forms: blanks and tabs around it are ignored;
// one sign, in front or behind ("-5", "5-"); one "$", in front (either side
// of a leading sign) or behind ("$5", "-$5", "$-5", "5$"); or parentheses
// for a negative number ("(5)", "($1,000.00)", no sign inside); digits with
// groups separated by ',' before the decimal sign ("1,000", "12,50,0"); at
// most one '.'; an optional exponent ("1e3", "2.5E-1"). nullopt for anything
// else (letters, an empty text, a lone sign, "$" or '.'). Throws
// NumberedError 6 (Overflow) for a number beyond the double range.
std::optional<double> NumericValue(std::string_view text);

// IsNumeric of a text: NumericValue finds a number (an overflowing one too).
bool IsNumeric(std::string_view text);

// CLng of a text: NumericValue, then CLng of the number (halves to even,
// 12.5 -> 12, 13.5 -> 14). Throws NumberedError 13 (Type mismatch) when the
// text is no number and 6 (Overflow) outside the 32-bit range.
std::int32_t CLng(std::string_view text);
inline std::int32_t CLng(const char* text) { return CLng(std::string_view(text)); }
inline std::int32_t CLng(const std::string& text) { return CLng(std::string_view(text)); }

// A date typed or read as text, in the United States forms:
//   month/day/year and month-day-year (year of 1, 2, 3 or 4 digits; two-digit
//   years 00-29 are 2000-2029, 30-99 are 1930-1999), year/month/day with a
//   4-digit year, month/day (the current year), month names and their
//   3-letter abbreviations ("Jan 5, 2026", "5 January 2026", "5-Jan-26",
//   "January 2026"), each optionally followed by a time; or a time alone
//   ("15:04", "3:04:05 PM", "3 PM"), which gives that time on the zero date.
// nullopt for anything else, for impossible dates, and for plain numbers
// ("20260105" is not a date).
std::optional<DateTime> ParseDate(std::string_view text);

}  // namespace qm::common
