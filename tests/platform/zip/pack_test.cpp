/*
 * Writes archives with addFiles in a temporary folder and reads them back through list, extract
 * and the system's unzip, so an independent reader judges the writer too. The round trip runs once
 * without and once with a password; the later tests cover file mode, replacing against adding,
 * stored paths and refused input. They need /usr/bin/unzip on the machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "platform/zip/zip.h"
#include "temp_folder.h"

namespace qm::zip {
namespace {

using Pack = test::TempFolder;

// Files of the kinds the program packs: claim text (compresses well),
// binary bytes (does not) and an empty file.
std::map<std::string, std::string> sampleFiles() {
    // The loop stops once the text reaches 150000 bytes, so it ends on a whole line slightly past
    // that.
    std::string claim;
    for (int i = 0; claim.size() < 150000; ++i)
        claim += "CLM*" + std::to_string(i) + "*125.00***11:B:1*Y*A*Y*Y~\r\n";
    std::string bytes(70000, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return {{"claim.txt", claim}, {"bytes.bin", bytes}, {"empty.dat", ""}};
}

class PackRoundTrip : public Pack, public ::testing::WithParamInterface<std::string> {};

TEST_P(PackRoundTrip, SystemUnzipAndOurExtractReadBack) {
    const std::string password = GetParam();
    const auto files = sampleFiles();
    std::vector<std::filesystem::path> inputs;
    // The map is ordered by name, so inputs[0] is bytes.bin, the file whose mode is compared
    // below.
    for (const auto& [name, bytes] : files) inputs.push_back(put("in/" + name, bytes));
    const auto archive = dir_ / "out" / "SEND.zip";
    std::filesystem::create_directories(archive.parent_path());

    AddResult added = addFiles(archive, inputs, {.password = password});
    ASSERT_TRUE(added.ok()) << ::testing::PrintToString(added.errors);
    // Without a password the archive takes the first input's read and write bits: an input of mode
    // 0755 would ask for 0644. With one it must be 0600 whatever the inputs have.
    EXPECT_EQ(mode(archive), password.empty() ? mode(inputs[0]) & 0666u : 0600u);

    auto entries = list(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), files.size());
    for (const Entry& e : *entries) {
        ASSERT_TRUE(files.count(e.name)) << e.name;  // names only, no folders
        EXPECT_EQ(e.size, files.at(e.name).size());
        EXPECT_EQ(e.encrypted, !password.empty());
        // Zip's classic time field counts in two-second steps, so equality can't be asked. The
        // limit of one hour still catches a time zone shift of a full hour or more.
        EXPECT_LT(std::chrono::abs(e.modified - std::chrono::system_clock::now()), std::chrono::hours(1));
        if (e.name == "claim.txt") {
            // The text is a little over 150000 bytes, so it must pack into roughly 37500; merely
            // storing it would fail.
            EXPECT_LT(e.compressedSize, e.size / 4);
        }
    }

    std::vector<std::string> pw;
    if (!password.empty()) pw = {"-P", password};
    // Takes the arguments by value and puts the password option in front of them. With no password
    // pw is empty and they pass unchanged.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), pw.begin(), pw.end());
        return args;
    };
    EXPECT_EQ(unzip(with({"-t", archive.string()})), 0);
    EXPECT_EQ(unzip(with({archive.string(), "-d", (dir_ / "by-unzip").string()})), 0);

    ExtractResult ours = extract(archive, dir_ / "by-us", "*.*", password);
    EXPECT_EQ(ours.code, Code::Ok);
    EXPECT_EQ(ours.errorCount, 0) << ::testing::PrintToString(ours.errors);
    EXPECT_EQ(ours.extracted.size(), files.size());
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(slurp(dir_ / "by-unzip" / name), bytes) << name;
        EXPECT_EQ(slurp(dir_ / "by-us" / name), bytes) << name;
    }
    if (!password.empty()) {
        // The test option makes unzip read the members through, so a wrong password must end in a
        // status other than 0.
        EXPECT_NE(unzip({"-P", "wrong", "-t", archive.string()}), 0);
    }
}

// The suffixes None and Classic are given by hand because a test name can't hold the space and
// semicolon of the second password.
INSTANTIATE_TEST_SUITE_P(Password, PackRoundTrip, ::testing::Values("", "s3cret; pw"),
                         [](const auto& info) { return info.param.empty() ? "None" : "Classic"; });

// The chmod to 0644 between the two calls matters: the first archive's own mode could otherwise
// hide whether the second call sets 0600 itself.
TEST_F(Pack, PasswordMakesAnExistingArchiveOwnerOnly) {
    const auto file = put("a.txt", "a");
    const auto archive = dir_ / "a.zip";
    ASSERT_TRUE(addFiles(archive, {file}).ok());
    ::chmod(archive.c_str(), 0644);
    ASSERT_TRUE(addFiles(archive, {file}, {.password = "pw"}).ok());
    EXPECT_EQ(mode(archive), 0600u);
    EXPECT_EQ(unzip({"-P", "pw", "-t", archive.string()}), 0);
}

TEST_F(Pack, ReplaceWritesAnewAndAddKeepsOtherMembers) {
    const auto a = put("a.txt", "first a");
    const auto b = put("b.txt", "b");
    const auto archive = dir_ / "x.zip";
    ASSERT_TRUE(addFiles(archive, {a}).ok());

    // Adds a plain b.txt beside a.txt. The next add brings a.txt again with new content and a
    // password, which must replace that member and leave b.txt unencrypted.
    ASSERT_TRUE(addFiles(archive, {b}, {.password = "", .mode = AddMode::Add}).ok());
    put("a.txt", "second a");
    ASSERT_TRUE(addFiles(archive, {a}, {.password = "pw", .mode = AddMode::Add}).ok());
    auto entries = list(archive);
    ASSERT_TRUE(entries);
    std::map<std::string, bool> encrypted;
    for (const Entry& e : *entries) encrypted[e.name] = e.encrypted;
    EXPECT_EQ(encrypted, (std::map<std::string, bool>{{"a.txt", true}, {"b.txt", false}}));
    EXPECT_TRUE(extract(archive, dir_ / "out", "a.txt", "pw").ok());
    EXPECT_EQ(slurp(dir_ / "out" / "a.txt"), "second a");

    ASSERT_TRUE(addFiles(archive, {b}).ok());  // Replace is the default
    entries = list(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "b.txt");
}

TEST_F(Pack, AddToAMissingArchiveCreatesIt) {
    const auto a = put("a.txt", "a");
    for (const std::string password : {"", "pw"}) {
        // The names come out as new.zip and newpw.zip, so the second pass also starts with no
        // archive in place.
        const auto archive = dir_ / ("new" + password + ".zip");
        ASSERT_TRUE(addFiles(archive, {a}, {.password = password, .mode = AddMode::Add}).ok()) << password;
        EXPECT_EQ(unzip({"-P", password, "-t", archive.string()}), 0) << password;
    }
}

TEST_F(Pack, StorePathsKeepsFoldersWithoutTheRoot) {
    const auto file = put("deep/er/c.txt", "c");
    const auto archive = dir_ / "p.zip";
    ASSERT_TRUE(addFiles(archive, {file}, {.password = "", .mode = AddMode::Replace, .storePaths = true}).ok());
    auto entries = list(archive);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // An input /tmp/t/deep/er/c.txt is stored as tmp/t/deep/er/c.txt: the folders stay, the
    // leading slash goes.
    EXPECT_EQ(entries->front().name, file.relative_path().generic_string());
    EXPECT_EQ(entries->front().name.front(), dir_.relative_path().generic_string().front());
}

TEST_F(Pack, BadInputLeavesTheArchiveAsItWas) {
    const auto a = put("a.txt", "a");
    const auto other = put("sub/a.txt", "other a");
    const auto archive = dir_ / "keep.zip";
    ASSERT_TRUE(addFiles(archive, {a}).ok());
    // The whole archive is kept as bytes, so even a rewrite with the same members would show.
    const std::string before = slurp(archive);

    struct Case {
        std::vector<std::filesystem::path> files;
        std::string errorMentions;
    };
    // Good a.txt comes first in two cases, so one bad file must refuse the whole call. The second
    // case clashes because both paths shorten to a.txt when folders are not stored.
    const Case cases[] = {
        {{a, dir_ / "missing.txt"}, "missing.txt"},
        {{a, other}, "already added"},
        {{dir_ / "sub"}, "sub"},  // a folder is no file
        {{}, "No files"},
    };
    for (const Case& c : cases) {
        for (AddMode mode : {AddMode::Replace, AddMode::Add}) {
            AddResult r = addFiles(archive, c.files, {.password = "pw", .mode = mode});
            EXPECT_EQ(r.errorCount, 1) << c.errorMentions;
            ASSERT_EQ(r.errors.size(), 1u);
            EXPECT_NE(r.errors[0].find(c.errorMentions), std::string::npos) << r.errors[0];
            EXPECT_EQ(slurp(archive), before) << c.errorMentions;
        }
        // The same input with no archive there must leave none behind, not even an empty one.
        EXPECT_FALSE(addFiles(dir_ / "never.zip", c.files, {.password = "pw"}).ok());
        EXPECT_FALSE(std::filesystem::exists(dir_ / "never.zip")) << c.errorMentions;
    }

    // The parent folder is missing here, and addFiles must report that rather than create it.
    AddResult noFolder = addFiles(dir_ / "no" / "such" / "x.zip", {a});
    EXPECT_EQ(noFolder.errorCount, 1);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
}

}  // namespace
}  // namespace qm::zip
