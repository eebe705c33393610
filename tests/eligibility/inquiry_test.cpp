// The inquiry's segment slots, checks and request row.
#include "eligibility/inquiry.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::eligibility {
namespace {

// The checks take the current day as an argument, so a fixed day keeps the date cases stable: a
// birth date of 3/5/2024 passes and 3/6/2024 is refused.
const common::DateTime kToday = *common::DateTime::fromParts(2024, 3, 5, 9, 5);

// One row of the segment table. act drives a new Inquiry through its change handlers, and slot
// picks the one segment string that the row is about, so a single loop can serve patient,
// subscriber, payer and provider.
struct SlotCase {
    const char* name;
    std::function<void(Inquiry&)> act;
    std::function<std::string(const Inquiry&)> slot;
    // The whole segment text, compared character by character. An empty string means the slot must
    // hold nothing at all, which is different from a bare segment such as NM1*PR*2~.
    const char* expected;
};

// Goes through the change handler for each box rather than setting fields, because the name
// segment is built by the handlers. Box 1 is the last name, 2 the first and 3 the middle.
void patient(Inquiry& q, const char* last, const char* first, const char* middle) {
    q.txtPtInfo_Change(1, last);
    q.txtPtInfo_Change(2, first);
    q.txtPtInfo_Change(3, middle);
}

// Sets the SSN option before the boxes are typed. The row that follows its own uses the same
// helper and then flips the option, so both orders of option and typing are covered.
void smithWithSsn(Inquiry& q) {
    q.setSsn(true);
    q.txtPRVInfo_Change(1, "smith");
    q.txtPRVInfo_Change(2, "john");
    q.txtPRVInfo_Change(3, "a");
    q.txtPRVInfo_Change(8, "AB123");
}

// Each handler call must leave its slot up to date, with no separate build step. The rows fix the
// shared rules: elements are trimmed, empty ones in the middle keep their separator, and empty
// ones at the end are dropped. Separators typed into a name still go in here; refusing them is the
// job of the checks tested further down.
TEST(InquirySlots, BuildTheSegmentsAsTyped) {
    const auto ptName = [](const Inquiry& q) { return q.ptNameSeg; };
    const auto sbrName = [](const Inquiry& q) { return q.sbrNameSeg; };
    const auto ptAddress = [](const Inquiry& q) { return q.ptAddressSeg; };
    const auto ptDemos = [](const Inquiry& q) { return q.ptDemos; };
    const auto payer = [](const Inquiry& q) { return q.payerSeg; };
    const auto group = [](const Inquiry& q) { return q.insuredGroupSeg; };
    const auto prvName = [](const Inquiry& q) { return q.prvNameSeg; };
    const auto prvId = [](const Inquiry& q) { return q.prvIdSeg; };
    const auto prvAddress = [](const Inquiry& q) { return q.prvAddressSeg; };
    const SlotCase cases[] = {
        {"empty names, self", [](Inquiry& q) { q.txtPtInfo_Change(1, ""); }, ptName, "NM1*IL*1~"},
        {"empty names, dependent",
         [](Inquiry& q) {
             // The option turns IL into 03 even when no name is there. All the name elements are
             // empty and fall away, so the segment ends after the 1.
             q.setSelfInsured(false);
             q.txtPtInfo_Change(1, "");
         },
         ptName, "NM1*03*1~"},
        {"insured id into the patient",
         [](Inquiry& q) {
             patient(q, "doe", "john", "q");
             // The id is typed in the insurance group but lands in the patient's name, because a
             // self-insured patient is the subscriber. Two empty elements stand between the middle
             // name and MI, hence Q***MI.
             q.txtInsInfo_Change(2, "w123");
         },
         ptName, "NM1*IL*1*DOE*JOHN*Q***MI*W123~"},
        {"option change rebuilds the head",
         [](Inquiry& q) {
             patient(q, "doe", "john", "q");
             q.txtInsInfo_Change(2, "w123");
             // No name box is touched after the switch, so the option itself has to rebuild the
             // segment. IL becomes 03, and MI with W123 goes, since a dependent is not the holder
             // of the id.
             q.setSelfInsured(false);
         },
         ptName, "NM1*03*1*DOE*JOHN*Q~"},
        {"insured id into the subscriber",
         [](Inquiry& q) {
             q.txtGuarantorInfo_Change(1, "roe");
             q.txtGuarantorInfo_Change(2, "ann");
             // The subscriber's slot takes the id although this row never turns self-insured off.
             // With no middle name there are three empty elements before MI, hence ANN****MI.
             q.txtInsInfo_Change(2, "w123");
         },
         sbrName, "NM1*IL*1*ROE*ANN****MI*W123~"},
        {"trimmed, inner blank kept", [](Inquiry& q) { q.txtPtInfo_Change(1, "  van dyke "); }, ptName,
         "NM1*IL*1*VAN DYKE~"},
        {"empty address", [](Inquiry& q) { q.txtPtInfo_Change(4, ""); }, ptAddress, "N3~N4~"},
        {"address", [](Inquiry& q) {
             // One slot holds two segments: the street goes into N3, and city, state and zip into
             // N4. Each change rebuilds both, so after the first call the N4 part is still bare.
             q.txtPtInfo_Change(4, "1 main st");
             q.txtPtInfo_Change(5, "dayton");
             q.txtPtInfo_Change(6, "oh");
             q.txtPtInfo_Change(7, "45402");
         },
         ptAddress, "N3*1 MAIN ST~N4*DAYTON*OH*45402~"},
        {"no date, no sex",
         [](Inquiry& q) {
             // Date and sex share one slot, and either handler rebuilds it. D8 stays even when
             // there is no date to follow it.
             q.cboPtSex_Change("");
             q.txtPtInfo_Change(8, "");
         },
         ptDemos, "DMG*D8~"},
        {"unreadable date, sex f",
         [](Inquiry& q) {
             // Text that is not a date leaves the date element empty but keeps its place, so the
             // sex stays in the element after it: D8**F.
             q.cboPtSex_Change("f");
             q.txtPtInfo_Change(8, "soon");
         },
         ptDemos, "DMG*D8**F~"},
        {"date, no sex",
         [](Inquiry& q) {
             // The date is read month first after trimming, so 3/5/1961 becomes 19610305. The
             // empty sex is set on purpose, because a new Inquiry already has one.
             q.cboPtSex_Change("");
             q.txtPtInfo_Change(8, " 3/5/1961 ");
         },
         ptDemos, "DMG*D8*19610305~"},
        {"sex as a word", [](Inquiry& q) { q.cboPtSex_Change(" female"); }, ptDemos, "DMG*D8**F~"},
        {"unknown sex left out",
         [](Inquiry& q) {
             // A sex of U gets no element in the segment, yet the patient page accepts it, as the
             // "unknown sex taken" row of the checks shows.
             q.cboPtSex_Change("U");
             q.txtPtInfo_Change(8, "3/5/1961");
         },
         ptDemos, "DMG*D8*19610305~"},
        {"payer as typed",
         [](Inquiry& q) {
             // The payer keeps its upper and lower case, unlike the patient's and provider's
             // names, and loses just the outer blanks. PI is written together with the id: the row
             // with a name and no id ends after the name.
             q.txtPayerID_Change("P1234");
             q.txtInsInfo_Change(1, "Acme Health ");
         },
         payer, "NM1*PR*2*Acme Health*****PI*P1234~"},
        {"payer empty", [](Inquiry& q) { q.txtPayerID_Change(""); }, payer, "NM1*PR*2~"},
        {"payer name without an id", [](Inquiry& q) { q.txtInsInfo_Change(1, "Acme"); }, payer, "NM1*PR*2*Acme~"},
        {"group trimmed", [](Inquiry& q) { q.txtInsInfo_Change(3, " g-77 "); }, group, "REF*IG*G-77~"},
        {"group of blanks", [](Inquiry& q) { q.txtInsInfo_Change(3, "  "); }, group, ""},
        {"group deleted",
         [](Inquiry& q) {
             // Typing first and deleting afterwards shows that the handler clears a slot that was
             // already built. A bare REF*IG~ must not remain.
             q.txtInsInfo_Change(3, "g");
             q.txtInsInfo_Change(3, "");
         },
         group, ""},
        {"provider person, SSN", smithWithSsn, prvName, "NM1*1P*1*SMITH*JOHN*A***34*AB123~"},
        {"then Tax ID",
         [](Inquiry& q) {
             // Flipping the option after typing swaps the qualifier 34 for 24 and leaves the name
             // and the number as they were.
             smithWithSsn(q);
             q.setSsn(false);
         },
         prvName, "NM1*1P*1*SMITH*JOHN*A***24*AB123~"},
        {"provider organisation",
         [](Inquiry& q) {
             // With no first name the provider is written as entity type 2 instead of 1. The
             // option is not set here, so 24 is also what a new Inquiry starts with.
             q.txtPRVInfo_Change(1, "acme clinic");
             q.txtPRVInfo_Change(8, "AB123");
         },
         prvName, "NM1*1P*2*ACME CLINIC*****24*AB123~"},
        {"first of blanks is an organisation",
         [](Inquiry& q) {
             // Blanks count as no first name once trimmed, so this is type 2 as well. The middle
             // initial is then left out too, although it was typed: SMITH is followed by four
             // empty elements and 24.
             q.txtPRVInfo_Change(1, "  smith ");
             q.txtPRVInfo_Change(2, "  ");
             q.txtPRVInfo_Change(3, "a");
             q.txtPRVInfo_Change(8, "AB123");
         },
         prvName, "NM1*1P*2*SMITH*****24*AB123~"},
        {"provider address empty", [](Inquiry& q) { q.txtPRVInfo_Change(4, ""); }, prvAddress, "N3~N4~"},
        {"ins id before a type", [](Inquiry& q) { q.txtPRVInfo_Change(9, "x1"); }, prvId, "REF*1C*X1~"},
        {"then a type",
         [](Inquiry& q) {
             // The id is first written with the starting type 1C, and the later choice of a type
             // must rewrite it as SY with the same value.
             q.txtPRVInfo_Change(9, "x1");
             q.cboInsIDType_Click("Social Security Number");
         },
         prvId, "REF*SY*X1~"},
        {"ins id emptied", [](Inquiry& q) {
             // Emptying the id clears the whole slot. Choosing a type while the id is empty
             // behaves differently and writes a bare REF*1D~, so the result depends on which
             // handler ran last.
             q.txtPRVInfo_Change(9, "x1");
             q.txtPRVInfo_Change(9, "");
         },
         prvId, ""},
        {"type with empty ins id", [](Inquiry& q) { q.cboInsIDType_Click("Medicaid Provider Number"); }, prvId,
         "REF*1D~"},
        {"chart changes nothing", [](Inquiry& q) { q.txtPtInfo_Change(0, "C1"); }, ptName, ""},
        {"accents folded, pasted line breaks as blanks",
         [](Inquiry& q) { q.txtPtInfo_Change(4, "1 Ch\xE9nier\r\nApt 2\n"); }, ptAddress, "N3*1 CHENIER  APT 2~N4~"},
        {"separator goes in unchanged", [](Inquiry& q) { q.txtPtInfo_Change(1, "a*b"); }, ptName,
         "NM1*IL*1*A*B~"},
    };
    for (const SlotCase& c : cases) {
        // A new Inquiry for each row keeps text and options of one case from leaking into the
        // next.
        Inquiry q;
        c.act(q);
        EXPECT_EQ(c.slot(q), c.expected) << c.name;
    }
}

// A payer route found by look-up overrules a typed insurance name, while a look-up without a
// result takes back less than it gave.
TEST(InquirySlots, PayerLookUpNamesTheCarrierAndThePayer) {
    Inquiry q;
    q.txtPayerID_Change("12345");
    q.txtInsInfo_Change(1, "typed");
    // The route's name replaces "typed" in box 1 and in the payer segment. The id in the segment
    // is still the typed 12345, and the carrier name joins the route's two parts with " - ".
    q.applyPayerRoute(PayerRoute{"ABC", "ACME HEALTH"});
    EXPECT_EQ(q.carrierName, "ABC - ACME HEALTH");
    EXPECT_EQ(q.insInfo[1], "ACME HEALTH");
    EXPECT_EQ(q.payerSeg, "NM1*PR*2*ACME HEALTH*****PI*12345~");
    // Without a route the carrier name is emptied, but the insurance name stays, so the user does
    // not lose the text in the box.
    q.applyPayerRoute(std::nullopt);
    EXPECT_EQ(q.carrierName, "");
    EXPECT_EQ(q.insInfo[1], "ACME HEALTH");
}

// The mode sets the direction: D, Desc and Description turn a code into its text, and an empty
// mode turns a text into its code. Matching is exact in case and in the apostrophe, where \x92 is
// the curly one of Windows-1252. Anything that does not match gives an empty string, including a
// mode of "d".
TEST(PrvIDType, TranslatesBothWaysExactly) {
    const struct {
        const char* text;
        const char* mode;
        const char* expected;
    } cases[] = {
        {"1C", "D", "Medicare Provider Number"},
        {"HPI", "Desc", "National Provider Id"},
        {"TJ", "Description", "Federal Taxpayer\x92s Id"},
        {"Medicare Provider Number", "", "1C"},
        {"Federal Taxpayer\x92s Id", "", "TJ"},
        {"Federal Taxpayer's Id", "", ""},
        {"medicare provider number", "", ""},
        {"1C", "d", ""},
        {"ZZ", "D", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrvIDType(c.text, c.mode), c.expected) << c.text << "/" << c.mode;
}

// A complete inquiry that passes every check.
Inquiry complete() {
    // The sex and the self-insured option are not set here. The row test relies on a new Inquiry
    // starting with M and self-insured.
    Inquiry q;
    // The position in the array is the index of the box, from the chart at 0 to the birth date at
    // 8. Reordering these texts would move them into other boxes.
    const char* pt[] = {"C1", "Doe", "John", "Q", "1 Main St", "Dayton", "OH", "45402", "3/5/1961"};
    for (int i = 0; i <= 8; ++i) q.txtPtInfo_Change(i, pt[i]);
    // Box 0 stays empty. Boxes 8 and 9 are the primary id and the insurance id, which end up in
    // the name segment and the REF segment.
    const char* prv[] = {"", "Smith", "Ann", "B", "2 Oak St", "Dayton", "OH", "45403", "311223344", "P99"};
    for (int i = 0; i <= 9; ++i) q.txtPRVInfo_Change(i, prv[i]);
    q.txtPayerID_Change("12345");
    q.txtInsInfo_Change(1, "Medicare");
    // W1 has exactly the two characters that an insured id needs; the one-character W is refused
    // in a row below.
    q.txtInsInfo_Change(2, "W1");
    return q;
}

// Makes the inquiry one for a dependent with a full guarantor. A row that wants a bad guarantor
// box must call this first and then overwrite the box, or the good value would replace the bad
// one.
void guarantor(Inquiry& q) {
    q.setSelfInsured(false);
    const char* g[] = {"", "Roe", "Ann", "M", "3 Elm St", "Xenia", "OH", "45385", "1/2/1960"};
    // Starts at 1, so the empty text at index 0 just keeps the array in step with the box numbers.
    for (int i = 1; i <= 8; ++i) q.txtGuarantorInfo_Change(i, g[i]);
}

// One row of the check table: act spoils a complete inquiry in one or two places, so a refusal can
// be traced to that change.
struct CheckCase {
    const char* name;
    int page;  // -1: Add
    std::function<void(Inquiry&)> act;
    // Matched against the start of the message, so a row can give just enough text to tell which
    // check spoke.
    const char* expectedStart;  // nullptr: passes
};

// Next checks the boxes of one page and Add checks the inquiry as a whole. Both give back the
// first refusal they meet, so rows with two faults fix the order of the checks.
TEST(InquiryChecks, NextAndAddRefuseInTheirOrder) {
    const CheckCase cases[] = {
        {"patient middle", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(3, ""); },
         "Not all patient information was entered in: the Middle box is empty. This information is required"},
        {"patient zip named", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(7, ""); },
         "Not all patient information was entered in: the Zip Code box is empty."},
        {"empty birth date is incomplete", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(8, ""); },
         "Not all patient information was entered in: the Birth Date box is empty."},
        {"one-letter city", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(5, " X "); },
         "The patient's City must be at least 2 characters long in an eligibility request; \"X\" is too short."},
        {"two-digit zip", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(7, "45"); },
         "The patient's Zip Code must be at least 3 characters long"},
        {"a province code", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(6, "QC"); }, nullptr},
        {"unknown sex taken", kPatient, [](Inquiry& q) { q.cboPtSex_Change("U"); }, nullptr},
        {"a letter Windows-1252 cannot hold", kPatient,
         [](Inquiry& q) { q.setUnsendable(RequestBox::Patient, 1, UnsendableLetter{3, 0x142}); },
         "The patient's Last Name holds a letter that an eligibility request cannot carry: character 3 (Unicode "
         "U+0142)."},
        {"the letter replaced", kPatient,
         [](Inquiry& q) {
             // The letter is reported beside the box text as its position and Unicode value.
             // Passing nullopt withdraws the report, and the page must then pass, or a corrected
             // box would go on blocking the user.
             q.setUnsendable(RequestBox::Patient, 1, UnsendableLetter{3, 0x142});
             q.setUnsendable(RequestBox::Patient, 1, std::nullopt);
         },
         nullptr},
        {"a blank middle is empty", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(3, " "); }, "Not all patient"},
        // A character with no plain form is named, never dropped; an accent folds.
        {"a fraction in the address", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(4, "1\xBD" " OAK ST"); },
         "The patient's Address holds \"\xBD\" (character code 189), which cannot be sent"},
        {"a euro sign in the name", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, "DOE\x80"); },
         "The patient's Last Name holds \"\x80\" (character code 128)"},
        {"signs in the city", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(5, "D\xB0\xAE\xAA\xA7"); },
         "The patient's City holds \"\xB0\" (character code 176), \"\xAE\" (character code 174), \"\xAA\" "
         "(character code 170) and \"\xA7\" (character code 167)"},
        {"a control character", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, "DO\x07" "E"); },
         "The patient's Last Name holds character code 7"},
        {"an accent folds", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, "M\xDCLLER"); }, nullptr},
        {"pipe in the city", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(5, "Day|ton"); },
         "The patient's City holds \"|\", which cannot be sent"},
        {"state as a word", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(6, "Ohio"); },
         "The patient's State must be a two-letter state code"},
        {"state code in any case", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(6, " oh "); }, nullptr},
        {"sex as a word", kPatient, [](Inquiry& q) { q.cboPtSex_Change("MALE"); }, nullptr},
        {"sex not a code", kPatient, [](Inquiry& q) { q.cboPtSex_Change("X"); }, "The patient's Sex must be M"},
        {"last name too long", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, std::string(36, 'A')); },
         "The patient's Last Name is longer than the 35 characters"},
        {"last name at its length", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, std::string(35, 'A') + " "); },
         nullptr},
        {"chart and sex not needed", kPatient,
         [](Inquiry& q) {
             // Emptying both at once shows that neither is required, while an empty middle name,
             // zip or birth date is refused.
             q.txtPtInfo_Change(0, "");
             q.cboPtSex_Change("");
         },
         nullptr},
        {"no date", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(8, "someday"); }, "Information about this patient"},
        {"today passes", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(8, "3/5/2024"); }, nullptr},
        {"tomorrow fails", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(8, "3/6/2024"); }, "Patient's Date of Birth"},
        {"separator in a name", kPatient, [](Inquiry& q) { q.txtPtInfo_Change(1, "Doe~"); },
         "The patient's Last Name holds"},
        {"self insured skips the subscriber", kSubscriber, [](Inquiry& q) { q.txtGuarantorInfo_Change(8, "x"); },
         nullptr},
        {"guarantor future", kSubscriber,
         [](Inquiry& q) {
             // The helper fills in a valid birth date, so the future one has to be typed after it.
             // All other guarantor boxes are full, which keeps the "not all required" message out
             // of the way.
             guarantor(q);
             q.txtGuarantorInfo_Change(8, "12/31/2030");
         },
         "Guarantor's Date of Birth"},
        {"guarantor incomplete", kSubscriber,
         [](Inquiry& q) {
             // Box 5 is the city, and the message has to name it. The check applies here because
             // the helper turned self-insured off.
             guarantor(q);
             q.txtGuarantorInfo_Change(5, "");
         },
         "You have specified a guarantor for this patient, but not all required guarantor information is present: "
         "the City box is empty. This information"},
        {"guarantor's letter", kSubscriber,
         [](Inquiry& q) {
             // The guarantor helper leaves all boxes valid, so the reported letter alone causes
             // the refusal.
             guarantor(q);
             q.setUnsendable(RequestBox::Guarantor, 2, UnsendableLetter{1, 0x141});
         },
         "The guarantor's First holds a letter"},
        {"guarantor's one-digit zip", kSubscriber,
         [](Inquiry& q) {
             // The zip needs three characters for the guarantor just as for the patient, so a
             // single digit is present but too short.
             guarantor(q);
             q.txtGuarantorInfo_Change(7, "4");
         },
         "The guarantor's Zip Code must be at least 3"},
        {"payer id before name", kPayer,
         [](Inquiry& q) {
             // Both boxes are empty and the payer id is reported first. An empty name alone gives
             // "Please specify the name" in the Add rows.
             q.txtPayerID_Change("");
             q.txtInsInfo_Change(1, "");
         },
         "Please choose an insurance"},
        {"insured id", kPayer, [](Inquiry& q) { q.txtInsInfo_Change(2, ""); }, "A Patient Insured ID"},
        {"one-character member id", kPayer, [](Inquiry& q) { q.txtInsInfo_Change(2, "W"); },
         "The Insured ID must be at least 2 characters long"},
        {"one-character payer id", kPayer, [](Inquiry& q) { q.txtPayerID_Change("1"); },
         "The Payer ID must be at least 2 characters long"},
        {"a letter in the insurance name", kPayer,
         [](Inquiry& q) { q.setUnsendable(RequestBox::Insurance, 1, UnsendableLetter{5, 0x15A}); },
         "The Insurance Name holds a letter that an eligibility request cannot carry: character 5 (Unicode U+015A)"},
        {"insured id of blanks", kPayer, [](Inquiry& q) { q.txtInsInfo_Change(2, "   "); }, "A Patient Insured ID"},
        {"payer id too long", kPayer, [](Inquiry& q) { q.txtPayerID_Change("1234567890123456"); },
         "The Payer ID is longer than the 15"},
        {"group id not needed", kPayer, [](Inquiry& q) { q.txtInsInfo_Change(3, ""); }, nullptr},
        {"colon in the group", kPayer, [](Inquiry& q) { q.txtInsInfo_Change(3, "G:1"); }, "The Group ID holds"},
        {"provider middle", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(3, ""); },
         "Provider information is incomplete: the Middle box is empty. This information is required"},
        {"provider's one-letter city", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(5, "D"); },
         "The provider's City must be at least 2"},
        {"provider's one-character primary id", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(8, "3"); },
         "The provider's Primary ID must be at least 2"},
        {"provider ins id", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(9, ""); }, "A Provider Insurance ID"},
        {"caret in the provider's address", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(4, "2^Oak"); },
         "The provider's Address holds \"^\""},
        {"provider ins id too long", kProvider, [](Inquiry& q) { q.txtPRVInfo_Change(9, std::string(31, '9')); },
         "The provider's Ins ID is longer than the 30"},
        {"pos without code", kService,
         [](Inquiry& q) {
             // Two things are wrong: the place has no code, and SubmitOther for the type asks for
             // a CPT. The place must be reported first.
             q.posChoice = ServiceChoice::SubmitCode;
             q.pos = "";
             q.tosChoice = ServiceChoice::SubmitOther;
         },
         "You either need to specify a Place"},
        {"icd9 reported before cpt", kService,
         [](Inquiry& q) {
             // SubmitOther for the place asks for an ICD9 and for the type it asks for a CPT. The
             // "cpt" row sets the type alone and gets the CPT message, so this one fixes which
             // comes first.
             q.posChoice = ServiceChoice::SubmitOther;
             q.tosChoice = ServiceChoice::SubmitOther;
         },
         "You either need to specify an ICD9"},
        {"tos", kService, [](Inquiry& q) {
             // The code is emptied explicitly, so the row does not depend on what a new Inquiry
             // holds.
             q.tosChoice = ServiceChoice::SubmitCode;
             q.tos = "";
         },
         "You either need to specify a Type"},
        {"cpt", kService, [](Inquiry& q) { q.tosChoice = ServiceChoice::SubmitOther; }, "You either need to specify a CPT"},
        {"nothing to submit", kService, [](Inquiry&) {}, nullptr},
        // Add: patient and provider index by index.
        {"provider last before patient city", -1,
         [](Inquiry& q) {
             // Add goes through patient and provider side by side: provider box 1 comes before
             // patient box 5. Checking the whole patient first would report the city instead.
             q.txtPRVInfo_Change(1, "");
             q.txtPtInfo_Change(5, "");
         },
         "Provider information"},
        {"patient last first", -1,
         [](Inquiry& q) {
             // The reverse of the row above: patient box 1 comes before provider box 2, so the
             // patient is reported.
             q.txtPRVInfo_Change(2, "");
             q.txtPtInfo_Change(1, "");
         },
         "Not all patient"},
        {"guarantor date before the patient's", -1,
         [](Inquiry& q) {
             // Both birth dates lie after kToday, and the guarantor's is the one reported. The
             // patient's would be named if the two future tests changed places.
             guarantor(q);
             q.txtGuarantorInfo_Change(8, "1/1/2030");
             q.txtPtInfo_Change(8, "1/1/2030");
         },
         "Guarantor's Date"},
        {"patient no date before the future test", -1, [](Inquiry& q) { q.txtPtInfo_Change(8, "x"); },
         "Information about this patient"},
        {"ins id before the payer id", -1,
         [](Inquiry& q) {
             // The provider's insurance id is tested before the payer id, so emptying both must
             // give the provider's message.
             q.txtPRVInfo_Change(9, "");
             q.txtPayerID_Change("");
         },
         "A Provider Insurance ID"},
        {"payer id", -1, [](Inquiry& q) { q.txtPayerID_Change(""); }, "Please choose"},
        {"insurance name", -1, [](Inquiry& q) { q.txtInsInfo_Change(1, ""); }, "Please specify the name"},
        {"insured id last", -1, [](Inquiry& q) { q.txtInsInfo_Change(2, ""); }, "A Patient Insured ID"},
        {"unused guarantor not checked", -1, [](Inquiry& q) { q.txtGuarantorInfo_Change(1, "x*"); }, nullptr},
        {"separator in the provider's id", -1, [](Inquiry& q) { q.txtPRVInfo_Change(9, "P*9"); },
         "The provider's Ins ID holds"},
        {"complete", -1, [](Inquiry&) {}, nullptr},
    };
    for (const CheckCase& c : cases) {
        // Each row gets its own complete inquiry, because act changes it.
        Inquiry q = complete();
        c.act(q);
        // A negative page selects Add. Both calls receive kToday, so no result depends on the
        // clock.
        const auto refusal = c.page < 0 ? q.addRefusal(kToday) : q.nextRefusal(c.page, kToday);
        if (!c.expectedStart) {
            EXPECT_FALSE(refusal) << c.name << ": " << refusal.value_or("");
        } else {
            // Stops the test when there is no refusal, because the next line dereferences it. The
            // rows after a failed one are then not run.
            ASSERT_TRUE(refusal) << c.name;
            // Searching backwards from position 0 can match just at the start, so a result of 0
            // means that the message begins with the expected text.
            EXPECT_EQ(refusal->rfind(c.expectedStart, 0), 0u) << c.name << ": " << *refusal;
        }
    }
}

// Checks who goes into which loop. A self-insured patient fills the subscriber loop and leaves the
// patient loop empty; for a dependent the guarantor is the subscriber and the patient gets a loop
// of their own.
TEST(InquiryRow, CarriesTheGroupsOfTheSubscriberAndThePatient) {
    Inquiry self = complete();
    self.txtInsInfo_Change(3, "G1");
    // Set directly, without a payer look-up. The row's carrier abbreviation is the first two
    // characters, so "ABC - ACME" gives AB, and an empty name gives an empty abbreviation below.
    self.carrierName = "ABC - ACME";
    const RequestRow row = self.requestRow();
    EXPECT_EQ(row.chart, "C1");
    // The readable names keep the case as typed, unlike the segments. The patient's includes the
    // middle initial and the provider's does not.
    EXPECT_EQ(row.patient, "Doe, John Q");
    // With no guarantor both names are empty, and just the separator between them is left.
    EXPECT_EQ(row.guarantor, ", ");
    EXPECT_EQ(row.provider, "Smith, Ann");
    EXPECT_EQ(row.carrierAbbr, "AB");
    EXPECT_EQ(row.payerLoop, "NM1*PR*2*Medicare*****PI*12345~");
    // The loop joins the slots in a fixed order: name, id, address. The subscriber loop likewise
    // puts the group's REF between the name and the address.
    EXPECT_EQ(row.prvLoop, "NM1*1P*1*SMITH*ANN*B***24*311223344~REF*1C*P99~N3*2 OAK ST~N4*DAYTON*OH*45403~");
    EXPECT_EQ(row.sbrLoop, "NM1*IL*1*DOE*JOHN*Q***MI*W1~REF*IG*G1~N3*1 MAIN ST~N4*DAYTON*OH*45402~DMG*D8*19610305*M~");
    EXPECT_EQ(row.patLoop, "");
    EXPECT_EQ(row.otherLoop, "");

    Inquiry dependent = complete();
    dependent.txtInsInfo_Change(3, "G1");
    // The insured id was typed in complete(), before the switch to a dependent, and must still
    // move from the patient's name to the guarantor's.
    guarantor(dependent);
    const RequestRow two = dependent.requestRow();
    EXPECT_EQ(two.carrierAbbr, "");
    EXPECT_EQ(two.guarantor, "Roe, Ann");
    EXPECT_EQ(two.sbrLoop, "NM1*IL*1*ROE*ANN*M***MI*W1~REF*IG*G1~N3*3 ELM ST~N4*XENIA*OH*45385~DMG*D8*19600102*M~");
    // The dependent's loop has neither the insured id nor the group; both stand in the subscriber
    // loop above.
    EXPECT_EQ(two.patLoop, "NM1*03*1*DOE*JOHN*Q~N3*1 MAIN ST~N4*DAYTON*OH*45402~DMG*D8*19610305*M~");
}

// Preparing the next inquiry clears what belongs to one patient and keeps the provider.
TEST(InquirySetUp, EmptiesThePatientSubscriberAndPayerAndKeepsTheProvider) {
    Inquiry q = complete();
    guarantor(q);
    q.txtInsInfo_Change(3, "G1");
    q.cboInsIDType_Click("Medicaid Provider Number");
    // F differs from the M of a new Inquiry, so the later check can tell a kept sex from one set
    // back to its start.
    q.cboPtSex_Change("F");
    q.posChoice = ServiceChoice::SubmitCode;
    q.carrierName = "MC - MEDICARE";
    // A copy taken before the call, to compare the provider's boxes and segment with afterwards.
    const Inquiry before = q;
    q.setUp();
    EXPECT_TRUE(q.selfInsured);
    EXPECT_EQ(q.posChoice, ServiceChoice::DoNotSubmit);
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(q.ptInfo[static_cast<std::size_t>(i)], "");
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(q.guarantorInfo[static_cast<std::size_t>(i)], "");
    EXPECT_EQ(q.payerId, "");
    EXPECT_EQ(q.carrierName, "");
    // The sex choice survives, yet the demographics slot is emptied below. The two are out of step
    // until a handler rebuilds the slot.
    EXPECT_EQ(q.ptSex, "F");
    // The payer slot is the exception among the cleared ones: it holds the bare segment that an
    // emptied payer id gives, not an empty string.
    EXPECT_EQ(q.payerSeg, "NM1*PR*2~");
    for (const std::string* slot : {&q.ptNameSeg, &q.ptAddressSeg, &q.ptDemos, &q.sbrNameSeg, &q.sbrAddressSeg,
                                    &q.sbrDemos, &q.insuredGroupSeg})
        EXPECT_EQ(*slot, "");
    EXPECT_EQ(q.prvInfo, before.prvInfo);
    EXPECT_EQ(q.prvNameSeg, before.prvNameSeg);
    // The chosen type outlives the call together with the id, so the segment still has 1D and not
    // the starting 1C.
    EXPECT_EQ(q.prvIdSeg, "REF*1D*P99~");
    EXPECT_EQ(q.insIdType, "1D");
}

}  // namespace
}  // namespace qm::eligibility
