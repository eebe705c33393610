/*
 * Puts VB-style text, number and clock functions on a SQLite connection. registerJetFunctions
 * binds each name and argument count to a callback, which reads its arguments and sets either a
 * result or an error on the context. The text functions work on the bytes textArg returns, so
 * numbers are cut and measured in their printed form. Format and Val leave the real work to
 * jetFormat and jetVal. The callbacks share no state.
 */
#include "platform/db/jet_functions.h"

#include <ctime>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/field_values.h"
#include "platform/db/jet_format.h"

namespace qm::db::detail {

namespace {

// Windows-1252 case mapping.
unsigned char upper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // 0xF7 is the division sign, which sits among the letters but has no upper case. The pairs in
    // the switch do not follow the offset of 32: 0xFF goes with 0x9F.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

unsigned char lower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // 0xD7 is the multiplication sign. The range stops before 0xDF, the sharp s, which has no
    // capital in this code page.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

// The argument as the old runtime's text (numbers without a trailing ".0").
std::string textArg(sqlite3_value* v) {
    return valueText(valueOf(v));
}

bool anyNull(int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return true;
    return false;
}

void resultText(sqlite3_context* ctx, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; s is often a
    // temporary.
    sqlite3_result_text(ctx, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// On false the error is already set on ctx, so the caller must return without setting a result.
bool lengthArg(sqlite3_context* ctx, sqlite3_value* v, const char* fn, sqlite3_int64& out) {
    out = sqlite3_value_int64(v);
    if (out < 0) {
        const std::string msg = std::string("Invalid procedure call: ") + fn + " with a negative length";
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return false;
    }
    return true;
}

void fnUCase(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::string s = textArg(argv[0]);
    for (char& c : s) c = static_cast<char>(upper1252(static_cast<unsigned char>(c)));
    resultText(ctx, s);
}

void fnLCase(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    std::string s = textArg(argv[0]);
    for (char& c : s) c = static_cast<char>(lower1252(static_cast<unsigned char>(c)));
    resultText(ctx, s);
}

void fnLeft(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    sqlite3_int64 n = 0;
    if (!lengthArg(ctx, argv[1], "Left", n)) return;
    const std::string s = textArg(argv[0]);
    // The length is capped at the text's size, so Left('abc', 10) gives abc.
    resultText(ctx, s.substr(0, std::size_t(std::min<sqlite3_int64>(n, sqlite3_int64(s.size())))));
}

void fnRight(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    sqlite3_int64 n = 0;
    if (!lengthArg(ctx, argv[1], "Right", n)) return;
    const std::string s = textArg(argv[0]);
    const auto take = std::size_t(std::min<sqlite3_int64>(n, sqlite3_int64(s.size())));
    // take never exceeds the size, so the subtraction cannot wrap: Right('abc', 2) starts at index
    // 1 and gives bc.
    resultText(ctx, s.substr(s.size() - take));
}

void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const sqlite3_int64 start = sqlite3_value_int64(argv[1]);
    if (start < 1) return sqlite3_result_error(ctx, "Invalid procedure call: Mid with a start below 1", -1);
    const std::string s = textArg(argv[0]);
    // A start past the end gives empty text before the length is looked at. It also keeps substr
    // below from throwing on a position out of range.
    if (start > sqlite3_int64(s.size())) return resultText(ctx, std::string());
    std::size_t len = std::string::npos;
    if (argc == 3) {
        sqlite3_int64 n = 0;
        if (!lengthArg(ctx, argv[2], "Mid", n)) return;
        len = std::size_t(std::min<sqlite3_int64>(n, sqlite3_int64(s.size())));
    }
    // SQL positions start at 1, so Mid('abcdef', 3, 2) takes two bytes from index 2 and gives cd.
    // With two arguments len stays npos and the rest is taken.
    resultText(ctx, s.substr(std::size_t(start - 1), len));
}

void fnLen(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    // Counts the printed form, so Len(40.0) is 2.
    sqlite3_result_int64(ctx, sqlite3_int64(textArg(argv[0]).size()));
}

void fnVal(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    const int type = sqlite3_value_type(argv[0]);
    // Numbers pass through untouched; going through text could cost a double its last digits.
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    resultValue(ctx, jetVal(textArg(argv[0])));
}

void fnFormat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Only a Null value gives Null here; the pattern is not tested for it.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string pattern = textArg(argv[1]);
    auto out = jetFormat(valueOf(argv[0]), pattern);
    if (!out) {
        const std::string msg = "Format: the pattern '" + pattern + "' is not supported";
        return sqlite3_result_error(ctx, msg.c_str(), -1);
    }
    resultText(ctx, *out);
}

// The result has to fit buf with its closing NUL; the longer pattern in use makes 19 characters.
std::string localNow(const char* pattern) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, pattern, &tm);
    return buf;
}

// CStr: the value as the old runtime's text (40, 125.5, dates as stored).
void fnCStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (anyNull(argc, argv)) return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]));
}

// Reads the clock on each call, so two calls in one statement may differ.
void fnNow(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, localNow("%Y-%m-%d %H:%M:%S")); }
void fnDate(sqlite3_context* ctx, int, sqlite3_value**) { resultText(ctx, localNow("%Y-%m-%d")); }

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

void add(sqlite3* db, const char* name, int argc, Fn fn, bool deterministic = true) {
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    // Lets SQLite reuse a result for equal arguments, so functions that read the clock must pass
    // false.
    if (deterministic) flags |= SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, name, argc, flags, nullptr, fn, nullptr, nullptr, nullptr);
}

}  // namespace

void registerJetFunctions(sqlite3* db) {
    add(db, "UCase", 1, fnUCase);
    add(db, "LCase", 1, fnLCase);
    add(db, "Left", 2, fnLeft);
    add(db, "Right", 2, fnRight);
    add(db, "Mid", 2, fnMid);
    // Same callback as the two-argument form; fnMid tells them apart by argc.
    add(db, "Mid", 3, fnMid);
    add(db, "Len", 1, fnLen);
    add(db, "Val", 1, fnVal);
    add(db, "Format", 2, fnFormat);
    add(db, "CStr", 1, fnCStr);
    add(db, "Now", 0, fnNow, false);
    // SQLite matches names case-blind and by argument count, so this answers date() without
    // arguments, while calls with arguments still reach the built-in.
    add(db, "Date", 0, fnDate, false);
}

}  // namespace qm::db::detail
