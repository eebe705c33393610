// The listing, reply and PASV readers, by tables of cases.
#include "ftp/listing_parser.h"
#include "ftp/pasv_reply.h"
#include "ftp/reply_parser.h"

#include <gtest/gtest.h>

using namespace qm::ftp;

namespace {
// Listing lines with a time carry no year, so the parser takes "now" as an argument. Fixed values
// keep the expected years from changing with the day the tests run.
const FtpDateTime kNow{2024, 6, 10, 9, 0};
const FtpDateTime kJanuary{2025, 1, 2, 9, 0};
}  // namespace

TEST(ListingParser, UnixLinesTable) {
    struct Case {
        const char* line;
        const char* name;
        const char* path;
        bool dir;
        std::int64_t size;
        const char* perms;
        const char* owner;
        const char* group;
        FtpDateTime when;
    };
    // The cases cover a link split at " -> " into name and path, a name with a space, a line
    // without a group, and a size above the 32-bit limit of 2147483647. A year in place of the
    // time gives 00:00. Against 10 June 2024, "Jan 15" stays in 2024 while "Dec 31" would lie
    // ahead and so falls in 2023.
    const Case cases[] = {
        {"drwxr-xr-x   2 owner    group        4096 Jan 15 12:34 docs", "docs", "", true, 4096, "drwxr-xr-x", "owner", "group", {2024, 1, 15, 12, 34}},
        {"lrwxrwxrwx 1 root root 11 Jan 15 12:34 current -> releases/beta", "current", "releases/beta", false, 11, "lrwxrwxrwx", "root", "root", {2024, 1, 15, 12, 34}},
        {"-rw-r--r-- 1 owner group 1234 Jan 15  2003 my file.txt", "my file.txt", "", false, 1234, "-rw-r--r--", "owner", "group", {2003, 1, 15, 0, 0}},
        {"-rw-r--r-- 1 owner 1234 Jan 15 12:34 a.txt", "a.txt", "", false, 1234, "-rw-r--r--", "owner", "", {2024, 1, 15, 12, 34}},
        {"-rw-r--r-- 1 owner group 3000000000 Mar  5  2024 big.iso", "big.iso", "", false, 3000000000LL, "-rw-r--r--", "owner", "group", {2024, 3, 5, 0, 0}},
        {"-rw-r--r-- 1 owner group 0 Dec 31 23:59 late", "late", "", false, 0, "-rw-r--r--", "owner", "group", {2023, 12, 31, 23, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto files = ParseDirectoryListing(std::string(c.line) + "\r\n", kNow);
        // ASSERT rather than EXPECT, because the lines below dereference the result.
        ASSERT_TRUE(files) << c.line;
        ASSERT_EQ(files->Count(), 1);
        // Items are numbered from 1.
        const CFtpFile& f = files->Item(1);
        EXPECT_EQ(f.FileName, c.name);
        EXPECT_EQ(f.FilePath, c.path);
        EXPECT_EQ(f.IsDirectory, c.dir);
        EXPECT_EQ(f.FileSize, c.size);
        EXPECT_EQ(f.Permissions, c.perms);
        EXPECT_EQ(f.Owner, c.owner);
        EXPECT_EQ(f.Group, c.group);
        EXPECT_EQ(f.LastWriteTime, c.when);
    }
}

TEST(ListingParser, WholeRepliesTable) {
    struct Case {
        const char* text;
        int count;  // -1: the listing cannot be read
    };
    // An empty listing is a valid result with count 0, distinct from one that cannot be read.
    // Equal names are both kept, and a size such as "12x4" makes the listing unreadable.
    const Case cases[] = {
        {"total 0\r\n", 0},
        {"", 0},
        {"total 8\r\n-rw-r--r-- 1 o g 1 Jan 15 12:34 a\r\n-rw-r--r-- 1 o g 2 Jan 15 12:34 b\r\n", 2},
        {"-rw-r--r-- 1 o g 1 Jan 15 12:34 a\r\n\r\n-rw-r--r-- 1 o g 2 Jan 15 12:34 b\r\n", 2},  // a blank line inside
        {"-rw-r--r-- 1 o g 1 Jan 15 12:34 same\r\n-rw-r--r-- 1 o g 2 Jan 15 12:34 same\r\n", 2},
        {"-rw-r--r-- 1 jan users 10 Jan 15 12:34 x\r\n", -1},  // an owner named like a month
        {" jan 15 12:34 x\r\n", -1},
        {"01-15-03  10:30AM       <DIR>          docs\r\n12-31-99  11:59PM                 1234 report.txt\r\n", 2},
        {"this is no listing\r\n", -1},
        {"-rw-r--r-- 1 o g 12x4 Jan 15 12:34 a\r\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto files = ParseDirectoryListing(c.text, kNow);
        if (c.count < 0) {
            EXPECT_FALSE(files);
        } else {
            ASSERT_TRUE(files);
            EXPECT_EQ(files->Count(), c.count);
        }
    }
}

// Two-digit years fall on both sides of the century: 03 is read as 2003 and 99 as 1999. 11:59PM
// becomes 23:59, and a <DIR> entry has size 0.
TEST(ListingParser, DosLinesAndLastYearsDates) {
    auto files = ParseDirectoryListing("01-15-03  10:30AM       <DIR>          docs\r\n12-31-99  11:59PM                 1234 report.txt\r\n", kNow);
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->Item(1).IsDirectory);
    EXPECT_EQ(files->Item(1).FileSize, 0);
    EXPECT_EQ(files->Item(1).FileName, "docs");
    EXPECT_EQ(files->Item(1).LastWriteTime, (FtpDateTime{2003, 1, 15, 10, 30}));
    EXPECT_EQ(files->Item(2).FileSize, 1234);
    EXPECT_EQ(files->Item(2).LastWriteTime, (FtpDateTime{1999, 12, 31, 23, 59}));

    // "Dec 31" with a time, read on 2 January, is last year's.
    auto late = ParseListingDate("Dec 31 23:59", kJanuary);
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, (FtpDateTime{2024, 12, 31, 23, 59}));
    // 08:00 is an hour before the reference time on the same day, so the year stays 2025.
    EXPECT_EQ(*ParseListingDate("Jan  2 08:00", kJanuary), (FtpDateTime{2025, 1, 2, 8, 0}));
    EXPECT_FALSE(ParseListingDate("Foo 31 23:59", kJanuary));
    // The position counts from 1: the "J" of "Jan" has index 19 in the string, giving 20. That
    // leaves 0 free to mean that no date was found.
    EXPECT_EQ(GetDateStartPosition("-rw-r--r-- 1 o g 1 Jan 15 12:34 a"), 20);
    EXPECT_EQ(GetDateStartPosition("no date here"), 0);
}

TEST(ReplyParser, RepliesSplitAtAnyByteComeOutWhole) {
    const std::string stream = "220-Welcome\r\n220-second line\r\n220 ready\r\n331 Password required\r\n150 go\r\n226 done\r\n";
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        std::string buffer;
        std::vector<FtpReply> all;
        buffer += stream.substr(0, cut);
        for (auto& r : TakeReplies(buffer)) all.push_back(r);
        buffer += stream.substr(cut);
        for (auto& r : TakeReplies(buffer)) all.push_back(r);
        ASSERT_EQ(all.size(), 4u) << cut;
        EXPECT_EQ(all[0].code, 220);
        // The "220-" lines lose their code and are joined by CRLF; the closing "220 ready" line is
        // not part of this text.
        EXPECT_EQ(all[0].continuation, "Welcome\r\nsecond line");
        EXPECT_EQ(all[1].code, 331);
        EXPECT_EQ(all[3].code, 226);
        EXPECT_TRUE(buffer.empty());
    }
}

TEST(ReplyParser, LinesThatAreNoRepliesArePassedOver) {
    // A code has exactly three digits, so "12345" and "22" are both skipped, as is the blank line.
    // Skipped lines leave the buffer too.
    std::string buffer = "12345 overlong\r\nabc not a code\r\n\r\n22 short\r\n200 ok\r\n20";
    auto replies = TakeReplies(buffer);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, 200);
    EXPECT_EQ(buffer, "20");  // an incomplete line waits
}

TEST(PasvReply, AddressCases) {
    struct Case {
        const char* reply;
        int error;
        long port;
    };
    // The port is the fifth number times 256 plus the sixth: 78 * 256 + 32 = 20000. Error 6 stands
    // for a port of 0 or a number above 255, 9 for a missing bracket or a count other than six,
    // and 13 for parts that are not plain digits.
    const Case cases[] = {
        {"227 Entering Passive Mode (10,1,2,3,78,32).", 0, 20000},
        {"227 Entering Passive Mode (127,0,0,1,255,255)", 0, 65535},
        {"227 Entering Passive Mode (127,0,0,1,0,0)", 6, 0},
        {"227 Entering Passive Mode (127,0,0,1,256,1)", 6, 0},
        {"227 Entering Passive Mode (127,0,0,1,200)", 9, 0},
        {"227 Entering Passive Mode (1,2,3,4,5,6,7)", 9, 0},
        {"227 Entering Passive Mode 127,0,0,1,4,1", 9, 0},
        {"227 Entering Passive Mode (a,b,c,d,e,f)", 13, 0},
        {"227 (1,2,3,4,5,-6)", 13, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that a failed parse still writes the port, setting it to 0.
        long port = -1;
        EXPECT_EQ(ParsePasvPort(c.reply, port), c.error) << c.reply;
        EXPECT_EQ(port, c.port) << c.reply;
    }
    // The reverse of the calculation above: 20561 = 80 * 256 + 81, with the dots of the address
    // turned into commas.
    EXPECT_EQ(PortArgument("192.168.1.5", 20561), "192,168,1,5,80,81");
}
