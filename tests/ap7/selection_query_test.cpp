/*
 * Checks the SQL statement built from the selection criteria, partly by running it on a sample
 * practice and comparing the invoices it returns, partly by looking at its text and parameters.
 * Codes and numbers travel as bound parameters beside the WHERE text, and command() joins the
 * parts for the connection. Input that is no number or date is refused while the statement is
 * built, so that test needs no database.
 */
#include "altapoint/ap7/selection_query.h"

#include <gtest/gtest.h>

#include "support/pg_server.h"

namespace qm::altapoint::ap7 {
namespace {

// Gives one entry per line, not per invoice, in the order the server returned them; an invoice
// with two lines appears twice.
std::vector<std::int64_t> invoicesOf(apdb::Connection& connection, const SelectionQuery& q) {
    std::vector<std::int64_t> invoices;
    const auto rows = connection.query(q.command());
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        invoices.push_back(std::get<std::int64_t>(rows.at(r, "invoice")));
    return invoices;
}

TEST(AP7Selection, EachPrintOptionAndRangeSelectsItsLines) {
    testsupport::PgDatabase practice;
    auto connection = practice.connect();
    using V = std::vector<std::int64_t>;
    struct Case {
        const char* what;
        SelectionCriteria criteria;
        V invoices;  // in statement order (patient, then invoice)
    };
    // The other criteria are copies of this one with a single choice changed, so a difference in
    // the result comes from that choice.
    SelectionCriteria pending;
    pending.practiceEntry = "harbor";
    SelectionCriteria unpaid = pending;
    unpaid.printOption = kReprintAllUnpaid;
    SelectionCriteria all = pending;
    all.printOption = kReprintAll;
    SelectionCriteria electronic = pending;
    electronic.electronicOnly = true;
    SelectionCriteria medicare = pending;
    // A range keeps its From code at its own index and its To code seven places further on.
    medicare.ranges[Insurances] = medicare.ranges[Insurances + 7] = "MCARE";
    SelectionCriteria bills = pending;
    bills.billsFrom = "1004";
    // The blank before the number is deliberate: it must not get the bill number refused.
    bills.billsTo = " 1005";
    SelectionCriteria oneBillDate = pending;
    oneBillDate.billDateFrom = oneBillDate.billDateTo = "11/05/2026";
    SelectionCriteria newPatients = pending;
    newPatients.ranges[PatientType1] = newPatients.ranges[PatientType1 + 7] = "NEW";
    SelectionCriteria apostrophe = pending;
    // The code is bound as a parameter, so its apostrophe needs no doubling.
    apostrophe.ranges[Patients] = "O'NE01";
    apostrophe.ranges[Patients + 7] = "O'NE01";
    // Invoice 1001 has two lines and is listed twice. 1008 has the NULL bill_pat, so it is pending
    // but drops out of both reprint options. 1003 is the paid bill and comes with the full reprint
    // alone.
    for (const Case& c : {
             Case{"pending (a NULL bill_pat line is taken)", pending, V{1004, 1006, 1008, 1005, 1001, 1001, 1002, 1007}},
             Case{"unpaid (no paid bill, no NULL bill_pat)", unpaid, V{1004, 1006, 1005, 1001, 1001, 1002, 1007}},
             Case{"all (the paid bill too)", all, V{1004, 1006, 1005, 1001, 1001, 1002, 1003, 1007}},
             Case{"electronic payers only", electronic, V{1004, 1008, 1005, 1001, 1001, 1002, 1007}},
             Case{"one insurance", medicare, V{1008, 1005, 1001, 1001}},
             Case{"bill numbers", bills, V{1004, 1005}},
             Case{"one bill date", oneBillDate, V{1004}},
             Case{"patient type 1", newPatients, V{1004, 1006, 1008}},
             Case{"an apostrophe in a code", apostrophe, V{1005}},
         }) {
        const SelectionQuery q = BuildAP7SelectionQuery(c.criteria);
        EXPECT_EQ(invoicesOf(*connection, q), c.invoices) << c.what << "\n" << q.where;
    }
}

TEST(AP7Selection, TheStatementHasTheFixedSelectOrderAndClaimType) {
    SelectionCriteria c;
    c.practiceEntry = "HFP harbor family";
    c.institutional = true;
    const SelectionQuery q = BuildAP7SelectionQuery(c);
    EXPECT_EQ(q.select, kAP7LineSelect);
    EXPECT_EQ(q.orderBy, " ORDER BY billing.patient, billing.invoice;");
    EXPECT_EQ(q.claimType, "UB92");
    // The entry is more than the prefix: here the prefix is the text before the first blank.
    EXPECT_EQ(q.prefix, "HFP");
    // With no range filled there is nothing to bind; the fixed conditions stand in the statement's
    // text.
    EXPECT_TRUE(q.params.empty());

    c.ranges[Insurances] = c.ranges[Insurances + 7] = "MCARE";
    const SelectionQuery twoTerms = BuildAP7SelectionQuery(c);
    // Equal From and To codes give an equality and an upper bound together, so the one code is
    // bound twice.
    EXPECT_NE(twoTerms.where.find(" AND billing.ins1_code=? AND billing.ins1_code<=?"), std::string::npos);
    EXPECT_EQ(twoTerms.params.size(), 2u);
}

TEST(AP7Selection, AnInvoiceOrDateThatIsNoneIsRefusedNamingTheField) {
    struct Case {
        SelectionCriteria criteria;
        const char* field;
    };
    SelectionCriteria badBill;
    badBill.billsFrom = "12a";
    SelectionCriteria badDate;
    badDate.lastPrintedTo = "13/45/2026";
    // 12a is no whole number, and 13/45/2026 has neither a valid month nor a valid day. The
    // message must carry the field's label so the user can find the entry.
    for (const Case& c : {Case{badBill, "Bills From:"}, Case{badDate, "Dates Last Printed"}}) {
        try {
            BuildAP7SelectionQuery(c.criteria);
            ADD_FAILURE() << c.field;
        } catch (const SelectionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace qm::altapoint::ap7
