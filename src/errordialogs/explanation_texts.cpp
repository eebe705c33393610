/*
 * Finds the explanation that an error dialog lists for a rule and cuts it into list lines. A
 * dialog first turns its rule key into a MessageQuery with one of the two choosers.
 * lookupExplanation then reads the matching rows, lets bestMessageRow pick one by rank and passes
 * that row's memo to breakIntoListLines. Nothing is kept between calls.
 */
#include "errordialogs/explanation_texts.h"

#include <algorithm>
#include <numeric>

#include "common/routines.h"
#include "platform/db/database.h"

namespace qm::errordialogs {

namespace {

// Non-blank characters a list line may hold before the next blank breaks it.
constexpr int kLineBreakCount = 55;

// A lower rank wins. The carrier weighs 2 and the key 1, so a carrier's own "--" row (rank 1)
// beats an every-carrier row for the exact key (rank 2); a row with "--" in both columns ranks 3
// and comes last.
int rankOf(const MessageRow& row) {
    const bool everyCarrier = row.carrier == kEveryKey;
    const bool everyKey = row.key == kEveryKey;
    return (everyCarrier ? 2 : 0) + (everyKey ? 1 : 0);
}

}  // namespace

// The hyphen is tested before the setting, so a key without one is read by REC_FLD even when pms
// begins with "ALTA".
MessageQuery plainDialogQuery(std::string_view key, std::string_view pms) {
    if (key.find('-') == std::string_view::npos)
        return MessageQuery::Nsf;
    if (pms.size() >= 4 && common::UCase(pms.substr(0, 4)) == "ALTA")
        return MessageQuery::AltaPointX12;
    return MessageQuery::X12;
}

MessageQuery conditionalDialogQuery(std::string_view key) {
    return key.find('-') == std::string_view::npos ? MessageQuery::Nsf : MessageQuery::X12;
}

std::optional<std::size_t> bestMessageRow(const std::vector<MessageRow>& rows) {
    if (rows.empty())
        return std::nullopt;
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indexes are sorted instead of the rows, so the result still refers to the caller's vector.
    // The stable sort keeps the first of two equally ranked rows in front.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rankOf(rows[a]) < rankOf(rows[b]); });
    return order.front();
}

std::vector<std::string> breakIntoListLines(std::string_view memo) {
    std::vector<std::string> lines;
    std::string line;
    int count = 0;
    for (const char c : memo) {
        if (c == '\n')
            continue;
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
            count = 0;
        } else if (c == ' ') {
            // The count covers non-blanks alone. With ten-letter words it stands at 50 after the
            // fifth, so that blank is kept; after the sixth it is 60, and the next blank ends the
            // line and is dropped. A long run without blanks is never cut.
            if (count > kLineBreakCount) {
                lines.push_back(line);
                line.clear();
                count = 0;
            } else {
                line += c;
            }
        } else {
            line += c;
            ++count;
        }
    }
    // Text after the last carriage return has no terminator of its own and is added here. A memo
    // ending in a carriage return gets no extra empty line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::optional<std::vector<std::string>> lookupExplanation(db::Database& dataDb, MessageQuery query,
                                                          std::string_view carrier, std::string_view key) {
    std::string_view table = "ANSIMSGS";
    std::string_view keyColumn = "ANSI_IDX";
    if (query == MessageQuery::AltaPointX12)
        table = "APMSGS";
    else if (query == MessageQuery::Nsf)
        keyColumn = "REC_FLD";

    // Table and column names are fixed here; the carrier and the key are bound.
    const std::string sql = "SELECT CAR_ABBR, " + std::string(keyColumn) + ", MSGMEMO FROM " + std::string(table) +
                            " WHERE (CAR_ABBR = ? OR CAR_ABBR = ?) AND (" + std::string(keyColumn) + " = ? OR " +
                            std::string(keyColumn) + " = ?)";
    // The order must follow the four placeholders: carrier, "--", key, "--".
    const db::Params params{std::string(carrier), std::string(kEveryKey), std::string(key), std::string(kEveryKey)};

    std::vector<MessageRow> rows;
    db::Rows result = dataDb.query(sql, params);
    while (result.next()) {
        MessageRow row;
        row.carrier = result.text(0);
        row.key = result.text(1);
        if (!result.isNull(2))
            row.memo = result.text(2);
        rows.push_back(std::move(row));
    }
    const std::optional<std::size_t> best = bestMessageRow(rows);
    if (!best)
        return std::nullopt;
    const MessageRow& row = rows[*best];
    return row.memo ? breakIntoListLines(*row.memo) : std::vector<std::string>{};
}

}  // namespace qm::errordialogs
