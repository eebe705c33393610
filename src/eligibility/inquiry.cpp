#include "eligibility/inquiry.h"

#include "common/vbformat.h"
#include "errordialogs/trim_blanks.h"
#include "platform/ascii.h"

namespace qm::eligibility {

namespace {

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

constexpr std::array<std::string_view, 9> kPersonLabels = {
    "Chart", "Last Name", "First", "Middle", "Address", "City", "State", "Zip Code", "Birth Date"};
constexpr std::array<std::string_view, 10> kProviderLabels = {
    "Prov. Code", "Last Name", "First", "Middle", "Address", "City", "State", "Zip", "Primary ID", "Ins ID"};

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

// Empty means exactly the empty text: blanks count as filled.
bool empty(const std::string& text) { return text.empty(); }

std::string ccyymmdd(const common::DateTime& date) { return common::FormatDate(date, "yyyymmdd"); }

bool inFuture(const std::string& text, const common::DateTime& today) {
    const auto digits = BirthDateDigits(text);
    return digits && *digits > ccyymmdd(today);
}

std::string nameSegment(std::string_view head, const std::array<std::string, 9>& person,
                        const std::string& insuredId) {
    return std::string(head) + FieldValue(person[1]) + "*" + FieldValue(person[2]) + "*" + FieldValue(person[3]) +
           "***MI*" + FieldValue(insuredId) + "~";
}

std::string addressSegments(const std::string& address, const std::string& city, const std::string& state,
                            const std::string& zip) {
    return "N3*" + FieldValue(address) + "~N4*" + FieldValue(city) + "*" + FieldValue(state) + "*" +
           FieldValue(zip) + "~";
}

std::string demographics(const std::string& birthDate, const std::string& sex) {
    return "DMG*D8*" + BirthDateDigits(birthDate).value_or("") + "*" + FieldValue(sex) + "~";
}

// X12 has no escape: a separator inside a value would add an element, a
// component or a segment.
bool holdsSeparator(std::string_view text) { return text.find_first_of("*~:") != std::string_view::npos; }

std::string separatorRefusal(std::string_view field) {
    return "The " + std::string(field) +
           " holds \"*\", \"~\" or \":\", which cannot be sent in an eligibility request. Please remove it and "
           "try again.";
}

// The first of a person's slot fields (1 to 7 and the sex) holding a
// separator.
std::optional<std::string> personSeparators(std::string_view who, const std::array<std::string, 9>& person,
                                            const std::string& sex) {
    for (int i = 1; i <= 7; ++i)
        if (holdsSeparator(person[static_cast<std::size_t>(i)]))
            return separatorRefusal(std::string(who) + "'s " + std::string(kPersonLabels[static_cast<std::size_t>(i)]));
    if (holdsSeparator(sex)) return separatorRefusal(std::string(who) + "'s Sex");
    return std::nullopt;
}

std::optional<std::string> payerSeparators(const Inquiry& q) {
    if (holdsSeparator(q.payerId)) return separatorRefusal("Payer ID");
    if (holdsSeparator(q.insInfo[1])) return separatorRefusal("Insurance Name");
    if (holdsSeparator(q.insInfo[2])) return separatorRefusal("Insured ID");
    if (holdsSeparator(q.insInfo[3])) return separatorRefusal("Group ID");
    return std::nullopt;
}

std::optional<std::string> providerSeparators(const Inquiry& q) {
    for (int i = 1; i <= 9; ++i)
        if (holdsSeparator(q.prvInfo[static_cast<std::size_t>(i)]))
            return separatorRefusal("provider's " + std::string(kProviderLabels[static_cast<std::size_t>(i)]));
    return std::nullopt;
}

std::optional<std::string> message(std::string_view text) { return std::string(text); }

}  // namespace

const std::array<IdType, 15>& IdTypes() { return kIdTypes; }

std::string PrvIDType(std::string_view text, std::string_view mode) {
    const bool toName = mode == "Desc" || mode == "Description" || mode == "D";
    for (const IdType& type : kIdTypes) {
        if (toName && type.qualifier == text) return std::string(type.name);
        if (!toName && type.name == text) return std::string(type.qualifier);
    }
    return {};
}

std::string FieldValue(std::string_view text) {
    std::string value = trimBlanks(text);
    for (char& c : value) c = ascii::upper(c);
    return value;
}

std::optional<std::string> BirthDateDigits(std::string_view text) {
    if (!common::ParseDate(text)) return std::nullopt;
    const auto date = common::ParseDate(trimBlanks(text));
    if (!date) return std::nullopt;
    return ccyymmdd(*date);
}

// ---- patient and subscriber ----

void Inquiry::rebuildPtName() {
    ptNameSeg = nameSegment(selfInsured ? "NM1*IL*1*" : "NM1*03*1*", ptInfo, insInfo[2]);
}
void Inquiry::rebuildPtAddress() { ptAddressSeg = addressSegments(ptInfo[4], ptInfo[5], ptInfo[6], ptInfo[7]); }
void Inquiry::rebuildPtDemos() { ptDemos = demographics(ptInfo[8], ptSex); }
void Inquiry::rebuildSbrName() { sbrNameSeg = nameSegment("NM1*IL*1*", guarantorInfo, insInfo[2]); }
void Inquiry::rebuildSbrAddress() {
    sbrAddressSeg = addressSegments(guarantorInfo[4], guarantorInfo[5], guarantorInfo[6], guarantorInfo[7]);
}
void Inquiry::rebuildSbrDemos() { sbrDemos = demographics(guarantorInfo[8], guarantorSex); }

void Inquiry::txtPtInfo_Change(int index, std::string text) {
    if (index < 0 || index > 8) return;
    ptInfo[static_cast<std::size_t>(index)] = std::move(text);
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
    if (index < 1 || index > 8) return;
    guarantorInfo[static_cast<std::size_t>(index)] = std::move(text);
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
    rebuildPtName();
}

// ---- payer ----

void Inquiry::rebuildPayer() { payerSeg = "NM1*PR*2*" + insInfo[1] + "*****PI*" + payerId + "~"; }

void Inquiry::rebuildGroup() { insuredGroupSeg = insInfo[3].empty() ? std::string() : "REF*IG*" + FieldValue(insInfo[3]) + "~"; }

void Inquiry::txtInsInfo_Change(int index, std::string text) {
    if (index < 0 || index > 3) return;
    insInfo[static_cast<std::size_t>(index)] = std::move(text);
    switch (index) {
        case 1: rebuildPayer(); break;
        case 2:
            rebuildPtName();
            rebuildSbrName();
            break;
        case 3: rebuildGroup(); break;
        default: break;
    }
}

void Inquiry::txtPayerID_Change(std::string text) {
    payerId = std::move(text);
    rebuildPayer();
}

void Inquiry::applyPayerRoute(const std::optional<PayerRoute>& route) {
    if (!route) {
        carrierName.clear();
        return;
    }
    carrierName = route->carrierAbbr + " - " + route->payerName;
    txtInsInfo_Change(1, route->payerName);
}

// ---- provider ----

void Inquiry::rebuildPrvName() {
    const std::string qualifier = ssn ? "34" : "24";
    if (prvInfo[2].empty())
        prvNameSeg = "NM1*1P*2*" + FieldValue(prvInfo[1]) + "*****" + qualifier + "*" + FieldValue(prvInfo[8]) + "~";
    else
        prvNameSeg = "NM1*1P*1*" + FieldValue(prvInfo[1]) + "*" + FieldValue(prvInfo[2]) + "*" +
                     FieldValue(prvInfo[3]) + "***" + qualifier + "*" + FieldValue(prvInfo[8]) + "~";
}

void Inquiry::rebuildPrvAddress() { prvAddressSeg = addressSegments(prvInfo[4], prvInfo[5], prvInfo[6], prvInfo[7]); }

void Inquiry::rebuildPrvId() { prvIdSeg = "REF*" + insIdType + "*" + FieldValue(prvInfo[9]) + "~"; }

void Inquiry::txtPRVInfo_Change(int index, std::string text) {
    if (index < 0 || index > 9) return;
    prvInfo[static_cast<std::size_t>(index)] = std::move(text);
    if ((index >= 1 && index <= 3) || index == 8)
        rebuildPrvName();
    else if (index >= 4 && index <= 7)
        rebuildPrvAddress();
    else if (index == 9) {
        if (prvInfo[9].empty())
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
    insIdType = PrvIDType(name, "");
    rebuildPrvId();
}

// ---- set-up ----

void Inquiry::setUp() {
    posChoice = ServiceChoice::DoNotSubmit;
    tosChoice = ServiceChoice::DoNotSubmit;
    setSelfInsured(true);
    for (int i = 1; i <= 8; ++i) txtGuarantorInfo_Change(i, "");
    for (int i = 0; i <= 8; ++i) txtPtInfo_Change(i, "");
    txtInsInfo_Change(0, "");
    carrierName.clear();
    txtPayerID_Change("");
    for (int i = 1; i <= 3; ++i) txtInsInfo_Change(i, "");
    ptAddressSeg.clear();
    ptDemos.clear();
    ptNameSeg.clear();
    sbrAddressSeg.clear();
    sbrDemos.clear();
    sbrNameSeg.clear();
    insuredGroupSeg.clear();
}

// ---- checks ----

std::optional<std::string> Inquiry::nextRefusal(int page, const common::DateTime& today) const {
    switch (page) {
        case kPatient:
            for (int i = 1; i <= 8; ++i)
                if (empty(ptInfo[static_cast<std::size_t>(i)])) return message(kPatientIncomplete);
            if (!BirthDateDigits(ptInfo[8])) return message(kPatientBadDate);
            if (inFuture(ptInfo[8], today)) return message(kPatientFutureDate);
            return personSeparators("patient", ptInfo, ptSex);
        case kSubscriber:
            if (selfInsured) return std::nullopt;
            for (int i = 1; i <= 8; ++i)
                if (empty(guarantorInfo[static_cast<std::size_t>(i)])) return message(kGuarantorIncomplete);
            if (!BirthDateDigits(guarantorInfo[8])) return message(kGuarantorBadDate);
            if (inFuture(guarantorInfo[8], today)) return message(kGuarantorFutureDate);
            return personSeparators("guarantor", guarantorInfo, guarantorSex);
        case kPayer:
            if (empty(payerId)) return message(kNoPayerId);
            if (empty(insInfo[1])) return message(kNoInsuranceName);
            if (empty(insInfo[2])) return message(kNoInsuredId);
            return payerSeparators(*this);
        case kProvider:
            for (int i = 1; i <= 8; ++i)
                if (empty(prvInfo[static_cast<std::size_t>(i)])) return message(kProviderIncomplete);
            if (empty(prvInfo[9])) return message(kNoProviderInsId);
            return providerSeparators(*this);
        case kService:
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
    for (std::size_t i = 1; i <= 8; ++i) {
        if (empty(ptInfo[i])) return message(kPatientIncomplete);
        if (empty(prvInfo[i])) return message(kProviderIncomplete);
    }
    if (!selfInsured) {
        for (std::size_t i = 1; i <= 8; ++i)
            if (empty(guarantorInfo[i])) return message(kGuarantorIncomplete);
        if (!BirthDateDigits(guarantorInfo[8])) return message(kGuarantorBadDate);
        if (inFuture(guarantorInfo[8], today)) return message(kGuarantorFutureDate);
    }
    if (!BirthDateDigits(ptInfo[8])) return message(kPatientBadDate);
    if (inFuture(ptInfo[8], today)) return message(kPatientFutureDate);
    if (empty(prvInfo[9])) return message(kNoProviderInsId);
    if (empty(payerId)) return message(kNoPayerId);
    if (empty(insInfo[1])) return message(kNoInsuranceName);
    if (empty(insInfo[2])) return message(kNoInsuredId);
    if (auto refusal = personSeparators("patient", ptInfo, ptSex)) return refusal;
    if (!selfInsured)
        if (auto refusal = personSeparators("guarantor", guarantorInfo, guarantorSex)) return refusal;
    if (auto refusal = payerSeparators(*this)) return refusal;
    return providerSeparators(*this);
}

RequestRow Inquiry::requestRow() const {
    RequestRow row;
    row.chart = ptInfo[0];
    row.patient = ptInfo[1] + ", " + ptInfo[2] + " " + ptInfo[3];
    row.guarantor = guarantorInfo[1] + ", " + guarantorInfo[2];
    row.insurance = insInfo[1];
    row.provider = prvInfo[1] + ", " + prvInfo[2];
    row.carrierAbbr = carrierName.substr(0, 2);
    row.payerLoop = payerSeg;
    row.prvLoop = prvNameSeg + prvIdSeg + prvAddressSeg;
    const std::string patientGroup = ptNameSeg + insuredGroupSeg + ptAddressSeg + ptDemos;
    if (selfInsured) {
        row.sbrLoop = patientGroup;
    } else {
        row.sbrLoop = sbrNameSeg + insuredGroupSeg + sbrAddressSeg + sbrDemos;
        row.patLoop = patientGroup;
    }
    return row;
}

}  // namespace qm::eligibility
