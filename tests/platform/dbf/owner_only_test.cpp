// Every table the codec creates, and its memo file, is readable by its owner
// only, whatever the process's umask and whatever memo file was there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dbf/dbf.h"
#include "temp_folder.h"

namespace qm::dbf {
namespace {

TEST(DbfOwnerOnly, NewTablesAndTheirMemoFilesAreOwnerOnly) {
    test::TempFolder dir;
    test::writeBytes(dir / "NOTES.dbt", "left from another program");
    ::chmod((dir / "NOTES.dbt").c_str(), 0666);
    const mode_t umask = ::umask(0);
    Table::create(dir / "PLAIN.dbf", {{"NAME", FieldType::Character, 10, 0}});
    Table::create(dir / "NOTES.dbf", {{"NAME", FieldType::Character, 10, 0}, {"TEXT", FieldType::Memo, 10, 0}});
    ::umask(umask);
    for (const char* name : {"PLAIN.dbf", "NOTES.dbf", "NOTES.dbt"})
        EXPECT_EQ(testsupport::fileMode(dir / name), 0600u) << name;
}

}  // namespace
}  // namespace qm::dbf
