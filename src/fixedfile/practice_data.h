// What the Tovrel generator reads of and writes to an AltaPoint practice:
// the bills of a selection, the practice record, a bill's patient, charge
// lines and provider, and the mark in a bill's LAST_RX.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fixedfile/bill_selection.h"
#include "fixedfile/practice_row.h"

namespace qm::apdb {
class Connection;
}

namespace qm::fixedfile {

class TovrelPracticeData {
public:
    virtual ~TovrelPracticeData() = default;
    // The bills the selection names, in the order the data gives them.
    virtual std::vector<PracticeRow> bills(const BillSelection& selection) = 0;
    // The practice record (<p>01's first row); nullptr when the table is empty.
    virtual const PracticeRow* practice() = 0;
    // The first patient (<p>04) whose CODE is the bill's PATIENT; nullptr when none.
    virtual const PracticeRow* patient(const PracticeRow& bill) = 0;
    // The bill's charge lines (<p>12 of CODE_TYPE "CH", without the codes
    // Z7506 and Z7512 and MED_TOS "XX"), in the data's order.
    virtual std::vector<const PracticeRow*> chargeLines(const PracticeRow& bill) = 0;
    // The first provider (<p>02) whose EMPLOYEE is the bill's EMPLOYEE; nullptr when none.
    virtual const PracticeRow* provider(const PracticeRow& bill) = 0;
    // Writes today's date into the bill's LAST_RX.
    virtual void mark(const PracticeRow& bill) = 0;
    // The same by the bill's invoice (a key text, keyOf), for a run cut short.
    virtual void markInvoice(const std::string& invoice) = 0;
    // Empties the bill's LAST_RX again: the bill is offered again.
    virtual void unmarkInvoice(const std::string& invoice) = 0;
    // True when the bill's LAST_RX holds a date.
    virtual bool invoiceMarked(const std::string& invoice) = 0;
};

// AltaPoint 5 practice data on a connection, with the practice prefix
// checked by the caller. The patients, providers and charge lines are read
// once per run and kept by key, so a bill costs no table scan.
class ApTovrelPracticeData : public TovrelPracticeData {
public:
    // `folder` is the AltaPoint data folder (its table files tell which
    // columns are dates).
    ApTovrelPracticeData(apdb::Connection& connection, std::filesystem::path folder, std::string prefix);

    std::vector<PracticeRow> bills(const BillSelection& selection) override;
    const PracticeRow* practice() override;
    const PracticeRow* patient(const PracticeRow& bill) override;
    std::vector<const PracticeRow*> chargeLines(const PracticeRow& bill) override;
    const PracticeRow* provider(const PracticeRow& bill) override;
    void mark(const PracticeRow& bill) override;
    void markInvoice(const std::string& invoice) override;
    void unmarkInvoice(const std::string& invoice) override;
    bool invoiceMarked(const std::string& invoice) override;

    // The key text of a value ("" for null): numbers without decimals as
    // whole numbers, so an invoice 100 and 100.0 meet.
    static std::string keyOf(const db::Value& value);

private:
    std::vector<PracticeRow> rowsOf(const std::string& sql, const std::string& table, const db::Params& params = {});
    void load();

    apdb::Connection& connection_;
    std::filesystem::path folder_;
    std::string prefix_;
    bool loaded_ = false;
    std::vector<PracticeRow> practice_;
    std::vector<PracticeRow> patients_, providers_, lines_;
    std::unordered_map<std::string, const PracticeRow*> patientByCode_, providerByEmployee_;
    std::unordered_map<std::string, std::vector<const PracticeRow*>> linesByInvoice_;
};

}  // namespace qm::fixedfile
