/*
 * Maps column numbers to the text members of the two row structs and keeps sets of carrier
 * abbreviations that ignore letter case. RowList::at reaches the switches here after it has
 * checked the row number. Noting and looking up a carrier go through one folding helper, so both
 * sides agree on the stored form.
 */
#include "common/shared_values.h"

namespace qm::common {

namespace {

[[noreturn]] void noSuchColumn(int number) {
    throw std::out_of_range("no column " + std::to_string(number));
}

}  // namespace

// The cast only gives back the write access the caller already has on this row; the const overload
// holds the one switch.
std::string& ClaimFileRow::column(int number) {
    return const_cast<std::string&>(static_cast<const ClaimFileRow&>(*this).column(number));
}

const std::string& ClaimFileRow::column(int number) const {
    switch (number) {
    case 1: return carrierName;
    case 2: return carrierAbbr;
    case 3: return folder;
    case 4: return fullPath;
    case 5: return carrierFolder;
    default: noSuchColumn(number);
    }
}

std::string& CarrierCheckRow::column(int number) {
    return const_cast<std::string&>(static_cast<const CarrierCheckRow&>(*this).column(number));
}

// Numbers 4 to 7 have no member here, so column(4) throws just as column(0) or column(10) does.
const std::string& CarrierCheckRow::column(int number) const {
    switch (number) {
    case 1: return carrierName;
    case 2: return carrierAbbr;
    case 3: return folder;
    case 8: return x12;
    case 9: return batch;
    default: noSuchColumn(number);
    }
}

namespace {
// Folds ASCII a to z only, whatever the locale: "zz" and "Zz" both become "ZZ", and other bytes
// stay as they are.
std::string upperAbbr(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
}  // namespace

void NoteCarrier(std::set<std::string>& carriers, std::string_view carrierAbbr) {
    carriers.insert(upperAbbr(carrierAbbr));
}

bool CarrierNoted(const std::set<std::string>& carriers, std::string_view carrierAbbr) {
    return carriers.count(upperAbbr(carrierAbbr)) > 0;
}

}  // namespace qm::common
