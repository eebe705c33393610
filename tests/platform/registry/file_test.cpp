/*
 * Tests the registry store through its file: how it is saved, shared, read, refused when damaged,
 * and located. Most tests work through Store on a file in a fresh folder, writing bytes by hand
 * where the exact content matters. Stores keep no private truth: a change made to the file by
 * another Store, another process or the test itself must show in the next call. The last test
 * leaves Store out and checks the text format on a KeyTree alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/registry/registry.h"
#include "platform/registry/store_format.h"
#include "store_fixture.h"

namespace qm::reg {
namespace {

using StoreFile = test::StoreTest;
using test::kAppKey;

TEST_F(StoreFile, SavesOwnerOnlyAtomicallyAndCreatesFolders) {
    // Neither folder exists yet. The variable is changed before the Store is made, which takes its
    // path from there.
    file_ = dir_ / "a" / "b" / "registry";
    ::setenv("QUILLMARK_REGISTRY", file_.c_str(), 1);
    Store store;
    EXPECT_EQ(store.file(), file_);
    ASSERT_TRUE(store.createKey(kAppKey));
    ASSERT_TRUE(store.set(kAppKey, "PW", Value::string("secret")));
    // The comparison is exact: read and write for the owner, nothing for group or others.
    EXPECT_EQ(std::filesystem::status(file_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The old file stays whole for a reader that has it open.
    std::ifstream old(file_, std::ios::binary);
    ASSERT_TRUE(store.set(kAppKey, "PW", Value::string(std::string(5000, 'x'))));
    // The stream was opened before the second save but is read only after it. It still gives the
    // first content, so a save has to put a new file in place and must not rewrite the old one.
    const std::string oldBytes{std::istreambuf_iterator<char>(old), {}};
    EXPECT_NE(oldBytes.find("\"secret\""), std::string::npos);

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(file_.parent_path())) {
        names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    // The lock file stays beside the store after a save.
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));  // no temporaries
    EXPECT_TRUE(slurp().starts_with("QUILLMARK-REGISTRY 1\n"));
}

TEST_F(StoreFile, ASecondStoreSeesChangesSavedByTheFirst) {
    Store first;
    Store second;
    ASSERT_TRUE(first.createKey(kAppKey));
    EXPECT_TRUE(second.keyExists(kAppKey));
    // Same-sized values in quick succession: each save must still be seen.
    for (int i = 0; i < 20; ++i) {
        // The numbers 100 to 119 all have three digits, so the file keeps its size, and a change
        // can't be noticed by size alone.
        ASSERT_TRUE(first.set(kAppKey, "BATCHID", Value::dword(100 + i)));
        ASSERT_EQ(second.get(kAppKey, "BATCHID"), Value::dword(100 + i));
    }
    // The second store has to save on top of the file's present content; saving an older copy of
    // its own would undo the first store's last value.
    ASSERT_TRUE(second.set(kAppKey, "Other", Value::string("b")));
    EXPECT_EQ(first.get(kAppKey, "Other"), Value::string("b"));
    EXPECT_EQ(first.get(kAppKey, "BATCHID"), Value::dword(119));  // not lost by second's save
    std::filesystem::remove(file_);
    EXPECT_FALSE(first.keyExists(kAppKey));  // a removed file is an empty store
}

TEST_F(StoreFile, ChangesFromSeveralProcessesAreNotLost) {
    {
        // This Store is gone before the fork, so the children share no open store and each makes
        // its own.
        Store store;
        ASSERT_TRUE(store.createKey(kAppKey));
    }
    constexpr int kPerChild = 40;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports through its exit code and leaves by _exit. Returning from the test
        // would run the fixture's cleanup in the child and remove the folder while others still
        // use it.
        if (pid == 0) {
            Store store;
            bool ok = true;
            for (int i = 0; i < kPerChild; ++i) {
                ok = ok && store.set(kAppKey, "c" + std::to_string(child) + "_" + std::to_string(i),
                                     Value::dword(static_cast<std::uint32_t>(i)));
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Store reader;
    // The names differ by child and number, so all 80 must be there; an update overwritten by the
    // other process would lower the count.
    EXPECT_EQ(reader.valueNames(kAppKey).size(), 2u * kPerChild);
}

TEST_F(StoreFile, AHandWrittenFileIsRead) {
    // Mixed line ends, blank lines, tabs, extra spaces, a root in lower case and a trailing
    // backslash are all accepted. 4294967295 is the largest number a dword holds, and hex digits
    // may be in either case.
    put("QUILLMARK-REGISTRY 1\r\n"
        "\r\n"
        "key \"hkey_local_machine\\\\SOFTWARE\\\\Zararudoru Ririvo\\\\Application Settings\\\\\"\r\n"
        "\tvalue   \"DataPath\"  sz \"C:\\\\Data\\x41\\xe9\"   \r\n"
        "value \"N\" dword 4294967295\n"
        "value \"B\" binary \"00FFaB\"\n"
        "value \"L\" multi_sz\n"
        "key \"HKEY_USERS\\\\S\"\n");
    Store store;
    EXPECT_EQ(store.get(kAppKey, "DataPath"), Value::string("C:\\DataA\xe9"));
    EXPECT_EQ(store.get(kAppKey, "N"), Value::dword(0xFFFFFFFFu));
    EXPECT_EQ(store.get(kAppKey, "B"), Value::binary(std::string("\x00\xff\xab", 3)));
    EXPECT_EQ(store.get(kAppKey, "L"), Value::multiString({}));
    EXPECT_TRUE(store.keyExists("HKEY_USERS\\S"));
    EXPECT_EQ(store.subKeys("HKEY_LOCAL_MACHINE"), std::vector<std::string>{"SOFTWARE"});  // root's own case
    // An empty file is an empty store.
    put("");
    EXPECT_FALSE(store.keyExists(kAppKey));
    EXPECT_TRUE(store.createKey(kAppKey));
}

TEST_F(StoreFile, ADamagedFileIsNamedKeptAndNeverOverwritten) {
    const std::string head = "QUILLMARK-REGISTRY 1\nkey \"HKEY_LOCAL_MACHINE\\\\A\"\n";
    const struct {
        std::string bytes;
        int line;
        std::string why;
    } cases[] = {
        {"registry\n", 1, "first line"},
        {"QUILLMARK-REGISTRY 2\n", 1, "version"},
        {"\xef\xbb\xbfQUILLMARK-REGISTRY 1\n", 1, "first line"},
        {head + "keys \"HKEY_USERS\"\n", 3, "unknown line"},
        {"QUILLMARK-REGISTRY 1\nvalue \"a\" sz \"b\"\n", 2, "before the first key"},
        {head + "key \"HKEY_LOCAL_MACHINE\\\\\\\\B\"\n", 3, "bad key path"},
        {head + "key \"HKLM\\\\B\"\n", 3, "bad key path"},
        {head + "key HKEY_USERS\n", 3, "expected a quoted key path"},
        {head + "value \"a\" sz \"b\\q\"\n", 3, "bad escape"},
        {head + "value \"a\" sz \"b\\x4\"\n", 3, "bad escape"},
        {head + "value \"a\" sz \"b\n", 3, "not closed"},
        {head + "value \"a\" sz \"b\"x\n", 3, "text after"},
        {head + "value \"a\" sz \"b\" \"c\"\n", 3, "unexpected text"},
        {head + "value \"a\" qword 1\n", 3, "unknown value type"},
        {head + "value \"a\" dword 12a\n", 3, "bad number"},
        {head + "value \"a\" dword -1\n", 3, "bad number"},
        {head + "value \"a\" dword 4294967296\n", 3, "too large"},
        {head + "value \"a\" dword\n", 3, "expected a number"},
        {head + "value \"a\" binary \"abc\"\n", 3, "odd number"},
        {head + "value \"a\" binary \"zz\"\n", 3, "bad hex"},
        {head + "value \"a\" sz \"1\"\nvalue \"A\" dword 1\n", 4, "twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        put(c.bytes);
        Store store;
        try {
            // A writing call must fail as well: going on as if the store were empty would replace
            // the user's damaged file.
            store.createKey(kAppKey);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Damaged);
            EXPECT_EQ(e.number(), 1015);
            EXPECT_EQ(e.file(), file_);
            EXPECT_EQ(e.line(), c.line);
            const std::string text = e.what();
            EXPECT_NE(text.find(file_.string()), std::string::npos) << text;
            EXPECT_NE(text.find("line " + std::to_string(c.line)), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
        // The error has to come back on every call, not just the first, and the bytes must be
        // unchanged after the attempts to write.
        EXPECT_THROW(store.get("HKEY_LOCAL_MACHINE\\A", "a"), Error);
        EXPECT_THROW(store.set("HKEY_LOCAL_MACHINE", "a", Value::dword(1)), Error);
        EXPECT_THROW(store.deleteKey("HKEY_LOCAL_MACHINE\\A"), Error);
        EXPECT_EQ(slurp(), c.bytes);
    }
}

TEST_F(StoreFile, AMendedFileIsReadAgain) {
    put("QUILLMARK-REGISTRY 1\nbroken\n");
    Store store;
    // The failure must not stick: the same Store works again once the file is mended, with no need
    // to make a new one.
    EXPECT_THROW(store.keyExists("HKEY_USERS"), Error);
    put("QUILLMARK-REGISTRY 1\nkey \"HKEY_USERS\\\\X\"\n");
    EXPECT_TRUE(store.keyExists("HKEY_USERS\\X"));
    EXPECT_TRUE(store.createKey("HKEY_USERS\\Y"));
}

TEST_F(StoreFile, AnUnreadableFileIsAnIoError) {
    // A folder can't be read as a file even by root, whom permission bits would not stop.
    std::filesystem::create_directories(file_);  // a folder where the file should be
    Store store;
    try {
        store.keyExists(kAppKey);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.number(), 1016);
        EXPECT_NE(std::string(e.what()).find(file_.string()), std::string::npos);
    }
}

TEST_F(StoreFile, DefaultLocationFollowsTheEnvironment) {
    EXPECT_EQ(defaultStorePath(), file_);
    ::unsetenv("QUILLMARK_REGISTRY");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv may no longer be good after the setenv and unsetenv
    // calls below.
    const std::string savedXdg = xdg ? xdg : "";
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // The store's own variable comes first, then XDG_CONFIG_HOME, then .config under HOME; each
    // step removes the one before it.
    EXPECT_EQ(defaultStorePath(), "/cfg/Quillmark/registry");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(defaultStorePath(), "/home/ann/.config/Quillmark/registry");
    ::setenv("HOME", savedHome.c_str(), 1);
    // If it was not set at the start, it stays removed, which is not the same as being set to an
    // empty text.
    if (xdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST(StoreFormat, SerializedTreesParseBackToTheSameText) {
    KeyTree tree;
    // Creating the deepest key also makes the ones above it, so the find calls below can be used
    // without a null check.
    auto* key = tree.create("HKEY_CURRENT_USER\\A\\b\\C");
    ASSERT_NE(key, nullptr);
    key->setValue("x", Value::multiString({"1", "\"2\""}));
    tree.find("HKEY_CURRENT_USER\\A")->setValue("", Value::binary("\x7f"));
    tree.find("HKEY_CURRENT_USER")->setValue("root", Value::dword(3));
    const std::string text = serializeStore(tree);
    // Parents come before their children, and a key without values, such as "b", still gets its
    // line, or it would be lost on reading. Quotes and backslashes are escaped.
    EXPECT_EQ(text,
              "QUILLMARK-REGISTRY 1\n"
              "\nkey \"HKEY_CURRENT_USER\"\n  value \"root\" dword 3\n"
              "\nkey \"HKEY_CURRENT_USER\\\\A\"\n  value \"\" binary \"7f\"\n"
              "\nkey \"HKEY_CURRENT_USER\\\\A\\\\b\"\n"
              "\nkey \"HKEY_CURRENT_USER\\\\A\\\\b\\\\C\"\n  value \"x\" multi_sz \"1\" \"\\\"2\\\"\"\n");
    EXPECT_EQ(serializeStore(parseStore(text, "t")), text);
}

}  // namespace
}  // namespace qm::reg
