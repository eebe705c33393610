// The eligibility inquiry being composed in the wizard: the texts of its
// boxes, its option choices and the eleven segment slots that the pages keep
// up to date while the user types.
//
// The slots are stored texts, rebuilt by the change handlers below as each
// box changes (a handler reads every text its slot depends on at that
// moment); they are not computed from the fields on demand, so the set-up
// can empty them and a choice of ID type with an empty Ins ID gives
// "REF*1D*~". Every handler takes the control's new text and stores it
// first. Texts are bytes (Windows-1252).
//
// Segments use "*" between elements and "~" after each segment, and end at
// their last element that holds a value. A field value is the text in the
// X12 character set, upper-cased, with the blanks at both ends removed,
// except where a handler says otherwise (the payer slot keeps the case of
// its two texts; the birth date is converted; the sex is its code). A box
// holding only blanks counts as empty. The checks refuse a value holding a
// character that Windows-1252 cannot hold or a separator, one longer than
// its element takes or shorter than it needs (a member, payer or provider
// ID of one character, a city of one, a ZIP code of fewer than three), and
// a state or sex that is not a code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/date_time.h"

namespace qm::eligibility {

// The title of every refusal box of the wizard.
inline constexpr std::string_view kRefusalTitle = "You may not add this request yet";

// The wizard's pages, in the order Next walks them.
enum Page : int {
    kWelcome = 0,
    kPatient = 1,
    kSubscriber = 2,
    kPayer = 3,
    kProvider = 4,
    kService = 5,
    kRequestList = 6,
};
inline constexpr int kPageCount = 7;

// The ID-type list, in its order: name and reference qualifier.
struct IdType {
    std::string_view name;
    std::string_view qualifier;
};
const std::array<IdType, 15>& IdTypes();

// PrvIDType: with mode "Desc", "Description" or "D" the name of qualifier
// `text`; with any other mode the qualifier of name `text`. Comparisons are
// exact; a text the table does not hold gives "".
std::string PrvIDType(std::string_view text, std::string_view mode);

// A character a box held that Windows-1252 cannot hold, so no request can
// carry it: its place in the box's text (from 1) and its Unicode number.
struct UnsendableLetter {
    int position = 0;
    char32_t code = 0;
    friend bool operator==(const UnsendableLetter&, const UnsendableLetter&) = default;
};

// The boxes whose texts go into a request.
enum class RequestBox { Patient, Guarantor, Insurance, PayerId, Provider };

// The row of RCVIDS a payer ID named.
struct PayerRoute {
    std::string carrierAbbr;  // CARABBR
    std::string payerName;    // CARRIER_NA
    std::string payerId;      // DESTID as the routing table holds it (its letter case)
};

// One row of the request list: five texts for the eye, then the carrier
// and the segment groups.
struct RequestRow {
    std::string chart, patient, guarantor, insurance, provider;
    std::string carrierAbbr, payerLoop, prvLoop, sbrLoop, patLoop, otherLoop;
    friend bool operator==(const RequestRow&, const RequestRow&) = default;
};

// The choices of one frame of the optional service page.
enum class ServiceChoice { DoNotSubmit, SubmitCode, SubmitOther };  // POS/TOS, ICD9/CPT

class Inquiry {
public:
    // --- texts of the boxes (indexes as on the pages) ---
    std::array<std::string, 9> ptInfo;         // txtPtInfo(0..8)
    std::string ptSex = "M";                   // cboPtSex
    bool selfInsured = true;                   // optSelfInsured, else optUseGuarantor
    std::array<std::string, 9> guarantorInfo;  // txtGuarantorInfo(1..8); [0] unused
    std::string guarantorSex = "M";            // cboGuarantorSex
    std::string payerId;                       // txtPayerID
    std::array<std::string, 4> insInfo;        // txtInsInfo(0..3)
    std::string carrierName;                   // lblCarrierName
    std::array<std::string, 10> prvInfo;       // txtPrvInfo(0..9)
    bool ssn = false;                          // optSSN, else optTaxID
    std::string insIdType = "1C";              // lblInsIDType
    ServiceChoice posChoice = ServiceChoice::DoNotSubmit;  // optNoPos / optSubmitPOS / optSubmitICD9
    ServiceChoice tosChoice = ServiceChoice::DoNotSubmit;  // optNoTos / optSubmitTOS / optSubmitCPT
    std::string pos = "11 = Office";           // cboPOS text
    std::string icd9;                          // txtICD9
    std::string tos = "01 = Medical Care";     // cboTOS text
    std::string cpt;                           // txtCPT

    // --- the segment slots ---
    std::string ptNameSeg, ptAddressSeg, ptDemos;
    std::string sbrNameSeg, sbrAddressSeg, sbrDemos;
    std::string payerSeg, insuredGroupSeg;
    std::string prvNameSeg, prvIdSeg, prvAddressSeg;

    // --- change handlers: store the text, then rebuild what depends on it ---
    void txtPtInfo_Change(int index, std::string text);
    void cboPtSex_Change(std::string text);
    void txtGuarantorInfo_Change(int index, std::string text);
    void cboGuarantorSex_Change(std::string text);
    // The option pair. Rebuilds the patient's name slot, so its head always
    // follows the choice in force.
    void setSelfInsured(bool self);
    void txtInsInfo_Change(int index, std::string text);
    void txtPayerID_Change(std::string text);
    // The payer ID look-up's result: the row found, or none.
    void applyPayerRoute(const std::optional<PayerRoute>& route);
    void txtPRVInfo_Change(int index, std::string text);
    // The Tax ID / SSN pair: rebuilds the provider's name slot.
    void setSsn(bool ssnSelected);
    // A choice in the ID-type list (its text).
    void cboInsIDType_Click(std::string_view name);
    // The first character of box `index` of `box` that its Windows-1252
    // text lost (none: the text is whole). A change handler forgets it; the
    // window records it after each text, and a request is refused while a
    // box holds one.
    void setUnsendable(RequestBox box, int index, std::optional<UnsendableLetter> letter);
    std::optional<UnsendableLetter> unsendable(RequestBox box, int index) const;

    // Whether the service page's inputs are enabled.
    bool posEnabled() const { return posChoice == ServiceChoice::SubmitCode; }
    bool icd9Enabled() const { return posChoice == ServiceChoice::SubmitOther; }
    bool tosEnabled() const { return tosChoice == ServiceChoice::SubmitCode; }
    bool cptEnabled() const { return tosChoice == ServiceChoice::SubmitOther; }

    // The set-up's part that concerns the inquiry (done after each added
    // request and when the window loads): patient, subscriber and payer
    // pages emptied, "Patient is the Insured" and both "Do Not Submit"
    // choices selected, and the patient, subscriber and insured-group slots
    // emptied. The provider page, the payer slot's rebuild through its two
    // boxes and the sex and service texts are as the handlers leave them.
    void setUp();

    // The message of the first test of `page` that fails on Next, or none.
    // `today` is the date the birth dates are compared with.
    std::optional<std::string> nextRefusal(int page, const common::DateTime& today) const;
    // The message of the first check of Add that fails, or none.
    std::optional<std::string> addRefusal(const common::DateTime& today) const;

    // The request row Add files.
    RequestRow requestRow() const;

private:
    std::optional<std::string> personRefusal(std::string_view who, RequestBox box, const std::array<std::string, 9>& person,
                                             const std::string& sex) const;
    std::optional<std::string> payerRefusal() const;
    std::optional<std::string> providerRefusal() const;

    std::vector<std::tuple<RequestBox, int, UnsendableLetter>> unsendable_;
    void rebuildPtName();
    void rebuildPtAddress();
    void rebuildPtDemos();
    void rebuildSbrName();
    void rebuildSbrAddress();
    void rebuildSbrDemos();
    void rebuildPayer();
    void rebuildGroup();
    void rebuildPrvName();
    void rebuildPrvAddress();
    void rebuildPrvId();
};

// The field value: in the X12 character set (accents dropped, line breaks
// as blanks), upper-cased, blanks at both ends removed.
std::string FieldValue(std::string_view text);

// The sex code of a Sex box: M, F or U, also from MALE, FEMALE or UNKNOWN
// in any case; none for anything else. A request carries M and F; an
// unknown sex is left out of it.
std::optional<std::string> SexCode(std::string_view text);

// The birth date in CCYYMMDD when the text reads as a date, else none.
std::optional<std::string> BirthDateDigits(std::string_view text);

}  // namespace qm::eligibility
