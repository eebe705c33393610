/*
 * Turns the raw text of a directory listing into CFtpFiles, one entry a line.
 * ParseDirectoryListing cuts the text at line feeds and asks GetDateStartPosition for a month
 * standing between digits: a position past 10 sends the line to the Unix-style reader, otherwise
 * the DOS-style reader cuts it at fixed columns. A line that neither can read makes the whole
 * listing come back as nullopt. Unix dates may lack a year, so the caller passes in the current
 * time to infer it.
 */
#include "ftp/listing_parser.h"

#include "platform/ascii.h"

#include <ctime>
#include <stdexcept>
#include <vector>

namespace qm::ftp {

namespace {

struct ParseFailure {};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every pair of blanks becomes one blank, in one pass from the left.
std::string halvePairs(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            out += ' ';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string rtrim(const std::string& s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// A whole number of up to 18 digits; sizes are 64-bit.
std::int64_t readSize(const std::string& text) {
    // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 18) throw ParseFailure{};
    std::int64_t v = 0;
    for (char c : text) {
        if (!isDigit(c)) throw ParseFailure{};
        v = v * 10 + (c - '0');
    }
    return v;
}

int daysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

// The month is tested before daysIn indexes its table with it, so the order of the tests matters.
bool validDate(const FtpDateTime& d) {
    return d.year >= 100 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= daysIn(d.year, d.month) && d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59;
}

// Leaves i on the first character not taken; false means there was no digit. Digits beyond
// maxDigits stay unread, so "123" with a limit of 2 gives 12 and the caller's next check fails on
// the 3.
bool readNumber(const std::string& s, std::size_t& i, int& value, std::size_t maxDigits) {
    std::size_t start = i;
    value = 0;
    while (i < s.size() && isDigit(s[i]) && i - start < maxDigits) value = value * 10 + (s[i++] - '0');
    return i > start;
}

// "01-15-03 10:30AM" (month, day, year; two-digit years 00-29 are 2000s).
std::optional<FtpDateTime> parseDosDate(const std::string& text) {
    FtpDateTime d;
    std::size_t i = 0;
    int year;
    if (!readNumber(text, i, d.month, 2) || i >= text.size() || (text[i] != '-' && text[i] != '/')) return std::nullopt;
    ++i;
    if (!readNumber(text, i, d.day, 2) || i >= text.size() || (text[i] != '-' && text[i] != '/')) return std::nullopt;
    ++i;
    std::size_t ys = i;
    if (!readNumber(text, i, year, 4)) return std::nullopt;
    // The digit count decides, not the value: "29" becomes 2029, "30" becomes 1930 and "2003"
    // stays.
    if (i - ys <= 2) year += year < 30 ? 2000 : 1900;
    d.year = year;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size()) {
        if (!readNumber(text, i, d.hour, 2) || i >= text.size() || text[i] != ':') return std::nullopt;
        ++i;
        if (!readNumber(text, i, d.minute, 2)) return std::nullopt;
        while (i < text.size() && text[i] == ' ') ++i;
        std::string rest = lower(text.substr(i));
        // With a suffix the hour is on the 12-hour clock: 12AM becomes 0, 12PM stays 12 and 10PM
        // becomes 22. Without one it is taken as a 24-hour time.
        if (rest == "am" || rest == "pm") {
            if (d.hour < 1 || d.hour > 12) return std::nullopt;
            if (rest == "am" && d.hour == 12) d.hour = 0;
            if (rest == "pm" && d.hour != 12) d.hour += 12;
        } else if (!rest.empty()) {
            return std::nullopt;
        }
    }
    if (!validDate(d)) return std::nullopt;
    return d;
}

bool later(const FtpDateTime& a, const FtpDateTime& b) {
    auto key = [](const FtpDateTime& d) {
        // Each factor exceeds the largest value of the field added after it (32 over 31 days), so
        // keys sort as the dates do; they are not a count of minutes.
        return ((((static_cast<long long>(d.year) * 13 + d.month) * 32 + d.day) * 24 + d.hour) * 60) + d.minute;
    };
    return key(a) > key(b);
}

FtpDateTime plusOneDay(FtpDateTime d) {
    // An impossible month would index outside the table in daysIn, so such a date goes back
    // unchanged.
    if (d.month < 1 || d.month > 12 || d.day < 1) return d;
    if (++d.day > daysIn(d.year, d.month)) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

// Works outward from the month. In "-rw-r--r-- 1 owner group 4096 Jan 15 10:30 a.txt" D is 31: the
// date is 12 characters from index 30, the name starts at 43, the size runs back from 28 to the
// blank at 24, and the text before it holds permissions and owner.
void readUnixLine(const std::string& line, int D, CFtpFile& file, std::string& remains, const FtpDateTime& now) {
    // D is 1-based; p0 = D - 1 is the month's first letter.
    std::size_t p0 = static_cast<std::size_t>(D - 1);
    file.IsDirectory = !line.empty() && line[0] == 'd';
    auto date = ParseListingDate(line.substr(p0, 12), now);
    if (!date) throw ParseFailure{};
    file.LastWriteTime = *date;
    std::size_t nameAt = p0 + 13;
    std::string rest = nameAt < line.size() ? line.substr(nameAt) : "";
    if (!line.empty() && line[0] == 'l') {
        std::size_t arrow = rest.find(" -> ");
        if (arrow != std::string::npos) {
            file.FileName = rest.substr(0, arrow);
            file.FilePath = rest.substr(arrow + 4);
        } else {
            file.FileName = rest;
        }
    } else {
        file.FileName = rest;
    }
    // The size ends at D - 2 (1-based), just before the blank in front of the date.
    std::size_t sizeEnd = p0 - 1;  // 0-based index one past the size's last digit
    std::size_t blank = line.rfind(' ', sizeEnd - 1);
    std::size_t sizeStart = blank == std::string::npos ? 0 : blank + 1;
    file.FileSize = readSize(line.substr(sizeStart, sizeEnd - sizeStart));
    remains = blank == std::string::npos ? "" : line.substr(0, blank + 1);
    // Runs of blanks shrink to one blank (the passes from runs of 15 down to
    // runs of 2 that the listing format calls for end the same way).
    std::string fields;
    fields.reserve(remains.size());
    for (char c : remains)
        if (c != ' ' || fields.empty() || fields.back() != ' ') fields += c;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t sp = fields.find(' ', start);
        pieces.push_back(fields.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    if (pieces.size() < 3) throw ParseFailure{};
    file.Permissions = pieces[0];
    file.Owner = pieces[2];
    // The text before the size ends in a blank, so the last piece is empty: permissions, a skipped
    // field, owner, group and that empty piece make 5. With no group there are 4, and Group stays
    // empty.
    if (pieces.size() == 5) file.Group = pieces[3];
}

// Cuts at fixed columns: date and time in the first 17 characters, then the directory mark or the
// size up to index 37, and the name from 39. A directory keeps size 0.
void readDosLine(const std::string& line, CFtpFile& file, std::string& remains) {
    file.FileName = line.size() > 39 ? line.substr(39) : "";
    std::string first = line.substr(0, 38);
    auto date = parseDosDate(rtrim(halvePairs(first.substr(0, 17))));
    if (!date) throw ParseFailure{};
    file.LastWriteTime = *date;
    if (first.find("<DIR>") != std::string::npos) {
        file.IsDirectory = true;
    } else {
        file.FileSize = readSize(trim(first.size() > 17 ? first.substr(17) : ""));
    }
    remains = first;
}

}  // namespace

// Returns the 1-based position of the month's first letter, or 0 when no tested month has a digit
// on both sides. Months are tried in calendar order, each at its first occurrence; one at index 0
// throws, as no character precedes it.
int GetDateStartPosition(const std::string& line) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string l = lower(line);
    for (const char* m : months) {
        std::string pattern = std::string(" ") + m + " ";
        std::size_t p = l.find(pattern);
        if (p == std::string::npos) continue;
        if (p == 0) throw std::invalid_argument("the month stands at the start of the line");
        bool digitBefore = isDigit(l[p - 1]);
        // p + 9 is the second character of the five-wide time or year column, a digit in both
        // "10:30" and " 2003".
        bool digitAfter = p + 9 < l.size() && isDigit(l[p + 9]);
        if (digitBefore && digitAfter) return static_cast<int>(p) + 2;
    }
    return 0;
}

std::optional<FtpDateTime> ParseListingDate(const std::string& field, const FtpDateTime& now) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Halving closes up the padding: "Jan  5  2003" becomes "Jan 5 2003", so the day starts at
    // index 4 and the last five characters hold the time or the year.
    std::string f = halvePairs(field);
    if (f.size() < 7) return std::nullopt;
    FtpDateTime d;
    std::string m = lower(f.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (m == months[i]) d.month = i + 1;
    if (!d.month) return std::nullopt;
    std::string dayText = rtrim(f.substr(4, 2));
    std::size_t i = 0;
    if (!readNumber(dayText, i, d.day, 2) || i != dayText.size()) return std::nullopt;
    std::string last = f.size() >= 5 ? f.substr(f.size() - 5) : f;
    last = last.substr(last.find_first_not_of(' ') == std::string::npos ? last.size() : last.find_first_not_of(' '));
    bool withTime = last.find(':') != std::string::npos;
    i = 0;
    if (withTime) {
        if (!readNumber(last, i, d.hour, 2) || i >= last.size() || last[i] != ':') return std::nullopt;
        ++i;
        if (!readNumber(last, i, d.minute, 2) || i != last.size()) return std::nullopt;
        d.year = now.year;
    } else {
        if (!readNumber(last, i, d.year, 4) || i != last.size()) return std::nullopt;
    }
    if (withTime && d.month == 2 && d.day == 29 && !validDate(d)) --d.year;  // Feb 29 of the last leap year
    if (!validDate(d)) return std::nullopt;
    // A date listed with a time of day lies in the last months: one that would
    // lie ahead of today (a day's grace for time zones) is last year's.
    if (withTime && later(d, plusOneDay(now))) --d.year;
    if (!validDate(d)) return std::nullopt;
    return d;
}

std::optional<CFtpFiles> ParseDirectoryListing(const std::string& listing, const FtpDateTime& now) {
    std::string text = listing;
    if (text.size() >= 5 && lower(text.substr(0, 5)) == "total") {
        std::size_t lf = text.find('\n');
        if (lf != std::string::npos) text.erase(0, lf + 1);
    }
    CFtpFiles files;
    try {
        std::size_t start = 0;
        // Equality still enters the loop, for the empty piece after a final line feed. An empty
        // listing thus gives an empty list, not nullopt.
        while (start <= text.size()) {
            std::size_t lf = text.find('\n', start);
            std::string piece = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
            start = lf == std::string::npos ? text.size() + 1 : lf + 1;
            if (piece.empty()) continue;  // blank lines are passed over
            int D;
            try {
                D = GetDateStartPosition(piece);
            } catch (const std::invalid_argument&) {
                return std::nullopt;
            }
            std::string line;
            for (char c : piece)
                if (c != '\r') line += c;
            CFtpFile file;
            std::string remains;
            // A position of 0 or too near the start falls to the DOS reader. The second test
            // matters because removing carriage returns may have shortened the line.
            if (D > 10 && static_cast<std::size_t>(D - 1) < line.size()) {
                readUnixLine(line, D, file, remains, now);
            } else if (!line.empty()) {
                readDosLine(line, file, remains);
            } else {
                continue;
            }
            if (!remains.empty()) files.Add(file, file.FileName);
        }
    } catch (const ParseFailure&) {
        // Entries already read are dropped with the bad line, so a caller never takes part of a
        // listing for the whole.
        return std::nullopt;
    }
    return files;
}

FtpDateTime LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return FtpDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

}  // namespace qm::ftp
