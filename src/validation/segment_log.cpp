/*
 * Keeps a text log of how the matrix and the record walk move together, one line for each change
 * of the pair of segment numbers. Nothing is written unless SegmentLogOn is 1 when openSegmentLog
 * runs. That call also seeds lastLogLine, and writeSegmentLogLine does nothing while it is empty.
 */
#include "validation/segment_log.h"

#include <filesystem>
#include <variant>

#include "common/date_time.h"
#include "common/registry_routines.h"
#include "common/vbformat.h"
#include "platform/fs/fs.h"
#include "validation/engine_internals.h"

namespace qm::validation {
namespace {

// 1 as a number or as the text "1" (surrounding blanks allowed).
bool isOne(const common::RegistryValue& value) {
    if (auto* n = std::get_if<std::int32_t>(&value)) return *n == 1;
    // Only the ends are trimmed: " 1 " counts as on, "1 0" and a text of blanks do not.
    if (auto* s = std::get_if<std::string>(&value)) {
        auto first = s->find_first_not_of(' ');
        auto last = s->find_last_not_of(' ');
        return first != std::string::npos && s->substr(first, last - first + 1) == "1";
    }
    return false;
}

std::filesystem::path logPath(const EngineContext& ctx) {
    return std::filesystem::path(ctx.shared.DataFolder) / kSegmentLogName;
}

}  // namespace

void openSegmentLog(EngineContext& ctx) {
    auto troubleshooting = common::RegistryRoutines::at(ctx.settings, common::kTroubleshooting);
    const bool on = isOne(troubleshooting.GetRegistryValue("SegmentLogOn", std::int32_t{0}));
    std::int32_t maxSize = 100;
    try {
        maxSize = common::toNumber(troubleshooting.GetRegistryValue("SegmentLogSize", std::int32_t{100}));
    } catch (const std::exception&) {
        maxSize = 100;  // a size that is no number sets no limit worth keeping
    }
    if (!on) return;

    auto& in = ctx.internals();
    // Closing first also resets the stream's error state, so an earlier failed open does not make
    // this one look failed.
    closeSegmentLog(ctx);
    auto path = fs::resolveCaseBlind(logPath(ctx));
    // The limit itself is still allowed: with 100, a size of 101 removes the file. A negative
    // setting counts as 0.
    if (auto size = fs::fileSize(path); size && *size > static_cast<std::uintmax_t>(maxSize < 0 ? 0 : maxSize))
        fs::removeFile(path);
    in.segmentLog.open(path, std::ios::binary | std::ios::trunc);
    if (!in.segmentLog) throw NumberedError(75, "Path/File access error: " + path.string());
    in.segmentLog << common::GeneralDate(common::DateTime::now()) << "\r\n" << kSegmentLogHeader << "\r\n";
    in.segmentLog.flush();
    // The header stands in as the last line, so the first pair always differs from it and gets
    // written.
    in.lastLogLine = kSegmentLogHeader;
}

void writeSegmentLogLine(EngineContext& ctx) {
    auto& in = ctx.internals();
    if (matrixAtEnd(ctx) || in.lastLogLine.empty()) return;
    std::string line = std::to_string(ctx.rule.SEGINDEX) + ", " + std::to_string(ctx.record().SEGINDEX);
    // Only a repeat of the line just before is dropped; the pair "200, 300" appears again once
    // another has come between.
    if (line == in.lastLogLine) return;
    in.lastLogLine = line;
    if (in.segmentLog.is_open()) {
        in.segmentLog << line << "\r\n";
        // Flushed line by line, so the log is up to date even if the run breaks off.
        in.segmentLog.flush();
    }
}

void closeSegmentLog(EngineContext& ctx) {
    auto& in = ctx.internals();
    if (in.segmentLog.is_open()) in.segmentLog.close();
    in.segmentLog.clear();
}

}  // namespace qm::validation
