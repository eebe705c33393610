// Board plans made of transcript pieces: each piece a JSON list of plan
// steps, joined into one list in order.
#pragma once

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "transmission/dialogue_support.h"

namespace qm::transmission::test {

inline std::string joinPlans(std::initializer_list<std::string> pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        const auto open = piece.find('['), close = piece.rfind(']');
        if (open == std::string::npos || close == std::string::npos || close <= open) continue;
        std::string inner = piece.substr(open + 1, close - open - 1);
        if (inner.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        if (!out.empty()) out += ",";
        out += inner;
    }
    return "[" + out + "]";
}

// The transcripts of one dialogue's folder, joined.
inline std::string plan(const std::string& dialogue, std::initializer_list<const char*> names) {
    std::string out = "[]";
    for (const char* name : names)
        out = joinPlans({out, DialogueOnLine::transcript(dialogue + "/" + name + ".json")});
    return out;
}

// The rows of a table, 0 when it is not there yet.
inline std::size_t rowCount(const std::filesystem::path& data, const std::string& table) {
    try {
        return db::Database(data).queryAll("SELECT * FROM " + table).rows.size();
    } catch (const std::exception&) {
        return 0;
    }
}

// The text with every `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The carrier's stored board passwords: BBSUSERPW, BBSPW2 and PASSWORD.
inline std::vector<std::string> storedPasswords(const std::filesystem::path& data, const std::string& abbr) {
    auto rows = db::Database(data).queryAll("SELECT BBSUSERPW, BBSPW2, PASSWORD FROM CARRIER WHERE CAR_ABBR = ?",
                                            {abbr});
    std::vector<std::string> out;
    if (rows.rows.empty()) return out;
    for (const auto& v : rows.rows[0])
        out.push_back(std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string());
    return out;
}

// Whether `secret` shows in a status text, a box (its text, title or the
// default of an unmasked field) or the trace log.
inline void expectNotShown(const DialogueOnLine& f, const std::vector<std::string>& statuses,
                           const std::string& secret) {
    SCOPED_TRACE("secret " + secret);
    for (const auto& s : statuses) EXPECT_EQ(s.find(secret), std::string::npos) << s;
    for (const auto& c : f.prompter.calls()) {
        EXPECT_EQ(c.text.find(secret), std::string::npos) << c.text;
        EXPECT_EQ(c.title.find(secret), std::string::npos) << c.title;
        if (!c.masked) EXPECT_EQ(c.defaultText.find(secret), std::string::npos) << c.defaultText;
    }
    std::string log;
    if (std::filesystem::exists(f.data / "Log.txt")) log = testsupport::readBytes(f.data / "Log.txt");
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(f.term->loginCaption.find(secret), std::string::npos) << f.term->loginCaption;
}

}  // namespace qm::transmission::test
