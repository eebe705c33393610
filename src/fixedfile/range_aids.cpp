#include "fixedfile/range_aids.h"

#include <cmath>

#include "common/vbformat.h"

namespace qm::fixedfile {

std::optional<std::string> StepDateBox(const std::string& text, bool up, bool shiftAlone,
                                       const common::DateTime& today) {
    if (text.empty()) return common::FormatDate(today, "mm/dd/yyyy");
    const auto date = common::ParseDate(text);
    if (!date || !date->hasDate()) return std::nullopt;
    const int step = (shiftAlone ? 365 : 1) * (up ? 1 : -1);
    const auto moved = common::DateTime::fromSerial(std::floor(date->serial()) + step);
    if (!moved) return std::nullopt;
    return common::ShortDate(*moved);
}

RangeLookup RangeLookupFor(int index, const std::string& p) {
    switch (index % 7) {
        case 0: return {"INS", "SELECT CODE, FULLNAME, COMPANY, PHONE, ADDRESS1, CITY, STATE, ZIP From " + p +
                                   "16 WHERE TYPE='I'"};
        case 1: return {"GUAR", "SELECT CODE, FULLNAME, PHONE, ADDRESS1, CITY, STATE, ZIP From " + p +
                                    "04 WHERE CLIENTTYPE='G'"};
        case 2: return {"PAT", "SELECT CODE, FULLNAME, BIRTHDATE, PHONE, ADDRESS1, CITY, STATE, ZIP, SS FROM " + p +
                                   "04 Where " + p + "04.CLIENTTYPE = 'S'"};
        case 3: return {"PRV", "SELECT EMPLOYEE, TITLE, FIRSTNAME, LASTNAME From " + p + "02"};
        case 4: return {"PTYPE1", "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='1'"};
        case 5: return {"PTYPE2", "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='2'"};
        default: return {"INSTYPE", "SELECT CODE, DESC1 From " + p + "30 WHERE TYPE='18'"};
    }
}

}  // namespace qm::fixedfile
