// What the finishing of a carrier file works with: the run's shared values,
// the message boxes, the progress window's action label and the out-box
// list, plus the day whose date the finished name carries.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "intake/recognition.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"
#include "platform/zip/zip.h"

namespace qm::finishing {

// Packs files into a zip archive; zip::addFiles unless a test gives its own.
using ZipPacker = std::function<zip::AddResult(const std::filesystem::path& archive,
                                               const std::vector<std::filesystem::path>& files,
                                               const zip::AddOptions& options)>;

struct FinishingPorts {
    common::SharedValues& shared;
    dlg::Prompter& prompter;            // the error box and the finishing's messages
    intake::IntakeProgress& progress;   // lblCurrentAction of the progress window
    intake::OutboxList& outbox;         // lsvReadyFiles
    std::function<void()> refreshOutbox = {};   // repaints the list after a change
    std::optional<common::DateTime> today = {}; // the finished name's date; now when unset
    ZipPacker packZip = zip::addFiles;
    // The program's settings (whether AltaPoint claims are marked); unset
    // reads as the default, which asks.
    reg::Store* settings = nullptr;
};

// The error number of a list lookup whose key the list does not hold
// ("Element not found").
inline constexpr int kElementNotFound = 35601;

// The carrier file's row of the out-box list, found by its key for every
// change, as the list view was asked each time. A missing row makes each
// change fail with error 35601.
class OutboxItem {
public:
    OutboxItem(FinishingPorts& ports, std::string key) : ports_(ports), key_(std::move(key)) {}

    const std::string& key() const { return key_; }
    void setStatus(std::string_view text) { set(3, text); }  // sub-item 3
    void setPath(std::string_view text) { set(4, text); }    // sub-item 4: the file to transmit
    void setAmount(std::string_view text) { set(6, text); }  // sub-item 6: "$" and the amount

private:
    void set(int field, std::string_view text);
    FinishingPorts& ports_;
    std::string key_;
};

}  // namespace qm::finishing
