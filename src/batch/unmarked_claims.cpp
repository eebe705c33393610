/*
 * Keeps the list of claims that went out without being marked billed, and the small file that
 * names the practice and key of the current run's claim table. Every change to the list reads the
 * whole file into memory, alters the entries and writes the whole file back. Entries are matched
 * by practice and by the invoice number parsed from the end of CHARTNO, so a practice's key must
 * be built alike on each run. KeepRunPractice starts the state of a run, RunPractice and RunKey
 * read it back, and ForgetRunPractice clears it. Failed writes throw, while failed reads count as
 * nothing there.
 */
#include "batch/unmarked_claims.h"

#include <stdexcept>
#include <system_error>

#include "batch/finished_claims.h"
#include "batch/run_completion.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/fs/fs.h"
#include "platform/text/blanks.h"
#include "platform/text/fields.h"

namespace qm::batch {

namespace {

std::string caseOf(std::string text, char (*convert)(char)) {
    for (char& c : text)
        c = convert(c);
    return text;
}

constexpr const char* kListName = "APUnmarked.txt";
constexpr const char* kRunPracticeName = ".HIST_TMP.practice";

// An existing list is used under whatever letter case its name has; otherwise a second file would
// be started beside it and the old entries lost from view.
std::filesystem::path listPath(const std::filesystem::path& dataFolder) {
    if (auto found = fs::findCaseBlind(dataFolder, kListName))
        return *found;
    return dataFolder / kListName;
}

// Tabs and line ends inside a value would split the line.
std::string plain(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return text;
}

void writeList(const std::filesystem::path& dataFolder, const std::vector<UnmarkedClaim>& claims) {
    std::string text;
    for (const UnmarkedClaim& c : claims)
        text += plain(c.practice) + "\t" + plain(c.chartNo) + "\t" + plain(c.batch) + "\t" + plain(c.listed) + "\r\n";
    std::string error;
    if (!fs::writeFile(listPath(dataFolder), text, true, &error))
        throw std::runtime_error("The list of claims not marked billed (" + std::string(kListName) +
                                 ") cannot be written: " + error);
}

// The chart code before the dash is not compared: "AB-12" and "CD-12" of one practice are the same
// entry. A claim whose chart number yields no invoice number matches nothing, not even itself, so
// it is added each time it is listed.
bool sameEntry(const UnmarkedClaim& a, const UnmarkedClaim& b) {
    const auto invoice = UnmarkedInvoiceOf(a.chartNo);
    return invoice && a.practice == b.practice && UnmarkedInvoiceOf(b.chartNo) == invoice;
}

}  // namespace

std::string PracticeKey(const common::SharedValues& shared) {
    if (shared.APTableType == "postgres")
        return "postgres://" + caseOf(shared.PGServer, [](char c) { return ascii::lower(c); }) + ":" + std::to_string(shared.PGPort) + "/" +
               shared.PGLastDatabase;
    std::string folder = shared.APDataFolder;
    if (!folder.empty()) {
        std::error_code ec;
        const auto canonical = std::filesystem::weakly_canonical(folder, ec);
        // When the path cannot be resolved, the folder stays as it was entered, and the key is
        // still made.
        if (!ec)
            folder = canonical.string();
        // "/data/" and "/data" must give one key. The size test keeps the root "/" from becoming
        // empty.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
    }
    return shared.APTableType + ":" + folder + "|" + caseOf(std::string(text::trimBlanks(shared.APPracticePrefix)), [](char c) { return ascii::upper(c); });
}

// "AB-00123 " gives 123: trailing blanks go first, then the digits after the last dash are read
// and leading zeros drop out. "AB-", "AB123" and "AB-12x" give nullopt.
std::optional<std::int32_t> UnmarkedInvoiceOf(const std::string& chartNo) {
    std::string text = chartNo;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    const auto dash = text.rfind('-');
    // At most nine digits are taken, since 999999999 still fits an int32 and a tenth digit could
    // overflow it.
    if (dash == std::string::npos || dash + 1 == text.size() || text.size() - dash - 1 > 9)
        return std::nullopt;
    std::int32_t value = 0;
    for (std::size_t i = dash + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// An entry without a readable invoice number never matches, because nullopt is unequal to any
// number.
bool IsListedClaim(const UnmarkedClaim& entry, std::string_view practice, std::int32_t invoice) {
    return (entry.practice.empty() || entry.practice == practice) && UnmarkedInvoiceOf(entry.chartNo) == invoice;
}

std::vector<UnmarkedClaim> UnmarkedClaims(const std::filesystem::path& dataFolder) {
    std::vector<UnmarkedClaim> claims;
    // A list that cannot be read looks the same to the callers as one that does not exist.
    const auto text = fs::readFile(listPath(dataFolder));
    if (!text)
        return claims;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> f = qm::text::splitFields(line);
        // Lines with fewer than two fields are passed over, and so they disappear the next time
        // the list is rewritten.
        if (line.empty() || f.size() < 2)
            continue;
        UnmarkedClaim c;
        // The number of fields tells the two layouts apart: four or more is the present one, two
        // or three the older one, whose practice stays empty.
        if (f.size() >= 4) {
            c = {f[0], f[1], f[2], f[3]};
        } else {  // an older list: CHARTNO, BATCH and the date
            c.chartNo = f[0];
            c.batch = f[1];
            if (f.size() == 3)
                c.listed = f[2];
        }
        claims.push_back(std::move(c));
    }
    return claims;
}

void ListUnmarkedClaims(const std::filesystem::path& dataFolder, const std::vector<UnmarkedClaim>& claims) {
    if (claims.empty())
        return;
    std::vector<UnmarkedClaim> all = UnmarkedClaims(dataFolder);
    for (const UnmarkedClaim& c : claims) {
        bool known = false;
        // Practices must be equal here, so an older entry with no practice is not replaced; the
        // new claim is added after it.
        for (UnmarkedClaim& old : all)
            if (sameEntry(old, c)) {
                old = c;  // the latest batch it went out with
                known = true;
            }
        if (!known)
            all.push_back(c);
    }
    writeList(dataFolder, all);
}

// Also drops an older entry of that invoice that carries no practice, since IsListedClaim lets it
// stand for every practice.
void ForgetUnmarkedClaim(const std::filesystem::path& dataFolder, std::string_view practice, std::int32_t invoice) {
    std::vector<UnmarkedClaim> all = UnmarkedClaims(dataFolder);
    std::vector<UnmarkedClaim> kept;
    for (UnmarkedClaim& c : all)
        if (!IsListedClaim(c, practice, invoice))
            kept.push_back(std::move(c));
    // Moving entries out leaves the size of `all` unchanged, so the sizes differ only when an
    // entry was dropped. With no match the file is not touched, and a list that cannot be written
    // raises no error.
    if (kept.size() != all.size())
        writeList(dataFolder, kept);
}

std::string UnmarkedClaimQuestion(const std::string& claim, const UnmarkedClaim& listed, bool waiting) {
    const std::string batch(text::trimBlanks(listed.batch));
    if (waiting)
        return "Claim " + claim + " is in batch " + batch +
               ", which waits in the out-box and has not been sent yet; its invoice is not marked billed in "
               "AltaPoint.\r\n\r\n"
               "Yes puts it in this claim file as well (then discard batch " + batch +
               " in the out-box, or the payer receives the claim twice).\r\n"
               "No leaves it out; send batch " + batch + " from the out-box.";
    return "Claim " + claim + " already went out in batch " + batch +
           ", but its invoice was not marked billed in AltaPoint, so it is still pending there.\r\n\r\n"
           "Yes sends it again in this claim file (only when the payer did not receive the first one).\r\n"
           "No leaves it out; mark the invoice billed in AltaPoint so that it is not selected again.";
}

// False also covers a blank batch number, a missing STATUS table and any database failure, so a
// caller cannot tell "sent" from "could not look".
bool BatchWaitsInOutbox(const std::filesystem::path& dataFolder, std::string_view batch) {
    const std::string number(text::trimBlanks(batch));
    if (number.empty())
        return false;
    try {
        db::Database data(dataFolder);
        if (!data.tableExists("STATUS"))
            return false;
        const auto rows = data.queryAll("SELECT Count(*) FROM STATUS WHERE Trim(BATCH) = ? AND SENT IS NULL", {number});
        // A missing row or a value of another type throws here, and the catch below turns that
        // into false as well.
        return std::get<std::int64_t>(rows.rows.at(0).at(0)) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// The records of the previous run are dropped before the new practice is written. If that write
// fails, the exception leaves no old answers behind that could be taken for this run's.
void KeepRunPractice(const std::filesystem::path& dataFolder, std::string_view practice) {
    // A new claim table: no claim of it is recorded yet, nor its marks answered.
    ForgetRunRecordedClaims(dataFolder);
    ForgetRunMarksAnswer(dataFolder);
    // The second line is the run's key: the claims it records in the
    // practice carry it (finished_claims.h). A run outside AltaPoint mode
    // records none.
    std::string text = plain(std::string(practice)) + "\r\n";
    // Outside AltaPoint mode the file has one line, and RunKey then returns "".
    if (practice != kNoPractice)
        text += NewRunKey(dataFolder) + "\r\n";
    std::string error;
    if (!fs::writeFile(dataFolder / kRunPracticeName, text, true, &error))
        throw std::runtime_error("The practice of the run's claim table (" + std::string(kRunPracticeName) +
                                 ") cannot be written: " + error);
}

namespace {

// The lines of the practice file: the practice, then (from this build on)
// the run's key. An earlier build's file holds the practice alone.
std::optional<std::vector<std::string>> runPracticeLines(const std::filesystem::path& dataFolder) {
    const auto file = fs::findCaseBlind(dataFolder, kRunPracticeName);
    if (!file)
        return std::nullopt;
    auto text = fs::readFile(*file);
    if (!text)
        return std::nullopt;
    std::vector<std::string> lines;
    std::size_t from = 0;
    // The test is "<=" so that an empty file still yields one line; RunPractice calls front() and
    // relies on the list never being empty.
    while (from <= text->size()) {
        std::size_t end = text->find('\n', from);
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first line is kept even when blank, so that index 0 is always the practice. Later
        // blank ones are dropped: "P\r\nK\r\n" gives "P" and "K", without the empty rest after the
        // last line end.
        if (!line.empty() || lines.empty())
            lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<std::string> RunPractice(const std::filesystem::path& dataFolder) {
    const auto lines = runPracticeLines(dataFolder);
    if (!lines)
        return std::nullopt;
    return lines->front();
}

// A missing file and a file with the practice alone both give "".
std::string RunKey(const std::filesystem::path& dataFolder) {
    const auto lines = runPracticeLines(dataFolder);
    return lines && lines->size() > 1 ? (*lines)[1] : std::string();
}

// Clears the same records as KeepRunPractice and then the practice file, so nothing of a settled
// table is carried over.
void ForgetRunPractice(const std::filesystem::path& dataFolder) {
    ForgetRunRecordedClaims(dataFolder);
    ForgetRunMarksAnswer(dataFolder);
    if (const auto file = fs::findCaseBlind(dataFolder, kRunPracticeName))
        fs::removeFile(*file);
}

}  // namespace qm::batch
