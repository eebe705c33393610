/*
 * Moves the options between the settings store and an OptionsState that the dialog can edit.
 * Loading replaces missing or unusable values with defaults, so a damaged setting does not stop
 * the dialog from opening. Applying first checks the timeout and the three templates, then
 * converts the values one by one into a list, and only at the end hands the whole list to the
 * store. Until that last call nothing is written, so an abort has only the table type in the
 * shared values to put back. Loading and applying name the settings separately, so a new setting
 * has to be added on both sides.
 */
#include "options/options_settings.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "common/default_settings.h"
#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/vbformat.h"
#include "platform/ascii.h"
#include "platform/fs/fs.h"
#include "platform/report/report_registry.h"

namespace qm::options {

namespace {

using common::RegistryRoutines;
using common::RegistryValue;
using reg::ValueType;

// Ties each setting to its OptionsState member through a member pointer, so one loop can load them
// all. Only the load uses the table here; applyOptions writes these settings by name. The number
// is the default for a missing or unusable value.
constexpr std::array kCheckBoxes = {
    // Transmission, as the load reads them
    CheckBoxSetting{common::kTransmission, "AutoDial", 0, &OptionsState::autoDial},
    CheckBoxSetting{common::kTransmission, "AutoCloseTerm", 0, &OptionsState::autoCloseTerm},
    CheckBoxSetting{common::kTransmission, "DisableMultipleFileSending", 1, &OptionsState::disableMultipleFileSending},
    // Application Settings
    CheckBoxSetting{common::kApplicationSettings, "AutoSearch", 0, &OptionsState::autoSearchNew},
    CheckBoxSetting{common::kApplicationSettings, "AutoHCFA", 0, &OptionsState::autoViewHCFA},
    CheckBoxSetting{common::kApplicationSettings, "AutoAllNew", 0, &OptionsState::autoProcessAllNew},
    CheckBoxSetting{common::kApplicationSettings, "RecheckValues", 0, &OptionsState::recheckNewValues},
    CheckBoxSetting{common::kApplicationSettings, "Splash", 1, &OptionsState::showSplash},
    CheckBoxSetting{common::kApplicationSettings, "AutoExclude", 0, &OptionsState::autoExclude},
    // Troubleshooting
    CheckBoxSetting{common::kTroubleshooting, "SegmentLogOn", 0, &OptionsState::segmentFile},
};

// The stored value as a whole number; nullopt when it is none.
std::optional<std::int32_t> wholeNumber(const std::optional<RegistryValue>& value) {
    if (!value) return std::nullopt;
    try {
        // Accepts a text that reads as a number as well as a stored number; a conversion that
        // throws is turned into "no number" below, which lets callers fall back to a default.
        return common::toNumber(*value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The test "equal to 1": the number 1 or a text that reads as 1.
bool equalsOne(const std::optional<RegistryValue>& value) { return wholeNumber(value) == 1; }

// Keeps "missing" apart from "empty": a caller's value_or default applies only to a missing value,
// and a stored empty text stays empty.
std::optional<std::string> textOf(const std::optional<RegistryValue>& value) {
    if (!value) return std::nullopt;
    return common::toText(*value);
}

// A missing value means preview, but an unknown text keeps the page's present choice. The
// comparison counts letter case, so "print" is unknown.
ReportOutput outputFrom(const std::optional<std::string>& text, ReportOutput unchanged) {
    const std::string stored = text.value_or("PREVIEW");
    if (stored == "PREVIEW") return ReportOutput::Preview;
    if (stored == "PRINT") return ReportOutput::Print;
    if (stored == "SAVE") return ReportOutput::Save;
    return unchanged;
}

// The prefix makes the value names: "Err" reads ErrTemplate, ErrUseText and ErrOutput. They must
// stay the same as the names applyOptions writes. A missing template keeps the name the page
// already has.
void loadReportPage(const RegistryRoutines& reports, std::string_view prefix, ReportPage& page) {
    const std::string p(prefix);
    page.templateName = textOf(reports.find(p + "Template")).value_or(page.templateName);
    page.useText = equalsOne(reports.find(p + "UseText"));
    page.output = outputFrom(textOf(reports.find(p + "Output")), page.output);
}

// One to five digits, so the largest size is 99999 and a sign, blank or decimal point is refused.
bool fitsLogSizeMask(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Null means there is nothing to store, and applyOptions then leaves the stored output alone.
const char* outputText(ReportOutput output) {
    switch (output) {
        case ReportOutput::Print: return "PRINT";
        case ReportOutput::Save: return "SAVE";
        case ReportOutput::Preview: return "PREVIEW";
        case ReportOutput::None: break;
    }
    return nullptr;
}

// Lets a template pass without a file on disk when the program can draw the report itself. The
// registry is asked for the full name, the history default only for the part after the last slash
// of either kind: "C:\Data\history1.RPT" passes.
bool isKnownTemplate(const std::string& name) {
    if (report::ReportRegistry::standard().find(name) != nullptr) return true;
    // The history page's default: the history report draws on its own layout.
    std::string_view last = name;
    if (const auto slash = last.find_last_of("/\\"); slash != std::string_view::npos) last.remove_prefix(slash + 1);
    return ascii::equalsCaseBlind(last, "History1.rpt");
}

}  // namespace

std::span<const CheckBoxSetting> checkBoxSettings() { return kCheckBoxes; }

std::string defaultDownloadFolder(const std::string& dataFolder) { return common::EndingSlash(dataFolder) + "Reports/"; }

// Not purely a read: when BATCHID is missing, the default values are written to the store before
// the settings are read. The order matters, since the reads below are meant to see those defaults.
OptionsState loadOptions(reg::Store& store, const common::SharedValues& shared) {
    OptionsState state;
    const auto app = RegistryRoutines::at(store, common::kApplicationSettings);
    const auto transmission = RegistryRoutines::at(store, common::kTransmission);
    const auto trouble = RegistryRoutines::at(store, common::kTroubleshooting);
    const auto reports = RegistryRoutines::at(store, common::kReports);

    // Defaults of missing values, once: the first opening finds no BATCHID.
    if (app.getText("BATCHID", "Error!") == "Error!") common::FillDefaultRegistryValues(store);

    // Transmission
    state.timeout = textOf(transmission.find("Timeout")).value_or("60");
    const auto retries = wholeNumber(transmission.find("Retries"));
    // The range is -1 to 10, both included; a stored 11, a missing value or a text that is no
    // number gives 3.
    state.retries = retries && *retries >= -1 && *retries <= 10 ? *retries : 3;
    state.retryInterval = textOf(transmission.find("Interval")).value_or("30");
    for (const CheckBoxSetting& box : kCheckBoxes) {
        const RegistryRoutines at = RegistryRoutines::at(store, box.key);
        const auto stored = wholeNumber(at.find(box.name));
        const bool present = at.find(box.name).has_value();
        // Only 0, 1 and 2 are taken as check box states. A stored 5 for DisableMultipleFileSending
        // therefore loads as its default, 1.
        state.*box.control = present && stored && *stored >= 0 && *stored <= 2 ? *stored : box.defaultValue;
    }
    state.downloadDir = textOf(transmission.find("ReceivePath")).value_or(defaultDownloadFolder(shared.DataFolder));
    state.dlUseSource = equalsOne(transmission.find("DLUseSource"));

    // Application Settings
    state.batchId = textOf(app.find("BATCHID")).value_or("0");

    // Troubleshooting
    const std::string logSize = textOf(trouble.find("SegmentLogSize")).value_or("100");
    // A text that does not fit the mask is replaced whole, not cut: "250000" has six digits and
    // becomes "100".
    state.segLogSize = fitsLogSizeMask(logSize) ? logSize : "100";

    if (shared.IsAltaPoint) {
        const std::string type = textOf(app.find("ADSTableType")).value_or("ADS_CDX");
        // A missing type counts as ADS_CDX, but any text other than the two ADS names means
        // Postgres, which matches the "postgres" that applyOptions stores. Without IsAltaPoint the
        // state keeps its initial version.
        state.apVersion = type == "ADS_CDX" ? APVersion::Dbf : type == "ADS_ADT" ? APVersion::Adt : APVersion::Postgres;
    }

    // Reports: the error, the summary and the history page.
    loadReportPage(reports, "Err", state.error);
    loadReportPage(reports, "Sum", state.summary);
    loadReportPage(reports, "Hx", state.history);
    return state;
}

// A bare name is looked up in the data folder, while a text with a slash of either kind is used as
// it stands. The path is filled in even when nothing is found, because applyOptions shows it in
// its message.
TemplateCheck checkTemplate(const std::string& text, const std::string& dataFolder) {
    TemplateCheck check;
    const bool hasFolder = text.find_first_of("/\\") != std::string::npos;
    check.path = hasFolder ? text : common::EndingSlash(dataFolder) + text;
    // Without this, an empty text would go on with the data folder itself as its path.
    if (text.empty()) return check;
    // A folder of that name is no template; the search then goes on with the built-in reports.
    if (fs::exists(check.path) && !fs::isFolder(check.path)) {
        check.found = true;
        return check;
    }
    // Asks with the text as entered, not the completed path, because the registry knows reports by
    // name.
    check.found = isKnownTemplate(text);
    return check;
}

// False means nothing was stored and the shared table type is as before. The state is read only,
// so a download folder replaced by the default below is not corrected in it.
bool applyOptions(reg::Store& store, const OptionsState& state, common::SharedValues& shared,
                  dlg::Prompter& prompter) {
    // 1. The timeout must be a number.
    if (!common::IsNumeric(state.timeout)) {
        prompter.messageBox(kTimeoutInvalid, kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    // ... and a sensible number of seconds: 0, a negative one or a huge one
    // would make every wait of a dialogue fail at once.
    {
        std::optional<double> seconds;
        try {
            seconds = common::NumericValue(state.timeout);
        } catch (const std::exception&) {  // beyond any number
        }
        // Written as a negated "inside the range", so a value that compares with nothing fails as
        // well. "0.5" and "86401" are refused, "1" and "86400" pass; 86400 seconds are one day.
        if (!seconds || !(*seconds >= 1 && *seconds <= 86400)) {
            prompter.messageBox(kTimeoutOutOfRange, kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
            return false;
        }
    }
    // 2-4. The three report templates, whichever report kind a page uses.
    struct Page {
        const ReportPage* page;
        const char* title;
        const char* kind;
    };
    // The order decides which box appears when several templates are bad: error, then history,
    // then summary, and only the first is reported.
    const Page pages[] = {
        {&state.error, "Invalid Error Template File Selected", "error"},
        {&state.history, "Invalid History Template File Selected", "history"},
        {&state.summary, "Invalid Summary Template File Selected", "summary"},
    };
    for (const Page& p : pages) {
        const TemplateCheck check = checkTemplate(p.page->templateName, shared.DataFolder);
        if (!check.found) {
            prompter.messageBox(std::string("No report template found for your ") + p.kind +
                                    " report at the following location: " + check.path +
                                    "\r\nPlease choose a valid report file and try again!",
                                p.title, dlg::Buttons::OKOnly, dlg::Icon::None);
            return false;
        }
    }

    // 5. The values, each in its stored form, then written in one change of
    // the settings file: a reader, or the file after a crash, has every
    // setting of this Apply or none. A value that does not convert shows the
    // error box; Ignore leaves that setting as it is, Abort writes nothing.
    common::ErrorGuard guard(prompter, "cmdApply_Click");
    std::vector<reg::Store::Setting> settings;
    // shared.APTableType is changed while the list is being built, before the store has accepted
    // anything, so both failure paths below need the old value.
    const std::string earlierTableType = shared.APTableType;
    // Numbers the guarded steps. A setting that is skipped still counts, which keeps the numbers
    // fixed: Interval is step 13 whether or not BatchID was written.
    int stepNumber = 0;
    // The value is computed inside the step, so a conversion that throws reaches the error box.
    // The entry is added last, so a failed step leaves nothing half done in the list.
    auto write = [&](std::string_view key, std::string_view name, const std::function<RegistryValue()>& value,
                     ValueType type) {
        guard.step(++stepNumber, [&] {
            const RegistryValue given = value();
            // The cast keeps the 32 bits of a negative number: Retries -1 is stored as 4294967295.
            reg::Value stored = type == ValueType::DWord
                                    ? reg::Value::dword(static_cast<std::uint32_t>(common::toNumber(given)))
                                    : reg::Value::string(common::toText(given));
            settings.push_back({RegistryRoutines::at(store, key).keyPath(), std::string(name), std::move(stored)});
        });
    };
    auto number = [&](std::string_view key, std::string_view name, std::function<std::int32_t()> value) {
        write(key, name, [&] { return RegistryValue(value()); }, ValueType::DWord);
    };
    auto text = [&](std::string_view key, std::string_view name, std::function<std::string()> value) {
        write(key, name, [&] { return RegistryValue(value()); }, ValueType::String);
    };
    // ReportOutput::None has no stored form, so it uses up its step number and the earlier setting
    // survives.
    auto output = [&](std::string_view name, ReportOutput chosen) {
        if (const char* stored = outputText(chosen)) text(common::kReports, name, [&] { return std::string(stored); });
        else ++stepNumber;
    };
    const auto kApp = common::kApplicationSettings;
    const auto kTrans = common::kTransmission;

    // A batch number that is not numeric is passed over without a box, and the stored one remains.
    // The load asks for this value as BATCHID, so the two must match whatever their letter case.
    if (common::IsNumeric(state.batchId)) number(kApp, "BatchID", [&] { return common::CLng(state.batchId); });
    else ++stepNumber;
    // Stored as a constant; no member of the state stands behind it.
    number(kApp, "Options", [] { return 0; });
    number(kApp, "AutoAllNew", [&] { return state.autoProcessAllNew; });
    number(kApp, "AutoSearch", [&] { return state.autoSearchNew; });
    number(kApp, "AutoHCFA", [&] { return state.autoViewHCFA; });
    number(kApp, "RecheckValues", [&] { return state.recheckNewValues; });
    number(kApp, "Splash", [&] { return state.showSplash; });
    number(kApp, "AutoExclude", [&] { return state.autoExclude; });
    number(common::kTroubleshooting, "SegmentLogOn", [&] { return state.segmentFile; });
    number(common::kTroubleshooting, "SegmentLogSize", [&] { return common::CLng(state.segLogSize); });
    number(kTrans, "Timeout", [&] { return common::CLng(state.timeout); });
    number(kTrans, "Retries", [&] { return state.retries; });
    // Unlike the timeout, the interval is not checked beforehand: a text that CLng refuses shows
    // the error box of this step.
    number(kTrans, "Interval", [&] { return common::CLng(state.retryInterval); });
    number(kTrans, "AutoDial", [&] { return state.autoDial; });
    number(kTrans, "AutoCloseTerm", [&] { return state.autoCloseTerm; });
    number(kTrans, "DisableMultipleFileSending", [&] { return state.disableMultipleFileSending; });
    // An empty folder means the default and needs no message. A folder that does not exist gets a
    // box and is replaced by the default, but Apply still goes on.
    text(kTrans, "ReceivePath", [&] {
        if (state.downloadDir.empty()) return defaultDownloadFolder(shared.DataFolder);
        if (fs::exists(state.downloadDir)) return state.downloadDir;
        prompter.messageBox(kDownloadFolderMissing, kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::None);
        return defaultDownloadFolder(shared.DataFolder);
    });
    number(kTrans, "DLUseSource", [&] { return state.dlUseSource ? 1 : 0; });
    if (shared.IsAltaPoint) {
        const std::string type = state.apVersion == APVersion::Adt   ? "ADS_ADT"
                                 : state.apVersion == APVersion::Dbf ? "ADS_CDX"
                                                                     : "postgres";
        text(kApp, "ADSTableType", [&] { return type; });
        // Set right away for the running program, ahead of the save; the failure paths take it
        // back.
        shared.APTableType = type;
    } else {
        ++stepNumber;
    }
    number(common::kReports, "SumUseText", [&] { return state.summary.useText ? 1 : 0; });
    output("SumOutput", state.summary.output);
    text(common::kReports, "SumTemplate", [&] { return state.summary.templateName; });
    number(common::kReports, "ErrUseText", [&] { return state.error.useText ? 1 : 0; });
    output("ErrOutput", state.error.output);
    text(common::kReports, "ErrTemplate", [&] { return state.error.templateName; });
    number(common::kReports, "HxUseText", [&] { return state.history.useText ? 1 : 0; });
    output("HxOutput", state.history.output);
    text(common::kReports, "HxTemplate", [&] { return state.history.templateName; });

    // Aborting comes before setAll, so the collected list is simply dropped and the store keeps
    // its earlier values.
    if (guard.aborted()) {
        shared.APTableType = earlierTableType;
        return false;
    }
    std::string failure;
    try {
        // A refusal by return value and an exception both end as a failure text, so the user sees
        // one kind of message and the table type is restored in one place.
        if (!store.setAll(settings)) failure = "a setting was refused by the settings store";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        shared.APTableType = earlierTableType;
        prompter.messageBox("The settings could not be saved: " + failure +
                                ". None of the settings was changed. Check that the settings file can be written, "
                                "then apply again.",
                            kOptionsTitle, dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return false;
    }
    return true;
}

}  // namespace qm::options
