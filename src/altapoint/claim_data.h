// The claims a generator run walks and the practice records behind each of
// them. A run reads the batch table's claims carrier by carrier; for each
// claim it selects the claim (its bill, insurers, patient, provider and the
// other rows the template's references name) and then its qualifying service
// lines one after the other.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "altapoint/claim_records.h"
#include "platform/apdb/connection.h"

namespace qm::altapoint {

// One row of the batch table ECLAIMS, texts as stored.
struct BatchClaim {
    std::string carAbbr, carrier, provider, prvUnqId, sbrCode, patCode, lname, fname, middle;
    std::int32_t invoice = 0;
};

// The batch table's carriers and one carrier's claims, as the two queries
// below read them (the claims query binds the carrier abbreviation).
inline constexpr const char* kBatchCarriersQuery = "SELECT DISTINCT CAR_ABBR FROM ECLAIMS ORDER BY CAR_ABBR";
inline constexpr const char* kBatchClaimsQuery =
    "SELECT CAR_ABBR, CARRIER, PROVIDER, PRVUNQID, SBR_CODE, PAT_CODE, LNAME, FNAME, MIDDLE, INVOICE FROM "
    "ECLAIMS WHERE CAR_ABBR = ? ORDER BY PRVUNQID, SBR_CODE, PAT_CODE, INVOICE";
std::vector<std::string> CarriersFrom(const db::RowSet& rows);  // trimmed, each once
std::vector<BatchClaim> BatchClaimsFrom(const db::RowSet& rows);
// The layout of a query's rows; a column whose every value reads as
// 'YYYY-MM-DD' is a date column.
std::shared_ptr<RecordLayout> LayoutOf(const db::RowSet& rows);

class ClaimData : public ClaimRecords {
public:
    // The carrier abbreviations of the batch table (trimmed, each once), in
    // order.
    virtual std::vector<std::string> carriers() = 0;
    // The claims of one carrier in provider, subscriber, patient and invoice
    // order.
    virtual std::vector<BatchClaim> claimsOf(const std::string& carrierAbbr) = 0;

    // Makes the claim current: its records, and its first qualifying line as
    // the service line (no line when it has none).
    virtual void selectClaim(const BatchClaim& claim) = 0;
    // The qualifying service lines of the current claim.
    virtual int lineCount() const = 0;
    // Makes line `index` (from 0) of the current claim the service line.
    virtual void selectLine(int index) = 0;
    // Makes the responsible party and the two guarantors of the current claim
    // current.
    virtual void selectParties() = 0;
    // Looks the current claim's fee-schedule code up and keeps it as
    // feeCode() (empty when there is none).
    virtual void lookUpFeeCode() = 0;

    virtual void setLineNumber(int number) = 0;
    // The practice's own connection (its billing history is read through
    // it); nullptr when the claims do not come from a practice database.
    virtual apdb::Connection* practiceConnection() { return nullptr; }
};

// The AltaPoint 5 practice: tables <prefix>01 .. <prefix>16 and ECLAIMS read
// through the connection. Each table is read whole once, the first time it is
// needed, and then found by key: a claim costs no table scan.
//
// Keys compare trimmed and without regard to letter case, as the table layer
// compares texts. Where several rows share a key the first one stands (two
// provider-ID rows for one provider and insurance: the first).
// A service line qualifies when its CODE_TYPE is "CH", it is not billed to
// the patient (BILL_PAT true; null is not) and not marked never-bill.
class PracticeClaimData : public ClaimData {
public:
    PracticeClaimData(apdb::Connection& connection, std::string prefix);
    apdb::Connection* practiceConnection() override { return &connection_; }
    ~PracticeClaimData() override;

    std::vector<std::string> carriers() override;
    std::vector<BatchClaim> claimsOf(const std::string& carrierAbbr) override;
    void selectClaim(const BatchClaim& claim) override;
    int lineCount() const override;
    void selectLine(int index) override;
    void selectParties() override;
    void lookUpFeeCode() override;
    void setLineNumber(int number) override { lineNumber_ = number; }

    const RecordRow* record(std::string_view alias) const override;
    std::optional<RecordRow> providerIdRow(const std::string& providerCode,
                                           const std::string& insuranceCode) override;
    std::optional<RecordRow> feeRow(const std::string& billCode, const std::string& feeCode) override;
    int lineNumber() const override { return lineNumber_; }
    std::string feeCode() const override { return feeCode_; }

private:
    struct Table;
    Table& table(const std::string& suffix);
    const std::unordered_map<std::string, std::vector<std::size_t>>& lineGroups();
    RecordRow party(const std::string& type, const std::string& key);

    apdb::Connection& connection_;
    std::string prefix_;
    std::vector<std::unique_ptr<Table>> tables_;
    std::vector<std::pair<std::string, RecordRow>> current_;  // alias -> row
    std::vector<RecordRow> lines_;
    std::optional<std::unordered_map<std::string, std::vector<std::size_t>>> lineGroups_;  // invoice -> rows
    int lineNumber_ = 0;
    std::string feeCode_;
};

}  // namespace qm::altapoint
