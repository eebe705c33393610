/*
 * Unpacks small archives built in a temporary folder and compares three things: the result code,
 * the error messages and the files left on disk. The archives range from ordinary and encrypted
 * ones to damaged ones, names that climb out of the target folder and members that unpack to far
 * more than their packed size. Tests that extract repeatedly mostly give each run its own target
 * folder, so files from one run can't hide or cause a result in the next. Checking the folder tree
 * matters as much as the code, since a refused or cancelled member must leave nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstring>
#include <random>

#include "platform/zip/zip.h"
#include "temp_folder.h"
#include "zip_builder.h"

namespace qm::zip {
namespace {

class Extract : public test::TempFolder {
protected:
    using Member = testsupport::ZipMember;

    // Builds an archive with libzip directly, so member names are exactly as
    // given (also ones our packer would never write).
    std::filesystem::path build(const std::string& file, const std::vector<Member>& members,
                                const std::string& password = "") {
        const auto path = dir_ / file;
        testsupport::buildZip(path, members, password);
        return path;
    }

    // Streamed into failed checks, so that the extractor's own messages show why a code differs.
    static std::string errorsOf(const ExtractResult& r) { return ::testing::PrintToString(r.errors); }
};

TEST_F(Extract, MemberMaskIsCaseBlindAndMatchesTheFileName) {
    const auto archive = build("Support.zip", {{"ANSIFORM.dbf.ap", "form"},
                                               {"K7VALID.dbf.K7", "valid"},
                                               {"readme.TXT", "read"},
                                               {"sub/Data.DBF", "data"},
                                               {"sub/", ""},
                                               {"NOEXT", "n"}});
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"*.dbf", {"sub/", "sub/Data.DBF"}},
        {"*.k7", {"K7VALID.dbf.K7"}},
        {"ansiform.DBF.AP", {"ANSIFORM.dbf.ap"}},
        {"sub/*", {"sub/", "sub/Data.DBF"}},
        {"*.*", {"ANSIFORM.dbf.ap", "K7VALID.dbf.K7", "NOEXT", "readme.TXT", "sub/", "sub/Data.DBF"}},
    };
    int n = 0;
    for (const auto& [mask, expected] : cases) {
        // A new folder for each mask, since overwriting is off and "sub/Data.DBF" is written by
        // several of them.
        const auto dest = dir_ / ("out" + std::to_string(n++));
        ExtractResult r = extract(archive, dest, mask, "", false);
        EXPECT_EQ(r.code, Code::Ok) << mask << errorsOf(r);
        EXPECT_EQ(tree(dest), expected) << mask;
        const auto files = std::count_if(expected.begin(), expected.end(),
                                         [](const std::string& s) { return s.back() != '/'; });
        EXPECT_EQ(r.extracted.size(), static_cast<std::size_t>(files)) << mask;
    }
    EXPECT_EQ(slurp(dir_ / "out0" / "sub" / "Data.DBF"), "data");

    ExtractResult none = extract(archive, dir_ / "none", "*.zz");
    EXPECT_EQ(none.code, Code::NoMatch);
    // Pins the number as well as the name, so renumbering the codes fails here.
    EXPECT_EQ(static_cast<int>(none.code), 11);
    EXPECT_EQ(none.errorCount, 1);
    EXPECT_TRUE(none.extracted.empty());
}

TEST_F(Extract, PasswordCases) {
    const auto archive = build("locked.zip", {{"a.dbf", std::string(5000, 'a')}, {"b.dbf", "b"}}, "QPW");
    const auto dest = dir_ / "out";

    ExtractResult noPassword = extract(archive, dest);
    EXPECT_EQ(static_cast<int>(noPassword.code), 82);
    // One error for each encrypted member: the first failure doesn't end the run, and the errors
    // come in archive order.
    EXPECT_EQ(noPassword.errorCount, 2);
    EXPECT_NE(noPassword.errors[0].find("a.dbf"), std::string::npos) << errorsOf(noPassword);

    ExtractResult wrong = extract(archive, dest, "*.*", "nope");
    EXPECT_EQ(wrong.code, Code::WrongPassword);
    EXPECT_EQ(wrong.errorCount, 2);
    EXPECT_NE(wrong.errors[0].find("a.dbf"), std::string::npos) << errorsOf(wrong);
    EXPECT_NE(wrong.errors[1].find("b.dbf"), std::string::npos) << errorsOf(wrong);
    // The target folder itself may exist by now, but it must be empty.
    EXPECT_TRUE(tree(dest).empty()) << ::testing::PrintToString(tree(dest));  // no half or temporary files

    ExtractResult right = extract(archive, dest, "*.*", "QPW");
    EXPECT_TRUE(right.ok()) << errorsOf(right);
    EXPECT_EQ(slurp(dest / "a.dbf"), std::string(5000, 'a'));
}

TEST_F(Extract, ReadsWhatTheSystemZipEncrypts) {
    const auto file = put("in/Report.txt", "payer report\r\n");
    const auto archive = dir_ / "sys.zip";
    // Archives from another packer must open as well as those built here. The -j option drops the
    // folder, so the member is "Report.txt" and not the path of the input; waiting for the exit
    // means the archive is complete before it is listed.
    auto run = qm::proc::start("/usr/bin/zip", {"-q", "-j", "-P", "pw", archive.string(), file.string()},
                               qm::proc::Wait::Yes);
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_EQ(run.exitCode, 0);
    auto entries = list(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_TRUE(entries->front().encrypted);
    EXPECT_EQ(extract(archive, dir_ / "out").code, Code::NeedsPassword);
    ExtractResult r = extract(archive, dir_ / "out", "*.txt", "pw");
    EXPECT_TRUE(r.ok()) << errorsOf(r);
    EXPECT_EQ(r.extracted, std::vector<std::string>{(dir_ / "out" / "Report.txt").string()});
    EXPECT_EQ(slurp(dir_ / "out" / "Report.txt"), "payer report\r\n");
}

TEST_F(Extract, OverwriteRules) {
    const auto archive = build("s.zip", {{"rcvids.dbf", "new"}});
    const auto dest = dir_ / "carrier";
    // Differs from the member "rcvids.dbf" only in letter case. Where the file system tells case
    // apart, both could exist side by side, so the extractor has to look for the match itself.
    put("carrier/RCVIDS.DBF", "old");

    ExtractResult kept = extract(archive, dest, "*.*", "", false);
    EXPECT_EQ(kept.code, Code::Exists);
    EXPECT_EQ(kept.errorCount, 1);
    EXPECT_EQ(slurp(dest / "RCVIDS.DBF"), "old");

    // The file of that name in another letter case is the one replaced.
    ExtractResult replaced = extract(archive, dest, "*.*", "", true);
    EXPECT_TRUE(replaced.ok()) << errorsOf(replaced);
    // One entry, in its old spelling: the content was replaced and no second file appeared.
    EXPECT_EQ(tree(dest), std::vector<std::string>{"RCVIDS.DBF"});
    EXPECT_EQ(slurp(dest / "RCVIDS.DBF"), "new");

    // A folder under the member's name stays even with overwriting on, and the result is a write
    // error, not Exists.
    std::filesystem::create_directories(dest / "folder.txt");
    ExtractResult onFolder = extract(build("f.zip", {{"folder.txt", "x"}}), dest, "*.*", "", true);
    EXPECT_EQ(onFolder.code, Code::WriteFailed);
    EXPECT_TRUE(std::filesystem::is_directory(dest / "folder.txt"));
}

TEST_F(Extract, HostileNamesAreRefusedAndNothingLandsOutside) {
    const auto archive = build("evil.zip", {{"../evil.txt", "x"},
                                            {"/abs.txt", "x"},
                                            {"a/../../x", "x"},
                                            {"..\\win.txt", "x"},
                                            {"C:/drive.txt", "x"},
                                            {"link", "../outside.txt", true},
                                            {"ok.txt", "fine"}});
    // Two levels deep on purpose: "../evil.txt" and "a/../../x" would both land in "inbox", which
    // is inside dir_ and so shows up in the tree taken below.
    const auto dest = dir_ / "inbox" / "dest";
    std::filesystem::create_directories(dest);
    // Taken after the archive and folders are made, so that a difference can come only from the
    // extraction.
    const auto before = tree(dir_);

    ExtractResult r = extract(archive, dest, "*.*", "", true);
    EXPECT_EQ(r.code, Code::UnsafeMember);
    // Six of the seven members are refused, each with its own error; the run goes on past them and
    // still writes "ok.txt".
    EXPECT_EQ(r.errorCount, 6) << errorsOf(r);
    for (const char* name : {"../evil.txt", "/abs.txt", "a/../../x", "..\\win.txt", "C:/drive.txt", "link"}) {
        bool named = std::any_of(r.errors.begin(), r.errors.end(), [&](const std::string& e) {
            // Both parts must be in the same message; the quotes keep a name from matching inside
            // a longer one.
            return e.find(std::string("\"") + name + "\"") != std::string::npos && e.find("refused") != std::string::npos;
        });
        EXPECT_TRUE(named) << name << errorsOf(r);
    }
    auto after = tree(dir_);
    // Takes out the one file that is expected, so the rest must equal the earlier tree exactly.
    std::erase(after, "inbox/dest/ok.txt");
    EXPECT_EQ(after, before);
    EXPECT_EQ(slurp(dest / "ok.txt"), "fine");
}

// Here the member name is harmless and the link is already on disk: following "dest/sub" would put
// "x.txt" in "outside".
TEST_F(Extract, AFolderThatIsALinkIsNotFollowed) {
    const auto outside = dir_ / "outside";
    std::filesystem::create_directories(outside);
    const auto dest = dir_ / "dest";
    std::filesystem::create_directories(dest);
    std::filesystem::create_directory_symlink(outside, dest / "sub");

    ExtractResult r = extract(build("l.zip", {{"sub/x.txt", "x"}}), dest);
    EXPECT_EQ(r.code, Code::UnsafeMember) << errorsOf(r);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST_F(Extract, DamagedOrMissingArchivesGiveAnErrorResult) {
    std::string text;
    // A fixed seed gives the same text on each run. The random numbers keep the packed data
    // several thousand bytes long, well past the bytes flipped below.
    std::mt19937 random(3);
    for (int i = 0; i < 4000; ++i) text += "LINE " + std::to_string(random() % 1000) + "\n";
    const auto good = build("good.zip", {{"data.txt", text}});
    const std::string bytes = slurp(good);
    // A zip file's local header is 30 fixed bytes followed by the member name, so the packed data
    // begins about here.
    const std::size_t dataStart = 30 + std::strlen("data.txt");

    auto variant = [&](const std::string& name, std::string content) {
        put(name, content);
        return dir_ / name;
    };
    std::string flipped = bytes;
    // Inverts 40 bytes inside the packed data. The directory at the end of the archive stays
    // intact, so it opens normally and the damage shows only while unpacking: DamagedMember, not
    // ArchiveUnreadable. Cutting the file in half loses that directory, which gives the other
    // code.
    for (std::size_t i = dataStart + 200; i < dataStart + 240; ++i) flipped[i] = static_cast<char>(~flipped[i]);

    const std::pair<std::filesystem::path, Code> cases[] = {
        {dir_ / "missing.zip", Code::ArchiveUnreadable},
        {variant("empty.zip", ""), Code::ArchiveUnreadable},
        {variant("text.zip", "this is not a zip file"), Code::ArchiveUnreadable},
        {variant("half.zip", bytes.substr(0, bytes.size() / 2)), Code::ArchiveUnreadable},
        {variant("flipped.zip", flipped), Code::DamagedMember},
    };
    for (const auto& [archive, code] : cases) {
        const auto dest = dir_ / ("out-" + archive.stem().string());
        ExtractResult r = extract(archive, dest);
        EXPECT_EQ(r.code, code) << archive << errorsOf(r);
        EXPECT_EQ(r.errorCount, 1) << archive;
        EXPECT_FALSE(r.errors.empty());
        EXPECT_TRUE(tree(dest).empty()) << archive << ::testing::PrintToString(tree(dest));
        std::string error;
        // Listing must fail in the same cases, with a reason; the flipped archive is left out
        // because its directory can still be read.
        if (code == Code::ArchiveUnreadable) {
            EXPECT_FALSE(list(archive, &error)) << archive;
            EXPECT_FALSE(error.empty());
        }
    }
}

// A member past a limit is refused with a message naming it and its size,
// and the extraction stops there; members within the limits unpack.
TEST_F(Extract, MembersPastTheLimitsAreRefused) {
    const auto archive = build("limits.zip", {{"small.txt", "abc"},
                                              {"big.txt", std::string(5000, 'b')},
                                              {"zeros.txt", std::string(3 << 20, '\0')},
                                              {"after.txt", "z"}});
    // The first limit is bytes in a member, the second its ratio to the packed size; 0 turns a
    // limit off, as the 5000 bytes of "big.txt" pass under {0, 200}. Three megabytes of zeros pack
    // to a few kilobytes, far beyond 200 to 1. "after.txt" is missing from both refused cases
    // because the run ends at the member refused.
    struct Case {
        ExtractLimits limits;
        Code code;
        const char* named;
        std::vector<std::string> written;
    } cases[] = {
        {{}, Code::Ok, "", {"after.txt", "big.txt", "small.txt", "zeros.txt"}},
        {{4000, 0}, Code::TooLarge, "\"big.txt\": refused: it unpacks to 5000 bytes, more than the limit of 4000 bytes",
         {"small.txt"}},
        {{0, 200}, Code::TooLarge, "\"zeros.txt\": refused: it unpacks to 3 MB", {"big.txt", "small.txt"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const auto dest = dir_ / ("out" + std::to_string(n++));
        const ExtractResult r = extract(archive, dest, "*.*", "", false, c.limits);
        EXPECT_EQ(r.code, c.code) << errorsOf(r);
        if (c.code != Code::Ok) {
            ASSERT_EQ(r.errorCount, 1) << errorsOf(r);
            EXPECT_TRUE(r.errors[0].starts_with(c.named)) << r.errors[0];
        }
        EXPECT_EQ(tree(dest), c.written);
    }
}

// Many members of zeros, each small: the archive's total and its ratio are
// counted over every member as it is written, and the extraction stops where
// either is passed; progress is told as the bytes are written, and a cancel
// leaves no half member.
TEST_F(Extract, ManySmallMembersAreHeldToTheArchiveLimits) {
    std::vector<Member> members;
    // Each member is 262,144 bytes of zeros, 52,428,800 in all, and none is large alone. Numbering
    // from 1000 keeps the names equally long and in archive order when sorted.
    for (int i = 0; i < 200; ++i) members.push_back({"m" + std::to_string(1000 + i) + ".txt", std::string(256 << 10, '\0')});
    const auto archive = build("many.zip", members);
    struct Case {
        ExtractLimits limits;
        const char* reason;
        std::size_t written;
    } cases[] = {
        // The ratio of the whole, once it passes 1 MB: four members written.
        {{0, 200}, "times their packed size", 4},
        // The total: 1 MB, so four members of 256 KB.
        {{0, 0, 1 << 20, 1 << 20}, "for all its files together", 4},
        // A floor above what each member holds still counts the whole.
        {{0, 200, 3 << 20}, "times their packed size", 12},
    };
    int n = 0;
    // Reaching a limit exactly still passes: 4 * 262,144 is 1 MB, so the fifth member is cut off,
    // and with the 3 MB floor 12 * 262,144 fits and the thirteenth is cut off.
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const auto dest = dir_ / ("many" + std::to_string(n++));
        const ExtractResult r = extract(archive, dest, "*.*", "", false, c.limits);
        EXPECT_EQ(r.code, Code::TooLarge) << errorsOf(r);
        ASSERT_EQ(r.errorCount, 1) << errorsOf(r);
        EXPECT_NE(r.errors[0].find(c.reason), std::string::npos) << r.errors[0];
        // A half-written member left behind would raise this count by one.
        EXPECT_EQ(tree(dest).size(), c.written);
    }

    // Progress against what the members say they hold; a cancel stops.
    std::uint64_t calls = 0, last = 0, expectedTotal = 0;
    const ExtractResult whole = extract(archive, dir_ / "all", "*.*", "", false, {},
                                        [&](std::uint64_t written, std::uint64_t expected) {
                                            // The count runs on across members and doesn't start
                                            // again at each one.
                                            EXPECT_GE(written, last);
                                            last = written;
                                            expectedTotal = expected;
                                            ++calls;
                                            return true;
                                        });
    EXPECT_EQ(whole.code, Code::Ok) << errorsOf(whole);
    EXPECT_EQ(last, 200u * (256 << 10));
    EXPECT_EQ(expectedTotal, last);
    // At least one call for each member, so small members report too.
    EXPECT_GE(calls, 200u);
    const ExtractResult cancelled =
        extract(archive, dir_ / "cancelled", "*.*", "", false, {}, [](std::uint64_t written, std::uint64_t) {
            // 600 KB is 614,400 bytes. Two members make 524,288 and go on; a third would make
            // 786,432, so the answer turns false while it is being written or at its end.
            return written < (600u << 10);
        });
    EXPECT_EQ(cancelled.code, Code::Cancelled);
    EXPECT_EQ(tree(dir_ / "cancelled").size(), 2u);  // the third member was cut off and is gone
}

TEST_F(Extract, EveryCodeHasAText) {
    // Written out by hand: a new code is checked only once it is added to this list.
    for (Code c : {Code::Ok, Code::ArchiveUnreadable, Code::UnsafeMember, Code::WriteFailed, Code::Exists,
                   Code::DamagedMember, Code::TooLarge, Code::Cancelled, Code::NoMatch, Code::NeedsPassword,
                   Code::WrongPassword})
        EXPECT_FALSE(codeText(c).empty());
}

}  // namespace
}  // namespace qm::zip
