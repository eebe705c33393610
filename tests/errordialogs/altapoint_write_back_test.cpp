// Writing a correction back into AltaPoint: the invoice a chart number
// carries, the template's offer, the one statement per table kind, the
// refusals, and the run of the statement with its in-use and error boxes.
#include <gtest/gtest.h>

#include "errordialogs/altapoint_template.h"
#include "errordialogs/altapoint_write_back.h"
#include "errordialogs/dialog_fixture.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;
using testing::RecordingAltaPointData;

// invoiceNumberOf reads the number after a single dash, or the whole text when there is no dash,
// and ignores blanks around it.
TEST(WriteBackInvoice, FromChartNumber) {
    struct Case {
        std::optional<std::string> chart;
        std::optional<std::int64_t> invoice;
    };
    // Fractions round to the nearest whole number with halves going to the even one, so 12.6 gives
    // 13 but 6.5 gives 6. Text without digits counts as 0 when there is no dash (ABC), yet gives
    // no invoice after one (1234-ABC). A second dash, nothing after the dash, or a null chart
    // number also give none.
    const Case cases[] = {
        {"1234-567", 567}, {"00789", 789}, {"12.6", 13}, {"6.5", 6}, {"ABC", 0}, {"1- 42 ", 42},
        {"12-34-9", std::nullopt}, {"1234-ABC", std::nullopt}, {"1-", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart.value_or("<null>"));
        EXPECT_EQ(invoiceNumberOf(c.chart), c.invoice);
    }
}

// The template result is split at its colon into table kind and field, with blanks around the
// field dropped. The kind keeps the template's spelling, and a result without a colon leaves both
// parts empty.
TEST(WriteBackOffer, FromTemplateResult) {
    struct Case {
        std::optional<std::string> result;
        bool enabled;
        const char* table;
        const char* field;
    };
    // An enabled offer does not promise a statement: InsuranceID is offered here, while
    // planWriteBack refuses that kind.
    const Case cases[] = {
        {"Patient: LASTNAME ", true, "Patient", "LASTNAME"},
        {"detail:CPT", false, "detail", "CPT"},
        {"FEE:AMOUNT", false, "FEE", "AMOUNT"},
        {"Ansi:X", false, "Ansi", "X"},
        {"InsuranceID:ID1", true, "InsuranceID", "ID1"},
        {"NOCOLON", false, "", ""},
        {std::nullopt, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.value_or("<none>"));
        const WriteBackOffer offer = writeBackOffer(c.result);
        EXPECT_EQ(offer.enabled, c.enabled);
        // The offer starts out checked exactly when it is enabled.
        EXPECT_EQ(offer.checked, c.enabled);
        EXPECT_EQ(offer.fixTable, c.table);
        EXPECT_EQ(offer.fixField, c.field);
    }
    // The key is what follows the two leading characters, without trailing blanks; a text too
    // short to have such a rest gives an empty key.
    EXPECT_EQ(templateKey("V-2500-NM103 "), "2500-NM103");
    EXPECT_EQ(templateKey("M"), "");
}

// The same key leads to different results by claim type: 2500-NM103 is the patient for PROF and
// the first guarantor for UB92.
TEST(WriteBackOffer, TemplateRowsOfTheClaimType) {
    DialogFixture f;
    RecordingAltaPointData data(f.altapoint, f.executed, f.failNext);
    EXPECT_EQ(findTemplateResult(data, "PROF", "2500-NM103"), "Patient: LASTNAME");
    EXPECT_EQ(findTemplateResult(data, "UB92", "2500-NM103"), "Guarantor1:LASTNAME");
    EXPECT_EQ(findTemplateResult(data, "PROF", "2500-NM107"), std::nullopt);  // TYPE C
    // A quote inside the key must be matched as plain text, so this finds no row instead of
    // widening the condition to all of them.
    EXPECT_EQ(findTemplateResult(data, "PROF", "2500-NM103' OR '1'='1"), std::nullopt);
}

// Builds a request that can be planned for the right kind and field, so that a test can spoil one
// part at a time. The default chart number leads to invoice 567.
WriteBackRequest request(const std::string& kind, const std::string& field, const std::string& chart = "1234-567") {
    WriteBackRequest r;
    r.practicePrefix = "DEM";
    r.fixTable = kind;
    r.fixField = field;
    r.value = "NEWVALUE";
    r.claimFound = true;
    r.chartNo = chart;
    return r;
}

// The plan goes from chart number to invoice, from the invoice to its bill, and from the bill to
// the code of the row to change. For PATIENT, 1234-567 gives invoice 567, whose bill names P100,
// the CODE in the WHERE clause.
TEST(WriteBackPlan, OneStatementPerKind) {
    DialogFixture f;
    RecordingAltaPointData data(f.altapoint, f.executed, f.failNext);
    const db::Value v = std::string("NEWVALUE");
    // Going through std::string makes the expected parameter a text value, to compare equal with
    // the planned one.
    auto s = [](const char* t) { return db::Value(std::string(t)); };
    struct Case {
        WriteBackRequest req;
        std::string sql;
        db::Params params;
    };
    // The kind is matched in any case, and the column is written in the table's own spelling:
    // lastname becomes LASTNAME. Parameters follow the question marks, new value first and row key
    // second. The bill's key is a number, the others are text, and the practice table is updated
    // without a key.
    const Case cases[] = {
        {request("PATIENT", "LASTNAME"), "UPDATE DEM04 SET LASTNAME = ? WHERE CODE = ?", {v, s("P100")}},
        {request("Patient", "lastname"), "UPDATE DEM04 SET LASTNAME = ? WHERE CODE = ?", {v, s("P100")}},
        {request("GUARANTOR1", "LASTNAME"), "UPDATE DEM04 SET LASTNAME = ? WHERE CODE = ?", {v, s("G300")}},
        {request("CLIENT", "FIRSTNAME"), "UPDATE DEM04 SET FIRSTNAME = ? WHERE CODE = ?", {v, s("P100")}},
        {request("GUARANTOR2", "LASTNAME"), "UPDATE DEM04 SET LASTNAME = ? WHERE CODE = ?", {v, s("G300")}},
        {request("PRIMARY", "PAYERID"), "UPDATE DEM16 SET PAYERID = ? WHERE CODE = ?", {v, s("I10")}},
        {request("SECONDARY", "PAYERID"), "UPDATE DEM16 SET PAYERID = ? WHERE CODE = ?", {v, s("I11")}},
        {request("REFERRAL", "NAME"), "UPDATE DEM16 SET NAME = ? WHERE CODE = ?", {v, s("R20")}},
        {request("FACILITY", "NAME"), "UPDATE DEM16 SET NAME = ? WHERE CODE = ?", {v, s("F30")}},
        {request("EMPLOYEE", "LASTNAME"), "UPDATE DEM02 SET LASTNAME = ? WHERE EMPLOYEE = ?", {v, s("E1")}},
        {request("BILL", "NOTE"), "UPDATE DEM11 SET NOTE = ? WHERE INVOICE = ?", {v, std::int64_t{567}}},
        {request("PRACTICE", "NAME"), "UPDATE DEM01 SET NAME = ?", {v}},
        // No facility on bill 789: the practice's own row.
        {request("FACILITY", "FACNAME", "00789"), "UPDATE DEM01 SET FACNAME = ?", {v}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.req.fixTable + ":" + c.req.fixField);
        const WriteBackPlan plan = planWriteBack(data, c.req);
        // Must stop the test here, since the next lines dereference the optional.
        ASSERT_TRUE(plan.update) << plan.refusal;
        EXPECT_EQ(plan.update->text, c.sql);
        EXPECT_EQ(plan.update->params, c.params);
    }
}

// Each request differs from a workable one in a single respect, so its refusal can be put down to
// that.
TEST(WriteBackPlan, RefusedUnlessExactlyOneRowIsNamed) {
    DialogFixture f;
    RecordingAltaPointData data(f.altapoint, f.executed, f.failNext);
    WriteBackRequest noClaim = request("PATIENT", "LASTNAME");
    noClaim.claimFound = false;
    WriteBackRequest nullChart = request("PATIENT", "LASTNAME");
    nullChart.chartNo.reset();
    // The prefix becomes part of the table name, where no parameter can be bound, so anything but
    // a plain prefix has to be refused before a statement is built. The same goes for the column
    // name in the cases below.
    WriteBackRequest badPrefix = request("PATIENT", "LASTNAME");
    badPrefix.practicePrefix = "DEM04 SET X=1; --";
    WriteBackRequest noPractice = request("PATIENT", "LASTNAME");
    noPractice.practicePrefix = "";
    // Well formed, but not the practice whose tables the fixture holds.
    WriteBackRequest otherPractice = request("PATIENT", "LASTNAME");
    otherPractice.practicePrefix = "XYZ";
    const WriteBackRequest cases[] = {
        request("INSURANCEID", "ID1"),
        request("DETAIL", "CPT"),
        noClaim,
        nullChart,
        badPrefix,
        noPractice,
        otherPractice,
        request("PATIENT", "LASTNAME", "1234-ABC"),   // no invoice number
        request("PATIENT", "LASTNAME", "1-999"),      // no such bill
        request("REFERRAL", "NAME", "00789"),         // the bill names no referral
        request("PATIENT", "LASTNAME", "1-900"),      // the patient code is on two rows
        request("PATIENT", "LASTNAME = 'X', CODE"),   // not a column of the table
        request("PATIENT", "NOSUCHCOL"),
    };
    for (const WriteBackRequest& r : cases) {
        SCOPED_TRACE(r.practicePrefix + " " + r.fixTable + ":" + r.fixField + " " + r.chartNo.value_or("<null>"));
        const WriteBackPlan plan = planWriteBack(data, r);
        // A refused plan carries no statement and always a reason.
        EXPECT_FALSE(plan.update);
        EXPECT_FALSE(plan.refusal.empty());
    }
    EXPECT_TRUE(isWritableKind("facility"));
    EXPECT_FALSE(isWritableKind("INSURANCEID"));
}

// Runs against the fixture's dBase files through openAltaPointData instead of the recording
// double. The apostrophe in the value shows that it reaches the table as data and not as part of
// the SQL.
TEST(WriteBackRun, UpdatesTheOneRowOfTheDbaseData) {
    DialogFixture f;
    std::unique_ptr<AltaPointData> data = openAltaPointData(f.shared);
    WriteBackRequest r = request("PATIENT", "LASTNAME");
    r.value = "O'BRIEN";
    const WriteBackOutcome outcome = writeBackCorrection(*data, f.prompter, r);
    EXPECT_EQ(outcome.result, WriteBackResult::Written);
    EXPECT_TRUE(f.prompter.calls().empty());

    db::Database ap(f.altapoint);
    const db::RowSet rows = ap.queryAll("SELECT CODE, LASTNAME FROM DEM04");
    // All rows are compared, not just the changed one, so an update that touched a second row
    // would fail here.
    const std::vector<std::string> expected{"O'BRIEN", "DOE", "NOBODY", "SMITH", "TWIN", "TWIN"};
    ASSERT_EQ(rows.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows.rows[i][1], db::Value(expected[i])) << i;
}

// Opening itself must throw, before any statement could be planned or run.
TEST(WriteBackRun, OtherAltaPointVersionsAreNotReached) {
    DialogFixture f;
    for (const char* type : {"postgres", "ADS_ADT"}) {
        f.shared.APTableType = type;
        try {
            openAltaPointData(f.shared);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << type;
        } catch (const apdb::ApdbError& e) {
            EXPECT_EQ(e.kind(), apdb::ErrorKind::NotAvailable) << type;
        }
    }
}

// Retry runs the statement again, and every other reply ends the attempt with its own result.
TEST(WriteBackRun, BillInUseAndStatementErrors) {
    using K = apdb::ErrorKind;
    using R = dlg::UserReply;
    struct Case {
        std::vector<K> failures;
        std::vector<R> replies;
        WriteBackResult result;
        std::size_t executions;
    };
    // Failures are used up one per execution, then the statement succeeds. Two in-use failures
    // answered with Retry therefore make three executions, the failed ones included.
    const Case cases[] = {
        {{}, {}, WriteBackResult::Written, 1},
        {{K::RecordInUse, K::RecordInUse}, {R::Retry, R::Retry}, WriteBackResult::Written, 3},
        {{K::RecordInUse}, {R::Cancel}, WriteBackResult::Cancelled, 1},
        {{K::Failed}, {R::Retry}, WriteBackResult::Written, 2},
        {{K::Failed}, {R::Ignore}, WriteBackResult::NotWritten, 1},
        {{K::Failed}, {R::Abort}, WriteBackResult::Aborted, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        DialogFixture f;
        // Set before the write-back starts, because the recording data takes its failures from
        // this list.
        f.failNext = cases[i].failures;
        for (R reply : cases[i].replies)
            f.prompter.reply(reply);
        RecordingAltaPointData data(f.altapoint, f.executed, f.failNext);
        const WriteBackOutcome outcome = writeBackCorrection(data, f.prompter, request("PATIENT", "LASTNAME"));
        EXPECT_EQ(outcome.result, cases[i].result);
        EXPECT_EQ(f.executed.size(), cases[i].executions);
        // No scripted reply may be left over, which would mean fewer boxes were shown than the
        // case expects.
        EXPECT_EQ(f.prompter.pending(), 0u);
        for (const auto& call : f.prompter.calls()) {
            EXPECT_EQ(call.title, "Error");
            EXPECT_EQ(call.icon, dlg::Icon::Critical);
        }
        // The kind of the first failure decides the box: a record in use can be retried or
        // cancelled, any other error aborted, retried or ignored.
        if (!cases[i].failures.empty() && cases[i].failures.front() == K::RecordInUse) {
            EXPECT_EQ(f.prompter.calls().front().buttons, dlg::Buttons::RetryCancel);
            EXPECT_EQ(f.prompter.calls().front().text, recordInUseText(567));
        } else if (!cases[i].failures.empty()) {
            EXPECT_EQ(f.prompter.calls().front().buttons, dlg::Buttons::AbortRetryIgnore);
            EXPECT_NE(f.prompter.calls().front().text.find("in cmdOK_Click"), std::string::npos);
        }
    }
    // Compared character for character, including the blank before the closing parenthesis and the
    // one at the end.
    EXPECT_EQ(recordInUseText(567),
              "Error 5035: The AltaPoint claim that you are trying to update, (Invoice Number 567 ) is currently in "
              "use. Please close the billing and try again, or choose <Cancel> to choose not to update the data. ");
}

}  // namespace
}  // namespace qm::errordialogs
