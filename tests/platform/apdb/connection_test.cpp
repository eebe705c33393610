/*
 * Checks how connection settings become a connection and how failures come back to the caller. The
 * table type text picks the version, and openConnection either returns a connection for it or
 * throws an ApdbError whose kind and number the tests compare. The dBASE tests build real tables
 * in a temporary folder through db::Database, then run statements with bound values through the
 * connection against those same files. Closing comes last in them, since a closed connection
 * throws on further use. The final test converts table-layer errors directly, without opening
 * anything.
 */
#include "platform/apdb/connection.h"

#include <gtest/gtest.h>

#include "platform/apdb/dbf_connection.h"
#include "platform/apdb/pg_connection.h"
#include "platform/db/database.h"
#include "support/temp_folder.h"

namespace qm::apdb {
namespace {

using FT = dbf::FieldType;

// The match is case-sensitive: "ads_cdx" does not select AltaPoint5 as "ADS_CDX" does, but takes
// the fallback.
TEST(ApdbVersion, TheTableTypeNamesTheVersionExactly) {
    EXPECT_EQ(versionOf("ADS_CDX"), Version::AltaPoint5);
    EXPECT_EQ(versionOf("ADS_ADT"), Version::AltaPoint6);
    EXPECT_EQ(versionOf("postgres"), Version::AltaPoint7);
    EXPECT_EQ(versionOf("ads_cdx"), Version::AltaPoint6);  // any other text
    EXPECT_EQ(versionOf(""), Version::AltaPoint6);
}

TEST(ApdbOpen, AltaPoint6IsNotAvailableAndAltaPoint7WithoutAServerFailsToConnect) {
    for (const char* type : {"ADS_ADT", "postgres"}) {
        ConnectionSettings s;
        s.tableType = type;
        s.server = "127.0.0.1";
        s.port = 1;  // nothing listens there
        s.database = "practice";
        s.user = "billing";
        s.password = "pw;Server=elsewhere";
        try {
            openConnection(s);
            // Without this, an openConnection that returned normally would skip the catch block
            // and the test would pass with nothing checked.
            ADD_FAILURE() << type;
        } catch (const ApdbError& e) {
            if (std::string(type) == "postgres") {
                EXPECT_EQ(e.kind(), ErrorKind::Failed);
                EXPECT_EQ(e.number(), kServerErrorNumber);
            } else {
                EXPECT_EQ(e.kind(), ErrorKind::NotAvailable);
                EXPECT_EQ(e.number(), kNotAvailableNumber);
            }
            // The password holds a semicolon, so this catches an error text that repeats it,
            // whichever of the two types failed.
            EXPECT_EQ(std::string(e.what()).find("pw;"), std::string::npos);
        }
    }
}

TEST(ApdbOpen, AltaPoint5RunsBoundStatementsOnItsDbaseTables) {
    testsupport::TempFolder tmp;
    db::Database(tmp.path()).createTable("PR11", {{"INVOICE", FT::Numeric, 11, 0}, {"PENDING", FT::Character, 1, 0}});
    db::Database(tmp.path()).exec("INSERT INTO PR11 VALUES (5678, 'Y'), (17, 'Y')");
    ConnectionSettings s;
    s.tableType = "ADS_CDX";
    // The folder is given with a trailing slash here and without one in the query test, so both
    // spellings have to open.
    s.dataFolder = tmp.path().string() + "/";
    auto connection = openConnection(s);
    EXPECT_EQ(connection->dialect(), Dialect::LocalTables);

    // A value that is bound cannot change what the statement does.
    connection->execute({"UPDATE PR11 SET PENDING = 'N' WHERE INVOICE = ?", {std::string("5678 OR 1=1")}});
    connection->execute({"UPDATE PR11 SET PENDING = 'N' WHERE INVOICE = ?", {std::int64_t{5678}}});
    const auto rows = db::Database(tmp.path()).queryAll("SELECT PENDING FROM PR11");
    EXPECT_EQ(std::get<std::string>(rows.rows[0][0]), "N");
    // Row 17 is the witness: had the bound text been pasted into the statement, "INVOICE = 5678 OR
    // 1=1" would hold for both rows and this one would read "N" too.
    EXPECT_EQ(std::get<std::string>(rows.rows[1][0]), "Y");

    try {
        connection->execute({"UPDATE PR99 SET PENDING = 'N'", {}});
        ADD_FAILURE();
    } catch (const ApdbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Failed);
        EXPECT_EQ(e.number(), 3078);  // the table layer's "table missing"
    }
    connection->close();
    EXPECT_THROW(connection->execute({"UPDATE PR11 SET PENDING = 'N'", {}}), ApdbError);
}

TEST(ApdbOpen, AltaPoint5QueriesReturnTheRowsWithBoundValues) {
    testsupport::TempFolder tmp;
    db::Database(tmp.path()).createTable("PR11", {{"INVOICE", FT::Numeric, 11, 0}, {"PATIENT", FT::Character, 15, 0}});
    // The doubled quote is SQL literal escaping and stores O'BRIEN; the bound value below is
    // written with its single quote and must match as it is.
    db::Database(tmp.path()).exec("INSERT INTO PR11 VALUES (5678, 'O''BRIEN'), (17, 'SMITH')");
    ConnectionSettings s;
    s.tableType = "ADS_CDX";
    s.dataFolder = tmp.path().string();
    auto connection = openConnection(s);
    const auto rows = connection->query({"SELECT INVOICE FROM PR11 WHERE PATIENT = ?", {std::string("O'BRIEN")}});
    ASSERT_EQ(rows.rows.size(), 1u);
    // std::get also pins the type: it throws if a numeric column without decimals comes back as
    // anything but a 64-bit integer.
    EXPECT_EQ(std::get<std::int64_t>(rows.rows[0][0]), 5678);
    EXPECT_THROW(connection->query({"SELECT * FROM PR99", {}}), ApdbError);
    // Still usable after a failed statement.
    EXPECT_EQ(connection->query({"SELECT * FROM PR11", {}}).rows.size(), 2u);
    connection->close();
    EXPECT_THROW(connection->query({"SELECT * FROM PR11", {}}), ApdbError);
}

TEST(ApdbOpen, AMissingAltaPoint5FolderFails) {
    ConnectionSettings s;
    s.tableType = "ADS_CDX";
    s.dataFolder = "/no/such/altapoint/folder/";
    try {
        // The missing folder has to be reported on opening, before any statement runs.
        openConnection(s);
        ADD_FAILURE();
    } catch (const ApdbError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Failed);
        EXPECT_EQ(e.number(), 3044);
    }
}

TEST(ApdbErrors, ATableInUseIsTheRecordInUseError) {
    const ApdbError inUse = fromDbError(db::DbError(db::ErrorKind::Locked, "the file is in use"));
    EXPECT_EQ(inUse.kind(), ErrorKind::RecordInUse);
    EXPECT_EQ(inUse.number(), kRecordInUseNumber);
    // The constant does not fit a signed int, so the cast gives the negative value -2147217900.
    EXPECT_EQ(kRecordInUseNumber, static_cast<int>(0x80040E14u));

    const ApdbError other = fromDbError(db::DbError(db::ErrorKind::TooWide, "too wide"));
    EXPECT_EQ(other.kind(), ErrorKind::Failed);
    EXPECT_EQ(other.number(), db::errorNumberFor(db::ErrorKind::TooWide));
}

}  // namespace
}  // namespace qm::apdb
