// The ground the finishing tests of a carrier file share: a temporary data
// folder with MC's carrier folder, the shared values of an MC professional
// claim file with the separators '*', ':' and '~', the out-box row
// "BATCH 57" and the finishing ports over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/progress_port.h"
#include "common/shared_values.h"
#include "finishing/finishing_ports.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/temp_folder.h"

namespace qm::finishing::testing {

// The lines of a file, without their line ends.
inline std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class CarrierFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_ / "data";
        carrier_ = data_ / "carriers/MC";
        std::filesystem::create_directories(carrier_);
        shared_.DataFolder = data_.string();
        shared_.CurrentCarrierAbbr = "MC";
        shared_.CurrentCarrierPath = carrier_.string() + "/";
        shared_.ElementSeparator = "*";
        shared_.SubElementSeparator = ":";
        shared_.SegmentTerminator = "~";
        shared_.ClaimType = "PROF";
        outbox_.add({"BATCH 57", {}});
    }

    testsupport::TempFolder tmp_;
    std::filesystem::path data_, carrier_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
    batch::RecordingProgress progress_;
    intake::OutboxList outbox_;
    FinishingPorts ports_{shared_, prompter_, progress_, outbox_};
};

}  // namespace qm::finishing::testing
