/*
 * Checks the answers of a seven-page wizard for a new carrier, then builds that carrier in the
 * data folder. CanClickNext judges one page at a time, and FinishRefusal repeats its checks over
 * all pages before CreateCustomCarrier writes anything. The build runs from templates unpacked in
 * a folder of its own, through their renaming and the rule table patches, to the carrier's folder,
 * the receiver ID routes and last the carrier's row. The lock on the data folder is held from
 * before the first write to the end, and a stage that stops the run hands over to an undo for what
 * was added so far.
 */
#include "carriers/custom_carrier.h"

#include <cstring>

#include <algorithm>
#include <system_error>
#include <tuple>

#include "batch/claim_run_lock.h"
#include "carriers/carrier_install_files.h"
#include "carriers/claim_values.h"
#include "carriers/typed_text.h"
#include "common/carrier_abbr.h"
#include "common/date_time.h"
#include "common/default_places.h"
#include "common/error_guard.h"
#include "common/tables/carrier_row.h"
#include "common/tables/layouts.h"
#include "common/vbformat.h"
#include "finishing/finished_text.h"
#include "platform/ascii.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"
#include "platform/numbered_error.h"

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;


// Folds the ASCII letters a to z alone, without the locale, so bytes above 127 in a file name stay
// as they are. The callers use the result for comparing suffixes and prefixes, not as a name to
// write.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A time that cannot be read gives an empty text instead of an error, so the replace question can
// still be asked.
std::string modified(const stdfs::path& file) {
    auto when = fs::lastWriteTime(file);
    return when ? common::GeneralDate(common::DateTime::fromTimePoint(*when)) : std::string();
}

// A size that cannot be read shows as 0.
std::string sizeOf(const stdfs::path& file) { return std::to_string(fs::fileSize(file).value_or(0)); }

std::string multipleIdsText(const char* what) {
    return std::string("If you are using multiple receiver ID numbers, it is not possible to use the receiver ID for "
                       "your ") +
           what +
           ", as we would be unaware of which code to use. Often times, if there is a need for multiple receiver "
           "Id numbers, carriers use values in these fields such as 'MIXED'.";
}

// One place a value goes and how many characters it holds there; an X12
// element counts the value as it goes out, folded to the X12 character set
// ("Æ" takes two places there).
struct Holder {
    // Worded to stand in the refusal just before " holds <width>", which is why it carries its own
    // article.
    std::string name;
    std::size_t width;
    bool x12 = false;
};

// The refusal of a value longer than a place it goes (the narrowest first).
std::optional<std::string> tooLong(std::string_view field, std::string_view value, const std::vector<Holder>& holders) {
    // Pointers are sorted instead of the holders themselves, so the caller's list stays as it is.
    // With places of 35 and 15 and a plain value of 40 characters, the message names the 15: a
    // user who shortens to that is not stopped again by the 35.
    std::vector<const Holder*> byWidth;
    for (const Holder& h : holders) byWidth.push_back(&h);
    std::stable_sort(byWidth.begin(), byWidth.end(), [](const Holder* a, const Holder* b) { return a->width < b->width; });
    for (const Holder* h : byWidth) {
        // The length is taken anew for each holder because the folded form can be longer than the
        // typed one. A value of 15 bytes with one "Æ" fits a table column of 15 but counts 16 for
        // an X12 element of 15, so a narrow place that fits does not end the search.
        const std::size_t length = h->x12 ? X12Length(value) : value.size();
        if (length <= h->width) continue;
        return "The " + std::string(field) + " \"" + std::string(value) + "\" has " + std::to_string(length) +
               " characters" + (h->x12 && length != value.size() ? " in a claim file" : "") + "; " + h->name +
               " holds " + std::to_string(h->width) + ". Please shorten it.";
    }
    return std::nullopt;
}

// The width of a column of the carrier table.
Holder carrierColumn(std::string_view column) {
    // The width comes from the table's own layout, so a changed column width moves the check with
    // it. The name is compared exactly; one the layout lacks falls back to 254.
    for (const dbf::FieldDef& f : common::tables::CARRIER().fields)
        if (f.name == column) return {"the carrier table", static_cast<std::size_t>(f.length)};
    return {"the carrier table", 254};
}

// The longest value an X12 4010 element takes.
Holder x12Element(const char* element, std::size_t width) {
    return {"the X12 element " + std::string(element), width, true};
}

const Holder kRuleTable{"the carrier's rule table", kRuleValueWidth};
const Holder kReceiverTable{"the receiver ID table", kReceiverIdWidth};
const Holder kReceiverNameTable{"the receiver ID table", kReceiverNameWidth};

// Gives one ID or many in the same form, so the width check of page 3 needs no second path.
std::vector<std::string> receiverIds(const CustomCarrierAnswers& a) {
    return a.oneRcvId ? std::vector<std::string>{a.singleRcvId} : a.rcvIds;
}

// The values of a page that go into the claim file (with the captions of
// their fields), pages 3 to 6.
std::vector<ClaimValue> claimValuesOf(int page, const CustomCarrierAnswers& a, std::vector<std::string>& codes) {
    // Fields left to their default are not listed here for pages 5 and 6: the receiver ID and the
    // submitter ID that stand in for them are already listed under pages 3 and 4.
    std::vector<ClaimValue> out;
    switch (page) {
    case 3:
        if (a.oneRcvId) out.push_back({"Receiver ID", a.singleRcvId});
        else
            for (const std::string& id : a.rcvIds) out.push_back({"Receiver ID", id});
        break;
    case 4:
        out = {{"Submitter ID", a.subId},
               {"Claims Password", a.claimsPassword},
               {a.subIsPerson ? "Submitter Last Name" : "Submitter Organization Name", a.subLastName},
               {"Contact Name", a.contactPerson}};
        if (a.subIsPerson) out.push_back({"Submitter First Name", a.subFirstName});
        break;
    case 5:
        if (a.gs03Other) out.push_back({"Application Receiver Code", a.gs03});
        if (a.isa08Other) out.push_back({"Interchange Receiver ID", a.isa08});
        if (a.isa06Other) out.push_back({"Interchange Sender ID", a.isa06});
        if (a.gs02Other) out.push_back({"Application Sender Code", a.gs02});
        if (a.nm109Other) out.push_back({"Submitter Identifier", a.nm109});
        break;
    case 6:
        out.push_back({"receiver's name", a.receiverName});
        // Both codes are stored before either is listed. The listed values point into this vector,
        // so growing or reassigning it afterwards would leave them pointing at freed text; for the
        // same reason the caller owns the vector and keeps it until the check is done.
        codes = {ComboCode(a.ref01), ComboCode(a.sbr09)};
        if (a.ref01Other) out.push_back({"Billing Provider ID type", codes[0]});
        if (a.sbr09Other) out.push_back({"Claim Filing Indicator", codes[1]});
        break;
    default:
        break;
    }
    return out;
}

std::optional<std::string> separatorsOnPage(int page, const CustomCarrierAnswers& a, std::string_view extra) {
    std::vector<std::string> codes;  // keeps the codes the values point into
    return ClaimValueRefusal(claimValuesOf(page, a, codes), extra);
}

// The widths of pages 2 to 6: each value against its column and, for a
// value that goes into the claim file, its X12 element, so nothing is cut
// on its way and nothing stops Finish half-way.
std::optional<std::string> widthsOnPage(int page, const CustomCarrierAnswers& a) {
    // The value is held by pointer, so it must name a string that outlives the loop further down:
    // a field of the answers or an element of `ids`, not the result of a call. The caption is held
    // by value because some are put together on the spot.
    std::vector<std::tuple<std::string, const std::string*, std::vector<Holder>>> values;
    const std::vector<std::string> ids = receiverIds(a);  // the values point into it
    switch (page) {
    case 2:
        values = {{"carrier name", &a.nickname, {carrierColumn("CAR_NAME")}},
                  {"modem telephone number", &a.modemPhone, {carrierColumn("BBSPHONE")}}};
        break;
    case 3:
        for (const std::string& id : ids) values.push_back({"receiver ID", &id, {kReceiverTable}});
        break;
    case 4:
        values = {{"Submitter ID", &a.subId, {carrierColumn("SUB_ID")}},
                  {"Claims Password", &a.claimsPassword, {carrierColumn("PASSWORD"), x12Element("ISA04", 10)}},
                  {a.subIsPerson ? "Submitter Last Name" : "Submitter Organization Name", &a.subLastName,
                   {carrierColumn("SUB_LSNM"), x12Element("NM103", 35)}},
                  {"Contact Name", &a.contactPerson, {carrierColumn("CONTACT_NM"), x12Element("PER02", 60)}},
                  {"Contact telephone number", &a.contactPhone,
                   {carrierColumn("CONTACT_PH"), x12Element("PER04", 80)}}};
        if (a.subIsPerson)
            values.push_back({"Submitter First Name", &a.subFirstName,
                              {carrierColumn("SUB_FSNM"), x12Element("NM104", 25)}});
        break;
    case 5: {
        // A header value is the text under "Use Other", else the one receiver
        // ID, or the submitter ID for the sender's codes.
        static const std::string none;
        // With several receiver IDs there is no single value to measure, so an empty text stands
        // in and passes every width. Both sides of the choice are const strings, so this binds to
        // the original without a copy, and the static one outlives the table that points to it.
        const std::string& single = a.oneRcvId ? a.singleRcvId : none;
        const std::vector<std::tuple<const char*, bool, const std::string*, const std::string*, Holder>> header = {
            {"Application Receiver Code", a.gs03Other, &a.gs03, &single, x12Element("GS03", 15)},
            {"Interchange Receiver ID", a.isa08Other, &a.isa08, &single, x12Element("ISA08", 15)},
            {"Interchange Sender ID", a.isa06Other, &a.isa06, &a.subId, x12Element("ISA06", 15)},
            {"Application Sender Code", a.gs02Other, &a.gs02, &a.subId, x12Element("GS02", 15)},
            {"Submitter Identifier", a.nm109Other, &a.nm109, &single, x12Element("NM109", 80)},
        };
        for (const auto& [field, other, text, otherwise, element] : header) {
            // Compares addresses, not contents: a receiver ID that happens to read the same as the
            // submitter ID must still count as a receiver ID. This works only while the table
            // holds the address of the field itself.
            const bool fromSubmitter = otherwise == &a.subId;
            std::vector<Holder> holders = {element};
            // Fixed values go into the rule table; the submitter ID is read at run time.
            if (other || !fromSubmitter) holders.push_back(kRuleTable);
            // The caption tells the user which box to change. A receiver ID too long for ISA08 is
            // reported as "receiver ID used as Interchange Receiver ID", since the text to shorten
            // was typed on page 3 and not on this one.
            const std::string name = other ? std::string(field)
                                           : (fromSubmitter ? "Submitter ID used as " : "receiver ID used as ") +
                                                 std::string(field);
            if (auto refusal = tooLong(name, other ? *text : *otherwise, holders)) return refusal;
        }
        break;
    }
    case 6:
        values = {{"receiver's name", &a.receiverName,
                   {kReceiverNameTable, carrierColumn("CONTRACTOR"), kRuleTable, x12Element("NM103", 35)}}};
        break;
    default:
        break;
    }
    // Page 5 has returned or found nothing by now and leaves `values` empty, so this loop serves
    // the pages that filled the table. The first value that does not fit, in the order listed, is
    // the one reported.
    for (const auto& [field, value, holders] : values)
        if (auto refusal = tooLong(field, *value, holders)) return refusal;
    // The two codes are checked apart from the table because ComboCode returns a temporary, and
    // the table keeps only pointers. The code is measured and not the whole item: "0B = State
    // License Number" counts as 2 characters against the 3 of REF01.
    if (page == 6) {
        if (a.ref01Other)
            if (auto refusal =
                    tooLong("Billing Provider ID type", ComboCode(a.ref01), {kRuleTable, x12Element("REF01", 3)}))
                return refusal;
        if (a.sbr09Other)
            if (auto refusal =
                    tooLong("Claim Filing Indicator", ComboCode(a.sbr09), {kRuleTable, x12Element("SBR09", 2)}))
                return refusal;
    }
    return std::nullopt;
}

// The separators the finished file will carry: those chosen, else the
// input file's (29, 31, 28).
std::string chosenSeparators(const CustomCarrierAnswers& a) {
    return SeparatorChar(a.elementUseFile ? 29 : a.element) + SeparatorChar(a.subElementUseFile ? 31 : a.subElement) +
           SeparatorChar(a.segmentUseFile ? 28 : a.segment);
}

}  // namespace

// Reads either a list item or typed text. "29=" followed by its character gives 29, and "29" alone
// gives 29, but a single character stands for itself, so "5" gives 53 and "=" gives 61. An equals
// sign in first place does not mark a list item, so "=5" gives nothing.
std::optional<int> SeparatorCode(std::string_view text) {
    const auto eq = text.find('=');
    std::string digits;
    if (eq != std::string_view::npos && eq > 0) digits = ComboCode(text);
    else if (text.size() == 1) {
        const int code = static_cast<unsigned char>(text.front());
        return code == 0 ? std::nullopt : std::optional<int>(code);
    }
    else digits = std::string(text);
    // At most three digits get through, so std::stoi can neither throw nor overflow. Signs and
    // inner blanks are refused by the digit test.
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int code = std::stoi(digits);
    // "000" and "256" pass the digit test and are refused here, since neither is a character code
    // that can be chosen. A result is therefore in the range 1 to 255, the same range page 7
    // demands.
    if (code < 1 || code > 255) return std::nullopt;
    return code;
}

// Gives the first refusal in page order. The list of abbreviations in use is passed empty, so a
// carrier whose row this window has already written is not refused as taken when Finish is pressed
// again; CreateCustomCarrier looks for a foreign row itself, under the lock.
std::optional<std::string> FinishRefusal(const CustomCarrierAnswers& answers) {
    for (int page = 1; page <= 7; ++page)
        if (auto refusal = CanClickNext(page, answers, {})) return refusal;
    return std::nullopt;
}

// Seven characters is the shortest accepted length, punctuation counted. "555-1234" passes, while
// "555 1234" and "+15551234" do not, because blanks and plus signs are not in the set.
bool IsPhoneNumber(std::string_view text) {
    if (text.size() <= 6) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == ',' || c == '(' || c == ')';
    });
}

// Joins the master list with the carriers already set up. MCARRIER may be missing and then adds
// nothing, while CARRIER is read without such a test.
std::vector<std::string> AbbreviationsInUse(const stdfs::path& dataFolder) {
    db::Database db(dataFolder);
    std::vector<std::string> master, out;
    if (db.tableExists("MCARRIER")) {
        auto rows = db.queryAll("SELECT CAR_ABBR FROM MCARRIER");
        for (auto& row : rows.rows) master.push_back(db::valueText(row.at(0)));
    }
    out = master;
    auto rows = db.queryAll("SELECT CAR_ABBR FROM CARRIER");
    for (auto& row : rows.rows) {
        const std::string abbr = db::valueText(row.at(0));
        // An abbreviation found in both tables is listed once, in the master's spelling: "AB"
        // there and "ab" in CARRIER gives just "AB". The final sort is by byte value, so capitals
        // come before small letters.
        const bool inMaster = std::any_of(master.begin(), master.end(),
                                          [&](const std::string& m) { return ascii::equalsCaseBlind(m, abbr); });
        if (!inMaster) out.push_back(abbr);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Works on its own copy, so the caller's answers keep their blanks. The claims password and the
// three separator texts are not in the list and stay as typed. Trimming twice changes nothing,
// which lets CreateCustomCarrier pass trimmed answers on to checks that trim again.
CustomCarrierAnswers TrimmedAnswers(CustomCarrierAnswers a) {
    for (std::string* text : {&a.nickname, &a.ediContact, &a.ediPhone, &a.modemPhone, &a.abbr, &a.singleRcvId,
                              &a.subId, &a.subLastName, &a.subFirstName, &a.contactPerson, &a.contactPhone, &a.gs03,
                              &a.isa08, &a.isa06, &a.gs02, &a.nm109, &a.receiverName, &a.ref01, &a.sbr09})
        *text = TrimBlanks(*text);
    for (std::string& id : a.rcvIds) id = TrimBlanks(id);
    return a;
}

// No value means the page may be left; otherwise the text is the message to show. On each page the
// required fields come first, then the widths, then the characters, so a user is asked for a
// missing value before being told about one that does not fit. A page number outside 1 to 7 is not
// refused.
std::optional<std::string> CanClickNext(int page, const CustomCarrierAnswers& typed,
                                        const std::vector<std::string>& inUse) {
    const CustomCarrierAnswers a = TrimmedAnswers(typed);
    const char* phoneRule =
        " This number must be at least 7 characters long, and can only include numbers, perentheses, dashes, and "
        "commas.";
    switch (page) {
    case 1:
        if (!a.legalAgree) return "You must agree to the terms of the license in order to proceed with this wizard.";
        break;
    case 2:
        if (a.nickname.empty()) return "Please choose a name for your new carrier.";
        if (a.ediContact.empty()) return "We would appreciate it if you provided the EDI contact name for us.";
        if (a.ediPhone.empty() || !IsPhoneNumber(a.ediPhone))
            return std::string("Please enter the telephone number for the EDI contact person.") + phoneRule;
        if (a.modemPhone.empty() || !IsPhoneNumber(a.modemPhone))
            return std::string("Please enter the modem telephone number.") + phoneRule;
        if (!common::IsUsableCarrierAbbr(a.abbr)) return "You must select a two-letter abbreviation for this carrier.";
        // "XX" is the prefix that CreateCustomCarrier replaces in the template names, so a carrier
        // called that would have its templates renamed onto themselves. The comparison ignores
        // letter case, so "ab" is refused when "AB" is in use.
        if (ascii::equalsCaseBlind(a.abbr, "XX") || ascii::equalsCaseBlind(a.abbr, "ZZ") ||
            std::any_of(inUse.begin(), inUse.end(),
                        [&](const std::string& used) { return ascii::equalsCaseBlind(used, a.abbr); }))
            return "The Carrier Abbreviation that you chose (" + a.abbr +
                   ") has already been used. Please select another.";
        if (auto refusal = widthsOnPage(2, a)) return refusal;
        break;
    case 3:
        if (a.oneRcvId && a.singleRcvId.empty())
            return "If you select that you only have one receiver ID number, you must also enter that receiver ID "
                   "number in the text-box.";
        if (!a.oneRcvId && a.rcvIds.empty())
            return "If you specify multiple receiver ID numbers, you must fill the list box with receiver ID numbers.";
        if (auto refusal = widthsOnPage(3, a)) return refusal;
        // No separators have been chosen yet on this page, so the last argument is empty; page 7
        // asks again with the real ones.
        if (auto refusal = separatorsOnPage(3, a, {})) return refusal;
        break;
    case 4:
        if (a.subId.empty()) return "Please enter a Submitter ID.";
        if (a.subLastName.empty()) return "The 'Submitter Last or Organization Name' is a required field.";
        if (a.subIsPerson && a.subFirstName.empty())
            return "If the submitter is a person, you need to enter that person's first name.";
        if (a.contactPerson.empty())
            return "The Contact Name is a required field. Please enter the name of the person that you would like "
                   "contacted in the event of a billing question.";
        if (a.contactPhone.empty())
            return "The Contact telephone number is a required field, and must be entered here, so we can put it in "
                   "the claim file for you.";
        if (auto refusal = widthsOnPage(4, a)) return refusal;
        if (auto refusal = separatorsOnPage(4, a, {})) return refusal;
        break;
    case 5:
        if (a.gs03Other && a.gs03.empty())
            return "Please enter an appropriate Application Receiver Code, or choose to use the Receiver ID number.";
        // The receiver's codes fall back on the one receiver ID, so with several IDs they have to
        // be typed. The sender's codes below need no such test: they fall back on the submitter
        // ID, which page 4 requires.
        if (!a.gs03Other && !a.oneRcvId) return multipleIdsText("Application Receiver Code");
        if (a.isa08Other && a.isa08.empty())
            return "Please enter an appropriate Interchange Receiver ID, or choose to use your Receiver ID number.";
        if (!a.isa08Other && !a.oneRcvId) return multipleIdsText("Interchange Receiver ID");
        if (a.isa06Other && a.isa06.empty())
            return "Please enter an appropriate interchange sender ID, or choose to use the Submitter ID.";
        if (a.gs02Other && a.gs02.empty())
            return "Please enter an appropriate application sender code, or choose to use the Submitter ID.";
        if (a.nm109Other && a.nm109.empty())
            return "Please enter an appropriate Submitter Identifier, or choose to use the submitter ID.";
        if (auto refusal = widthsOnPage(5, a)) return refusal;
        if (auto refusal = separatorsOnPage(5, a, {})) return refusal;
        break;
    case 6:
        if (a.receiverName.empty()) return "Please enter the receiver's name, as it is to go in the file.";
        if (a.ref01Other && a.ref01.empty())
            return "Please choose a provider ID type from the list, or choose to let the form decide.";
        if (a.sbr09Other && a.sbr09.empty())
            return "Please choose an appropriate Claim Filing Indicator from the list, or choose to let the form "
                   "decide.";
        if (auto refusal = widthsOnPage(6, a)) return refusal;
        if (auto refusal = separatorsOnPage(6, a, {})) return refusal;
        break;
    case 7: {
        const std::vector<std::tuple<const char*, bool, const std::string*, int>> separators = {
            {"Element Terminator", a.elementUseFile, &a.elementText, a.element},
            {"SubElement Terminator", a.subElementUseFile, &a.subElementText, a.subElement},
            {"Segment Terminator", a.segmentUseFile, &a.segmentText, a.segment},
        };
        // A separator taken from the input file has no code of its own to check, so whatever is
        // left in its box is ignored by this test.
        for (const auto& [field, useFile, text, code] : separators)
            if (!useFile && (code < 1 || code > 255))
                return "The " + std::string(field) + " \"" + *text +
                       "\" is neither one character nor a character of the list. Please choose one from the list "
                       "or type the character.";
        // A separator left to the input file takes part with its standard code, so a choice can
        // clash with one that was not made. Choosing 31 for the element while the subelement uses
        // the file compares 31 with 31 and is refused.
        const int element = a.elementUseFile ? 29 : a.element, subElement = a.subElementUseFile ? 31 : a.subElement,
                  segment = a.segmentUseFile ? 28 : a.segment;
        if (a.elementText == a.subElementText || a.elementText == a.segmentText ||
            a.subElementText == a.segmentText || element == subElement || element == segment || subElement == segment)
            return "You cannot specify the same value for a Segment, Element, or Subelement terminator. Please try "
                   "again.";
        // A letter, a digit or a blank would read as data: the file could not be read back.
        const finishing::SeparatorSwap swap(finishing::Separators{},
                                            finishing::CarrierSeparatorCodes{element, subElement, segment});
        if (!swap.usable())
            return "The separators you chose cannot be used: none may be a letter, a digit or a blank. Please choose "
                   "another from the list.";
        // The answers of the earlier pages hold none of the chosen separators either.
        for (int earlier = 3; earlier <= 6; ++earlier)
            if (auto refusal = separatorsOnPage(earlier, a, chosenSeparators(a))) return refusal;
        break;
    }
    default:
        break;
    }
    return std::nullopt;
}

// ComboCode cuts an item at its first equals sign, so the code must stay in front of it. The list
// is built on the first call and then shared, so callers may keep the reference.
const std::vector<std::string>& Ref01Items() {
    static const std::vector<std::string> items = {
        "0B = State License Number",
        "1A = Blue Cross Provider Number",
        "1B = Blue Shield Provider Number",
        "1C = Medicare Provider Number",
        "1D = Medicaid Provider Number",
        "1G = Provider UPIN Number",
        "1H = CHAMPUS Identification Number",
        "1J = Facility ID Number",
        "B3 = Preferred Provider Organization Number",
        "BQ = Health Maintenance Organization Code Number",
        "EI = Employer\x92s Identification Number",
        "FH = Clinic Number",
        "G2 = Provider Commercial Number",
        "G5 = Provider Site Number",
        "LU = Location Number",
        "SY = Social Security Number (May not be used for Medicare)",
        "U3 = Unique Supplier Identification Number (USIN)",
        "X5 = State Industrial Accident Provider Number",
    };
    return items;
}

// Items follow the same "code = text" form as Ref01Items. \x92 is the Windows-1252 apostrophe, and
// the blank after it in the workers' item matters: a hex escape takes in every hex digit that
// follows, and the C of the next word is one.
const std::vector<std::string>& Sbr09Items() {
    static const std::vector<std::string> items = {
        "09 = Self-pay",
        "10 = Central Certification",
        "11 = Other Non-Federal Programs",
        "12 = Preferred Provider Organization (PPO)",
        "13 = Point of Service (POS)",
        "14 = Exclusive Provider Organization (EPO)",
        "15 = Indemnity Insurance",
        "16 = Health Maintenance Organization (HMO) Medicare",
        "AM = Automobile Medical",
        "BL = Blue Cross/Blue Shield",
        "CH = Champus",
        "CI = Commercial Insurance Co.",
        "DS = Disability",
        "HM = Health Maintenance Organization",
        "LI = Liability",
        "LM = Liability Medical",
        "MB = Medicare Part B",
        "MC = Medicaid",
        "OF = Other Federal Program",
        "VA = Veteran Administration Plan",
        "WC = Workers\x92 Compensation Health Claim",
        "ZZ = Mutually Defined",
    };
    return items;
}

// The inverse of SeparatorCode for codes 1 to 255: 42 gives "42=*", which reads back as 42. For 61
// the item is "61==", and cutting at the first equals sign still gives 61.
std::string SeparatorItem(int code) {
    return std::to_string(code) + "=" + std::string(1, static_cast<char>(static_cast<unsigned char>(code)));
}

// Text without an equals sign is taken whole, so a code typed by hand works like one picked from
// the list: "1C = Medicare Provider Number" and " 1C " both give "1C". Only spaces are cut from
// the ends, and text that starts with an equals sign gives an empty code.
std::string ComboCode(std::string_view text) {
    const auto eq = text.find('=');
    std::string_view code = eq == std::string_view::npos ? text : text.substr(0, eq);
    while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
    while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
    return std::string(code);
}

// Lists the rule table rows to be made fixed, as segment index, element and value. With one
// receiver ID and nothing under "Use Other" there are six: ISA08, GS03, NM103 and NM109 at 700,
// and NM103 and NM109 at 3400. With singleRcvId empty as well, only NM103 at 700 is left.
std::vector<MatrixPatch> MatrixPatches(const CustomCarrierAnswers& a) {
    std::vector<MatrixPatch> out;
    const bool single = !a.singleRcvId.empty();
    // ISA06 and GS02 have no second branch: without a typed value their rows keep the rule they
    // came with, which takes the submitter ID at run time.
    if (a.isa06Other) out.push_back({10, "ISA06", a.isa06, false});
    if (a.isa08Other) out.push_back({10, "ISA08", a.isa08, false});
    else if (single) out.push_back({10, "ISA08", a.singleRcvId, false});
    if (a.gs02Other) out.push_back({50, "GS02", a.gs02, false});
    if (a.gs03Other) out.push_back({50, "GS03", a.gs03, false});
    else if (single) out.push_back({50, "GS03", a.singleRcvId, false});
    out.push_back({700, "NM103", a.receiverName, true});
    if (a.nm109Other) out.push_back({700, "NM109", a.nm109, false});
    else if (single) out.push_back({700, "NM109", a.singleRcvId, false});
    if (a.sbr09Other) out.push_back({2500, "SBR09", ComboCode(a.sbr09), false});
    if (a.ref01Other) out.push_back({1600, "REF01", ComboCode(a.ref01), false});
    if (single) {
        out.push_back({3400, "NM103", a.receiverName, true});
        out.push_back({3400, "NM109", a.singleRcvId, true});
    }
    return out;
}

// Yes means the file now has the target name. No and Cancel both leave the two files where they
// are, and it is for the caller to decide what that means. A failed rename or removal is thrown,
// so callers run this inside an ErrorGuard step.
dlg::UserReply NameAs(dlg::Prompter& prompter, const stdfs::path& existing, const stdfs::path& target) {
    if (!fs::exists(target)) {
        std::string error;
        if (!fs::renameFile(existing, target, &error)) throw NumberedError(75, "Path/File access error: " + error);
        return dlg::UserReply::Yes;
    }
    // The file in the way may be spelled in another letter case, so its real name is looked up and
    // used for the size, the date and the removal. The question itself shows the target as asked
    // for.
    const stdfs::path present = fs::resolveCaseBlind(target);
    const std::string text = "This folder already contains a file named '" + target.string() + "'\r\n\r\n" +
                             "Would you like to replace the existing file\r\n\r\n" + "      " + sizeOf(present) +
                             "bytes\r\n" + "      modified: " + modified(present) + "\r\n" + "with this one?\r\n\r\n" +
                             sizeOf(existing) + "bytes\r\n" + "      modified: " + modified(existing);
    const dlg::UserReply answer =
        prompter.messageBox(text, "Confirm File Replace", dlg::Buttons::YesNoCancel, dlg::Icon::None);
    if (answer != dlg::UserReply::Yes) return answer;
    std::string error;
    if (!fs::removeFile(present, &error) || !fs::renameFile(existing, target, &error))
        throw NumberedError(75, "Path/File access error: " + error);
    return answer;
}

namespace {

// True when both files hold the same bytes.
bool sameBytes(const stdfs::path& a, const stdfs::path& b) {
    // A file that cannot be read counts as different, so placeCustomFiles asks about it instead of
    // passing over it.
    const auto left = fs::readFile(a), right = fs::readFile(b);
    return left && right && *left == *right;
}

// The carrier's files, made whole in `own`, go to `folder`: as the folder
// itself when there is none, else file by file, asking before a file of
// another content is replaced (a file of the same bytes is no question).
void placeCustomFiles(dlg::Prompter& prompter, const stdfs::path& own, const std::string& folder) {
    std::error_code ec;
    if (!fs::isFolder(folder)) {
        // One rename brings in all the files together. Both folders lie in the data folder, so
        // this does not turn into a move between volumes, and afterwards `own` no longer exists.
        stdfs::rename(own, stdfs::path(folder), ec);
        if (ec) throw NumberedError(75, "Path/File access error: " + folder + ": " + ec.message());
        return;
    }
    for (const fs::Entry& file : fs::list(own, "*")) {
        const stdfs::path target = stdfs::path(folder) / file.name;
        if (fs::exists(target) && sameBytes(fs::resolveCaseBlind(target), file.path)) continue;
        // Each file gets a guard of its own, so trouble with one is reported for that file alone.
        // A file the user does not want replaced stays behind in `own`, which the caller removes.
        common::ErrorGuard inner(prompter, "NameAs");
        inner.step(1, [&] { NameAs(prompter, file.path, target); });
    }
}

}  // namespace

// An empty holder means the lock could not be made at all, which calls for different advice than
// waiting for another setup to end.
std::string CustomCarrierTakenText(const std::string& dataFolder, const std::string& holder) {
    if (holder.empty())
        return "The data folder " + dataFolder +
               " cannot be locked for the new carrier (its lock file cannot be made there), so the carrier was not "
               "made. Make sure the folder exists and that you may write in it, then press Finish again.";
    return "The data folder " + dataFolder + " is being set up by " + holder +
           ", so the carrier was not made. Wait until that has finished, then press Finish again.";
}

std::string CustomCarrierSetMeanwhileText(const std::string& abbr) {
    return "The carrier " + abbr +
           " was set up by another workstation while this window was open: it has its row in the carrier table "
           "now, so nothing was made and that carrier stays as it is. Close this window; choose another "
           "abbreviation for a new carrier, or change that one in its carrier options.";
}

// Returns true only when the carrier's row has been written and flushed. The numbers given to
// guard.step are labels and do not follow the order of the run, which is 2, 3, 4, 6, 7, 10, 11, 9,
// 8. Moving a stage needs care, because each undo covers only what the stages before it have done.
bool CreateCustomCarrier(const CustomCarrierPorts& ports, const CustomCarrierAnswers& typed) {
    const CustomCarrierAnswers a = TrimmedAnswers(typed);
    dlg::Prompter& prompter = ports.prompter;
    common::ErrorGuard guard(prompter, "cmdFinish_Click");
    if (ports.showAction) ports.showAction(std::string(kExtractingText));
    prompter.processEvents();
    // The page checks let only two letters or digits through; nothing else
    // may name the folder, the files and the rule table.
    if (!common::IsUsableCarrierAbbr(a.abbr)) {
        prompter.messageBox("You must select a two-letter abbreviation for this carrier.", "", dlg::Buttons::OKOnly,
                            dlg::Icon::None);
        return false;
    }
    // Every answer is checked again before anything is written, so no value
    // stops the run half-way.
    if (auto refusal = FinishRefusal(a)) {
        prompter.messageBox(*refusal, std::string(kCannotMoveTitle), dlg::Buttons::OKOnly, dlg::Icon::None);
        return false;
    }
    const std::string dataPath = fs::EndingSlash(ports.shared.DataFolder);
    const std::string folder = dataPath + a.abbr;

    // One setup of the data folder at a time: a second Finish (another
    // workstation, the same carrier) is told, and makes nothing.
    std::string holder;
    // The lock belongs to this local object, so it lasts until the function returns, undo
    // included. Giving it a shorter scope would let another setup in between the check for a
    // foreign row and the writing of this one.
    const batch::ClaimRunHold hold =
        batch::TakePracticeLock(ports.shared.DataFolder, std::string(kSetupLockName), &holder);
    if (!hold.held()) {
        prompter.messageBox(CustomCarrierTakenText(ports.shared.DataFolder, holder), std::string(kCannotMoveTitle),
                            dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return false;
    }
    // A row of this abbreviation that this window did not write was made by
    // another workstation after this window passed its page: that carrier
    // stays as it was made, and this one is not.
    if (ports.rowWritten) {
        bool meanwhile = false;
        guard.step(2, [&] {
            db::Database db(ports.shared.DataFolder);
            // A row this window wrote itself does not count, so a second Finish for the same
            // carrier goes on and writes that row again. The query is skipped in that case. The
            // second condition compares bytes, so a row that differs in letter case is not taken
            // for this carrier.
            meanwhile = *ports.rowWritten != a.abbr &&
                        !db.queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                     {a.abbr, a.abbr})
                             .rows.empty();
        });
        if (guard.aborted()) return false;
        if (meanwhile) {
            prompter.messageBox(CustomCarrierSetMeanwhileText(a.abbr), std::string(kCannotMoveTitle),
                                dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
            return false;
        }
    }
    // Comes after the lock is taken: before that, an unpacking folder found here could belong to a
    // setup that is still running.
    removeUnpackingFolders(ports.shared.DataFolder);

    // The carrier's files are made whole in a folder of this run's own, then
    // put in place, before its row and its routing are written: a Finish cut
    // short leaves nothing in the carrier's folder that the next would meet,
    // and an unpacking that cannot complete takes away what it added, so
    // Finish can be pressed again once there is room.
    const stdfs::path own = stdfs::path(ports.shared.DataFolder) / unpackingFolderName(a.abbr);
    // Set up before anything is placed in the carrier's folder, so that undo can tell the files
    // this run adds from those that were there already.
    const UnpackedFiles unpacked(folder);
    // Returns false so that a failing stage can leave with `return undo();`. Removing a folder
    // that is already gone is no error here, and the error code keeps the removal from throwing in
    // the middle of a retreat.
    const auto undo = [&] {
        std::error_code ec;
        stdfs::remove_all(own, ec);
        unpacked.removeNew();
        return false;
    };
    guard.step(3, [&] {
        std::error_code ec;
        stdfs::remove_all(own, ec);
        // create_directory also returns false when the folder is still there, so leftovers that
        // could not be removed stop the run instead of mixing with the new files.
        if (!stdfs::create_directory(own, ec)) throw NumberedError(76, "Path not found: " + own.string());
        fs::shareFolderLikeParent(own);  // what is unpacked in it takes a shared data folder's group
    });
    if (guard.aborted()) return undo();
    const bool extracted = guard.step(4, [&] {
        // The result counts what could not be unpacked. Even one such file is turned into an
        // error, because a carrier with part of its files must not be placed.
        if (ExtractSupportMembers(ports.store, prompter, ports.shared.DataFolder, "*.New", own,
                                  " decompressing your support files for " + a.nickname) > 0)
            throw NumberedError(75, UnpackFailedText("the new carrier " + a.abbr, folder,
                                                     "press Finish again; the carrier was not made"));
    });
    // A failed step ends the run even when the user chose to go on, since the stages below need
    // the complete set of files.
    if (!extracted || guard.aborted()) return undo();

    // The templates lose ".New", then "XX" gives way to the abbreviation.
    guard.step(6, [&] {
        // With the abbreviation AB, a file "XXMATRIX.DBF.New" becomes "XXMATRIX.DBF" here and
        // "ABMATRIX.DBF" in the next step, the name under which step 10 opens the rule table. The
        // suffix is tested again after the wildcard because exactly four characters are cut off.
        for (const fs::Entry& file : fs::list(own, "*.New")) {
            const std::string name = upper(file.name);
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".NEW") != 0) continue;
            // A guard for each file keeps one failed rename from ending the loop. The check after
            // both steps finds the files that missed their name.
            common::ErrorGuard inner(prompter, "NameAs");
            inner.step(1, [&] { NameAs(prompter, file.path, own / file.name.substr(0, file.name.size() - 4)); });
        }
    });
    if (guard.aborted()) return undo();
    guard.step(7, [&] {
        for (const fs::Entry& file : fs::list(own, "XX*.*")) {
            if (file.name.size() < 2 || upper(file.name.substr(0, 2)) != "XX") continue;
            common::ErrorGuard inner(prompter, "NameAs");
            inner.step(1, [&] { NameAs(prompter, file.path, own / (a.abbr + file.name.substr(2))); });
        }
    });
    if (guard.aborted()) return undo();
    // A template that could not take its name (its rename failed and the
    // user went on) leaves the carrier without that file: it is not made.
    std::vector<std::string> unnamed;
    for (const fs::Entry& file : fs::list(own, "*")) {
        const std::string name = upper(file.name);
        const bool suffixed = name.size() > 4 && name.compare(name.size() - 4, 4, ".NEW") == 0;
        const bool generic = name.size() > 2 && name.compare(0, 2, "XX") == 0;
        // A leftover counts only when the name it should have had is missing too. Where a file of
        // that name is present the carrier has what it needs, so the template beside it does not
        // stop the run.
        if ((suffixed && !fs::exists(own / file.name.substr(0, file.name.size() - 4))) ||
            (generic && !fs::exists(own / (a.abbr + file.name.substr(2)))))
            unnamed.push_back(file.name);
    }
    if (!unnamed.empty()) {
        std::string names;
        for (const std::string& name : unnamed) names += "\r\n    " + name;
        prompter.messageBox("These files of carrier " + a.abbr + " could not be given their names:" + names +
                                "\r\nThe carrier was not made. Press Finish again.",
                            "Add Custom Carrier", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
        return undo();
    }

    // The fixed header values go into the rule table, which must be there.
    const bool patched = guard.step(10, [&] {
        // Opened on the unpacked copy and not on the data folder, so a failure here has touched
        // nothing of the carrier's own folder. The database object ends with this step, before the
        // folder is renamed in step 11.
        db::Database db(own);
        const std::string table = a.abbr + "MATRIX";
        if (!db.tableExists(table)) throw db::DbError(db::ErrorKind::TableMissing, "Table not found: " + table, table);
        int formatWidth = 0;
        for (const dbf::FieldDef& f : db.fields(table))
            if (ascii::equalsCaseBlind(f.name, "FORMAT")) formatWidth = f.length;
        std::vector<std::string> missing;
        for (const MatrixPatch& patch : MatrixPatches(a)) {
            // Values marked cutToFormat are fitted to the FORMAT column as this table has it. The
            // others go in as they stand, because a shortened identifier would be a different one;
            // their length was checked by widthsOnPage.
            const std::string value =
                patch.cutToFormat ? common::tables::cutToWidth(patch.value, formatWidth) : patch.value;
            // TYPE 'F' goes in together with the value, so a row does not become fixed while still
            // holding its old rule. The element is compared by bytes as well, which keeps a row
            // spelled in another letter case out of the count.
            const std::int64_t changed = db.exec("UPDATE \"" + table + "\"" +
                                                     " SET TYPE = 'F', FORMAT = ? WHERE SEGINDEX = ? AND "
                                                     "ELEMENT_ID = ? AND ELEMENT_ID = ? COLLATE BINARY",
                                                 {value, std::int64_t{patch.segIndex}, patch.elementId, patch.elementId});
            // No changed row means the table lacks this element. That is collected and shown once,
            // for example as "10 ISA08, 700 NM103", and does not stop the carrier from being made.
            if (changed == 0) missing.push_back(std::to_string(patch.segIndex) + " " + patch.elementId);
        }
        if (missing.empty()) return;
        std::string list;
        for (const std::string& row : missing) list += (list.empty() ? "" : ", ") + row;
        prompter.messageBox("The rule table " + table + " lacks the rows " + list +
                                ". Their fixed values were not written; please add them in the carrier's matrix.",
                            "", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
    });
    if (!patched || guard.aborted()) return undo();

    const bool placed = guard.step(11, [&] {
        placeCustomFiles(prompter, own, folder);
        // The carrier's files and names are on the disk before its row is.
        if (const int err = fs::syncFiles(folder))
            throw NumberedError(57, "Device I/O error: the files of the carrier in " + folder +
                                        " cannot be written to the disk: " + std::strerror(err));
        if (const int err = fs::syncFolder(ports.shared.DataFolder))
            throw NumberedError(57, "Device I/O error: the name of the carrier's folder " + folder +
                                        " cannot be written to the disk: " + std::strerror(err));
    });
    {
        // Needed after file by file placing, which leaves behind the files that were the same or
        // were not wanted. After a rename of the whole folder there is nothing to remove. It runs
        // before the test below, so a failed placing is cleared as well.
        std::error_code ec;
        stdfs::remove_all(own, ec);
    }
    if (!placed || guard.aborted()) return undo();

    // The receiver IDs are routed to the carrier before its row is written:
    // the row is the last of the carrier, so a Finish cut short before it
    // leaves the abbreviation free and the next Finish makes the carrier
    // whole. The routes each ID had before are kept to be put back when the
    // row cannot be written.
    struct Route {
        // `existed` separates an ID that had a route from one that had none: the first is set
        // back, the second deleted. The two old values are kept as the database gave them, so they
        // go back without passing through text.
        std::string id;
        bool existed = false;
        db::Value abbr, name;
    };
    std::vector<Route> before;
    const auto undoRouting = [&] {
        try {
            db::Database db(ports.shared.DataFolder);
            for (const Route& r : before) {
                if (r.existed)
                    db.exec("UPDATE RCVIDS SET CARABBR = ?, CARRIER_NA = ? WHERE DESTID = ?", {r.abbr, r.name, r.id});
                else
                    db.exec("DELETE FROM RCVIDS WHERE DESTID = ? AND CARABBR = ?", {r.id, a.abbr});
            }
        } catch (const std::exception&) {
            // The routes stay as this run made them; the next Finish makes them again.
        }
        return undo();
    };
    guard.step(9, [&] {
        db::Database db(ports.shared.DataFolder);
        const std::vector<std::string> ids = a.oneRcvId ? std::vector<std::string>{a.singleRcvId} : a.rcvIds;
        for (const std::string& id : ids) {
            const auto was = db.queryAll("SELECT CARABBR, CARRIER_NA FROM RCVIDS WHERE DESTID = ?", {id});
            Route route{id, !was.rows.empty(), {}, {}};
            if (route.existed) {
                route.abbr = was.at(0, "CARABBR");
                route.name = was.at(0, "CARRIER_NA");
            }
            // Remembered before the write below, so a failure between the two still finds this ID
            // in the undo. IDs not reached yet are not in the list, and their routes are left
            // alone.
            before.push_back(route);
            // The update runs first, and its row count decides whether an insert is needed, so an
            // ID that is already routed is moved to this carrier and does not get a second row.
            const std::int64_t changed =
                db.exec("UPDATE RCVIDS SET CARABBR = ?, CARRIER_NA = ? WHERE DESTID = ?",
                        {a.abbr, a.receiverName, id});
            if (changed == 0)
                db.exec("INSERT INTO RCVIDS (CARABBR, DESTID, CARRIER_NA) VALUES (?, ?, ?)",
                        {a.abbr, id, a.receiverName});
        }
        // The routes are on the disk before the row that makes the carrier
        // is written: a power cut between leaves no carrier without them.
        dbf::flushWrittenTables();
    });
    if (guard.aborted()) return undoRouting();

    bool appended = false;  // the row is this run's own (no stopped run made it before)
    const bool wroteRow = guard.step(8, [&] {
        db::Database db(ports.shared.DataFolder);
        // The fields are gathered here first and reach the table with append or store further
        // down, so both ways write the same set of values.
        common::tables::CarrierRowEdit edit(db);
        edit.DBFPutRsCarS("CAR_ABBR", a.abbr);
        edit.DBFPutRsCarS("CAR_NAME", a.nickname);
        edit.DBFPutRsCarS("CONTRACTOR", a.receiverName);
        edit.DBFPutRsCarS("PROG_PATH", ports.shared.DataFolder);
        edit.DBFPutRsCarS("CAR_PATH", folder);
        edit.DBFPutRsCarS("MED_PATH",
                          fs::EndingSlash(common::defaultPlace(common::DefaultPlace::DriveRoot, ports.placesRoot)));
        edit.DBFPutRsCarS("FILE_IN", a.abbr + "ELEX");
        edit.DBFPutRsCarS("FILE_IN_EX", "UNC");
        edit.DBFPutRsCarS("SUB_ID", a.subId);
        edit.DBFPutRsCarS("PASSWORD", a.claimsPassword);
        edit.DBFPutRsCarS("CONTACT_NM", a.contactPerson);
        edit.DBFPutRsCarS("CONTACT_PH", a.contactPhone);
        edit.DBFPutRsCarS("TEST_PROD", "TEST");
        edit.DBFPutRsCarS("BBSPHONE", a.modemPhone);
        edit.DBFPutRsCarS("SUB_LSNM", a.subLastName);
        // An organisation carries no first name, whatever the hidden box holds.
        edit.DBFPutRsCarS("SUB_FSNM", a.subIsPerson ? a.subFirstName : std::string());
        edit.putWhole("AUTOSEND", std::string("N"));
        edit.putWhole("PROTOCOL", std::int64_t{5});
        edit.putWhole("EMULATION", std::int64_t{4});
        // A stored 0 means the separator is taken from the input file. It cannot be mistaken for a
        // choice, because page 7 refuses codes below 1. A chosen "*" is stored as 42.
        edit.putWhole("SEGMENT", std::int64_t{a.segmentUseFile ? 0 : a.segment});
        edit.putWhole("ELEMENT", std::int64_t{a.elementUseFile ? 0 : a.element});
        edit.putWhole("SUBEL", std::int64_t{a.subElementUseFile ? 0 : a.subElement});
        edit.putWhole("UNWRAP", std::int64_t{a.unwrap ? 1 : -1});
        // A run stopped earlier made the row already: write it again.
        auto found = db.queryAll("SELECT CAR_ABBR FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY",
                                 {a.abbr, a.abbr});
        // The row is looked up instead of relying on what this window remembers, because a run
        // that was cut off may have left it. A row found is overwritten and `appended` stays
        // false, so a later failure does not delete a row this run did not add.
        if (found.rows.empty()) {
            edit.append();
            // Set after the append has returned and before the flush. A failed append therefore
            // leaves no row to take back, while a failed flush still leads to the deletion below.
            appended = true;
        } else {
            edit.store(a.abbr);
        }
        // Finished once the row is on the disk.
        dbf::flushWrittenTables();
        // The last act of the step, so the window remembers the carrier only once its row is on
        // the disk. The next Finish compares this with its abbreviation to tell its own row from
        // another workstation's.
        if (ports.rowWritten) *ports.rowWritten = a.abbr;
    });
    // Without its row on the disk the carrier is not made, whatever the
    // answer: the row this run appended goes (a failed flush leaves it in
    // the table), then what this run put in its folder and its routing. A
    // row that cannot be taken back keeps its routes and its folder, so the
    // table never names a carrier without them.
    if (!wroteRow || guard.aborted()) {
        if (appended) {
            try {
                db::Database db(ports.shared.DataFolder);
                db.exec("DELETE FROM CARRIER WHERE CAR_ABBR = ? AND CAR_ABBR = ? COLLATE BINARY", {a.abbr, a.abbr});
                // The deletion is flushed as well before the routes and the folder go; otherwise a
                // power cut could bring back a row whose files are gone.
                dbf::flushWrittenTables();
            } catch (const std::exception& failure) {
                prompter.messageBox("The row of carrier " + a.abbr + " could not be taken back (" + failure.what() +
                                        "). The carrier stays with its files and routes; open it in Carrier Setup "
                                        "to check its values, or remove it there.",
                                    "Add Custom Carrier", dlg::Buttons::OKOnly, dlg::Icon::Exclamation);
                return false;
            }
        }
        return undoRouting();
    }
    return true;
}

}  // namespace qm::carriers
