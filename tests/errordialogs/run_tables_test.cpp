// The run's tables as the dialogs use them: the claim's HIST_TMP row, ERRORS
// rows, the exclusion mark and the remembered rendering providers.
#include <gtest/gtest.h>

#include "errordialogs/claim_log.h"
#include "errordialogs/dialog_fixture.h"
#include "errordialogs/rendering_provider_memory.h"

namespace qm::errordialogs {
namespace {

using testing::DialogFixture;

TEST(ClaimNumber, FromSlotNine) {
    struct Case {
        const char* slot;
        std::optional<std::int64_t> number;
    };
    // Blanks around the number and leading zeros are accepted, so " 0012 " gives 12, and 0 is a
    // number like the others. Text with anything else in it is refused as a whole: "1 OR 1=1"
    // gives no number rather than 1.
    const Case cases[] = {
        {"12", 12}, {" 0012 ", 12}, {"0", 0}, {"", std::nullopt}, {"12a", std::nullopt},
        {"1 OR 1=1", std::nullopt}, {"-3", std::nullopt}, {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(claimNumberOf(c.slot), c.number);
    }
}

TEST(ClaimRows, FoundByNumberWithNullColumns) {
    DialogFixture f;
    // The slot text is compared as a number, so " 001" finds claim 1.
    const auto claim = findClaim(*f.dataDb, " 001");
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->patientName(), "SMITH, JOHN");
    EXPECT_EQ(claim->chartNo, "1234-567");
    EXPECT_EQ(claim->provider, "DR JONES");

    const auto noChart = findClaim(*f.dataDb, "4");
    ASSERT_TRUE(noChart);
    EXPECT_EQ(noChart->chartNo, std::nullopt);
    // The separator stays when there is no first name, which leaves the comma and blank at the
    // end.
    EXPECT_EQ(findClaim(*f.dataDb, "3")->patientName(), "ROE, ");
    EXPECT_FALSE(findClaim(*f.dataDb, "99"));
    EXPECT_FALSE(findClaim(*f.dataDb, ""));
}

TEST(ClaimRows, LogRowWithAndWithoutClaim) {
    DialogFixture f;
    ErrorLogRow row = plainDialogLogRow(findClaim(*f.dataDb, "4"));
    row.rCode = "M-2500-NM103";
    row.reason = "Patient Last Name was ";
    // 300 characters go in and 254 come back, so an overlong action is cut and the row is still
    // written.
    row.action = std::string(300, 'A');  // longer than the ACTION field
    appendErrorRow(*f.dataDb, row);
    // A log row can be written without a claim: the name and chart number are then null, while the
    // charge is 0.
    appendErrorRow(*f.dataDb, plainDialogLogRow(std::nullopt));

    const db::RowSet rows = f.errorRows();
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(DialogFixture::text(rows, 0, "PTNAME"), "NULLCHART, PAT");
    // A claim that was found but has a null chart number logs this text; only the row without a
    // claim keeps a null here.
    EXPECT_EQ(DialogFixture::text(rows, 0, "CHARTNO"), "Not Applicable");
    EXPECT_EQ(DialogFixture::text(rows, 0, "DOS1"), "2026-01-08");
    EXPECT_EQ(DialogFixture::text(rows, 0, "ACTION"), std::string(254, 'A'));
    EXPECT_EQ(DialogFixture::text(rows, 1, "PTNAME"), "<null>");
    EXPECT_EQ(DialogFixture::number(rows, 1, "CHARGE"), 0.0);
    EXPECT_EQ(DialogFixture::text(rows, 1, "CHARTNO"), "<null>");
}

TEST(ClaimRows, ExclusionMarksOneRow) {
    DialogFixture f;
    EXPECT_TRUE(markClaimExcluded(*f.dataDb, "2"));
    // An empty slot and an unknown number both report false and leave the table as it was, which
    // the single marked row below confirms.
    EXPECT_FALSE(markClaimExcluded(*f.dataDb, ""));
    EXPECT_FALSE(markClaimExcluded(*f.dataDb, "99"));
    const db::RowSet rows = f.dataDb->queryAll("SELECT UCN FROM HIST_TMP WHERE EXCLUDED = 1");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], db::Value(std::int64_t{2}));
}

TEST(RenderingProviders, RememberedByIdentifier) {
    DialogFixture f;
    db::Database& db = *f.dataDb;
    ASSERT_FALSE(db.tableExists("RENDPROV"));
    // Looking up a value before the table exists gives no value instead of an error.
    EXPECT_EQ(rememberedRenderingProviderValue(db, "123456789", "NM103"), std::nullopt);

    rememberRenderingProvider(db, "123456789", "NM103", "WELBY");  // creates the table
    rememberRenderingProvider(db, "123456789", "NM104", "MARCUS");  // same row
    // Quotes and SQL words in an identifier are plain data: the value is found again below under
    // exactly the same text.
    rememberRenderingProvider(db, "\"987\" OR 1=1", "PRV03", "207Q00000X");
    EXPECT_EQ(rememberedRenderingProviderValue(db, "123456789", "NM103"), "WELBY");
    EXPECT_EQ(rememberedRenderingProviderValue(db, "123456789", "NM104"), "MARCUS");
    EXPECT_EQ(rememberedRenderingProviderValue(db, "123456789", "PRV03"), std::nullopt);
    // NM109 has no column in the table, so the answer is empty even though this provider has a
    // row.
    EXPECT_EQ(rememberedRenderingProviderValue(db, "123456789", "NM109"), std::nullopt);
    EXPECT_EQ(rememberedRenderingProviderValue(db, "\"987\" OR 1=1", "PRV03"), "207Q00000X");
    EXPECT_EQ(rememberedRenderingProviderValue(db, "555", "NM103"), std::nullopt);

    // Another element of a provider without a row adds an empty row.
    rememberRenderingProvider(db, "555", "NM109", "X");
    const db::RowSet rows = db.queryAll("SELECT SSN, FIRSTNAME, LASTNAME, TAXONOMY FROM RENDPROV");
    // Three rows come from four calls with a new value: NM103 and NM104 share the first, the
    // quoted identifier has the second, and the NM109 call adds the third.
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.at(0, "LASTNAME"), db::Value(std::string("WELBY")));
    EXPECT_EQ(rows.at(0, "FIRSTNAME"), db::Value(std::string("MARCUS")));
    // The added row does not carry the identifier 555, so it cannot be found by that number later.
    EXPECT_TRUE(dbf::isNull(rows.at(2, "SSN")));
}

TEST(RenderingProviders, ColumnsByElement) {
    EXPECT_EQ(renderingProviderColumn("NM103"), "LASTNAME");
    EXPECT_EQ(renderingProviderColumn("NM104"), "FIRSTNAME");
    EXPECT_EQ(renderingProviderColumn("PRV03"), "TAXONOMY");
    // Element names are matched with their case, so lower case finds no column.
    EXPECT_EQ(renderingProviderColumn("nm103"), std::nullopt);
    EXPECT_TRUE(isRenderingProviderSegment(20900));
    EXPECT_TRUE(isRenderingProviderSegment(21000));
    EXPECT_FALSE(isRenderingProviderSegment(2500));
}

}  // namespace
}  // namespace qm::errordialogs
