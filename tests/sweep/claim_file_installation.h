// The installation the claim-file roads start from: the sample data folder
// with a claim file for two carriers waiting in MC's input folder, its
// names and addresses drawn from the run's seed (support/random_inputs):
// values at their element's maximum, in UTF-8 or Windows-1252, accented,
// decomposed, under combining marks, growing when folded, with separators
// of other files. Every program of a run of the suite draws the same file
// (the sweeps' programs are given the test's seed), a new run other ones.
#pragma once

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/x12_text.h"
#include "platform/db/database.h"
#include "pipeline/x12_837_checks.h"
#include "platform/fs/fs.h"
#include "support/random_inputs/claim_files.h"
#include "support/sample_data_folder.h"
#include "support/sweep/road_sweep.h"
#include "support/temp_folder.h"

namespace qm::sweep {

inline constexpr const char* kValuesGoOut = "every value goes out as its own reading's fold";

namespace installation_detail {

inline std::string upperTrimmed(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

// The value as the intake leaves it: the special characters of a claim file
// that are none of its separators are blanks.
inline std::string asTheIntakeLeavesIt(std::string value) {
    for (char& c : value)
        if (std::string_view("#!@$%^&()<>?/\\[]").find(c) != std::string_view::npos) c = ' ';
    return value;
}

// The most letters an element may hold in the sample carriers' matrices
// (the least of their largest rows), else `builtIn`.
inline std::size_t matrixMaximum(const stdfs::path& data, const std::string& element, std::size_t builtIn) {
    std::size_t least = builtIn;
    for (const char* carrier : {"MC", "BS"}) {
        std::size_t most = 0;
        try {
            db::Database folder(data / "carriers" / carrier);
            const std::string table = std::string(carrier) + "MATRIX";
            if (!folder.tableExists(table)) continue;
            db::Rows rows = folder.query("SELECT ELEMENT_ID, SIZE FROM \"" + table + "\"");
            while (rows.next())
                if (upperTrimmed(rows.text(0)) == element)
                    most = std::max<std::size_t>(most, std::stoul("0" + upperTrimmed(rows.text(1))));
        } catch (const std::exception&) {
        }
        if (most > 0) least = std::min(least, most);
    }
    return least;
}

// How the gate reads one value of a file of `encoding`: its fold (upper
// case, trimmed), or "" with `why` set when it cannot go.
inline std::string goesOutAs(const std::string& bytes, common::TextEncoding encoding, std::size_t maximum,
                             std::string* why = nullptr) {
    const std::string value = asTheIntakeLeavesIt(bytes);
    const common::ValueReadings r = common::readX12Value(value, encoding);
    const std::string fold = upperTrimmed(r.fold.text);
    std::string refusal;
    if (r.twoReadings) refusal = "reads two ways";
    else if (!r.fold.unfoldable.empty()) refusal = "holds a character with no fold";
    else if (r.fold.added.find_first_of("*~:") != std::string::npos) refusal = "folds to a separator";
    else if (fold.size() > common::x12LetterCount(value, encoding) && fold.size() > maximum)
        refusal = "grows past its element's maximum";
    else if (fold.empty() && !bytes.empty()) refusal = "folds to blanks";
    if (why) *why = refusal;
    return refusal.empty() ? fold : std::string();
}

inline std::string elementName(const random_inputs::ValueSite& site) {
    return site.segment + (site.element < 10 ? "0" : "") + std::to_string(site.element);
}

}  // namespace installation_detail

// The claim files of the installation: the first waits in MC's input folder
// when the road starts; the second and third (the stop roads') arrive later.
// Each is the sample claim file for two carriers with values drawn (never
// where the sample leaves a value missing, so the check's questions stay
// the road's), its claims numbered apart from the others' ("CH", "CB",
// "CC"). The values are drawn among those the gate lets go: this road's
// rules check every claim's way to the payer, and a file the finishing
// refuses would shorten every road that sends it (the drawn claim run and
// the refused roads carry values that are refused).
struct InstallationClaimFile {
    random_inputs::DrawnClaimFile drawn;
    std::string text;  // as laid, its claims renumbered
};

inline const std::vector<InstallationClaimFile>& installationClaimFiles(const stdfs::path& data) {
    static const std::vector<InstallationClaimFile> files = [&] {
        using namespace installation_detail;
        const std::string base =
            fs::readFile(stdfs::path(QM_FIXTURES_DIR) / "pipeline/three_payers_defects.837").value_or("");
        std::vector<InstallationClaimFile> out;
        const char* prefixes[] = {"CH", "CB", "CC"};
        for (int n = 0; n < 3; ++n) {
            random_inputs::Draw d("claim file installation " + std::to_string(n));
            InstallationClaimFile file;
            for (int attempt = 0; attempt < 200; ++attempt) {
                file.drawn = random_inputs::drawClaimFile(d, base, false, false, true);
                const auto encoding = common::DecideTextEncoding(file.drawn.text);
                bool allGo = true;
                for (const auto& p : file.drawn.placed) {
                    std::string why;
                    goesOutAs(p.value.bytes, encoding, matrixMaximum(data, elementName(p.site), p.site.maximum), &why);
                    allGo = allGo && why.empty();
                }
                if (allGo) break;
            }
            file.text = random_inputs::withClaimNumbers(file.drawn.text, prefixes[n]);
            out.push_back(std::move(file));
        }
        return out;
    }();
    return files;
}

// Prints the first `count` files drawn, once per program.
inline void showInstallationClaimFiles(const stdfs::path& data, int count) {
    static int shown = 0;
    if (count <= shown) return;
    const auto& files = installationClaimFiles(data);
    if (shown == 0) std::printf("[sweep] the claim-file installation, drawn: %s\n", random_inputs::seedNote().c_str());
    for (int n = shown; n < count && n < static_cast<int>(files.size()); ++n)
        std::printf("[sweep] claim file %d (claims %s...), %s\n", n + 1, n == 0 ? "CH" : n == 1 ? "CB" : "CC",
                    files[static_cast<std::size_t>(n)].drawn.describe().c_str());
    std::fflush(stdout);
    shown = count;
}

// The sample data folder in <root>/data, named by <root>/registry, no claim
// file waiting yet.
inline void laySampleInstallation(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    stdfs::create_directories(data);
    testsupport::makeSampleDataFolder(QM_FIXTURES_DIR, data);
    nameDataFolder(root / "registry", data);
}

inline void layClaimFileInstallation(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    laySampleInstallation(root);
    testsupport::writeBytes(data / "input/mc/MCELEX.UNC", installationClaimFiles(data)[0].text);
    showInstallationClaimFiles(data, 1);
}

// The installation with a second and a third claim file beside it, which
// arrive (the doing "claim-file-arrives") in MC's and in BS's input folder.
inline void layClaimFilesArriving(const stdfs::path& root) {
    const stdfs::path data = root / "data";
    const auto& files = installationClaimFiles(data);
    stdfs::create_directories(root / "arrivals");
    testsupport::writeBytes(root / "arrivals" / "claim-1.MCELEX.UNC", files[1].text);
    testsupport::writeBytes(root / "arrivals" / "claim-2.BSELEX.UNC", files[2].text);
    // Whichever workstation's user goes the road drops them in.
    stdfs::permissions(root / "arrivals", stdfs::perms::all);
    showInstallationClaimFiles(data, 3);
}

// Walks the name and address sites of a claim file's segments: `valueOf`
// gives what a site's bytes count as (nullopt: the site is left as it was),
// and `onClaim` gets each claim (CLM01) with the values that hold for it. A
// name holds for the claims after it up to the next of its level (HL 20,
// 22, 23).
template <typename ValueOf, typename OnClaim>
void forEachClaimsValues(const std::vector<std::vector<std::string>>& segments, ValueOf valueOf, OnClaim onClaim) {
    std::map<std::string, std::string> current;  // site -> value
    std::string lastName;
    for (const auto& seg : segments) {
        if (seg[0] == "HL" && seg.size() > 3) {
            if (seg[3] == "20") current.clear();
            for (const char* q : {"IL", "QC"})
                if (seg[3] == "20" || seg[3] == "22" || std::string(q) == "QC")
                    for (const char* e : {"NM103", "NM104", "N301", "N401"})
                        current.erase(std::string(e) + " of " + q);
        }
        if (seg[0] == "NM1" && seg.size() > 1) lastName = seg[1];
        for (const auto& site : random_inputs::claimValueSites()) {
            if (seg[0] != site.segment || lastName != site.qualifier) continue;
            const auto at = static_cast<std::size_t>(site.element);
            if (auto value = valueOf(site, at < seg.size() ? seg[at] : std::string())) current[site.name()] = *value;
        }
        if (seg[0] == "CLM" && seg.size() > 1) onClaim(seg[1], current);
    }
}

// The values each claim of the installation's claim files goes out with:
// claim number -> element ("NM103 of IL") -> its fold (upper case); the
// values that the sample leaves empty are not named. A name holds for the
// claims after it up to the next of its level (HL 20, 22, 23).
inline std::map<std::string, std::map<std::string, std::string>> installationValuesByClaim(const stdfs::path& data) {
    using namespace installation_detail;
    std::map<std::string, std::map<std::string, std::string>> byClaim;
    const auto& files = installationClaimFiles(data);
    for (const auto& file : files) {
        const std::string& text = file.text;
        const auto encoding = common::DecideTextEncoding(text);
        forEachClaimsValues(
            random_inputs::splitX12(text, '*', '~'),
            [&](const random_inputs::ValueSite& site, const std::string& bytes) -> std::optional<std::string> {
                if (bytes.empty()) return std::nullopt;
                return goesOutAs(bytes, encoding, site.maximum);
            },
            [&](const std::string& claim, const std::map<std::string, std::string>& current) {
                byClaim[claim] = current;
            });
    }
    return byClaim;
}

// A file for a finding: its folder and name ("MC/MC261217.F00",
// "site-files/1-MC261217.F00").
inline std::string shownFile(const stdfs::path& file) {
    return (file.parent_path().filename() / file.filename()).string();
}

// Every claim of the installation's claim files in `files` goes out with
// each of its names and addresses as the fold of its own reading, in the
// element it was written in.
inline void checkValuesOfFiles(const stdfs::path& data, const std::vector<stdfs::path>& files, Findings& f) {
    static std::map<std::string, std::map<std::string, std::string>> expected;
    if (expected.empty()) expected = installationValuesByClaim(data);
    for (const auto& file : files) {
        const std::string text = fs::readFile(file).value_or("");
        if (text.size() < 106 || text.compare(0, 3, "ISA") != 0) continue;
        const char element = text[3], terminator = text[105];
        forEachClaimsValues(
            random_inputs::splitX12(text, element, terminator),
            [](const random_inputs::ValueSite&, const std::string& bytes) -> std::optional<std::string> {
                return installation_detail::upperTrimmed(bytes);
            },
            [&](const std::string& claim, const std::map<std::string, std::string>& current) {
                const auto want = expected.find(claim);
                if (want == expected.end()) return;
                for (const auto& [site, fold] : want->second) {
                    const auto got = current.find(site);
                    const std::string sent = got == current.end() ? std::string("(none)") : got->second;
                    if (sent != fold)
                        f.add(kValuesGoOut, shownFile(file) + ": claim " + claim + "'s " + site +
                                                " went out as \"" + sent + "\", not \"" + fold + "\" (" +
                                                random_inputs::seedNote() + ")");
                }
            });
    }
}

// The same for every finished file of the data folder.
inline void checkInstallationValues(const stdfs::path& data, Findings& f) {
    const auto finished = finishedFiles(data);
    checkValuesOfFiles(data, {finished.begin(), finished.end()}, f);
}

inline constexpr const char* kRequiredHaveValues = "every element the payer requires has a value";

// Each of `files` holds a value in each element its segments require.
inline void checkRequiredElementsOfFiles(const std::vector<stdfs::path>& files, Findings& f) {
    for (const auto& file : files)
        for (const std::string& problem : pipeline_testing::x12Problems(fs::readFile(file).value_or("")))
            if (problem.find("required element") != std::string::npos)
                f.add(kRequiredHaveValues, shownFile(file) + ": " + problem + " (" + random_inputs::seedNote() + ")");
}

// Every finished file holds a value in each element its segments require.
inline void checkRequiredElements(const stdfs::path& data, Findings& f) {
    const auto finished = finishedFiles(data);
    checkRequiredElementsOfFiles({finished.begin(), finished.end()}, f);
}

// The files the payers hold whole (the boards' and the sites' copies, see
// boardReceipts, that end with their interchange's trailer; a transfer's
// padding after it aside): what the payer reads, judged as a finished file
// is, whether or not the out-box still holds the same bytes. A copy cut
// short by a stop holds no claim whole and is left to the receipt rule.
inline std::vector<stdfs::path> wholePayerCopies(const stdfs::path& out) {
    std::vector<stdfs::path> copies;
    std::error_code ec;
    for (const auto& [end, files] : payerEnds(out)) {
        for (const auto& file : stdfs::directory_iterator(files, ec)) {
            if (!file.is_regular_file(ec)) continue;
            std::string text = fs::readFile(file.path()).value_or("");
            if (text.size() < 106 || text.compare(0, 3, "ISA") != 0) continue;
            const char terminator = text[105];
            while (!text.empty() && std::string_view("\x1A\r\n", 3).find(text.back()) != std::string_view::npos)
                text.pop_back();
            if (text.empty() || text.back() != terminator) continue;
            text.pop_back();
            const std::size_t last = text.rfind(terminator);
            std::string_view trailer(text);
            trailer.remove_prefix(last == std::string::npos ? 0 : last + 1);
            while (!trailer.empty() && (trailer.front() == '\r' || trailer.front() == '\n')) trailer.remove_prefix(1);
            if (trailer.rfind("IEA", 0) == 0) copies.push_back(file.path());
        }
    }
    return copies;
}

// What the send roads judge beyond the shared rules: the payer has each
// claim once (or the user, told a file may have gone, chose to send it
// again), and every finished file, the payer's copies among them, holds
// the installation's values as their own reading's folds and a value in
// every element the payer requires.
inline void checkSentOfRoot(const stdfs::path& root, Findings& f) {
    checkPayerReceivedOnceOfRoot(root, f);
    checkInstallationValues(root / "data", f);
    checkRequiredElements(root / "data", f);
    const std::vector<stdfs::path> copies = wholePayerCopies(root / "out");
    checkValuesOfFiles(root / "data", copies, f);
    checkRequiredElementsOfFiles(copies, f);
}

inline constexpr const char* kEveryClaimFileWhole =
    "every claim of a claim file that arrived later is in exactly one finished file";

// No claim of the installation's claim files is in more than one finished
// file, whatever the clean run did; and every claim of the second and third
// claim files that the sample road finishes (those of subscribers with a
// name, for Medicare and Blue Shield) is in exactly one, whatever became
// of the first file's carriers before them.
inline void checkArrivedClaimsOnce(const stdfs::path& data, Findings& f) {
    std::map<std::string, int> files;
    for (const auto& file : finishedFiles(data))
        for (const std::string& claim : claimsInX12(fs::readFile(file).value_or(""))) ++files[claim];
    for (const auto& [claim, n] : files)
        if (n > 1) f.add(kOneFilePerClaim, claim + " is in " + std::to_string(n) + " finished files");
    for (const char* prefix : {"CB", "CC"})
        for (const char* number : {"1001", "2001", "2002", "2003"}) {
            const std::string claim = std::string(prefix) + number;
            const auto it = files.find(claim);
            if (it == files.end())
                f.add(kEveryClaimFileWhole, claim + " is in no finished file (" + random_inputs::seedNote() + ")");
        }
}

// A New File whose list was read before another workstation took the claim
// file is told so in words, never shown the raw error of a file not found.
inline void takenFileTold(const stdfs::path& root, Findings& f) {
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(root / "out", ec)) {
        if (e.path().extension() != ".txt") continue;
        std::istringstream lines(fs::readFile(e.path()).value_or(""));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("box\t", 0) == 0 && line.find("Error 53: File not found") != std::string::npos)
                f.add(kSecondIsTold, e.path().filename().string() + " showed the raw error: " + line.substr(4));
    }
}

// The everyday claim run on that installation: Start, New File, Send; after a
// restart the user finishes it with New File, Last File and Send.
inline Road claimRunRoad() {
    Road road;
    road.name = "claim run";
    road.lay = layClaimFileInstallation;
    road.doings = {"start", "new", "send"};
    road.finish = {"start", "new", "last", "send"};
    road.stride = 6;
    road.secondStride = 11;  // a second program waits a few seconds for the held one
    road.extra = [](const stdfs::path& data, Findings& f) { checkInstallationValues(data, f); };
    return road;
}

}  // namespace qm::sweep
