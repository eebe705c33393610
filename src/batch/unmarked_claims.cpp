#include "batch/unmarked_claims.h"

#include <stdexcept>

#include "platform/fs/fs.h"

namespace qm::batch {

namespace {

constexpr const char* kListName = "APUnmarked.txt";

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
        text += plain(c.chartNo) + "\t" + plain(c.batch) + "\t" + plain(c.listed) + "\r\n";
    std::string error;
    if (!fs::writeFile(listPath(dataFolder), text, true, &error))
        throw std::runtime_error("The list of claims not marked billed (" + std::string(kListName) +
                                 ") cannot be written: " + error);
}

}  // namespace

std::optional<std::int32_t> UnmarkedInvoiceOf(const std::string& chartNo) {
    std::string text = chartNo;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    const auto dash = text.rfind('-');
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

std::vector<UnmarkedClaim> UnmarkedClaims(const std::filesystem::path& dataFolder) {
    std::vector<UnmarkedClaim> claims;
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
        const auto tab1 = line.find('\t');
        if (line.empty() || tab1 == std::string::npos)
            continue;
        const auto tab2 = line.find('\t', tab1 + 1);
        UnmarkedClaim c;
        c.chartNo = line.substr(0, tab1);
        c.batch = line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        if (tab2 != std::string::npos)
            c.listed = line.substr(tab2 + 1);
        claims.push_back(std::move(c));
    }
    return claims;
}

void ListUnmarkedClaims(const std::filesystem::path& dataFolder, const std::vector<UnmarkedClaim>& claims) {
    if (claims.empty())
        return;
    std::vector<UnmarkedClaim> all = UnmarkedClaims(dataFolder);
    for (const UnmarkedClaim& c : claims) {
        const auto invoice = UnmarkedInvoiceOf(c.chartNo);
        bool known = false;
        for (UnmarkedClaim& old : all)
            if (invoice && UnmarkedInvoiceOf(old.chartNo) == invoice) {
                old = c;  // the latest batch it went out with
                known = true;
            }
        if (!known)
            all.push_back(c);
    }
    writeList(dataFolder, all);
}

void ForgetUnmarkedClaim(const std::filesystem::path& dataFolder, std::int32_t invoice) {
    std::vector<UnmarkedClaim> all = UnmarkedClaims(dataFolder);
    std::vector<UnmarkedClaim> kept;
    for (UnmarkedClaim& c : all)
        if (UnmarkedInvoiceOf(c.chartNo) != invoice)
            kept.push_back(std::move(c));
    if (kept.size() != all.size())
        writeList(dataFolder, kept);
}

std::string UnmarkedClaimQuestion(const std::string& claim, const UnmarkedClaim& listed) {
    std::string batch = listed.batch;
    while (!batch.empty() && batch.front() == ' ')
        batch.erase(0, 1);
    return "Claim " + claim + " already went out in batch " + batch +
           ", but its invoice was not marked billed in AltaPoint, so it is still pending there.\r\n\r\n"
           "Yes sends it again in this claim file (only when the payer did not receive the first one).\r\n"
           "No leaves it out; mark the invoice billed in AltaPoint so that it is not selected again.";
}

}  // namespace qm::batch
