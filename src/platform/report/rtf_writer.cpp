/*
 * Turns a filled report into RTF text and saves it as a new file. The whole document is rendered
 * in memory before the disk is touched, and the body and the optional sub-report go through the
 * same section routine. Headings, rows, footers and totals share one row builder, so their cell
 * edges line up. Report text passes through rtfText, which keeps it from being read as RTF control
 * words.
 */
#include "platform/report/rtf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <numeric>

#include "platform/fs/fs.h"
#include "platform/report/engine_errors.h"

namespace qm::report {

namespace {

// A twip is 1/1440 inch: 8.5 by 11 inches, swapped for landscape.
constexpr int kLetterShort = 12240;  // twips
constexpr int kLetterLong = 15840;
constexpr int kMargin = 1080;        // three quarters of an inch
constexpr int kCellGap = 72;

// Starts a row and declares the right edge of each cell, scaling the widths to the usable page
// width. Edges come from the running sum, so rounding does not build up, and the last is set to
// the full width: 15, 25, 11, 11 and 12 over 10080 twips give 2043, 5448, 6947, 8445 and 10080.
std::string cellBounds(const FilledSection& section, int usable, const char* rowPrefix) {
    std::string out = std::string("\\trowd") + rowPrefix + "\\trgaph" + std::to_string(kCellGap) + "\\trleft0";
    const int sum = std::max(1, std::accumulate(section.widths.begin(), section.widths.end(), 0));
    int edge = 0;
    int used = 0;
    for (std::size_t c = 0; c < section.widths.size(); ++c) {
        used += section.widths[c];
        edge = c + 1 == section.widths.size() ? usable : usable * used / sum;
        out += "\\cellx" + std::to_string(edge);
    }
    return out + "\n";
}

// Walks the widths, not the cells: each declared \cellx needs its \cell, so a missing value
// becomes an empty cell and surplus values are dropped.
std::string tableRow(const FilledSection& section, const std::vector<std::string>& cells, int usable,
                     const char* rowPrefix, const char* style) {
    std::string out = cellBounds(section, usable, rowPrefix);
    for (std::size_t c = 0; c < section.widths.size(); ++c) {
        const bool right = c < section.rightAligned.size() && section.rightAligned[c];
        out += std::string("\\pard\\intbl") + (right ? "\\qr" : "\\ql") + "{\\fs18" + style + " " +
               rtfText(c < cells.size() ? cells[c] : std::string()) + "}\\cell\n";
    }
    return out + "\\row\n";
}

// The format goes out unescaped, so it must be RTF control words; the space after it ends the last
// one and is not printed.
std::string paragraph(const std::string& format, const std::string& text) {
    return "{\\pard" + format + " " + rtfText(text) + "\\par}\n";
}

std::string section(const FilledSection& s, int usable) {
    std::string out;
    if (!s.title.empty())
        out += paragraph("\\sb120\\sa120\\b\\fs24", s.title);
    out += tableRow(s, s.headings, usable, "\\trhdr", "\\b");
    for (const FilledGroup& group : s.groups) {
        if (group.newPage)
            out += "\\page\n";
        for (std::size_t i = 0; i < group.outerHeading.size(); ++i)
            out += paragraph(i == 0 ? "\\sb120\\b\\fs22" : "\\fs18", group.outerHeading[i]);
        if (!group.heading.empty())
            out += paragraph("\\sb120\\b\\fs20", group.heading);
        for (const std::string& line : group.headingLines)
            out += paragraph("\\fs18", line);
        for (const FilledRow& row : group.rows) {
            out += tableRow(s, row.cells, usable, "", "");
            for (const std::string& line : row.lines)
                out += paragraph("\\li360\\fs18", line);
        }
        if (!group.footer.empty())
            out += tableRow(s, group.footer, usable, "", "\\i");
    }
    if (!s.totals.empty())
        out += tableRow(s, s.totals, usable, "", "\\b");
    return out;
}

}  // namespace

std::string rtfText(const std::string& bytes) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Unsigned, because a plain char from 0x80 up may be negative and would then fail both
        // range tests and vanish. Byte 0xE9 comes out as \'e9.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += ch;
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c >= 0x80) {
            out += "\\'";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else if (c >= 0x20) {
            out += ch;
        }
    }
    return out;
}

std::string rtfDocument(const FilledReport& report) {
    const int width = report.landscape ? kLetterLong : kLetterShort;
    const int height = report.landscape ? kLetterShort : kLetterLong;
    const int usable = width - 2 * kMargin;

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\n";
    out += "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n";
    out += std::string(report.landscape ? "\\landscape" : "") + "\\paperw" + std::to_string(width) + "\\paperh" +
           std::to_string(height) + "\\margl" + std::to_string(kMargin) + "\\margr" + std::to_string(kMargin) +
           "\\margt" + std::to_string(kMargin) + "\\margb" + std::to_string(kMargin) + "\n";
    out += "{\\footer\\pard\\qc\\fs16 Page \\chpgn\\par}\n";
    out += paragraph("\\qc\\b\\fs32", report.title);
    out += paragraph("\\qc\\fs18\\sa240", report.printedOn);
    out += section(report.body, usable);
    if (report.subreport)
        out += section(*report.subreport, usable);
    out += "\\pard\\par\n}\n";
    return out;
}

int writeRtf(const FilledReport& report, const std::string& path) {
    const std::string text = rtfDocument(report);
    // O_EXCL makes the existence check and the creation one step, so the unlink below is reached
    // only when this call created the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? kPrintFileExists : (errno == ENOSPC ? kDiskFull : kFileIoError);
    // The other workstations of a shared data folder open the saved report too.
    fs::givePrivateAccess(fd, std::filesystem::path(path).parent_path());
    std::size_t written = 0;
    int failure = 0;
    while (written < text.size()) {
        // write may take only part of the text, so the loop goes on from what was accepted.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failure = errno == ENOSPC ? kDiskFull : kFileIoError;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // close can report a write error that came late; an earlier failure keeps its number.
    if (::close(fd) != 0 && failure == 0)
        failure = errno == ENOSPC ? kDiskFull : kFileIoError;
    if (failure != 0)
        ::unlink(path.c_str());
    return failure;
}

}  // namespace qm::report
