/*
 * Turns the boxes of an eligibility inquiry into X12 segments and decides whether they may go into
 * a request. A change handler for a text box stores the text as typed, drops the mark of a lost
 * letter held for that box and rebuilds the segments that depend on it. The checks read the typed
 * text, not the segments: nextRefusal looks at one page, addRefusal at the inquiry across its
 * pages, and both return the first fault as a message or nothing. requestRow joins the segments as
 * they stand without checking them, so addRefusal must have returned nothing before its row is
 * used.
 */
#include "eligibility/inquiry.h"

#include <initializer_list>
#include <vector>

#include "common/vbformat.h"
#include "common/x12_text.h"
#include "finishing/x12_values.h"
#include "errordialogs/trim_blanks.h"
#include "platform/ascii.h"

namespace qm::eligibility {

namespace {

// The texts given to incomplete() must hold a full stop followed by a blank, because the name of
// the empty box is put in at that point.
constexpr std::string_view kPatientIncomplete =
    "Not all patient information was entered in. This information is required in order to create an "
    "eligibility request.";
constexpr std::string_view kPatientBadDate =
    "Information about this patient's Date of Birth does not appear to be a valid date.";
constexpr std::string_view kPatientFutureDate =
    "Patient's Date of Birth cannot be a future date. Please check the date and try again.";
constexpr std::string_view kGuarantorIncomplete =
    "You have specified a guarantor for this patient, but not all required guarantor information is present. "
    "This information is required in order to create an eligibility request.";
constexpr std::string_view kGuarantorBadDate =
    "The Information given about the Guarantor's Date of Birth does not appear to be a valid date.";
constexpr std::string_view kGuarantorFutureDate =
    "Guarantor's Date of Birth cannot be a future date. Please check the date and try again.";
constexpr std::string_view kNoPayerId =
    "Please choose an insurance company to send the eligibility request to (Enter a payer ID).";
constexpr std::string_view kNoInsuranceName = "Please specify the name of the insurance company.";
constexpr std::string_view kNoInsuredId = "A Patient Insured ID number is required.";
constexpr std::string_view kProviderIncomplete =
    "Provider information is incomplete. This information is required in order to create an eligibility "
    "request.";
constexpr std::string_view kNoProviderInsId = "A Provider Insurance ID is required for this request.";
constexpr std::string_view kNoPos =
    "You either need to specify a Place of Service Code, or choose the option for 'Do Not Submit Place of "
    "Service or ICD9 code'.";
constexpr std::string_view kNoIcd9 =
    "You either need to specify an ICD9 Code, or choose the option for 'Do Not Submit Place of Service or ICD9 "
    "code'.";
constexpr std::string_view kNoTos =
    "You either need to specify a Type of Service Code, or choose the option for 'Do Not Submit Type of Service "
    "or CPT code'.";
constexpr std::string_view kNoCpt =
    "You either need to specify a CPT Code, or choose the option for 'Do Not Submit Type of Service or CPT "
    "code'.";

// PrvIDType compares these names byte for byte, so a changed spelling stops a stored or displayed
// name from being found. The apostrophe is the single Windows-1252 byte 0x92, not a UTF-8
// sequence.
const std::array<IdType, 15> kIdTypes = {{
    {"State License Number", "0B"},
    {"Medicare Provider Number", "1C"},
    {"Medicaid Provider Number", "1D"},
    {"Facility ID Number", "1J"},
    {"Personal Id Number (PIN)", "4A"},
    {"Contract Number", "CT"},
    {"Electronic device pin", "EL"},
    {"Submitter Id", "EO"},
    {"National Provider Id", "HPI"},
    {"User Identification", "JD"},
    {"Provider Plan Network Id", "N5"},
    {"Facility Network Id", "N7"},
    {"Prior Identifier Number", "Q4"},
    {"Social Security Number", "SY"},
    {"Federal Taxpayer\x92s Id", "TJ"},  // the right single quotation mark
}};

std::string trimBlanks(std::string_view text) { return std::string(errordialogs::trimBlanks(text)); }

// Empty means nothing but blanks (line breaks pasted in count as blanks).
bool empty(const std::string& text) { return FieldValue(text).empty(); }

// Year, month and day in a fixed width, so that comparing two results as text compares them as
// dates.
std::string ccyymmdd(const common::DateTime& date) { return common::FormatDate(date, "yyyymmdd"); }

// Text that is no date counts as not in the future, so callers test BirthDateDigits first to give
// the right message. Today itself passes: "20240430" is not greater than "20240430", while
// "20240501" is.
bool inFuture(const std::string& text, const common::DateTime& today) {
    const auto digits = BirthDateDigits(text);
    return digits && *digits > ccyymmdd(today);
}

// One segment from its identifier and elements, without the empty elements
// at its end, and its terminator.
std::string segment(std::initializer_list<std::string> parts) {
    // A copy is needed because the elements of an initializer list are const. Only empty elements
    // at the end go; one in the middle keeps its place, or the later elements would shift. {"N4",
    // "DAYTON", "OH", ""} gives "N4*DAYTON*OH~", and the identifier stays even when nothing
    // follows it ("N3~").
    std::vector<std::string> kept(parts);
    while (kept.size() > 1 && kept.back().empty()) kept.pop_back();
    std::string out;
    for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "*" : "") + kept[i];
    return out + "~";
}

// The subscriber's name with the member ID; a dependent's name carries no ID.
std::string nameSegment(std::string_view entity, const std::array<std::string, 9>& person,
                        const std::string& insuredId) {
    // The insured ID passed in is ignored for a dependent, so the caller need not blank it.
    if (entity == "03")
        return segment({"NM1", "03", "1", FieldValue(person[1]), FieldValue(person[2]), FieldValue(person[3])});
    // The qualifier goes out only with an ID; without one both are empty and segment() trims them
    // off. The two empty elements before it hold the places of prefix and suffix: DOE, JANE, A
    // with ID 123 gives "NM1*IL*1*DOE*JANE*A***MI*123~".
    const std::string id = FieldValue(insuredId);
    return segment({"NM1", std::string(entity), "1", FieldValue(person[1]), FieldValue(person[2]),
                    FieldValue(person[3]), "", "", id.empty() ? "" : "MI", id});
}

std::string addressSegments(const std::string& address, const std::string& city, const std::string& state,
                            const std::string& zip) {
    // Two segments in one string, street first; callers store and send them as a unit.
    return segment({"N3", FieldValue(address)}) + segment({"N4", FieldValue(city), FieldValue(state), FieldValue(zip)});
}

// The birth date and the sex; an unknown sex is left out (requests take
// only M and F).
std::string demographics(const std::string& birthDate, const std::string& sex) {
    // Text that is no known sex is passed through folded, since segments are rebuilt while the
    // user is still typing; valueRefusal stops it before a request is made. "Female" becomes F.
    // For "unknown" the code is cleared and its element trimmed, as in "DMG*D8*19800102~".
    std::string code = SexCode(sex).value_or(FieldValue(sex));
    if (code == "U") code.clear();
    return segment({"DMG", "D8", BirthDateDigits(birthDate).value_or(""), code});
}

// The characters no value may hold: the file's separators and the other
// characters receivers take as separators.
constexpr std::string_view kRefusedSeparators = "|";

// What a box's value must be to go into a request.
enum class Kind { Text, State, Sex };
// Lengths count the characters of the folded value, not those typed. A maxLength of 0 means no
// upper limit, and both lengths are looked at for Kind::Text only. Row 0 of the tables below keeps
// the rows in step with the box indexes; the checks start at 1.
struct FieldRule {
    std::string_view label;
    std::size_t maxLength;
    Kind kind = Kind::Text;
    std::size_t minLength = 0;
};

// Indexes 1 to 7 of a person's boxes.
constexpr std::array<FieldRule, 8> kPersonRules = {{{"Chart", 0},
                                                    {"Last Name", 35},
                                                    {"First", 25},
                                                    {"Middle", 25},
                                                    {"Address", 55},
                                                    {"City", 30, Kind::Text, 2},
                                                    {"State", 2, Kind::State},
                                                    {"Zip Code", 15, Kind::Text, 3}}};
// Indexes 1 to 9 of the provider's boxes.
constexpr std::array<FieldRule, 10> kProviderRules = {{{"Prov. Code", 0},
                                                       {"Last Name", 35},
                                                       {"First", 25},
                                                       {"Middle", 25},
                                                       {"Address", 55},
                                                       {"City", 30, Kind::Text, 2},
                                                       {"State", 2, Kind::State},
                                                       {"Zip", 15, Kind::Text, 3},
                                                       {"Primary ID", 80, Kind::Text, 2},
                                                       {"Ins ID", 30}}};

// The comparison is exact, so the value must already be trimmed and in capitals, as FieldValue
// leaves it.
bool isStateCode(const std::string& value) {
    // The size must match the number of codes: a larger one would leave empty entries at the end,
    // and an empty value would then pass as a state.
    static constexpr std::array<std::string_view, 75> kCodes = {
        "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
        "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
        "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
        "AS", "GU", "MP", "PR", "VI", "FM", "MH", "PW", "AA", "AE", "AP", "AB", "BC", "MB", "NB", "NL", "NS",
        "NT", "NU", "ON", "PE", "QC", "SK", "YT"};
    for (std::string_view code : kCodes)
        if (value == code) return true;
    return false;
}

// Four digits up to FFFF and six above, with leading zeros: 0x142 gives "0142", 0x1F600 gives
// "01F600".
std::string hex(char32_t code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += kDigits[(code >> shift) & 0xF];
    return out;
}

// The first fault of a value on its way into a request: a character lost to
// Windows-1252, a separator, a length past its element's or short of it, a
// state or sex that is not a code.
std::optional<std::string> valueRefusal(const std::string& field, const std::string& text, const FieldRule& rule,
                                        const std::optional<UnsendableLetter>& lost = std::nullopt) {
    // This fault comes from the mark held beside the box and not from the text, so it is tested
    // before anything the text itself can show.
    if (lost)
        return "The " + field + " holds a letter that an eligibility request cannot carry: character " +
               std::to_string(lost->position) + " (Unicode U+" + hex(lost->code) +
               "). Please type the plain letter it is based on in its place (such as L for a barred L, E for an E "
               "with a hook) and try again.";
    // A character with no plain form is named, never dropped ("1\xBD OAK ST"
    // is not "1 OAK ST").
    if (const std::string unfoldable = finishing::UnfoldableCharacters(text); !unfoldable.empty())
        return "The " + field + " holds " + finishing::DescribeCharacters(unfoldable) +
               ", which cannot be sent in an eligibility request: it carries plain letters, digits and punctuation "
               "only (a letter with an accent is sent as its plain letter). Please remove " +
               (unfoldable.size() == 1 ? "it" : "them") + " and try again.";
    // The value as a segment carries it, so the limits below apply after folding: "STRA\xDF" is
    // five characters typed but "STRASS", six, when measured.
    const std::string value = FieldValue(text);
    // The search runs on the folded text, so a separator that the fold itself produces is caught
    // as well as one that was typed. Beyond the standard separators the bar is refused too.
    if (const std::string found = common::x12SeparatorsIn(common::toX12Charset(text), kRefusedSeparators);
        !found.empty()) {
        // Quotes the characters found and joins them with commas: a value holding * and ~ is
        // reported as "*", "~".
        std::string named;
        for (char c : found) named += std::string(named.empty() ? "" : ", ") + "\"" + c + "\"";
        return "The " + field + " holds " + named +
               ", which cannot be sent in an eligibility request. Please remove it and try again.";
    }
    switch (rule.kind) {
        case Kind::State:
            // An empty state is refused here as well, but callers test for empty boxes first so
            // that the user reads the clearer message.
            if (!isStateCode(value))
                return "The " + field + " must be a two-letter state code, such as OH. Please correct it and try again.";
            break;
        case Kind::Sex:
            // An empty sex is accepted, as the element may be left out; other text must be one
            // SexCode knows.
            if (!value.empty() && !SexCode(text))
                return "The " + field + " must be M (male), F (female) or U (unknown). Please correct it and try again.";
            break;
        case Kind::Text:
            if (rule.maxLength && value.size() > rule.maxLength)
                return "The " + field + " is longer than the " + std::to_string(rule.maxLength) +
                       " characters an eligibility request can carry. Please shorten it and try again.";
            // With a minLength of 0 an empty value passes, which is what lets the Group ID stay
            // blank. The message shows the folded value, since that is what was counted.
            if (value.size() < rule.minLength)
                return "The " + field + " must be at least " + std::to_string(rule.minLength) +
                       " characters long in an eligibility request; \"" + value +
                       "\" is too short. Please correct it and try again.";
            break;
    }
    return std::nullopt;
}

// A string_view does not convert to an optional string by itself, so the fixed texts are copied
// into one here.
std::optional<std::string> message(std::string_view text) { return std::string(text); }

// A refusal for missing information, naming the box that is empty after
// its first sentence.
std::optional<std::string> incomplete(std::string_view text, std::string_view box) {
    // Cuts at the first full stop and puts the box name there: "Not all patient information was
    // entered in: the City box is empty. This information is required ...". The second part starts
    // at end + 1 to skip the old full stop but keep the blank after it.
    const std::size_t end = text.find(". ");
    return std::string(text.substr(0, end)) + ": the " + std::string(box) + " box is empty." +
           std::string(text.substr(end + 1));
}

// Index 8 has to be caught before the table is read, because kPersonRules ends at 7.
std::string_view personLabel(std::size_t index) { return index == 8 ? "Birth Date" : kPersonRules[index].label; }

}  // namespace

const std::array<IdType, 15>& IdTypes() { return kIdTypes; }

// Looks the table up in either direction: the three description modes turn a qualifier into its
// name ("HPI" with "D" gives "National Provider Id"), and any other mode, the empty one included,
// turns a name into its qualifier. The match is exact, and text that is not in the table gives an
// empty string.
std::string PrvIDType(std::string_view text, std::string_view mode) {
    const bool toName = mode == "Desc" || mode == "Description" || mode == "D";
    for (const IdType& type : kIdTypes) {
        if (toName && type.qualifier == text) return std::string(type.name);
        if (!toName && type.name == text) return std::string(type.qualifier);
    }
    return {};
}

std::string FieldValue(std::string_view text) {
    // Folding comes before trimming because it is the fold that turns tabs and line breaks into
    // blanks; the other way round they could stay at the ends as blanks. After it the text is
    // plain ASCII, so an ASCII upper-casing is enough: " m\xFCller\t" becomes "MULLER".
    std::string value = trimBlanks(common::toX12Charset(text));
    for (char& c : value) c = ascii::upper(c);
    return value;
}

std::optional<std::string> BirthDateDigits(std::string_view text) {
    // The text must be a date both as it stands and trimmed, so one that parses only after
    // trimming is refused. The digits come from the trimmed text.
    if (!common::ParseDate(text)) return std::nullopt;
    const auto date = common::ParseDate(trimBlanks(text));
    if (!date) return std::nullopt;
    return ccyymmdd(*date);
}

std::optional<std::string> SexCode(std::string_view text) {
    // Going through FieldValue makes case and outer blanks irrelevant, so " female" gives F. Empty
    // text has no code, and callers decide for themselves what that means.
    const std::string value = FieldValue(text);
    if (value == "M" || value == "MALE") return "M";
    if (value == "F" || value == "FEMALE") return "F";
    if (value == "U" || value == "UNKNOWN") return "U";
    return std::nullopt;
}

// ---- patient and subscriber ----

void Inquiry::rebuildPtName() {
    // A self-insured patient is the subscriber and carries the insured ID; otherwise the patient
    // is a dependent without one. The segment therefore depends on selfInsured and insInfo[2] as
    // well as on the name boxes, and must be rebuilt when any of them changes.
    ptNameSeg = nameSegment(selfInsured ? "IL" : "03", ptInfo, insInfo[2]);
}
void Inquiry::rebuildPtAddress() { ptAddressSeg = addressSegments(ptInfo[4], ptInfo[5], ptInfo[6], ptInfo[7]); }
void Inquiry::rebuildPtDemos() { ptDemos = demographics(ptInfo[8], ptSex); }
// Kept up to date even while the patient is self-insured; requestRow leaves it out in that case.
void Inquiry::rebuildSbrName() { sbrNameSeg = nameSegment("IL", guarantorInfo, insInfo[2]); }
void Inquiry::rebuildSbrAddress() {
    sbrAddressSeg = addressSegments(guarantorInfo[4], guarantorInfo[5], guarantorInfo[6], guarantorInfo[7]);
}
void Inquiry::rebuildSbrDemos() { sbrDemos = demographics(guarantorInfo[8], guarantorSex); }

void Inquiry::txtPtInfo_Change(int index, std::string text) {
    // Index 0, the chart, is stored but belongs to no segment. Other indexes are ignored, which
    // also keeps the cast below from reaching past the array.
    if (index < 0 || index > 8) return;
    ptInfo[static_cast<std::size_t>(index)] = std::move(text);
    // New text makes the old mark of a lost letter stale. A caller that sets such a mark for this
    // text must therefore do so after this call, or it is wiped.
    setUnsendable(RequestBox::Patient, index, std::nullopt);
    if (index >= 1 && index <= 3)
        rebuildPtName();
    else if (index >= 4 && index <= 7)
        rebuildPtAddress();
    else if (index == 8)
        rebuildPtDemos();
}

void Inquiry::cboPtSex_Change(std::string text) {
    ptSex = std::move(text);
    rebuildPtDemos();
}

void Inquiry::txtGuarantorInfo_Change(int index, std::string text) {
    // A guarantor has no chart box, so 0 is refused here although the patient's handler takes it.
    if (index < 1 || index > 8) return;
    guarantorInfo[static_cast<std::size_t>(index)] = std::move(text);
    setUnsendable(RequestBox::Guarantor, index, std::nullopt);
    if (index <= 3)
        rebuildSbrName();
    else if (index <= 7)
        rebuildSbrAddress();
    else
        rebuildSbrDemos();
}

void Inquiry::cboGuarantorSex_Change(std::string text) {
    guarantorSex = std::move(text);
    rebuildSbrDemos();
}

void Inquiry::setSelfInsured(bool self) {
    selfInsured = self;
    // Of the segments only the patient's name depends on the flag; which loops are sent is decided
    // later, in requestRow.
    rebuildPtName();
}

// ---- payer ----

void Inquiry::rebuildPayer() {
    // Name and ID are folded and trimmed but keep their case, unlike values that go through
    // FieldValue.
    const std::string id = trimBlanks(common::toX12Charset(payerId));
    // The four empty elements stand where a person's further name parts would be, so that the
    // qualifier and ID keep their places: "NM1*PR*2*ACME*****PI*12345~".
    payerSeg = segment({"NM1", "PR", "2", trimBlanks(common::toX12Charset(insInfo[1])), "", "", "", "",
                        id.empty() ? "" : "PI", id});
}

void Inquiry::rebuildGroup() {
    // Without a group number there is no segment at all, where segment() alone would leave a bare
    // "REF*IG~".
    insuredGroupSeg = empty(insInfo[3]) ? std::string() : segment({"REF", "IG", FieldValue(insInfo[3])});
}

void Inquiry::txtInsInfo_Change(int index, std::string text) {
    if (index < 0 || index > 3) return;
    insInfo[static_cast<std::size_t>(index)] = std::move(text);
    setUnsendable(RequestBox::Insurance, index, std::nullopt);
    switch (index) {
        case 1: rebuildPayer(); break;
        case 2:
            // Either the patient or the guarantor may be the subscriber who carries the insured
            // ID, so both names are rebuilt.
            rebuildPtName();
            rebuildSbrName();
            break;
        case 3: rebuildGroup(); break;
        default: break;
    }
}

void Inquiry::txtPayerID_Change(std::string text) {
    payerId = std::move(text);
    setUnsendable(RequestBox::PayerId, 0, std::nullopt);
    rebuildPayer();
}

void Inquiry::applyPayerRoute(const std::optional<PayerRoute>& route) {
    if (!route) {
        // Only the carrier is forgotten; the insurance name in its box stays as it is.
        carrierName.clear();
        return;
    }
    // The abbreviation has to come first and be two characters long, because requestRow takes it
    // back as the first two characters of this text.
    carrierName = route->carrierAbbr + " - " + route->payerName;
    // Using the handler rather than setting insInfo directly also rebuilds the payer segment and
    // drops a mark left by the old name.
    txtInsInfo_Change(1, route->payerName);
}

// ---- provider ----

void Inquiry::rebuildPrvName() {
    // An ID qualifier only with the ID it qualifies.
    const std::string qualifier = empty(prvInfo[8]) ? "" : ssn ? "34" : "24";
    // Without a first name the provider goes out as entity type 2 and a middle name is left out.
    // Both forms keep the qualifier and ID in the same elements.
    if (empty(prvInfo[2]))
        prvNameSeg = segment({"NM1", "1P", "2", FieldValue(prvInfo[1]), "", "", "", "", qualifier, FieldValue(prvInfo[8])});
    else
        prvNameSeg = segment({"NM1", "1P", "1", FieldValue(prvInfo[1]), FieldValue(prvInfo[2]), FieldValue(prvInfo[3]),
                              "", "", qualifier, FieldValue(prvInfo[8])});
}

void Inquiry::rebuildPrvAddress() { prvAddressSeg = addressSegments(prvInfo[4], prvInfo[5], prvInfo[6], prvInfo[7]); }

void Inquiry::rebuildPrvId() { prvIdSeg = segment({"REF", insIdType, FieldValue(prvInfo[9])}); }

void Inquiry::txtPRVInfo_Change(int index, std::string text) {
    if (index < 0 || index > 9) return;
    prvInfo[static_cast<std::size_t>(index)] = std::move(text);
    setUnsendable(RequestBox::Provider, index, std::nullopt);
    if ((index >= 1 && index <= 3) || index == 8)
        rebuildPrvName();
    else if (index >= 4 && index <= 7)
        rebuildPrvAddress();
    else if (index == 9) {
        // An emptied box removes the segment, so that no qualifier is left without its ID.
        if (empty(prvInfo[9]))
            prvIdSeg.clear();
        else
            rebuildPrvId();
    }
}

void Inquiry::setSsn(bool ssnSelected) {
    ssn = ssnSelected;
    rebuildPrvName();
}

void Inquiry::cboInsIDType_Click(std::string_view name) {
    // The segment is rebuilt at once, so choosing the type before or after typing the ID gives the
    // same result.
    insIdType = PrvIDType(name, "");
    rebuildPrvId();
}

// ---- set-up ----

void Inquiry::setUp() {
    // With both choices on DoNotSubmit the service page asks for no codes. The provider's boxes
    // are not touched by this set-up.
    posChoice = ServiceChoice::DoNotSubmit;
    tosChoice = ServiceChoice::DoNotSubmit;
    setSelfInsured(true);
    // Emptying through the handlers also drops the marks of lost letters, which plain assignments
    // would leave behind.
    for (int i = 1; i <= 8; ++i) txtGuarantorInfo_Change(i, "");
    for (int i = 0; i <= 8; ++i) txtPtInfo_Change(i, "");
    txtInsInfo_Change(0, "");
    carrierName.clear();
    txtPayerID_Change("");
    for (int i = 1; i <= 3; ++i) txtInsInfo_Change(i, "");
    // These must come last: the handlers above rebuild segments from empty boxes and leave stubs
    // such as "N3~N4~" or "NM1*IL*1~", and a change of the insured ID rebuilds both names once
    // more.
    ptAddressSeg.clear();
    ptDemos.clear();
    ptNameSeg.clear();
    sbrAddressSeg.clear();
    sbrDemos.clear();
    sbrNameSeg.clear();
    insuredGroupSeg.clear();
}

// ---- checks ----

void Inquiry::setUnsendable(RequestBox box, int index, std::optional<UnsendableLetter> letter) {
    // The old mark is erased before a new one is added, so a box holds at most one and
    // unsendable() can stop at the first match. Passing no letter just clears the mark.
    std::erase_if(unsendable_, [&](const auto& held) { return std::get<0>(held) == box && std::get<1>(held) == index; });
    if (letter) unsendable_.emplace_back(box, index, *letter);
}

std::optional<UnsendableLetter> Inquiry::unsendable(RequestBox box, int index) const {
    for (const auto& [b, i, letter] : unsendable_)
        if (b == box && i == index) return letter;
    return std::nullopt;
}

// The first of a person's fields (1 to 7 and the sex) that cannot go into
// a request as it stands.
std::optional<std::string> Inquiry::personRefusal(std::string_view who, RequestBox box,
                                                  const std::array<std::string, 9>& person,
                                                  const std::string& sex) const {
    // The chart is not sent, so it is not checked. The birth date at 8 is left out too; callers
    // test it with BirthDateDigits and inFuture.
    for (int i = 1; i <= 7; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (auto refusal = valueRefusal(std::string(who) + "'s " + std::string(kPersonRules[n].label), person[n],
                                        kPersonRules[n], unsendable(box, i)))
            return refusal;
    }
    return valueRefusal(std::string(who) + "'s Sex", sex, {"Sex", 1, Kind::Sex});
}

std::optional<std::string> Inquiry::payerRefusal() const {
    // The entries point at the members themselves, so the table is good only during this call. Its
    // order decides which fault is reported first.
    const struct {
        const std::string* text;
        FieldRule rule;
        RequestBox box;
        int index;
    } fields[] = {{&payerId, {"Payer ID", 15, Kind::Text, 2}, RequestBox::PayerId, 0},
                  {&insInfo[1], {"Insurance Name", 35}, RequestBox::Insurance, 1},
                  {&insInfo[2], {"Insured ID", 80, Kind::Text, 2}, RequestBox::Insurance, 2},
                  {&insInfo[3], {"Group ID", 30}, RequestBox::Insurance, 3}};
    for (const auto& f : fields)
        if (auto refusal = valueRefusal(std::string(f.rule.label), *f.text, f.rule, unsendable(f.box, f.index)))
            return refusal;
    return std::nullopt;
}

std::optional<std::string> Inquiry::providerRefusal() const {
    for (int i = 1; i <= 9; ++i) {
        const auto n = static_cast<std::size_t>(i);
        if (auto refusal = valueRefusal("provider's " + std::string(kProviderRules[n].label), prvInfo[n],
                                        kProviderRules[n], unsendable(RequestBox::Provider, i)))
            return refusal;
    }
    return std::nullopt;
}

std::optional<std::string> Inquiry::nextRefusal(int page, const common::DateTime& today) const {
    switch (page) {
        case kPatient:
            // Empty boxes are looked for before the value rules, or a blank state would be
            // reported as a wrong code instead of a missing one. The middle name counts as
            // required too.
            for (std::size_t i = 1; i <= 8; ++i)
                if (empty(ptInfo[i])) return incomplete(kPatientIncomplete, personLabel(i));
            if (!BirthDateDigits(ptInfo[8])) return message(kPatientBadDate);
            if (inFuture(ptInfo[8], today)) return message(kPatientFutureDate);
            return personRefusal("patient", RequestBox::Patient, ptInfo, ptSex);
        case kSubscriber:
            // The guarantor's boxes do not matter while the patient is self-insured, even if text
            // is still in them.
            if (selfInsured) return std::nullopt;
            for (std::size_t i = 1; i <= 8; ++i)
                if (empty(guarantorInfo[i])) return incomplete(kGuarantorIncomplete, personLabel(i));
            if (!BirthDateDigits(guarantorInfo[8])) return message(kGuarantorBadDate);
            if (inFuture(guarantorInfo[8], today)) return message(kGuarantorFutureDate);
            return personRefusal("guarantor", RequestBox::Guarantor, guarantorInfo, guarantorSex);
        case kPayer:
            if (empty(payerId)) return message(kNoPayerId);
            if (empty(insInfo[1])) return message(kNoInsuranceName);
            if (empty(insInfo[2])) return message(kNoInsuredId);
            return payerRefusal();
        case kProvider:
            for (std::size_t i = 1; i <= 8; ++i)
                if (empty(prvInfo[i])) return incomplete(kProviderIncomplete, kProviderRules[i].label);
            if (empty(prvInfo[9])) return message(kNoProviderInsId);
            return providerRefusal();
        case kService:
            // Each choice asks for its own code: SubmitCode for the place of service, SubmitOther
            // for the ICD9 code, DoNotSubmit for neither. The type of service and CPT code below
            // work the same way. Only presence is tested.
            if (posChoice == ServiceChoice::SubmitCode) {
                if (empty(pos)) return message(kNoPos);
            } else if (posChoice == ServiceChoice::SubmitOther && empty(icd9)) {
                return message(kNoIcd9);
            }
            if (tosChoice == ServiceChoice::SubmitCode) {
                if (empty(tos)) return message(kNoTos);
            } else if (tosChoice == ServiceChoice::SubmitOther && empty(cpt)) {
                return message(kNoCpt);
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<std::string> Inquiry::addRefusal(const common::DateTime& today) const {
    // Patient and provider are walked together, box by box. With the patient's zip (7) and the
    // provider's last name (1) both empty, the provider's last name is the one reported.
    for (std::size_t i = 1; i <= 8; ++i) {
        if (empty(ptInfo[i])) return incomplete(kPatientIncomplete, personLabel(i));
        if (empty(prvInfo[i])) return incomplete(kProviderIncomplete, kProviderRules[i].label);
    }
    if (!selfInsured) {
        for (std::size_t i = 1; i <= 8; ++i)
            if (empty(guarantorInfo[i])) return incomplete(kGuarantorIncomplete, personLabel(i));
        // The guarantor's date is judged before the patient's, so if both are wrong the
        // guarantor's message appears.
        if (!BirthDateDigits(guarantorInfo[8])) return message(kGuarantorBadDate);
        if (inFuture(guarantorInfo[8], today)) return message(kGuarantorFutureDate);
    }
    if (!BirthDateDigits(ptInfo[8])) return message(kPatientBadDate);
    if (inFuture(ptInfo[8], today)) return message(kPatientFutureDate);
    if (empty(prvInfo[9])) return message(kNoProviderInsId);
    if (empty(payerId)) return message(kNoPayerId);
    if (empty(insInfo[1])) return message(kNoInsuranceName);
    if (empty(insInfo[2])) return message(kNoInsuredId);
    // The value rules run once nothing required is missing, in the order patient, guarantor,
    // payer, provider.
    if (auto refusal = personRefusal("patient", RequestBox::Patient, ptInfo, ptSex)) return refusal;
    if (!selfInsured)
        if (auto refusal = personRefusal("guarantor", RequestBox::Guarantor, guarantorInfo, guarantorSex)) return refusal;
    if (auto refusal = payerRefusal()) return refusal;
    return providerRefusal();
}

RequestRow Inquiry::requestRow() const {
    RequestRow row;
    // The columns from chart to provider hold the text as typed, with its case and accents; the
    // folded form is found in the loops only.
    row.chart = ptInfo[0];
    row.patient = ptInfo[1] + ", " + ptInfo[2] + " " + ptInfo[3];
    row.guarantor = guarantorInfo[1] + ", " + guarantorInfo[2];
    row.insurance = insInfo[1];
    row.provider = prvInfo[1] + ", " + prvInfo[2];
    // Takes the abbreviation back out of the text applyPayerRoute built: "AB - SOME PAYER" gives
    // "AB". Without a route the text is empty, and so is the result.
    row.carrierAbbr = carrierName.substr(0, 2);
    row.payerLoop = payerSeg;
    // Receivers read the segments of a loop in a fixed order, so the reference stands between name
    // and address.
    row.prvLoop = prvNameSeg + prvIdSeg + prvAddressSeg;
    // The group number belongs to the subscriber.
    if (selfInsured) {
        // A self-insured patient fills the subscriber's loop, and patLoop stays empty.
        row.sbrLoop = ptNameSeg + insuredGroupSeg + ptAddressSeg + ptDemos;
    } else {
        row.sbrLoop = sbrNameSeg + insuredGroupSeg + sbrAddressSeg + sbrDemos;
        // The dependent's loop leaves out the group segment and, through rebuildPtName, the
        // insured ID; both go with the guarantor above.
        row.patLoop = ptNameSeg + ptAddressSeg + ptDemos;
    }
    return row;
}

}  // namespace qm::eligibility
