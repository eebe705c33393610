#include "transmission/capabilities.h"

#include <algorithm>
#include <array>

namespace qm::transmission {

namespace {

constexpr std::array<std::string_view, 5> kAll = {"B3", "AN", "AS", "BC", "RR"};
// NV (a Noridian system code) sits with its siblings ND and NO; without it
// its dialogue could never start.
constexpr std::array<std::string_view, 49> kSendMailConnect = {
    "AB", "AD", "AK", "AR", "AZ", "BL", "BP", "BS", "CA", "CB", "CH", "CN", "CO", "CU", "FM", "GH", "HI",
    "IA", "MA", "ME", "MT", "ND", "NG", "NH", "NY", "OR", "SD", "TB", "TC", "UT", "PN", "NJ", "NA", "NO",
    "OH", "OW", "PA", "TR", "UW", "UM", "WP", "TH", "TM", "VT", "WA", "WV", "WY", "YD", "NV"};
// SE sends claims and connects but fetches no mail.
constexpr std::array<std::string_view, 5> kSendConnect = {"MD", "MP", "G3", "CC", "SE"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

std::string CarrierCapabilitiesCode(std::string_view scriptCode) {
    if (in(kAll, scriptCode)) return "1111";
    if (in(kSendMailConnect, scriptCode)) return "111";
    if (in(kSendConnect, scriptCode)) return "101";
    if (scriptCode == "G2") return "011";
    return "001";
}

bool capable(std::string_view code, std::size_t position) {
    return position >= 1 && position <= code.size() && code[position - 1] == '1';
}

}  // namespace qm::transmission
