/*
 * Turns rows of the practice tables into ordered lists of box writes and option choices, and
 * replays such a list on an inquiry. connect() has to succeed first: it opens the connection that
 * the three look-ups query. Each look-up then checks the practice chosen in the combo, asks the
 * code-lookup window for a code and reads that code's row into a PracticeFill. ApplyFill later
 * hands the steps one by one to the inquiry's change handlers, which rebuild the segment slots.
 * Errors in opening, listing and querying are met by an ErrorGuard, so a failed query can still
 * leave a shorter fill.
 */
#include "eligibility/practice_lookups.h"

#include "common/error_guard.h"
#include "common/registry_routines.h"
#include "common/routines.h"
#include "common/table_prefix.h"
#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"
#include "intake/working_copy.h"
#include "platform/apdb/connection.h"
#include "platform/fs/fs.h"

namespace qm::eligibility {

namespace {

using Box = PracticeFill::Box;
using Option = PracticeFill::Option;

// The order is that of boxes 1 to 7 on the patient, guarantor and provider pages: column i goes
// into box i + 1. Values are fetched by column name, so the queries may select the columns in
// another order, but each has to select all seven.
constexpr const char* kPersonColumns[] = {"LASTNAME", "FIRSTNAME", "MIDDLE", "ADDRESS1", "CITY", "STATE", "ZIP"};

std::string notAvailableText(const std::string& tableType) {
    return "The practice look-ups cannot read AltaPoint data of the table type '" + tableType +
           "' on this computer. Please type the inquiry's information into the boxes.";
}

std::string practiceMissingText(std::string_view comboText) {
    return "The practice '" + std::string(comboText) +
           "' was not found in the AltaPoint data folder. Please choose a practice from the Practice list.";
}

// A column as the box shows it: null gives the empty text; a date its short
// date ("3/5/1961").
std::string boxText(const db::Value& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return common::CStr(*d);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    // Null ends here, as does a value of any type not tested above.
    return {};
}

// Brings both stored forms to one: "1961-03-05" loses its hyphens, and the eight digits 1961, 03,
// 05 become "3/5/1961". The digit test comes before std::stoi, which would throw on letters. A
// text that gives no date is returned as it is then, so a ten-character one comes back without its
// hyphens.
std::string dateText(const db::Value& value) {
    std::string text = boxText(value);
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') text = text.substr(0, 4) + text.substr(5, 2) + text.substr(8);
    if (text.size() == 8 && text.find_first_not_of("0123456789") == std::string::npos)
        if (const auto date = common::DateTime::fromParts(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                                                          std::stoi(text.substr(6, 2))))
            return common::ShortDate(*date);
    return text;
}

// Only adds a step; no box changes until the fill is applied. Boxes that stand alone, such as the
// sex and the payer ID, are given index 0.
void write(PracticeFill& fill, Box box, int index, std::string value) {
    fill.steps.emplace_back(PracticeFill::Write{box, index, std::move(value)});
}

void choose(PracticeFill& fill, Option option) { fill.steps.emplace_back(PracticeFill::Choose{option}); }

// Boxes 1 to 8 and the sex of a person row, into the page's boxes.
void fillPerson(const db::RowSet& rows, Box boxes, Box sex, PracticeFill& fill) {
    // Needs a row 0, so callers test for an empty result first. Empty columns are written too,
    // which clears what an earlier person left in the boxes.
    for (int i = 0; i < 7; ++i) write(fill, boxes, i + 1, boxText(rows.at(0, kPersonColumns[i])));
    write(fill, boxes, 8, dateText(rows.at(0, "BIRTHDATE")));
    write(fill, sex, 0, boxText(rows.at(0, "SEX")));
}

// A table name cannot be a bound value, so the prefix is joined into the text and must have passed
// usablePrefix. The code stays a parameter. The same query serves the patient and the guarantor,
// since both are rows of the 04 table.
std::string patientQuery(const std::string& prefix) {
    return "SELECT FIRSTNAME, LASTNAME, MIDDLE, ADDRESS1, CITY, STATE, ZIP, BIRTHDATE, SEX, INS1_GUAR, PROVIDER, "
           "INS1_CODE, INS1_NAME, INS1_ID, INS1_GROUP FROM " +
           prefix + "04 WHERE CODE = ?";
}

}  // namespace

// Steps run strictly in their order, because a handler rebuilds its slot from the texts held at
// that moment. The index is not used for the sex and payer ID boxes. The fill's lookUpPayer is not
// acted on here.
void ApplyFill(Inquiry& inquiry, const PracticeFill& fill) {
    for (const auto& step : fill.steps) {
        if (const auto* w = std::get_if<PracticeFill::Write>(&step)) {
            switch (w->box) {
                case Box::PtInfo: inquiry.txtPtInfo_Change(w->index, w->value); break;
                case Box::PtSex: inquiry.cboPtSex_Change(w->value); break;
                case Box::GuarantorInfo: inquiry.txtGuarantorInfo_Change(w->index, w->value); break;
                case Box::GuarantorSex: inquiry.cboGuarantorSex_Change(w->value); break;
                case Box::InsInfo: inquiry.txtInsInfo_Change(w->index, w->value); break;
                case Box::PayerId: inquiry.txtPayerID_Change(w->value); break;
                case Box::PrvInfo: inquiry.txtPRVInfo_Change(w->index, w->value); break;
            }
        } else {
            switch (std::get<PracticeFill::Choose>(step).option) {
                case Option::SelfInsured: inquiry.setSelfInsured(true); break;
                case Option::UseGuarantor: inquiry.setSelfInsured(false); break;
                case Option::TaxId: inquiry.setSsn(false); break;
                case Option::Ssn: inquiry.setSsn(true); break;
            }
        }
    }
}

PracticeLookups::PracticeLookups(common::SharedValues& shared, reg::Store& settings, dlg::Prompter& prompter,
                                 CodeLookupPort& lookup)
    : shared_(shared), settings_(settings), prompter_(prompter), lookup_(lookup) {}

// Defined here because the header only declares apdb::Connection, and the unique_ptr needs the
// complete type to destroy it.
PracticeLookups::~PracticeLookups() = default;

// "ABC  -  Main Street" has its first blank at 3, so "ABC " is cut out and trimmed to "ABC". A
// text that starts with a blank gives "", like one without a blank.
std::string PracticeLookups::PrefixOf(std::string_view comboText) {
    const auto blank = comboText.find(' ');
    if (blank == std::string_view::npos) return {};
    return std::string(errordialogs::trimBlanks(comboText.substr(0, blank + 1)));
}

PracticeLookups::PracticeList PracticeLookups::connect() {
    PracticeList list;
    // Dropped before anything can fail, so that after an unsuccessful call the look-ups find no
    // connection instead of the former folder's.
    connection_.reset();
    if (apdb::versionOf(shared_.APTableType) != apdb::Version::AltaPoint5) {
        prompter_.messageBox(notAvailableText(shared_.APTableType), std::string(intake::kApplicationTitle),
                             dlg::Buttons::OKOnly, dlg::Icon::Information);
        return list;
    }
    common::ErrorGuard guard(prompter_, "tmrConnect_Timer");
    guard.step(40, [&] {
        apdb::ConnectionSettings settings;
        settings.tableType = shared_.APTableType;
        settings.dataFolder = shared_.APDataFolder;
        connection_ = apdb::openConnection(settings);
    });
    if (!connection_) return list;
    std::vector<fs::Entry> files;
    guard.step(50, [&] { files = fs::list(common::EndingSlash(shared_.APDataFolder), "*01.dbf"); });
    for (const fs::Entry& file : files) {
        // Once the guard has aborted, the entries found so far are returned with an empty combo
        // text.
        if (guard.aborted()) return list;
        // The length test protects the subtraction below: "01.dbf" is 6 characters, and a shorter
        // name would make the unsigned result wrap round. "ABC01.dbf" has 9, which leaves the 3 of
        // "ABC".
        if (file.name == "DEP01.dbf" || file.name.size() < 6) continue;
        const std::string prefix = file.name.substr(0, file.name.size() - 6);
        // The prefix becomes part of the SQL text in the next step, so it is tested before the
        // query is built.
        if (!common::IsUsableTablePrefix(prefix)) continue;
        std::optional<db::RowSet> rows;
        guard.step(60, [&] { rows = connection_->query({"SELECT * FROM " + prefix + "01", {}}); });
        if (!rows || rows->rows.empty() || rows->columnIndex("name") < 0) continue;  // no entry, no message
        // PrefixOf reads the prefix back from this text up to the first blank, so the entry must
        // begin with the prefix and have a blank right after it.
        list.entries.push_back(prefix + "  -  " + boxText(rows->at(0, "name")));
    }
    // The stored text is not compared with the entries; a practice that is no longer there is
    // noticed by usablePrefix when a look-up is asked for.
    if (!list.entries.empty()) {
        const std::string stored =
            common::RegistryRoutines::at(settings_, common::kApplicationSettings).getText("PRACTICE", "");
        list.text = stored.empty() ? list.entries.front() : stored;
    }
    return list;
}

// The gate of all three look-ups: the returned prefix may be joined into SQL, and connection_ is
// set whenever a prefix is returned. In every other case the user has already been told, so
// callers just return nullopt.
std::optional<std::string> PracticeLookups::usablePrefix(std::string_view comboText) {
    if (!connection_) {
        prompter_.messageBox(notAvailableText(shared_.APTableType), std::string(intake::kApplicationTitle),
                             dlg::Buttons::OKOnly, dlg::Icon::Information);
        return std::nullopt;
    }
    const std::string prefix = PrefixOf(comboText);
    bool found = common::IsUsableTablePrefix(prefix);
    // The && stops the file search at the first failure, so a prefix with unusable characters
    // never becomes part of a file name.
    for (const char* table : {"01", "02", "04", "16"})
        found = found && fs::findCaseBlind(shared_.APDataFolder, prefix + table + ".dbf").has_value();
    if (!found) {
        prompter_.messageBox(practiceMissingText(comboText), std::string(intake::kApplicationTitle),
                             dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return std::nullopt;
    }
    // Shared only after every test has passed; a refused choice leaves the former prefix in force.
    shared_.APPracticePrefix = prefix;
    return prefix;
}

// Has no guard of its own, so callers run it inside a guard step. Without a row for the code it
// adds no steps, and the provider boxes keep their texts.
void PracticeLookups::fillProvider(const std::string& prefix, const std::string& code, PracticeFill& fill) {
    const db::RowSet rows = connection_->query(
        {"SELECT FIRSTNAME, LASTNAME, MIDDLE, ADDRESS1, CITY, STATE, ZIP, SS, TAX_ID FROM " + prefix +
             "02 WHERE EMPLOYEE = ?",
         {code}});
    if (rows.rows.empty()) return;
    for (int i = 0; i < 7; ++i) write(fill, Box::PrvInfo, i + 1, boxText(rows.at(0, kPersonColumns[i])));
    const db::Value& taxId = rows.at(0, "TAX_ID");
    // The tax ID comes first; SS is used only when TAX_ID is null or empty. The option is chosen
    // along with the number, so the ID and its kind change together.
    if (!dbf::isNull(taxId) && !boxText(taxId).empty()) {
        write(fill, Box::PrvInfo, 8, boxText(taxId));
        choose(fill, Option::TaxId);
    } else {
        // SS, or nothing when neither is there: never the previous provider's ID.
        write(fill, Box::PrvInfo, 8, boxText(rows.at(0, "SS")));
        choose(fill, Option::Ssn);
    }
}

std::optional<PracticeFill> PracticeLookups::patient(std::string_view comboText) {
    const auto prefix = usablePrefix(comboText);
    if (!prefix) return std::nullopt;
    common::ErrorGuard guard(prompter_, "cmdGetChart_Click");
    std::string code;
    guard.step(10, [&] {
        code = lookup_.choose("PAT",
                              "SELECT CODE, FULLNAME, BIRTHDATE, PHONE, ADDRESS1, CITY, STATE, ZIP, SS FROM " + *prefix +
                                  "04 Where " + *prefix + "04.CLIENTTYPE = 'S'",
                              *connection_);
    });
    // Empty when the user cancelled and also when the step failed, since code is then never
    // assigned.
    if (code.empty()) return std::nullopt;
    PracticeFill fill;
    // Written before the row is read, so a code without a row, or a failed query, still gives a
    // fill with the chart box alone.
    write(fill, Box::PtInfo, 0, code);
    std::optional<db::RowSet> rows;
    guard.step(30, [&] { rows = connection_->query({patientQuery(*prefix), {code}}); });
    if (!rows || rows->rows.empty()) return fill;
    fillPerson(*rows, Box::PtInfo, Box::PtSex, fill);
    const std::string guarantor = boxText(rows->at(0, "INS1_GUAR"));
    const std::string provider = boxText(rows->at(0, "PROVIDER"));
    // Only boxes 1 to 3 come from the patient's row; box 0, the insurer's code, is written by the
    // insurer look-up.
    write(fill, Box::InsInfo, 1, boxText(rows->at(0, "INS1_NAME")));
    write(fill, Box::InsInfo, 2, boxText(rows->at(0, "INS1_ID")));
    write(fill, Box::InsInfo, 3, boxText(rows->at(0, "INS1_GROUP")));
    // A patient whose INS1_GUAR is the patient's own code is the insured, so no second person is
    // read. For code "SMI01" and guarantor "JON01", the guarantor option is chosen and the row of
    // "JON01" fills the guarantor boxes. If that row is missing, the option is still chosen but
    // those boxes are not written.
    if (code != guarantor) {
        choose(fill, Option::UseGuarantor);
        guard.step(60, [&] {
            const db::RowSet subscriber = connection_->query({patientQuery(*prefix), {guarantor}});
            if (!subscriber.rows.empty()) fillPerson(subscriber, Box::GuarantorInfo, Box::GuarantorSex, fill);
        });
    } else {
        choose(fill, Option::SelfInsured);
    }
    // Comes last, so if the provider cannot be read the patient and insurance steps gathered above
    // are still returned.
    guard.step(70, [&] { fillProvider(*prefix, provider, fill); });
    return fill;
}

// Unlike the other two look-ups, this one writes nothing until the row has been found, so the
// insurer's code, name and payer ID change together or not at all.
std::optional<PracticeFill> PracticeLookups::insurer(std::string_view comboText) {
    const auto prefix = usablePrefix(comboText);
    if (!prefix) return std::nullopt;
    common::ErrorGuard guard(prompter_, "cmdGetIns_Click");
    std::string code;
    guard.step(10, [&] {
        code = lookup_.choose("INS",
                              "SELECT CODE, FULLNAME, COMPANY, PHONE, ADDRESS1, CITY, STATE, ZIP From " + *prefix +
                                  "16 WHERE TYPE='I'",
                              *connection_);
    });
    if (code.empty()) return std::nullopt;
    std::optional<db::RowSet> rows;
    guard.step(30, [&] {
        rows = connection_->query(
            {"SELECT CODE, FULLNAME, COMPANY, ZUZ_ID1 FROM " + *prefix + "16 WHERE TYPE = 'I' AND CODE = ?", {code}});
    });
    if (!rows || rows->rows.empty()) return std::nullopt;  // a code without a row changes nothing
    PracticeFill fill;
    write(fill, Box::InsInfo, 0, code);
    write(fill, Box::InsInfo, 1, boxText(rows->at(0, "FULLNAME")));
    write(fill, Box::PayerId, 0, boxText(rows->at(0, "ZUZ_ID1")));
    // The payer ID alone does not set the carrier; the caller has to run the payer look-up after
    // applying the steps.
    fill.lookUpPayer = true;
    return fill;
}

std::optional<PracticeFill> PracticeLookups::provider(std::string_view comboText) {
    const auto prefix = usablePrefix(comboText);
    if (!prefix) return std::nullopt;
    common::ErrorGuard guard(prompter_, "cmdGetPrv_Click");
    std::string code;
    guard.step(10, [&] {
        code = lookup_.choose("PRV", "SELECT EMPLOYEE, TITLE, FIRSTNAME, LASTNAME From " + *prefix + "02",
                              *connection_);
    });
    if (code.empty()) return std::nullopt;
    PracticeFill fill;
    // The code is kept even if no row is found for it, as in the patient look-up.
    write(fill, Box::PrvInfo, 0, code);
    guard.step(40, [&] { fillProvider(*prefix, code, fill); });
    return fill;
}

}  // namespace qm::eligibility
