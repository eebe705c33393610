// The wizard's look-ups in AltaPoint practice data: the practice list, and
// the patient, insurer and provider look-ups that fill the pages.
//
// AltaPoint 5 tables (ADS_CDX, *.dbf) are read through platform/apdb's
// dBase backend. AltaPoint 6 ("ADS_ADT") and 7 ("postgres") data cannot be
// read here: connect() says so in a message and lists nothing.
//
// A look-up does not touch the window: it answers the writes to make, in
// order (a box's text, an option chosen), which the window makes as a user
// would, so every change handler runs. The chosen code comes from the
// code-lookup window through CodeLookupPort.
//
// Safe forms: a practice prefix is used only when the folder holds that
// practice's 01, 02, 04 and 16 tables and it is made of letters, digits and
// "_"; codes are bound values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/shared_values.h"
#include "eligibility/inquiry.h"
#include "platform/dialogs/prompter.h"
#include "platform/registry/registry.h"

namespace qm::apdb {
class Connection;
}

namespace qm::eligibility {

// The code-lookup window: lists the rows of `listQuery` (kind "PAT", "INS"
// or "PRV") over `connection` and answers the first column of the row the
// user chose, upper-cased for OK or Enter; "" when the user cancelled.
class CodeLookupPort {
public:
    virtual ~CodeLookupPort() = default;
    virtual std::string choose(std::string_view kind, const std::string& listQuery, apdb::Connection& connection) = 0;
};

// The writes a look-up asks of the window, in order.
struct PracticeFill {
    enum class Box { PtInfo, PtSex, GuarantorInfo, GuarantorSex, InsInfo, PayerId, PrvInfo };
    enum class Option { SelfInsured, UseGuarantor, TaxId, Ssn };
    struct Write {
        Box box;
        int index = 0;
        std::string value;
        friend bool operator==(const Write&, const Write&) = default;
    };
    struct Choose {
        Option option;
        friend bool operator==(const Choose&, const Choose&) = default;
    };
    std::vector<std::variant<Write, Choose>> steps;
    // The payer ID was written: look its carrier up as leaving the box does.
    bool lookUpPayer = false;
};

// The model's side of a fill (what the window's controls do through their
// handlers); a payer look-up it asks for is left to the caller.
void ApplyFill(Inquiry& inquiry, const PracticeFill& fill);

class PracticeLookups {
public:
    PracticeLookups(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                    CodeLookupPort& lookup);
    ~PracticeLookups();

    struct PracticeList {
        std::vector<std::string> entries;  // "prefix  -  name"
        std::string text;                  // what the practice combo shows
    };
    // tmrConnect_Timer: opens the practice data and lists the practices;
    // the combo's text is registry PRACTICE when set, else the first entry.
    PracticeList connect();

    // The prefix a practice combo text names: up to its first blank,
    // trimmed ("" without a blank).
    static std::string PrefixOf(std::string_view comboText);

    // cmdGetChart_Click, cmdGetIns_Click, cmdGetPrv_Click on the practice
    // named by `comboText`; nullopt when the user cancelled or nothing can be
    // read (a message or the error box told why).
    std::optional<PracticeFill> patient(std::string_view comboText);
    std::optional<PracticeFill> insurer(std::string_view comboText);
    std::optional<PracticeFill> provider(std::string_view comboText);

private:
    // The prefix in use when the practice's tables are there; else a message.
    std::optional<std::string> usablePrefix(std::string_view comboText);
    void fillProvider(const std::string& prefix, const std::string& code, PracticeFill& fill);

    common::SharedValues& shared_;
    reg::Store& settings_;
    dlg::Prompter& prompter_;
    CodeLookupPort& lookup_;
    std::unique_ptr<apdb::Connection> connection_;
};

}  // namespace qm::eligibility
