// What the doings of doings_*.cpp and the roads of tests/sweep/*_test.cpp
// agree on: where the history export goes, the settings the options road
// changes (each with the text the store holds before the road and after
// it), and the files the reports', FTP window's and cross-check list's roads
// read and write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "carriers/custom_answers.h"
#include "carriers/matrix.h"
#include "platform/db/database.h"
#include "support/random_inputs/typed_values.h"

namespace qm::sweep_program {

// The history list exported to this file of the data folder.
inline constexpr const char* kHistoryExportName = "Claim History.csv";

struct OptionsRoadSetting {
    std::string_view key;  // below the program's settings path
    std::string_view name;
    std::string_view before, after;
};

// Every setting the options road changes, in the order the options write
// them.
inline constexpr OptionsRoadSetting kOptionsRoadSettings[] = {
    {"Application Settings", "AutoAllNew", "0", "1"},
    {"Application Settings", "AutoSearch", "0", "1"},
    {"Application Settings", "AutoHCFA", "0", "1"},
    {"Application Settings", "RecheckValues", "0", "1"},
    {"Application Settings", "Splash", "0", "1"},
    {"Application Settings", "AutoExclude", "0", "1"},
    {"Troubleshooting", "SegmentLogOn", "0", "1"},
    {"Troubleshooting", "SegmentLogSize", "100", ""},  // typed: drawnOptions()
    {"Transmission", "Timeout", "60", ""},              // typed

    {"Transmission", "Retries", "3", "5"},
    {"Transmission", "Interval", "30", ""},  // typed
    {"Transmission", "AutoDial", "0", "1"},
    {"Transmission", "AutoCloseTerm", "0", "1"},
    {"Transmission", "DisableMultipleFileSending", "1", "0"},
    {"Transmission", "DLUseSource", "0", "1"},
    {"Reports", "SumUseText", "0", "1"},
    {"Reports", "ErrUseText", "0", "1"},
    {"Reports", "HxUseText", "0", "1"},
};

// A number the options road types into a box: its text, and the whole
// number Apply stores for it (nullopt: Apply refuses the text); and the
// number the user types plainly instead once Apply refused the text.
struct TypedOptionNumber {
    std::string typed;
    std::optional<std::int64_t> stored;
    std::string drawnAs;
    std::int64_t retyped = 0;
};

// The texts the options road types, drawn from the run's seed (the test and
// the program draw the same): the timeout and the seconds between retries
// (lists whose text the user may type over), the segment log's size (a box
// of up to five digits) and the summary report's template (any text: the
// road lays a file of that name in the data folder). A number is typed
// plainly, with blanks around it, with a fraction (Apply stores the nearest
// whole number, a half the even one), with digit groups, a sign or leading
// zeros; now and then one text Apply cannot store: letters, a timeout out of
// its range, an empty log size, which the user then types again as a plain
// number.
struct DrawnOptions {
    TypedOptionNumber timeout, interval, logSize;
    random_inputs::TypedValue summaryTemplate;
};
inline const DrawnOptions& drawnOptions() {
    static const DrawnOptions drawn = [] {
        random_inputs::Draw d("options typed values");
        const int refused = d.chance(0.3) ? d.between(0, 2) : -1;
        const auto number = [&d](int least, int most) {
            const std::int64_t whole = d.between(least, most);
            TypedOptionNumber n{std::to_string(whole), whole, "plain"};
            switch (d.between(0, 6)) {
            case 1:
                n.typed = std::string(static_cast<std::size_t>(d.between(1, 2)), ' ') + n.typed +
                          std::string(static_cast<std::size_t>(d.between(0, 2)), ' ');
                n.drawnAs = "blanks around";
                break;
            case 2: {
                const int tenth = d.pick(std::vector<int>{0, 4, 5, 5, 6, 9});
                n.typed += "." + std::to_string(tenth);
                if (tenth > 5 || (tenth == 5 && whole % 2 == 1)) ++*n.stored;
                // Past the range's top, though it rounds to it.
                if (whole == most && tenth > 0 && most == 86400) n.stored.reset();
                n.drawnAs = "a fraction";
                break;
            }
            case 3:
                if (whole >= 1000) {
                    n.typed = n.typed.substr(0, n.typed.size() - 3) + "," + n.typed.substr(n.typed.size() - 3);
                    n.drawnAs = "digit groups";
                }
                break;
            case 4:
                n.typed = "+" + n.typed;
                n.drawnAs = "a sign";
                break;
            case 5:
                n.typed = "0" + n.typed;
                n.drawnAs = "a leading zero";
                break;
            default: break;
            }
            return n;
        };
        const auto letters = [&d](std::size_t most) {
            random_inputs::TypedValue v = random_inputs::drawTyped(d, most, d.chance(0.5));
            // Digits with an exponent ("2E1") are a number: a letter no
            // number holds at the end.
            if (v.bytes.find_first_not_of("0123456789 EeDd") == std::string::npos) v.bytes.back() = 'S';
            return TypedOptionNumber{v.bytes, std::nullopt, random_inputs::typedKindName(v.kind)};
        };
        DrawnOptions o;
        o.timeout = number(1, 86400);
        if (refused == 0)
            o.timeout = d.chance(0.5) ? letters(6)
                                      : TypedOptionNumber{d.chance(0.5) ? "0" : std::to_string(d.between(86401, 999999)),
                                                          std::nullopt, "out of range"};
        o.timeout.retyped = d.between(1, 86400);
        o.interval = number(0, 300);
        if (refused == 1) o.interval = letters(4);
        o.interval.retyped = d.between(0, 300);
        // The box takes digits alone, up to five.
        const int size = d.between(0, 99999);
        std::string digits = std::to_string(size);
        if (digits.size() < 5 && d.chance(0.3)) digits = "0" + digits;
        o.logSize = {digits, size, "digits"};
        if (refused == 2) o.logSize = {"", std::nullopt, "nothing"};
        o.logSize.retyped = d.between(0, 99999);
        o.summaryTemplate = random_inputs::drawTyped(d, static_cast<std::size_t>(d.between(1, 40)), d.chance(0.3));
        return o;
    }();
    return drawn;
}

// The CARRIER columns of MC the Carrier Setup road changes to fixed values,
// and their new values (the sample carrier holds others).
struct CarrierRoadValue {
    std::string_view column, value;
};
inline constexpr CarrierRoadValue kCarrierRoadValues[] = {
    {"CONTACT_PH", "4195550142"},
    {"TEST_PROD", "PROD"},
};

// The texts the Carrier Setup road types into MC's fields, drawn from the
// run's seed (the test and the program draw the same): each field's column,
// the caption the window gives it, and the value typed, at most as long as
// the column holds. Now and then one of them is a value no claim file can
// carry, which the window refuses.
struct DrawnCarrierValue {
    std::string_view column, caption;
    random_inputs::TypedValue typed;
};
inline const std::vector<DrawnCarrierValue>& drawnCarrierRoadValues() {
    static const std::vector<DrawnCarrierValue> values = [] {
        struct Field {
            std::string_view column, caption;
            std::size_t width;
        };
        static constexpr Field fields[] = {
            {"CONTACT_NM", "Billing Contact Person", 33}, {"SUB_LSNM", "Submitter Last or Org Name", 35},
            {"SUB_FSNM", "Submitter First Name", 25},     {"SUB_ID", "Submitter ID", 16},
            {"EMAIL", "Email", 50},
        };
        random_inputs::Draw d("carrier setup values");
        const int refused = d.chance(0.3) ? d.between(0, static_cast<int>(std::size(fields)) - 1) : -1;
        std::vector<DrawnCarrierValue> out;
        for (const Field& f : fields)
            out.push_back({f.column, f.caption,
                           random_inputs::drawTyped(d, f.width, static_cast<int>(out.size()) == refused)});
        return out;
    }();
    return values;
}

// The row of MC's X12 matrix the matrix road edits (by its key) and its new
// name, least size and most size.
inline constexpr const char* kMatrixRoadKey = "00000400-NM103";
inline constexpr const char* kMatrixRoadName = "SUBMITTER NAME EDITED";
inline constexpr const char* kMatrixRoadSize = "40";
inline constexpr const char* kMatrixRoadMin = "2";

// Makes that edit in the matrix of the carrier folder `carrier`; false when
// the matrix has no such row.
inline bool editMatrixRoadRow(db::Database& carrier) {
    auto rows = carriers::ReadMatrixRows(carrier, "MCMATRIX");
    for (auto& row : rows) {
        if (row[carriers::kX12KeyCell] != kMatrixRoadKey) continue;
        row[1] = kMatrixRoadName;
        row[3] = kMatrixRoadSize;
        row[2] = kMatrixRoadMin;
        carriers::WriteX12MatrixRow(carrier, "MCMATRIX", row);
        return true;
    }
    return false;
}

// The reports' roads: two remittances and two acknowledgments in the data
// folder's Reports (the second of each for a pair of workstations that open
// different files).
inline constexpr const char* kEobRemittanceA = "era_a.835";
inline constexpr const char* kEobRemittanceB = "era_b.835";
inline constexpr const char* kAckA = "ack_a.997";
inline constexpr const char* kAckB = "ack_b.997";

// The FTP window's road: the file the payer's server holds for download, and
// the claim file of the data folder the road uploads.
inline constexpr const char* kFtpRemittance = "REMIT.835";
inline constexpr const char* kFtpClaimFile = "Outgoing/MCCLAIMS.TXT";

// The CPT/ICD-9 cross-check list's road: the list imported into MC's table,
// and the file the table is exported to, both in the data folder.
inline constexpr const char* kCptImportList = "CPTList.txt";
inline constexpr const char* kCptExportList = "CPTExport.txt";

// The pairs the CPT/ICD-9 road's user types into the cross-check window
// after importing the list file, drawn from the run's seed (the test and the
// program draw the same): one to three, each code of 3 to 12 letters (the
// window's boxes take any length; the table's column holds ten), as the
// typed-value generator draws them: plain, accented, growing when folded,
// blanks around, separators, and now and then blanks alone, an X12
// separator or a letter with no plain form.
struct TypedCptPair {
    random_inputs::TypedValue cpt, icd9;
};
inline const std::vector<TypedCptPair>& drawnCptPairs() {
    static const std::vector<TypedCptPair> pairs = [] {
        random_inputs::Draw d("cpt icd9 typed pairs");
        std::vector<TypedCptPair> out;
        for (int n = d.between(1, 3); n > 0; --n) {
            TypedCptPair p;
            p.cpt = random_inputs::drawTyped(d, static_cast<std::size_t>(d.between(3, 12)), d.chance(0.15));
            p.icd9 = random_inputs::drawTyped(d, static_cast<std::size_t>(d.between(3, 12)), d.chance(0.15));
            out.push_back(std::move(p));
        }
        return out;
    }();
    return pairs;
}

// The custom carrier wizard's answers for SU with the texts a user types
// drawn from the run's seed (now and then one a claim file cannot carry):
// each field's caption, the CARRIER column it is stored in, the width the
// wizard lets it have and the narrowest X12 element it fills (0: none, a
// text the claim file never carries).
struct CustomAnswerField {
    std::string_view caption, column;
    std::string carriers::CustomCarrierAnswers::*answer;
    std::size_t width, element;
};
inline const std::vector<CustomAnswerField>& customAnswerFields() {
    using A = carriers::CustomCarrierAnswers;
    static const std::vector<CustomAnswerField> fields = {
        {"carrier name", "CAR_NAME", &A::nickname, 14, 0},
        {"Submitter ID", "SUB_ID", &A::subId, 15, 15},
        {"Submitter Organization Name", "SUB_LSNM", &A::subLastName, 35, 35},
        {"Contact Name", "CONTACT_NM", &A::contactPerson, 33, 60},
        {"receiver's name", "CONTRACTOR", &A::receiverName, 20, 35},  // as the rule table holds it
    };
    return fields;
}
inline const carriers::CustomCarrierAnswers& drawnCustomCarrierAnswers() {
    static const carriers::CustomCarrierAnswers answers = [] {
        carriers::CustomCarrierAnswers a = carriers::testing::passingAnswers();
        random_inputs::Draw d("custom carrier answers");
        const auto& fields = customAnswerFields();
        const int refused = d.chance(0.3) ? d.between(0, static_cast<int>(fields.size()) - 1) : -1;
        for (std::size_t i = 0; i < fields.size(); ++i)
            a.*fields[i].answer = random_inputs::drawTyped(d, fields[i].width, static_cast<int>(i) == refused).bytes;
        return a;
    }();
    return answers;
}
// The answers once the user has corrected what the wizard refused: the
// drawn texts, each in turn given back its plain answer until the pages
// pass.
inline const carriers::CustomCarrierAnswers& correctedCustomCarrierAnswers() {
    static const carriers::CustomCarrierAnswers answers = [] {
        carriers::CustomCarrierAnswers a = drawnCustomCarrierAnswers();
        const carriers::CustomCarrierAnswers plain = carriers::testing::passingAnswers();
        for (const auto& field : customAnswerFields()) {
            if (!carriers::FinishRefusal(a)) break;
            a.*field.answer = plain.*field.answer;
        }
        return a;
    }();
    return answers;
}

}  // namespace qm::sweep_program
