// What the doings of doings_*.cpp and the roads of tests/sweep/*_test.cpp
// agree on: where the history export goes, the settings the options road
// changes (each with the text the store holds before the road and after
// it), and the files the reports', FTP window's and cross-check list's roads
// read and write.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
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
    {"Troubleshooting", "SegmentLogSize", "100", "250"},
    {"Transmission", "Timeout", "60", "120"},
    {"Transmission", "Retries", "3", "5"},
    {"Transmission", "Interval", "30", "45"},
    {"Transmission", "AutoDial", "0", "1"},
    {"Transmission", "AutoCloseTerm", "0", "1"},
    {"Transmission", "DisableMultipleFileSending", "1", "0"},
    {"Transmission", "DLUseSource", "0", "1"},
    {"Reports", "SumUseText", "0", "1"},
    {"Reports", "ErrUseText", "0", "1"},
    {"Reports", "HxUseText", "0", "1"},
};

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
