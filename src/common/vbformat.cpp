// Number texts of vbformat.h.
#include "common/vbformat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ascii.h"

namespace qm::common {

namespace {

// A number as decimal digits: value = 0.<digits> x 10^exponent. digits has no
// leading or trailing zeros; it is empty for zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Places the decimal sign relative to the digits: 12.5 is digits 125 with exponent 2, and 0.05
    // is digit 5 with exponent -1.
    int exponent = 0;
};

// Restores the rules of Decimal after digits were added or cut. The exponent stays, since zeros at
// the end carry no value in 0.<digits>. A number left without digits becomes plain zero and loses
// its sign.
void trimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false;
    }
}

// The value to 15 significant digits, as the runtime showed a double.
Decimal toDecimal(double value) {
    Decimal d;
    if (value == 0.0 || !std::isfinite(value))
        return d;
    char buffer[64];
    // One digit before the point and 14 after it make the 15 significant digits. This also settles
    // halves: 2.675 is stored as a double slightly below that value, but prints as
    // 2.67500000000000e+00 and so becomes digits 2675, which round up as written.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));  // d.dddddddddddddde+XX
    d.negative = value < 0;
    d.digits.push_back(buffer[0]);
    const char* p = buffer + 2;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        d.digits.push_back(*p++);
    // The printed form has one digit before the point and Decimal has none, hence the extra 1:
    // 2.5e+00 gets exponent 1.
    d.exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    trimTrailingZeros(d);
    return d;
}

// Rounds to `places` decimals, halves away from zero.
Decimal roundTo(Decimal d, int places) {
    // The number of leading digits that survive. For 2.675 at two places it is 1 + 2 = 3, so 267
    // is kept and the following 5 turns it into 268.
    const int keep = d.exponent + places;
    if (keep >= static_cast<int>(d.digits.size()))
        return d;
    // Below zero, even the first digit lies beyond the place that decides the rounding: 0.004 at
    // one place gives -1 and becomes zero. Exactly zero must go on, because the first digit then
    // decides: 0.6 at no places rounds to 1.
    if (keep < 0)
        return Decimal{};
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        // Every kept digit was a 9, or none was kept, so the carry becomes a new leading digit and
        // the exponent grows: 9.995 at two places goes from 999 to 1000 with exponent 2, which is
        // 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    trimTrailingZeros(d);
    return d;
}

// Digits before the decimal sign; empty when the whole part is zero.
std::string wholeDigits(const Decimal& d) {
    if (d.exponent <= 0)
        return {};
    const auto size = static_cast<int>(d.digits.size());
    std::string text = d.digits.substr(0, std::min(d.exponent, size));
    // Puts back zeros that Decimal does not store: 1200 is digits 12 with exponent 4 and needs two
    // more.
    if (d.exponent > size)
        text.append(d.exponent - size, '0');
    return text;
}

// Exactly `places` digits after the decimal sign.
std::string fractionDigits(const Decimal& d, int places) {
    std::string text;
    for (int i = 0; i < places; ++i) {
        // A negative index stands for a zero between the point and the first stored digit: 0.05
        // has exponent -1, so two places read indexes -1 and 0 and give "05". Indexes past the end
        // give zeros too.
        const int index = d.exponent + i;
        text.push_back(index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0');
    }
    return text;
}

// All significant digits after the decimal sign.
std::string allFractionDigits(const Decimal& d) {
    const auto size = static_cast<int>(d.digits.size());
    return d.exponent >= size ? std::string{} : fractionDigits(d, size - d.exponent);
}

std::string nonFinite(double value) {
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

// The body of Str and CStr, without the sign.
std::string generalBody(const Decimal& d, bool zeroBeforePoint) {
    if (d.digits.empty())
        return "0";
    // The exponent as scientific form shows it, with one digit before the point. 0.0001 has -4 and
    // stays in plain form, 0.00001 has -5 and becomes 1E-05.
    const int scientific = d.exponent - 1;
    std::string body;
    if (scientific < -4 || scientific >= 15) {
        body.push_back(d.digits[0]);
        if (d.digits.size() > 1)
            body += "." + d.digits.substr(1);
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "E%c%02d", scientific < 0 ? '-' : '+', std::abs(scientific));
        return body + exponent;
    }
    body = wholeDigits(d);
    if (body.empty() && zeroBeforePoint)
        body = "0";
    const std::string fraction = allFractionDigits(d);
    if (!fraction.empty())
        body += "." + fraction;
    return body;
}

// A comma goes in front of a digit when the number of digits from there to the end is a multiple
// of three, but not in front of the first: "1234" becomes "1,234", "123" stays as it is.
std::string groupThousands(const std::string& digits) {
    std::string text;
    const auto size = static_cast<int>(digits.size());
    for (int i = 0; i < size; ++i) {
        if (i > 0 && (size - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

// ---- custom number patterns ----

struct Item {
    enum class Kind { Literal, Digit, Point };
    Kind kind = Kind::Literal;
    char placeholder = 0;  // '0' or '#'
    std::string text;      // literal text
};

// One section of a number pattern, its items in the order they are written. Commas that ask for
// grouping leave no item behind, while a percent sign sets its flag and also stays as literal
// text.
struct Pattern {
    std::vector<Item> items;
    bool grouping = false;
    bool percent = false;
};

// Splits one section into items, joining neighbouring literals into one. After the first point,
// further points and commas are literal text. Whether a comma means grouping is decided after the
// loop, because that depends on placeholders to its right.
Pattern parsePattern(std::string_view section) {
    Pattern pattern;
    bool seenPoint = false;
    std::vector<std::size_t> commas;  // item positions where a ',' stood before the point
    auto literal = [&](std::string text) {
        if (!pattern.items.empty() && pattern.items.back().kind == Item::Kind::Literal)
            pattern.items.back().text += text;
        else
            pattern.items.push_back({Item::Kind::Literal, 0, std::move(text)});
    };
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"') {
            const std::size_t end = section.find('"', i + 1);
            // A quote that is never closed takes the rest of the section as literal text.
            literal(std::string(section.substr(i + 1, end == std::string_view::npos ? end : end - i - 1)));
            if (end == std::string_view::npos)
                break;
            i = end;
        } else if (c == '\\') {
            if (i + 1 < section.size())
                literal(std::string(1, section[++i]));
        } else if (c == '0' || c == '#') {
            pattern.items.push_back({Item::Kind::Digit, c, {}});
        } else if (c == '.' && !seenPoint) {
            seenPoint = true;
            pattern.items.push_back({Item::Kind::Point, 0, {}});
        } else if (c == ',' && !seenPoint) {
            // Records the index that the next item will get, so items below it stand left of the
            // comma: in "#,##0" the comma is at 1, with one placeholder before it and three after.
            commas.push_back(pattern.items.size());
        } else {
            if (c == '%')
                pattern.percent = true;
            literal(std::string(1, c));
        }
    }
    // A ',' with digit placeholders on both sides (before the point) asks for groups.
    for (std::size_t at : commas) {
        bool before = false, after = false;
        for (std::size_t i = 0; i < pattern.items.size(); ++i) {
            const Item& item = pattern.items[i];
            if (item.kind == Item::Kind::Point)
                break;
            if (item.kind == Item::Kind::Digit)
                (i < at ? before : after) = true;
        }
        pattern.grouping = pattern.grouping || (before && after);
    }
    return pattern;
}

// Writes a value into one section: it rounds to the section's decimal places, assigns whole digits
// to placeholders, hides optional zeros at the end, then joins the items from left to right.
// Callers pass a value that is not negative and ask for the sign through minusInFront.
std::string formatSection(double value, std::string_view section, bool minusInFront) {
    const Pattern pattern = parsePattern(section);
    const auto& items = pattern.items;
    // Without a point this is the end of the items, so every placeholder belongs to the whole part
    // and there are no decimals.
    const auto point = std::find_if(items.begin(), items.end(),
                                    [](const Item& item) { return item.kind == Item::Kind::Point; });
    const auto wholeEnd = point;

    int fractionPlaces = 0;
    for (auto it = point; it != items.end(); ++it)
        fractionPlaces += it->kind == Item::Kind::Digit;

    // The percent factor must come before rounding: 0.12345 under "0.00%" becomes 12.345 and then
    // 12.35.
    const Decimal number = roundTo(toDecimal(pattern.percent ? value * 100.0 : value), fractionPlaces);

    // Whole part: the '0' placeholders from the first one rightwards always show a digit.
    int wholePlaces = 0, firstZero = -1;
    for (auto it = items.begin(); it != wholeEnd; ++it) {
        if (it->kind != Item::Kind::Digit)
            continue;
        if (it->placeholder == '0' && firstZero < 0)
            firstZero = wholePlaces;
        ++wholePlaces;
    }
    std::string whole = wholeDigits(number);
    // A '#' to the right of a '0' counts as well: "0##" has a minimum of three digits, so 5 shows
    // as "005", while "##0" has a minimum of one.
    const int minimum = firstZero < 0 ? 0 : wholePlaces - firstZero;
    if (static_cast<int>(whole.size()) < minimum)
        whole.insert(0, minimum - whole.size(), '0');

    // Place the whole digits from the right; the first placeholder takes what is left.
    std::vector<std::string> wholeText(items.size());
    if (pattern.grouping) {
        for (auto it = items.begin(); it != wholeEnd; ++it)
            if (it->kind == Item::Kind::Digit) {
                // The first placeholder takes the whole grouped number and the others stay empty,
                // so literals between them come after it.
                wholeText[it - items.begin()] = groupThousands(whole);
                break;
            }
    } else {
        // Digits are handed out from the right so that literals keep their place. Under
        // "000-0000", 15551234 fills the last six placeholders with 551234 and leaves 15 for the
        // first, which gives "1555-1234".
        int left = static_cast<int>(whole.size());
        int placesLeft = wholePlaces;
        for (auto it = wholeEnd; it != items.begin();) {
            --it;
            if (it->kind != Item::Kind::Digit)
                continue;
            --placesLeft;
            if (placesLeft == 0) {
                wholeText[it - items.begin()] = whole.substr(0, left);
            } else if (left > 0) {
                wholeText[it - items.begin()] = std::string(1, whole[--left]);
            }
        }
    }

    // Fraction digits; '#' placeholders at the end drop trailing zeros.
    const std::string fraction = fractionDigits(number, fractionPlaces);
    std::vector<bool> shown(items.size(), true);
    {
        // Walks back from the last decimal and stops at a '0' placeholder or a digit other than
        // zero. Under "0.0#", 1.5 has decimals "50" and shows as "1.5"; under "0.##", 1.05 keeps
        // its inner zero.
        int digit = fractionPlaces;
        for (auto it = items.end(); it != point;) {
            --it;
            if (it->kind != Item::Kind::Digit)
                continue;
            --digit;
            if (it->placeholder == '#' && fraction[digit] == '0')
                shown[it - items.begin()] = false;
            else
                break;
        }
    }

    // The rounded number decides about the sign: -0.001 under "0.00" has no digits left and shows
    // as "0.00".
    std::string out = minusInFront && !number.digits.empty() ? "-" : "";
    int digit = 0;
    bool inFraction = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        switch (item.kind) {
        case Item::Kind::Literal:
            out += item.text;
            break;
        case Item::Kind::Point:
            if (wholePlaces == 0)
                out += whole;  // no place for the whole part: it goes in front of the point
            out.push_back('.');
            inFraction = true;
            break;
        case Item::Kind::Digit:
            if (!inFraction) {
                out += wholeText[i];
            } else {
                if (shown[i])
                    out.push_back(fraction[digit]);
                ++digit;
            }
            break;
        }
    }
    return out;
}

// Cuts a pattern at each ';' outside quotes and not behind a backslash. Quotes and backslashes
// stay in the pieces for parsePattern to read. The result has at least one section, even for an
// empty pattern, and its views point into the caller's text.
std::vector<std::string_view> splitSections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == '\\' && !quoted)
            ++i;
        else if (c == ';' && !quoted) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

}  // namespace

std::string Str(double value) {
    if (!std::isfinite(value))
        return nonFinite(value);
    const Decimal d = toDecimal(value);
    return (d.negative ? "-" : " ") + generalBody(d, false);
}

// to_string writes the minus sign itself, so a negative number needs nothing in front.
std::string Str(std::int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

std::string CStr(double value) {
    if (!std::isfinite(value))
        return nonFinite(value);
    const Decimal d = toDecimal(value);
    return (d.negative ? "-" : "") + generalBody(d, true);
}

std::string CStr(std::int64_t value) { return std::to_string(value); }

std::string FormatNumber(double value, std::string_view pattern) {
    if (!std::isfinite(value))
        return nonFinite(value);
    // Named forms are resolved before the pattern is split, as their letters would otherwise print
    // as literal text. Most call back in here with a digit pattern that matches no name, so the
    // recursion ends there.
    auto named = [&](std::string_view name) { return ascii::equalsCaseBlind(pattern, name); };
    if (named("general number"))
        return CStr(value);
    if (named("currency"))
        return CurrencyText(value);
    if (named("fixed"))
        return FormatNumber(value, "0.00");
    if (named("standard"))
        return FormatNumber(value, "#,##0.00");
    if (named("percent"))
        return FormatNumber(value, "0.00%");

    const auto sections = splitSections(pattern);
    // The section is chosen by the value before rounding. A negative section receives the value
    // without its sign and must show the minus or parentheses itself. When it is absent or empty,
    // the first section is used with a minus in front.
    if (value < 0 && sections.size() >= 2 && !sections[1].empty())
        return formatSection(-value, sections[1], false);
    if (value == 0 && sections.size() >= 3 && !sections[2].empty())
        return formatSection(0.0, sections[2], false);
    return formatSection(std::fabs(value), sections[0], value < 0);
}

std::string CurrencyText(double value) { return FormatNumber(value, "$#,##0.00;($#,##0.00)"); }

double RoundCurrency(double value) {
    if (!std::isfinite(value))
        return value;
    const Decimal d = roundTo(toDecimal(value), 2);
    if (d.digits.empty())
        return 0.0;
    // Reading the rounded digits back as text gives the double nearest to that decimal, without
    // errors from multiplying and dividing by 100: 2.675 becomes "0.268e1" and then 2.68.
    const std::string text = (d.negative ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exponent);
    return std::strtod(text.c_str(), nullptr);
}

// A kilobyte is 1000 bytes here, and CStr drops zeros at the end, so 1500 bytes read "1.5".
std::string KiloBytes(std::uintmax_t bytes) { return CStr(static_cast<double>(bytes) / 1000.0); }

}  // namespace qm::common
