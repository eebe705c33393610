/*
 * Builds X12 837 claim files segment by segment through a SegmentWriter, which adds the
 * terminators, counts the segments and, when it has a file, passes the text on in blocks. An
 * interchange is written strictly in order: envelope start, submitter and billing provider,
 * subscribers with their claims, and the envelope end with the same control number. The billing
 * provider takes HL 1, so each builder numbers the levels below it from 2 on. The realistic file
 * takes its varying data from draw, which depends on nothing but claim number and salt, so the
 * output repeats from run to run.
 */
#include "claim_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <fstream>
#include <stdexcept>

namespace qm::bench {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Segments, each followed by "~" and a line break; with a file they go out
// in blocks of about a megabyte.
class SegmentWriter {
public:
    // Without a file the whole text stays in memory for text(); writeOut must not be called then,
    // as file_ is null.
    SegmentWriter() = default;
    explicit SegmentWriter(std::ofstream& file) : file_(&file) {}

    void add(const std::string& segment) {
        text_ += segment;
        text_ += "~\r\n";
        ++count_;
        if (file_ && text_.size() >= kBlockBytes) writeOut();
    }
    // The file builders call this once more after the last segment, since what is left below
    // kBlockBytes would otherwise never reach the file.
    void writeOut() {
        file_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }
    int count() const { return count_; }
    std::string& text() { return text_; }

private:
    std::ofstream* file_ = nullptr;
    std::string text_;
    int count_ = 0;
};

// ISA (its terminator left to the writer), GS and ST of interchange `control`.
void addEnvelopeStart(SegmentWriter& w, const Payer& payer, int control) {
    std::string receiver = payer.receiverId;
    // ISA elements have fixed widths, and the receiver id takes 15 characters: "12345" gets ten
    // blanks behind it, and a longer id would be cut. GS carries it unpadded.
    receiver.resize(15, ' ');
    char number[16];
    // The ISA control number has nine digits, so control 1 gives 000000001; GS takes the plain
    // number and ST puts 000 in front.
    std::snprintf(number, sizeof number, "%09d", control);
    const std::string n = std::to_string(control);
    w.add("ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*" + receiver + "*261212*0930*U*00401*" + number +
          "*0*P*:");
    w.add("GS*HC*QMSUBMIT01*" + std::string(payer.receiverId) + "*20261212*0930*" + n + "*X*004010X098A1");
    w.add("ST*837*000" + n);
}

// From the transmission type to the billing provider's secondary id.
void addSubmitterThroughBillingProvider(SegmentWriter& w, const Payer& payer) {
    w.add("REF*87*004010X098A1");
    w.add("NM1*41*2*SUNNYDALE BILLING SERVICE*****46*QMSUBMIT01");
    w.add("PER*IC*TERRY BILLER*TE*5555550100");
    w.add("NM1*40*2*" + std::string(payer.name) + "*****46*" + payer.receiverId);
    w.add("HL*1**20*1");
    w.add("PRV*BI*ZZ*207Q00000X");
    w.add("NM1*85*2*SUNNYDALE FAMILY CLINIC*****24*990000001");
    w.add("N3*100 MAPLE AVENUE");
    w.add("N4*SPRINGFIELD*OH*45501");
    w.add("REF*1C*PV0000001");
}

// The subscriber loop opened by claim `claim` (numbered through the file).
void addSubscriber(SegmentWriter& w, const Payer& payer, int hl, int claim, const std::string& lastName) {
    const std::string member = std::to_string(100000 + claim);
    w.add("HL*" + std::to_string(hl) + "*1*22*0");
    w.add("SBR*P*18*GRP100******MB");
    w.add("NM1*IL*1*" + lastName + "*ALEX*Q***MI*" + member + "A");
    w.add("N3*" + std::to_string(claim % 900 + 1) + " OAK STREET");
    w.add("N4*SPRINGFIELD*OH*45502");
    w.add("DMG*D8*19600115*F");
    w.add("NM1*PR*2*" + std::string(payer.name) + "*****PI*" + payer.receiverId);
}

// `control` must be the one given to addEnvelopeStart, because SE, GE and IEA repeat the numbers
// of ST, GS and ISA.
void addEnvelopeEnd(SegmentWriter& w, int control, int transactionSegments) {
    const std::string n = std::to_string(control);
    w.add("SE*" + std::to_string(transactionSegments) + "*000" + n);
    w.add("GE*1*" + n);
    w.add("IEA*1*00000000" + n);
}

}  // namespace

void writeProfessionalFile(const std::filesystem::path& file, int claims, const std::vector<Payer>& payers,
                           bool decimalCharge) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    SegmentWriter w(out);
    const int count = static_cast<int>(payers.size());
    int claim = 0;
    for (int p = 0; p < count; ++p) {
        const Payer& payer = payers[std::size_t(p)];
        // 10 claims for 3 payers give 4, 3 and 3: the remainder of 1 goes to the payers with p
        // below it.
        const int mine = claims / count + (p < claims % count ? 1 : 0);
        addEnvelopeStart(w, payer, p + 1);
        w.add("BHT*0019*00*" + std::to_string(p + 1) + "*20261212*0930*CH");
        addSubmitterThroughBillingProvider(w, payer);
        int hl = 1;
        for (int c = 0; c < mine; ++c) {
            ++claim;
            // c starts again at 0 for each payer, so the first claim of an interchange always has
            // a subscriber before it; with an odd share the last subscriber has one claim. claim
            // runs on through the file and keeps member ids and claim numbers distinct.
            if (c % 2 == 0) addSubscriber(w, payer, ++hl, claim, "PATIENT" + std::to_string(100000 + claim));
            w.add("CLM*CH" + std::to_string(claim) + "*150***11::1*Y*A*Y*Y*C");
            w.add("DTP*431*D8*20261120");
            w.add("HI*BK:4019*BF:25000");
            w.add("NM1*DN*1*WELBY*MARCUS****XX*1000000004");
            for (int line = 1; line <= 2; ++line) {
                w.add("LX*" + std::to_string(line));
                if (line == 1)
                    w.add(decimalCharge ? "SV1*HC:99213:25*100.00*UN*1***1" : "SV1*HC:99213:25*100*UN*1***1");
                else
                    w.add("SV1*HC:81002*50*UN*1***1");
                w.add("DTP*472*D8*20261201");
                w.add("REF*6R*" + std::to_string(claim) + "000" + std::to_string(line));
            }
        }
        addEnvelopeEnd(w, p + 1, 0);
    }
    w.writeOut();
    // Write errors stay set in the stream, so this one check also covers the blocks written
    // earlier in the loop.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string cleanMedicareFile(int claims) {
    SegmentWriter w;
    w.text().reserve(static_cast<std::size_t>(claims) * 420);
    addEnvelopeStart(w, kMedicarePartB, 1);
    // The count is 3 here, so this is 2. For one claim the final count is 3 envelope, 1 BHT, 10
    // provider, 7 subscriber and 5 claim segments, 26 in all; SE then gets 26 - 2 + 1 = 25, the 1
    // being SE itself, not yet written.
    const int beforeTransaction = w.count() - 1;  // ISA and GS
    w.add("BHT*0019*00*000001*20261212*0930*CH");
    addSubmitterThroughBillingProvider(w, kMedicarePartB);
    int hl = 1;
    for (int claim = 1; claim <= claims; ++claim) {
        if (claim % 2 == 1) addSubscriber(w, kMedicarePartB, ++hl, claim, "PATIENT");
        w.add("CLM*CH" + std::to_string(claim) + "*150***11::1*Y*A*Y*Y*C");
        w.add("HI*BK:4019");
        w.add("LX*1");
        w.add("SV1*HC:99213*150*UN*1***1");
        w.add("DTP*472*D8*20261201");
    }
    // ST to SE, both counted.
    addEnvelopeEnd(w, 1, w.count() - beforeTransaction + 1);
    // text() gives a reference to a member, so without the move the whole file would be copied on
    // return.
    return std::move(w.text());
}


// ---- the realistic file ----

namespace {

// A number drawn for claim `claim` and purpose `salt`: the same on every run.
std::uint64_t draw(int claim, int salt) {
    // The shift leaves the low 8 bits to the salt, so with salts up to 255 no two claims share an
    // input: claim 2 with salt 4 gives 516 before the constant is added. Unsigned overflow in
    // these steps simply wraps.
    std::uint64_t x = (static_cast<std::uint64_t>(claim) << 8) + static_cast<std::uint64_t>(salt) +
                      0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

template <std::size_t N>
const char* pick(const char* const (&list)[N], int claim, int salt) {
    return list[draw(claim, salt) % N];
}

constexpr const char* kLastNames[] = {"SMITH",  "JOHNSON", "WILLIAMS", "BROWN",    "JONES",    "GARCIA",  "MILLER",
                                      "DAVIS",  "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ",  "GONZALEZ", "WILSON",
                                      "ANDERSON", "THOMAS", "TAYLOR",  "MOORE",    "JACKSON",  "MARTIN",  "LEE",
                                      "PEREZ",  "THOMPSON", "WHITE",   "HARRIS",   "SANCHEZ",  "CLARK",   "RAMIREZ",
                                      "LEWIS",  "ROBINSON", "O'NEIL",  "VAN DYKE"};
constexpr const char* kFirstNames[] = {"JAMES", "MARY",  "ROBERT", "PATRICIA", "JOHN",   "JENNIFER", "MICHAEL",
                                       "LINDA", "DAVID", "ELIZABETH", "WILLIAM", "BARBARA", "RICHARD", "SUSAN",
                                       "JOSEPH", "JESSICA", "THOMAS", "SARAH", "CHARLES", "KAREN", "ALEX"};
constexpr const char* kStreets[] = {"OAK STREET",   "MAPLE AVENUE", "PINE ROAD",     "CEDAR COURT", "ELM STREET",
                                    "BIRCH LANE",   "SPRUCE WAY",   "WALNUT DRIVE",  "HICKORY BLVD", "MAIN STREET",
                                    "CHESTNUT AVE", "LAKEVIEW TERRACE", "RIVER ROAD", "HIGHLAND PARKWAY"};
struct Place {
    const char* city;
    const char* zip;
};
constexpr Place kPlaces[] = {{"SPRINGFIELD", "45502"}, {"DAYTON", "45402"},    {"COLUMBUS", "43215"},
                             {"XENIA", "45385"},       {"URBANA", "43078"},    {"FAIRBORN", "45324"},
                             {"BEAVERCREEK", "45431"}, {"YELLOW SPRINGS", "45387"}};

// Diagnoses and the procedures billed with them: the procedures MC's
// cross-check table lists accept every diagnosis of their group; the others
// are not listed there.
struct CareGroup {
    // The same code twice means one diagnosis: writeRealisticFile then writes no second one.
    const char* diagnoses[2];
    // A claim with n service lines bills the first n of these, so all four must be filled.
    const char* procedures[4];
    int charges[4];  // in cents, by procedure
};
constexpr CareGroup kCare[] = {
    {{"4019", "25000"}, {"99213", "36415", "81002", "93000"}, {9500, 1250, 1000, 4575}},
    {{"4659", "4660"}, {"99212", "87880", "94640", "99212"}, {6500, 2800, 3550, 6500}},
    {{"7840", "78900"}, {"99214", "74000", "81002", "96372"}, {14000, 8000, 1000, 2500}},
    {{"V700", "V700"}, {"99396", "81002", "90658", "90471"}, {21000, 1000, 3200, 2500}},
    {{"4010", "4010"}, {"99213", "93000", "80053", "99213"}, {9500, 4575, 3300, 9500}},
};

// Cents as an 837 amount: "95", "12.5" or "45.75"; one amount in six written
// with its zero decimals ("95.00"), as some practice systems do.
std::string amountText(int cents, bool zeroDecimals) {
    std::string text = std::to_string(cents / 100);
    const int rest = cents % 100;
    if (rest == 0) return zeroDecimals ? text + ".00" : text;
    char decimals[4];
    std::snprintf(decimals, sizeof decimals, "%02d", rest);
    text += '.';
    text += decimals;
    // rest is not 0 here, so at most one zero can be dropped: 1250 gives 12.50 and then 12.5,
    // while 5 gives 0.05.
    if (text.back() == '0') text.pop_back();
    return text;
}

std::string dateText(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// The name, address and birth date segments of a person (subscriber or
// dependent patient) of claim `claim`; `salt` tells the persons apart.
void addPerson(SegmentWriter& w, const std::string& nameHead, int claim, int salt, const std::string& idTail) {
    // Uses the salts from salt to salt + 9, so two persons of a claim need starts at least ten
    // apart; the callers use 10 and 30, and 20 to 23 go to the service lines.
    std::string name = nameHead + pick(kLastNames, claim, salt) + "*" + pick(kFirstNames, claim, salt + 1);
    if (draw(claim, salt + 2) % 3 == 0) name += std::string("*") + static_cast<char>('A' + draw(claim, salt + 3) % 26);
    // The same draw as above decides the asterisks: with or without a middle initial, the id
    // qualifier must land in the eighth element of NM1.
    w.add(idTail.empty() ? name : name + (draw(claim, salt + 2) % 3 == 0 ? "***" : "****") + idTail);
    std::string street = "N3*" + std::to_string(draw(claim, salt + 4) % 9899 + 1) + " " + pick(kStreets, claim, salt + 5);
    if (draw(claim, salt + 6) % 5 == 0) street += "*APT " + std::to_string(draw(claim, salt + 7) % 40 + 1);
    w.add(street);
    const Place& place = kPlaces[draw(claim, salt + 8) % std::size(kPlaces)];
    w.add(std::string("N4*") + place.city + "*OH*" + place.zip);
    // One draw is split into 80 years, 12 months, 28 days and the sex; 960 is 80 * 12 and 26880 is
    // 960 * 28. A draw of 1000 gives 19700102 and M. Days stop at 28 so that the date exists in
    // every month.
    const std::uint64_t birth = draw(claim, salt + 9);
    w.add("DMG*D8*" + dateText(1930 + static_cast<int>(birth % 80), static_cast<int>(birth / 80 % 12) + 1,
                               static_cast<int>(birth / 960 % 28) + 1) +
          (birth / 26880 % 2 ? "*F" : "*M"));
}

}  // namespace

void writeRealisticFile(const std::filesystem::path& file, int claims) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    SegmentWriter w(out);
    const Payer payers[] = {kMedicarePartB, kBlueShield, kCommercialPayer};
    // The last share is what the other two leave, so rounding loses no claim: 7 gives 3, 2 and 2.
    // With 1 claim the first two payers get interchanges without claims.
    const int shares[] = {claims / 2, claims * 3 / 10, claims - claims / 2 - claims * 3 / 10};
    int claim = 0;
    for (int p = 0; p < 3; ++p) {
        const Payer& payer = payers[p];
        addEnvelopeStart(w, payer, p + 1);
        // Since ST is already in stAt, the later count less stAt leaves out both ST and the
        // unwritten SE, hence the 2 added at the end of the loop.
        const int stAt = w.count();  // ST is the last segment written
        w.add("BHT*0019*00*" + std::to_string(p + 1) + "*20261212*0930*CH");
        addSubmitterThroughBillingProvider(w, payer);
        int hl = 1;
        for (int c = 0; c < shares[p]; ++c) {
            ++claim;
            // Kept because a dependent takes the next number and must name this one as its parent.
            const int subscriberHl = ++hl;
            const bool dependent = draw(claim, 1) % 8 == 0;
            w.add("HL*" + std::to_string(subscriberHl) + "*1*22*" + (dependent ? "1" : "0"));
            w.add(dependent ? "SBR*P**GRP" + std::to_string(draw(claim, 2) % 9000 + 1000) + "******CI"
                            : "SBR*P*18*GRP" + std::to_string(draw(claim, 2) % 9000 + 1000) + "******MB");
            char member[16];
            std::snprintf(member, sizeof member, "%09llu", static_cast<unsigned long long>(draw(claim, 3) % 1000000000));
            addPerson(w, "NM1*IL*1*", claim, 10, std::string("MI*") + member + "A");
            w.add("NM1*PR*2*" + std::string(payer.name) + "*****PI*" + payer.receiverId);
            if (dependent) {
                w.add("HL*" + std::to_string(++hl) + "*" + std::to_string(subscriberHl) + "*23*0");
                w.add("PAT*19");
                addPerson(w, "NM1*QC*1*", claim, 30, "");
            }

            const CareGroup& care = kCare[draw(claim, 4) % std::size(kCare)];
            const int lines = static_cast<int>(draw(claim, 5) % 4) + 1;
            const int month = static_cast<int>(draw(claim, 6) % 11) + 1, day = static_cast<int>(draw(claim, 7) % 27) + 1;
            int total = 0;
            std::string serviceLines;
            // CLM comes before its service lines but needs their sum, so the units are worked out
            // here and again below, and both rules must agree. Three lines of the first care group
            // give 9500 + 2 * 1250 + 1000 = 13000, written as 130.
            for (int line = 0; line < lines; ++line) total += care.charges[line] * (line == 1 && lines > 2 ? 2 : 1);
            w.add("CLM*PCN" + std::to_string(700000 + claim) + "*" + amountText(total, false) + "***11::1*Y*A*Y*Y*C");
            if (draw(claim, 8) % 4 == 0) w.add("DTP*431*D8*" + dateText(2026, month, day));
            const bool second = care.diagnoses[1] != std::string_view(care.diagnoses[0]) && draw(claim, 9) % 2;
            w.add(std::string("HI*BK:") + care.diagnoses[0] + (second ? std::string("*BF:") + care.diagnoses[1] : ""));
            for (int line = 0; line < lines; ++line) {
                const int units = line == 1 && lines > 2 ? 2 : 1;
                w.add("LX*" + std::to_string(line + 1));
                w.add(std::string("SV1*HC:") + care.procedures[line] + "*" +
                      amountText(care.charges[line] * units, draw(claim, 20 + line) % 6 == 0) + "*UN*" +
                      std::to_string(units) + "***1");
                // Later lines fall on later days up to the 28th: from day 27, four lines get 27,
                // 28, 28 and 28.
                w.add("DTP*472*D8*" + dateText(2026, month, std::min(day + line, 28)));
            }
        }
        // ST to SE, both counted.
        addEnvelopeEnd(w, p + 1, w.count() - stAt + 2);
    }
    w.writeOut();
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace qm::bench
