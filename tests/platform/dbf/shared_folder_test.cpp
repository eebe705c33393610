// Tables of a data folder several workstations share through its group, and
// what a table's making puts on the disk before the table has its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dbf/dbf.h"
#include "platform/dbf/file_io.h"
#include "platform/dbf/undo_journal.h"
#include "support/forked_child.h"
#include "support/other_user.h"
#include "temp_folder.h"

namespace qm::dbf {
namespace {

namespace stdfs = std::filesystem;

constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
constexpr gid_t kFolderGroup = 3000;

const std::vector<FieldDef> kFields = {{"NAME", FieldType::Character, 10, 0}, {"TEXT", FieldType::Memo, 10, 0}};

struct Made {
    unsigned mode = 0;
    gid_t group = 0;
};
Made madeOf(const stdfs::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return {static_cast<unsigned>(st.st_mode & 07777), st.st_gid};
}

// A table and its memo file take the folder's group and open to it in a
// folder shared with a group (setgid, or group-writable); elsewhere they
// stay their owner's alone.
TEST(DbfSharedFolder, NewTablesOpenToTheGroupOfASharedFolderOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another group needs root";
    test::TempFolder tmp;
    struct Case {
        const char* folder;
        mode_t mode;
        Made table;
    } cases[] = {
        {"setgid", 02770, {0660, kFolderGroup}},
        {"groupwritable", 0770, {0660, kFolderGroup}},
        {"private", 0700, {0600, 0}},
    };
    for (const Case& c : cases) {
        const stdfs::path folder = tmp.path() / c.folder;
        ASSERT_TRUE(testsupport::shareFolder(tmp.path(), folder, c.mode == 0700 ? 0 : kFolderGroup, c.mode));
        const mode_t umask = ::umask(077);
        Table::create(folder / "NOTES.dbf", kFields);
        ::umask(umask);
        for (const char* name : {"NOTES.dbf", "NOTES.dbt"}) {
            const Made made = madeOf(folder / name);
            EXPECT_EQ(made.mode, c.table.mode) << c.folder << " " << name;
            EXPECT_EQ(made.group, c.table.group) << c.folder << " " << name;
        }
    }
}

// What one workstation's user made there, another's opens and writes.
TEST(DbfSharedFolder, ASecondUserOpensAndWritesTheFirstUsersTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    test::TempFolder tmp;
    const stdfs::path data = tmp.path() / "data";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kFolderGroup, 02770));
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kFirstUser, kFirstUser, kFolderGroup)) return void(line.tell('u'));
        Table t = Table::create(data / "STATUS.dbf", kFields);
        t.append({std::string("FIRST"), std::string("note")});
        line.tell('m');
    });
    ASSERT_EQ(first.hear(), 'm');
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) return void(line.tell('u'));
        try {
            Table t = Table::open(data / "STATUS.dbf");
            if (t.mode() != Table::Mode::ReadWrite) return void(line.tell('r'));
            t.append({std::string("SECOND"), std::string("more")});
            line.tell(t.recordCount() == 2 && std::get<std::string>(t.get(0, 1)) == "note" ? 'y' : 'n');
        } catch (const DbfError&) {
            line.tell('x');
        }
    });
    EXPECT_EQ(second.hear(), 'y') << "x: refused, r: read-only";
}

// A crash's journal that this user may not read lies beside the table: the
// records may be half changed, so a read is refused, as a write is.
TEST(DbfSharedFolder, AJournalTheReaderCannotReadRefusesTheRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "two users need root";
    test::TempFolder tmp;
    const stdfs::path data = tmp.path() / "data";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), data, kFolderGroup, 02770));
    const stdfs::path table = data / "HISTORY.dbf";
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kFirstUser, kFirstUser, kFolderGroup)) return void(line.tell('u'));
        Table t = Table::create(table, {{"NAME", FieldType::Character, 10, 0}});
        t.append({std::string("HALF")});
        // An earlier version's journal, its owner's alone.
        const int fd = ::open(detail::journalPathFor(table).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        line.tell(fd >= 0 && ::write(fd, "QMUNDO01 cut short", 18) == 18 ? 'm' : 'f');
    });
    ASSERT_EQ(first.hear(), 'm');
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) return void(line.tell('u'));
        try {
            Table t = Table::open(table, Table::Mode::ReadOnly);
            t.get(0, 0);
            line.tell('r');
        } catch (const DbfError& e) {
            const std::string what = e.what();
            line.tell(e.kind() == ErrorKind::Locked && what.find("journal") != std::string::npos ? 'x' : '?');
        }
    });
    EXPECT_EQ(second.hear(), 'x') << "r: the half-changed records were read";
}

// A table another user cannot open or remove says why: an earlier
// version's table made for its owner only names the owner and what to do;
// a folder whose sticky bit keeps another user's table names the bit and
// what to change.
TEST(DbfSharedFolder, ARefusalNamesTheOwnerOrTheStickyBitAndWhatToDo) {
    if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root";
    test::TempFolder tmp;
    const stdfs::path shared = tmp.path() / "shared", sticky = tmp.path() / "sticky";
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), shared, kFolderGroup, 02770));
    ASSERT_TRUE(testsupport::shareFolder(tmp.path(), sticky, kFolderGroup, 03770));
    for (const stdfs::path& folder : {shared, sticky}) {
        Table::create(folder / "STATUS.dbf", {{"NAME", FieldType::Character, 10, 0}});
        ::chown((folder / "STATUS.dbf").c_str(), kFirstUser, kFolderGroup);
    }
    ::chmod((shared / "STATUS.dbf").c_str(), 0600);  // as the earlier version left it
    ::chmod((sticky / "STATUS.dbf").c_str(), 0660);
    testsupport::ForkedChild second([&](const testsupport::ForkedChild::Line& line) {
        if (!testsupport::becomeUser(kSecondUser, kSecondUser, kFolderGroup)) {
            line.tell('\0');
            return;
        }
        std::string said;
        try {
            Table::open(shared / "STATUS.dbf");
        } catch (const DbfError& e) {
            said += e.what();
        }
        said += "\n";
        try {
            removeTable(sticky / "STATUS.dbf");
        } catch (const DbfError& e) {
            said += e.what();
        }
        for (char c : said) line.tell(c);
        line.tell('\0');
    });
    std::string said;
    for (char c = second.hear(); c != '\0'; c = second.hear()) said += c;
    ASSERT_NE(said, "") << "the second user could not be taken";
    const std::string refused = said.substr(0, said.find('\n')), removal = said.substr(said.find('\n') + 1);
    EXPECT_NE(refused.find("STATUS.dbf"), std::string::npos) << refused;
    EXPECT_NE(refused.find("belongs to user 2001"), std::string::npos) << refused;
    EXPECT_NE(refused.find("start the program once as that user"), std::string::npos) << refused;
    EXPECT_NE(removal.find("sticky bit"), std::string::npos) << removal;
    EXPECT_NE(removal.find("chmod -t"), std::string::npos) << removal;
    EXPECT_TRUE(stdfs::exists(sticky / "STATUS.dbf"));
}

// The header is on the disk before the table has its name: a power cut
// never leaves a table too short to open.
TEST(DbfFlushes, ANewTableIsFlushedBeforeItGetsItsName) {
    test::TempFolder tmp;
    const std::uint64_t before = detail::flushCount();
    Table::create(tmp.path() / "HIST_TMP.dbf", {{"NAME", FieldType::Character, 10, 0}});
    EXPECT_GE(detail::flushCount() - before, 1u);
}

// A table cut short when it was made, with no journal to put it back, says
// which table it is and what to do.
TEST(DbfFlushes, ATableTooShortToReadSaysWhichAndHowToGoOn) {
    test::TempFolder tmp;
    test::writeBytes(tmp.path() / "HIST_TMP.dbf", "");
    try {
        Table::open(tmp.path() / "HIST_TMP.dbf");
        FAIL() << "an empty file opened as a table";
    } catch (const DbfError& e) {
        const std::string what = e.what();
        EXPECT_EQ(e.number(), 3049);
        EXPECT_NE(what.find("HIST_TMP.dbf"), std::string::npos) << what;
        EXPECT_NE(what.find("0 bytes long"), std::string::npos) << what;
        EXPECT_NE(what.find("Restore HIST_TMP.dbf from a backup"), std::string::npos) << what;
        EXPECT_NE(what.find("remove it and the next run makes it again"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace qm::dbf
