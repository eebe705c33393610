// Rules of the sweeps' modes beyond the kill and the second program: a
// data folder two users share through its group, and what a payer received.
// One checker each, adding to a Findings list as the rules of rules.h do.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/sweep/rules.h"

namespace qm::sweep {

inline constexpr const char* kFolderGroupShared = "every file of the data folder takes its group, which may write it";
inline constexpr const char* kStartTellsTrue =
    "the start tells only what is true, and never asks for a repair that deletes settings after an ordinary cut";
inline constexpr const char* kPayerReceivedOnce =
    "a payer has a file once, unless the user, told it may have gone, chose to send it again";

// Every file and folder under `data` belongs to the group `gid` and that
// group may read and write it (and enter a folder): what one user of the
// practice made, another must be able to open. The first few that do not
// are named.
inline void checkFolderGroupShared(const stdfs::path& data, gid_t gid, Findings& f) {
    int shown = 0, more = 0;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const bool folder = S_ISDIR(st.st_mode);
        const mode_t want = folder ? (S_IRGRP | S_IWGRP | S_IXGRP) : (S_IRGRP | S_IWGRP);
        if (st.st_gid == gid && (st.st_mode & want) == want) continue;
        if (++shown > 6) {
            ++more;
            continue;
        }
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        f.add(kFolderGroupShared, stdfs::relative(it->path(), data).string() + (folder ? "/" : "") + " is " + mode +
                                      " in group " + std::to_string(st.st_gid) + ", owner " +
                                      std::to_string(st.st_uid));
    }
    if (more) f.add(kFolderGroupShared, "... and " + std::to_string(more) + " more");
}

// ---- what a payer received -----------------------------------------------------

// The SHA-256 of `bytes`, in lower-case hex (as the simulated board and FTP
// server write it to their receipt logs).
inline std::string sha256Hex(const std::string& bytes) {
    static constexpr std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m = bytes;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    m.push_back(static_cast<char>(0x80));
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (i * 8)) & 0xff));
    const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (std::size_t chunk = 0; chunk < m.size(); chunk += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i])) << 24 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 1])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 2])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[chunk + 4 * i + 3]));
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string out;
    char hex[9];
    for (const auto v : h) {
        std::snprintf(hex, sizeof hex, "%08x", v);
        out += hex;
    }
    return out;
}

// One file a payer's board or server has: "name size sha256".
struct PayerReceipt {
    std::string name;
    long size = 0;
    std::string sha256;
};
inline std::vector<PayerReceipt> readReceipts(const std::vector<stdfs::path>& logs) {
    std::vector<PayerReceipt> out;
    for (const auto& log : logs)
        for (const auto& line : linesOf(log)) {
            std::istringstream in(line);
            PayerReceipt r;
            if (in >> r.name >> r.size >> r.sha256) out.push_back(r);
        }
    return out;
}

// Whether a program told its user that a file may have reached the payer
// already (a box whose text says it "may have been sent" or "may have
// reached").
inline bool toldMayHaveBeenSent(const std::vector<Outcome>& outcomes) {
    for (const auto& o : outcomes)
        for (const auto& [kind, text] : o.lines) {
            if (kind != "box") continue;
            std::string lower = text;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.find("may have been sent") != std::string::npos ||
                lower.find("may have reached") != std::string::npos ||
                lower.find("may already have") != std::string::npos)
                return true;
        }
    return false;
}

// How many times the user, asked whether to send the file `name` that may
// have reached the payer already, chose to send it (Yes to "Claim File May
// Have Been Sent": send it again, or send it anyway while another
// program's send may be under way), by the programs' "replied" lines.
inline int choseToSendAgain(const std::vector<Outcome>& outcomes, const std::string& name) {
    int times = 0;
    for (const auto& o : outcomes)
        for (const auto& [kind, text] : o.lines)
            if (kind == "replied" && text.rfind("Yes | Claim File May Have Been Sent | ", 0) == 0 &&
                text.find(name) != std::string::npos)
                ++times;
    return times;
}

// What the payer received, by the receipts of its board or server: a file
// it has whole is one of our finished claim files, byte for byte (a file cut
// short is none of them, and counts as not received). The payer has each
// claim once, unless the user, told the file holding it may have gone,
// chose to send it again: each further copy needs a choice of its own. A
// claim the payer has is in a file the out-box records sent, or a program
// told its user that a file may have been sent.
inline void checkPayerReceivedOnce(const stdfs::path& data, const std::vector<PayerReceipt>& receipts,
                                   const std::vector<Outcome>& outcomes, Findings& f) {
    std::map<std::string, stdfs::path> finishedBySha;
    for (const auto& file : finishedFiles(data)) finishedBySha[sha256Hex(testsupport::readBytes(file))] = file;
    std::map<std::string, std::string> sentOf;  // file name -> SENT
    for (const auto& s : statusRows(data)) sentOf[stdfs::path(s.file).filename().string()] = s.sent;
    std::map<std::string, int> received;               // claim -> times the payer has it
    std::map<std::string, std::set<std::string>> via;  // claim -> the files it came in
    std::map<std::string, std::string> unrecorded;     // claim -> the file not recorded sent
    for (const auto& r : receipts) {
        auto it = finishedBySha.find(r.sha256);
        if (it == finishedBySha.end()) continue;  // not one of our files whole
        const std::string name = it->second.filename().string();
        for (const auto& claim : claimsInX12(testsupport::readBytes(it->second))) {
            ++received[claim];
            via[claim].insert(name);
            if (sentOf[name].empty()) unrecorded[claim] = name;
        }
    }
    const bool told = toldMayHaveBeenSent(outcomes);
    for (const auto& [claim, times] : received) {
        int chosen = 0;
        std::string files;
        for (const auto& name : via[claim]) {
            chosen += choseToSendAgain(outcomes, name);
            files += (files.empty() ? "" : ", ") + name;
        }
        if (times > 1 + chosen)
            f.add(kPayerReceivedOnce, claim + " reached the payer " + std::to_string(times) + " times (in " + files +
                                          "); the user chose to send it again " + std::to_string(chosen) +
                                          (told ? " times, though told it may have gone" : " times"));
    }
    for (const auto& [claim, file] : unrecorded)
        if (!told) f.add(kPayerReceivedOnce, claim + " reached the payer in " + file + ", which is not recorded sent");
}

// What the simulated boards of an installation's lines (<out>/line-*/) and
// the payers' web sites (<out>/web-*/, their files in site-files/) have:
// their receipt logs, and the files their transfer programs left (a board
// ends with the program that started it, so a kill may come before it
// wrote its receipt); each file once.
// The folders of the payers' ends (<out>/line-*/, <out>/web-*/), each with
// the folder its files are left in (board-files/ or site-files/).
inline std::vector<std::pair<stdfs::path, stdfs::path>> payerEnds(const stdfs::path& out) {
    std::vector<std::pair<stdfs::path, stdfs::path>> ends;
    std::error_code ec;
    for (const auto& end : stdfs::directory_iterator(out, ec)) {
        const std::string folder = end.path().filename().string();
        const bool board = folder.rfind("line-", 0) == 0, site = folder.rfind("web-", 0) == 0;
        if (end.is_directory(ec) && (board || site))
            ends.emplace_back(end.path(), end.path() / (board ? "board-files" : "site-files"));
    }
    return ends;
}

inline std::vector<PayerReceipt> boardReceipts(const stdfs::path& out) {
    std::vector<PayerReceipt> all;
    std::error_code ec;
    for (const auto& [line, files] : payerEnds(out)) {
        std::set<std::string> seen;
        for (auto& r : readReceipts({line / "received.log"}))
            if (seen.insert(r.name).second) all.push_back(r);
        for (const auto& file : stdfs::directory_iterator(files, ec)) {
            const std::string name = file.path().filename().string();
            if (!file.is_regular_file() || seen.count(name)) continue;
            const std::string bytes = testsupport::readBytes(file.path());
            all.push_back({name, static_cast<long>(bytes.size()), sha256Hex(bytes)});
        }
    }
    return all;
}

// The payer's receipts over every outcome of the installation's programs.
inline void checkPayerReceivedOnceOfRoot(const stdfs::path& root, Findings& f) {
    std::vector<Outcome> outcomes;
    std::error_code ec;
    for (const auto& file : stdfs::directory_iterator(root / "out", ec))
        if (file.path().extension() == ".txt") outcomes.push_back(readOutcome(file.path()));
    checkPayerReceivedOnce(root / "data", boardReceipts(root / "out"), outcomes, f);
}

// In a run where no program was stopped (two programs that each went on
// to their end), no box tells that Quillmark stopped while a file was
// being sent: the other program's send was live.
inline void checkNoneSaidStopped(const std::string& which, const Outcome& o, Findings& f) {
    for (const auto& [kind, text] : o.lines)
        if (kind == "box" && text.find("Quillmark stopped while") != std::string::npos)
            f.add(kStartTellsTrue, which + " told of a stopped send though no program stopped: '" +
                                       text.substr(0, 200) + "'");
}

// What a box that tells a carrier's files incomplete (or asks the user to
// remove a carrier and add it again, which deletes its settings) says,
// checked against the road: each file it names as empty or cut short must
// be one of the carrier's own files that the road itself writes and keeps
// (`roadFiles`: the names, in lower case, of the files the clean run's steps
// write and its end leaves; a setup cut short may leave them so), and each
// folder it names missing or without files one the road's steps make
// (`roadFolders`, their paths under the installation's root, which
// `root` names). A file a run makes for itself (a working copy of a claim
// file) or a carrier's file the road never writes is no carrier left
// incomplete by the cut: the box is false, and its repair needless.
inline void checkStartTellsTrue(const std::string& which, const Outcome& o, const stdfs::path& root,
                                const std::set<std::string>& roadFiles, const std::set<std::string>& roadFolders,
                                Findings& f) {
    auto lower = [](std::string t) {
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    static const std::regex namedFile(R"(([^\s,]+) is (empty \(0 bytes\)|cut short))");
    static const std::regex namedFolder(R"(, folder (\S+)\s+its folder (is missing|holds none of its files))");
    for (const auto& [kind, text] : o.lines) {
        if (kind != "box") continue;
        const std::string t = lower(text);
        const bool incomplete = t.rfind("carriers incomplete", 0) == 0;
        const bool deletingRepair = t.find("remove the carrier") != std::string::npos &&
                                    t.find("add it again") != std::string::npos;
        if (!incomplete && !deletingRepair) continue;
        const std::string lead = text.substr(0, 160);
        bool named = false;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), namedFile); it != std::sregex_iterator(); ++it) {
            named = true;
            const std::string file = (*it)[1].str();
            if (!roadFiles.count(lower(stdfs::path(file).filename().string())))
                f.add(kStartTellsTrue, which + " told that " + file + " is " + (*it)[2].str() +
                                           ", a file that is no carrier's own file the road writes: '" + lead + "'");
        }
        for (auto it = std::sregex_iterator(text.begin(), text.end(), namedFolder); it != std::sregex_iterator();
             ++it) {
            named = true;
            std::string folder = (*it)[1].str();
            const std::string r = root.string() + "/";
            if (folder.rfind(r, 0) == 0) folder.erase(0, r.size());
            if (!roadFolders.count(folder))
                f.add(kStartTellsTrue, which + " told that the folder " + (*it)[1].str() + " " + (*it)[2].str() +
                                           ", a folder the road never makes: '" + lead + "'");
        }
        if (!named)
            f.add(kStartTellsTrue, which + " asked for a repair that deletes settings and named nothing wrong: '" +
                                       lead + "'");
    }
}

}  // namespace qm::sweep
