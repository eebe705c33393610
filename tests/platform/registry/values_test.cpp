/*
 * Checks what the store does with values: types and odd bytes surviving the file, replacement and
 * deletion, expansion of environment variables, names compared without regard to case, and changes
 * of several values at once. The usual path is to create kAppKey, set values through one Store and
 * read them back, often through a second Store that has only the file to go by. Where a change
 * must be refused or has no effect, the file's bytes, time or inode are compared before and after.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/registry/registry.h"
#include "store_fixture.h"

namespace qm::reg {
namespace {

using Values = test::StoreTest;
using test::kAppKey;

// Holds the byte values 0 to 255 in order. It is built in a loop with += on single characters, so
// the zero byte at the front is kept like any other.
const std::string kAllBytes = [] {
    std::string s;
    for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
    return s;
}();

TEST_F(Values, EveryTypeRoundTripsThroughTheFile) {
    struct Case {
        std::string name;
        Value value;
    };
    // The explicit lengths keep embedded zero bytes: with the 6, the text a\0b\r\n\t keeps six
    // bytes, without it the string would end after the a. The literal after thr\xea is split
    // because the following e would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"Text", Value::string("C:\\Quillmark\\Data \"quoted\" caf\xe9")},
        {"EmptyText", Value::string("")},
        {"TextWithNul", Value::string(std::string("a\0b\r\n\t", 6))},
        {"Expand", Value::expandString("%HOMEDRIVE%\\x")},
        {"Bytes", Value::binary(kAllBytes)},
        {"NoBytes", Value::binary("")},
        {"Zero", Value::dword(0)},
        {"Max", Value::dword(0xFFFFFFFFu)},
        {"List", Value::multiString({"one", "", "thr\xea" "e\\\"", std::string("\0\x80", 2)})},
        {"EmptyList", Value::multiString({})},
        {"", Value::string("the default value")},
        {"na\xef" "ve \"name\"\\\x01", Value::dword(7)},
    };
    {
        Store writer;
        ASSERT_TRUE(writer.createKey(kAppKey));
        for (const Case& c : cases) ASSERT_TRUE(writer.set(kAppKey, c.name, c.value)) << c.name;
    }
    Store reader;  // a fresh object reads them from the file
    for (const Case& c : cases) {
        EXPECT_EQ(reader.getRaw(kAppKey, c.name), c.value) << c.name;
    }
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.name);
    // The value with the empty name is listed like the others, in its place near the end.
    EXPECT_EQ(reader.valueNames(kAppKey), names);  // in the order first set

    // Zero bytes, tabs and bytes such as 0xE9 must therefore be written in an escaped form. The
    // loop variable is unsigned so that bytes from 0x80 up do not turn negative in the comparison.
    for (unsigned char c : slurp()) {
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c);
    }
}

TEST_F(Values, SetReplacesTypeAndDeleteValueRemoves) {
    Store store;
    ASSERT_TRUE(store.createKey(kAppKey));
    ASSERT_TRUE(store.set(kAppKey, "BATCHID", Value::string("12")));
    ASSERT_TRUE(store.set(kAppKey, "BATCHID", Value::dword(13)));
    EXPECT_EQ(store.get(kAppKey, "BATCHID"), Value::dword(13));

    // Only the member the type uses is stored.
    Value sloppy = Value::dword(5);
    sloppy.data = "ignored";
    ASSERT_TRUE(store.set(kAppKey, "N", sloppy));
    EXPECT_EQ(store.get(kAppKey, "N"), Value::dword(5));
    Value unknown = Value::string("x");
    // The cast makes a type number the store does not accept, and set has to refuse it.
    unknown.type = static_cast<ValueType>(5);
    EXPECT_FALSE(store.set(kAppKey, "Bad", unknown));

    EXPECT_TRUE(store.deleteValue(kAppKey, "batchid"));
    EXPECT_FALSE(store.get(kAppKey, "BATCHID"));
    // The key is still there but the value is gone, and deleting it twice reports failure. The
    // next line gets the same answer for a key that does not exist.
    EXPECT_FALSE(store.deleteValue(kAppKey, "BATCHID"));
    EXPECT_FALSE(store.deleteValue(std::string(kAppKey) + "\\Missing", "N"));
    // Bad is not listed, so the refused set left no trace of its name.
    EXPECT_EQ(store.valueNames(kAppKey), std::vector<std::string>{"N"});
}

TEST_F(Values, ExpandStringIsExpandedOnGetAndRawOnGetRaw) {
    ::setenv("QM_REG_TEST_DIR", "/srv/quill", 1);
    ::unsetenv("QM_REG_TEST_UNSET");
    // A name counts only between two percent signs, and an unset or empty name leaves the text as
    // it was. In the case with UNSET and DIR sharing a percent sign, the second sign closes the
    // unset name and is not used again to open the next one, so DIR stays unexpanded.
    const struct {
        std::string raw, expanded;
    } cases[] = {
        {"%QM_REG_TEST_DIR%\\Data", "/srv/quill\\Data"},
        {"a%QM_REG_TEST_DIR%b%QM_REG_TEST_DIR%", "a/srv/quillb/srv/quill"},
        {"%QM_REG_TEST_UNSET%\\x", "%QM_REG_TEST_UNSET%\\x"},
        {"%qm_reg_test_dir%", "%qm_reg_test_dir%"},  // names match exactly
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"%QM_REG_TEST_UNSET%QM_REG_TEST_DIR%", "%QM_REG_TEST_UNSET%QM_REG_TEST_DIR%"},
        {"", ""},
    };
    Store store;
    ASSERT_TRUE(store.createKey(kAppKey));
    for (const auto& c : cases) {
        ASSERT_TRUE(store.set(kAppKey, "P", Value::expandString(c.raw)));
        EXPECT_EQ(store.get(kAppKey, "P"), Value::expandString(c.expanded)) << c.raw;
        // Reading the raw text after get shows that expansion happens on the way out and does not
        // alter what is stored.
        EXPECT_EQ(store.getRaw(kAppKey, "P"), Value::expandString(c.raw)) << c.raw;
        EXPECT_EQ(expandEnvironment(c.raw), c.expanded);
    }
    // A plain string is never expanded.
    ASSERT_TRUE(store.set(kAppKey, "S", Value::string("%QM_REG_TEST_DIR%")));
    EXPECT_EQ(store.get(kAppKey, "S"), Value::string("%QM_REG_TEST_DIR%"));
    ::unsetenv("QM_REG_TEST_DIR");
}

TEST_F(Values, NamesAreCaseBlindAndKeepTheirFirstCase) {
    Store store;
    ASSERT_TRUE(store.createKey(kAppKey));
    ASSERT_TRUE(store.set(kAppKey, "DataPath", Value::string("/one")));
    const std::string other = "hkey_local_machine\\software\\ZARARUDORU RIRIVO\\application SETTINGS";
    EXPECT_TRUE(store.keyExists(other));
    EXPECT_EQ(store.get(other, "DATAPATH"), Value::string("/one"));
    // The other spelling reaches the existing value and replaces its content. The reader below
    // still sees one value, named DataPath.
    ASSERT_TRUE(store.set(other, "datapath", Value::string("/two")));
    EXPECT_TRUE(store.createKey(other));  // exists already: nothing new

    Store reader;
    EXPECT_EQ(reader.get(kAppKey, "DataPath"), Value::string("/two"));
    EXPECT_EQ(reader.valueNames(kAppKey), std::vector<std::string>{"DataPath"});
    EXPECT_EQ(reader.subKeys("hkey_local_machine"), std::vector<std::string>{"SOFTWARE"});
    EXPECT_EQ(reader.subKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo"),
              std::vector<std::string>{"Application Settings"});
    // Non-ASCII letters are compared as bytes.
    ASSERT_TRUE(store.set(kAppKey, "Caf\xe9", Value::dword(1)));
    // The bytes 0xE9 and 0xC9 are the small and capital form of one letter in Windows-1252. Only
    // ASCII letters are folded, so this name is not found.
    EXPECT_FALSE(store.get(kAppKey, "CAF\xc9"));
}

// Several values across keys go into the file in one change: all of them,
// missing keys made, or none when one of them cannot be stored.
TEST_F(Values, SetAllStoresEveryValueOrNone) {
    Store store;
    ASSERT_TRUE(store.createKey(kAppKey));
    ASSERT_TRUE(store.set(kAppKey, "Splash", Value::dword(1)));
    const std::string transmission = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";

    Value unknown = Value::string("x");
    unknown.type = static_cast<ValueType>(5);
    const std::string before = slurp();
    // The first two entries could be stored on their own. The third has an unknown type and makes
    // the whole change fail, so Splash stays 1 and the transmission key is not made.
    EXPECT_FALSE(store.setAll({{std::string(kAppKey), "Splash", Value::dword(0)},
                               {transmission, "Timeout", Value::dword(120)},
                               {std::string(kAppKey), "Bad", unknown}}));
    // Here the refusal comes from a path whose first part is not a root, again after an entry that
    // is valid.
    EXPECT_FALSE(store.setAll({{std::string(kAppKey), "Splash", Value::dword(0)},
                               {"HKEY_NOWHERE\\X", "Timeout", Value::dword(120)}}));
    EXPECT_EQ(slurp(), before) << "nothing written for a refused change";

    ASSERT_TRUE(store.setAll({{std::string(kAppKey), "Splash", Value::dword(0)},
                              {transmission, "Timeout", Value::dword(120)},
                              {transmission, "ReceivePath", Value::string("/data/Reports/")}}));
    // The transmission key was not created beforehand. Unlike set, which fails under a missing
    // key, setAll makes it.
    Store other;
    EXPECT_EQ(other.get(kAppKey, "Splash"), Value::dword(0));
    EXPECT_EQ(other.get(transmission, "Timeout"), Value::dword(120));
    EXPECT_EQ(other.get(transmission, "ReceivePath"), Value::string("/data/Reports/"));

    // Values already held: the file is not written again.
    const auto written = std::filesystem::last_write_time(file_);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_TRUE(store.setAll({{transmission, "Timeout", Value::dword(120)}}));
    struct stat again {};
    ASSERT_EQ(::stat(file_.c_str(), &again), 0);
    // A file replaced by a new one of the same name would have another inode, even if the clock
    // were too coarse to give it a different time.
    EXPECT_EQ(again.st_ino, st.st_ino);
    EXPECT_EQ(std::filesystem::last_write_time(file_), written);
}

}  // namespace
}  // namespace qm::reg
