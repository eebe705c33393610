// The claims of an AltaPoint 7 generator run: the batch table ECLAIMS.dbf in
// the data folder, and for each claim the practice database's rows that the
// template's references name, each read by one query with its values bound
// (a code holding an apostrophe is data like any other).
//
// Per claim: the billing row, the primary and secondary insurers, the
// patient, the provider (employee), the provider's ID for the primary
// insurer, the referring source and the facility (address), the client and
// the two guarantors (patient rows), and the service lines. A data set that
// finds no row stands on an empty row: its references read as empty.
//
// A text that held a character with no Windows-1252 form, and no Latin
// letter's base letter, reads as '?': its row marks that column unreadable,
// and a claim whose file would carry it is left out.
//
// A service line is a billing_detail row of the invoice whose code_type is
// 'CH', that is not billed to the patient (bill_pat false or null) and not
// marked never-bill (bill_never false or null), in the database's order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "altapoint/claim_data.h"
#include "platform/apdb/connection.h"

namespace qm::altapoint::ap7 {

class AP7ClaimData : public ClaimData {
public:
    apdb::Connection* practiceConnection() override { return &connection_; }
    AP7ClaimData(apdb::Connection& connection, std::filesystem::path dataFolder);

    std::vector<std::string> carriers() override;
    std::vector<BatchClaim> claimsOf(const std::string& carrierAbbr) override;
    void selectClaim(const BatchClaim& claim) override;
    int lineCount() const override { return static_cast<int>(lines_.size()); }
    void selectLine(int index) override;
    void selectParties() override;
    // The primary insurer's fee_code, else the patient's; empty when neither
    // has one.
    void lookUpFeeCode() override;
    void setLineNumber(int number) override { lineNumber_ = number; }

    const RecordRow* record(std::string_view alias) const override;
    std::optional<RecordRow> providerIdRow(const std::string& providerCode,
                                           const std::string& insuranceCode) override;
    std::optional<RecordRow> feeRow(const std::string& billCode, const std::string& feeCode) override;
    int lineNumber() const override { return lineNumber_; }
    std::string feeCode() const override { return feeCode_; }

private:
    // The rows, each with its unreadable columns marked.
    std::vector<RecordRow> query(const std::string& text, db::Params params);
    // The first row of a query; an empty row when it finds none.
    RecordRow first(const std::string& text, db::Params params);
    void set(const std::string& alias, RecordRow row);

    apdb::Connection& connection_;
    std::filesystem::path dataFolder_;
    std::optional<RecordRow> practice_;
    std::vector<std::pair<std::string, RecordRow>> current_;  // alias -> row
    std::vector<RecordRow> lines_;
    int lineNumber_ = 0;
    std::string feeCode_;
};

}  // namespace qm::altapoint::ap7
