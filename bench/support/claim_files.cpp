#include "claim_files.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qm::bench {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

// Segments, each followed by "~" and a line break; with a file they go out
// in blocks of about a megabyte.
class SegmentWriter {
public:
    SegmentWriter() = default;
    explicit SegmentWriter(std::ofstream& file) : file_(&file) {}

    void add(const std::string& segment) {
        text_ += segment;
        text_ += "~\r\n";
        ++count_;
        if (file_ && text_.size() >= kBlockBytes) writeOut();
    }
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
    receiver.resize(15, ' ');
    char number[16];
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
        const int mine = claims / count + (p < claims % count ? 1 : 0);
        addEnvelopeStart(w, payer, p + 1);
        w.add("BHT*0019*00*" + std::to_string(p + 1) + "*20261212*0930*CH");
        addSubmitterThroughBillingProvider(w, payer);
        int hl = 1;
        for (int c = 0; c < mine; ++c) {
            ++claim;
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
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string cleanMedicareFile(int claims) {
    SegmentWriter w;
    w.text().reserve(static_cast<std::size_t>(claims) * 420);
    addEnvelopeStart(w, kMedicarePartB, 1);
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
    return std::move(w.text());
}

}  // namespace qm::bench
