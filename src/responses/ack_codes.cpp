/*
 * Reads the 997CODES file into a flat list of fields and looks up the text for an element id and
 * code. Records are not marked in the list: every three fields in a row make one, so a field lost
 * or gained shifts all records after it. That is why ackCodeFields takes care to keep empty
 * fields.
 */
#include "responses/ack_codes.h"

#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::responses {
namespace {

constexpr int kFileNotFound = 53;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> ackCodeFields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Blank lines and the blanks before a field are passed over.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || isLineEnd(text[i]))) ++i;
        if (i >= n) break;
        std::string field;
        if (text[i] == '"') {
            // A quote that is never closed runs to the end of the whole text, taking line ends and
            // later records with it.
            const std::size_t close = text.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? n : close;
            field.assign(text.substr(i + 1, end - i - 1));
            i = end == n ? n : end + 1;
            // Whatever stands between the closing quote and the delimiter is dropped.
            while (i < n && text[i] != ',' && !isLineEnd(text[i])) ++i;
        } else {
            const std::size_t start = i;
            while (i < n && text[i] != ',' && !isLineEnd(text[i])) ++i;
            field.assign(text.substr(start, i - start));
            while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
        }
        fields.push_back(std::move(field));
        if (i < n && text[i] == ',') {
            ++i;
            // A comma at the end of a line leaves an empty last field.
            std::size_t j = i;
            while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
            // The next round would pass over the line end as blank and lose the field: "AK304,9,"
            // must give three fields, the last one empty.
            if (j >= n || isLineEnd(text[j])) {
                fields.emplace_back();
                i = j;
            }
        }
    }
    return fields;
}

std::string Get997Error(const std::filesystem::path& dataFolder, std::string_view elementId, std::string_view code) {
    const std::filesystem::path file = fs::resolveCaseBlind(dataFolder / kAckCodesFile);
    std::string error;
    const std::optional<std::string> text = fs::readFile(file, &error);
    if (!text) throw NumberedError(kFileNotFound, "File not found: " + file.string());
    const std::vector<std::string> fields = ackCodeFields(*text);
    // Only full records are read: with seven fields the rounds start at 0 and 3, and the seventh
    // is left out.
    for (std::size_t r = 0; r + 2 < fields.size(); r += 3) {
        if (fields[r] == elementId && fields[r + 1] == code) return fields[r + 2];
    }
    return {};
}

}  // namespace qm::responses
