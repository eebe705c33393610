// The claim generator run: for every carrier of the batch table that is
// installed, a work table <abbr>ANSI.dbf and a claim file <abbr><yymmdd>.UNn
// in the carrier's folder, an envelope (placeholder submitter and contact,
// the run's date and time, the batch number as every control number) around
// the segments the template builds for each claim, a batch number (never one
// an unsent or kept file holds), a
// carriers-to-check row and an out-box row; one HIST_TMP row per claim; the
// trace log DizuVIDERuvid.log in the data folder.
//
// The work tables, claim files and the log are readable by their owner only.
// A carrier abbreviation names a table or a file only after CARRIER knows it
// and it holds letters and digits alone.
//
// A claim is written whole or not at all: its segments are held aside and
// written to the work table and the claim file (with its HIST_TMP row) only
// when the claim is complete. Retry in the error box takes the claim up
// afresh; Ignore leaves the whole claim out, names it, and leaves it pending.
// A carrier that ends with no claim written is taken away as below, without
// stopping the run.
//
// A run that stops (Abort in an error box, or a template that ends before a
// level's stop segment) removes the carrier in hand: its claim file, work
// table, out-box row and carriers-to-check row go, ClaimsReadyToCheck is
// cleared, and the run reports Stopped so that no batch run starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "altapoint/claim_data.h"
#include "altapoint/generator_policy.h"
#include "altapoint/template_walk.h"
#include "common/date_time.h"
#include "common/shared_values.h"
#include "intake/outbox_row.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::altapoint {

// The generator window as the run uses it.
class GeneratorView {
public:
    virtual ~GeneratorView() = default;
    virtual void showCarrier(const std::string& name) = 0;
    virtual void showClaim(const std::string& text) = 0;
    virtual void setProgressMaximum(std::int64_t maximum) = 0;
    virtual void setProgress(std::int64_t value) = 0;
    // The segment being taken up, "SEGINDEX-ELEMENT_ID" (versions whose
    // window shows it).
    virtual void showField(const std::string& /*text*/) {}
};

enum class GeneratorEnd { Completed, Stopped };

inline constexpr const char* kCarrierNotConfiguredTitle = "Carrier Not Configured";
inline constexpr const char* kStatusGenerating = "Generating Claim File";

struct GeneratorPorts {
    common::SharedValues& shared;
    reg::Store& settings;
    dlg::Prompter& prompter;
    intake::OutboxView& outbox;
    GeneratorView& view;
};

// Runs the generator over the claims of `data` with the template rows of
// `cursor`. `now` is the run's date and time (envelope, file names, history).
GeneratorEnd RunGenerator(const GeneratorPorts& ports, ClaimData& data, TemplateCursor cursor,
                          const GeneratorPolicy& policy, const common::DateTime& now);

// The message for a claim left out after an error (Ignore in the error box).
std::string LeftOutClaimMessage(const std::string& claim, std::int32_t invoice);

// The message for a claim left out because a value it would carry (`values`,
// "PATIENT:LNAME, GUARANTOR1:ADDRESS1") held a character with no form in the
// claim file.
std::string UnreadableClaimMessage(const std::string& claim, std::int32_t invoice, const std::string& values);

// The message for a kept claim that has no service line to bill.
std::string NoQualifyingLineMessage(std::int32_t invoice);

// Why a claim is held back when only an earlier run of this data folder
// claims it in `batch`, and that run's claim file waits nowhere in the
// folder any more (a Yes that sends the claim again gives that claim back).
std::string LostRunClaimText(std::int64_t batch);

// The box naming the claims (`names`: one "\r\n<CHARTNO> (batch <n>)" each)
// whose marks Get Claims finished for an interrupted run of the data folder
// as it began: they are marked billed, and not taken up again.
std::string FinishedMarksText(const std::string& names);

// The one question about several claims held back, `lines` naming each
// ("\r\nSMITH01-5004: why", one a line): Yes sends them all again, No leaves
// them all out.
std::string HeldClaimsQuestion(const std::string& lines);

}  // namespace qm::altapoint
