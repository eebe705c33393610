/*
 * Checks how keys of the store come into being, are looked up and are deleted, and what a refused
 * change leaves on disk. The tests work through Store objects that share one file, named by the
 * environment variable the fixture sets. A second Store opened late in a test therefore shows what
 * reached the file, not what the first object remembers. A key has to exist before a value can be
 * set in it, so tests that store something create the key first.
 */
#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "store_fixture.h"

namespace qm::reg {
namespace {

using Keys = test::StoreTest;
using test::kAppKey;

TEST_F(Keys, CreateKeyMakesParentsAndDeleteKeyOnlyTakesLeaves) {
    Store store;
    // The direct parent of kAppKey, so creating the longer path has to make this key on the way.
    const std::string vendor = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo";
    EXPECT_FALSE(store.keyExists(vendor));
    ASSERT_TRUE(store.createKey(kAppKey));
    EXPECT_TRUE(store.keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    EXPECT_TRUE(store.keyExists(vendor + "\\"));  // one trailing backslash is fine
    ASSERT_TRUE(store.createKey(vendor + "\\Transmission"));
    // These names are in creation order and in alphabetical order alike, so the check does not
    // tell which of the two subKeys follows.
    EXPECT_EQ(store.subKeys(vendor), (std::vector<std::string>{"Application Settings", "Transmission"}));

    EXPECT_FALSE(store.deleteKey(vendor));  // has sub-keys
    ASSERT_TRUE(store.set(kAppKey, "PMS", Value::string("x")));
    EXPECT_TRUE(store.deleteKey(kAppKey));  // its values go with it
    EXPECT_FALSE(store.keyExists(kAppKey));
    EXPECT_FALSE(store.deleteKey(kAppKey));  // gone already
    // The key is made again under the same path to show that PMS did not outlive the deletion.
    ASSERT_TRUE(store.createKey(kAppKey));
    EXPECT_FALSE(store.get(kAppKey, "PMS"));
    EXPECT_FALSE(store.deleteKey("HKEY_LOCAL_MACHINE"));  // roots stay

    Store reader;
    EXPECT_TRUE(reader.keyExists(vendor + "\\Transmission"));
    EXPECT_TRUE(reader.keyExists(kAppKey));
}

TEST_F(Keys, RootsAlwaysExistAndBadPathsNameNoKey) {
    Store store;
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "hkey_current_user", "HKEY_CLASSES_ROOT",
                             "HKEY_CURRENT_CONFIG"}) {
        EXPECT_TRUE(store.keyExists(root)) << root;
    }
    // One character over the limit: a name of 255 is accepted at the end of this test, 256 is
    // refused.
    const std::string tooLong(256, 'k');
    std::string tooDeep = "HKEY_USERS";
    for (int i = 0; i < 512; ++i) tooDeep += "\\k";
    // An empty part makes a path bad, whether it comes from a leading, a doubled or a second
    // trailing backslash. A path must also start with a root spelled in full, so HKLM is refused.
    for (const std::string& bad : {std::string(""), std::string("\\"), std::string("\\HKEY_USERS\\A"),
                                   std::string("HKEY_USERS\\\\A"), std::string("HKEY_USERS\\A\\\\"),
                                   std::string("HKLM\\SOFTWARE"), std::string("SOFTWARE\\Zararudoru Ririvo"),
                                   "HKEY_USERS\\" + tooLong, tooDeep}) {
        EXPECT_FALSE(store.createKey(bad)) << bad;
        EXPECT_FALSE(store.keyExists(bad)) << bad;
        EXPECT_FALSE(store.set(bad, "v", Value::dword(1))) << bad;
    }
    EXPECT_TRUE(store.createKey("HKEY_USERS\\" + std::string(255, 'k')));
}

TEST_F(Keys, SetUnderAMissingKeyFailsAndWritesNothing) {
    {
        Store store;
        EXPECT_FALSE(store.set(kAppKey, "DataPath", Value::string("/x")));
        EXPECT_FALSE(store.deleteValue(kAppKey, "DataPath"));
        EXPECT_FALSE(store.deleteKey(kAppKey));
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "config"));  // not even the folder

    Store store;
    ASSERT_TRUE(store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo"));
    ASSERT_TRUE(store.set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo", "v", Value::dword(1)));
    const std::string before = slurp();
    const auto stampBefore = std::filesystem::last_write_time(file_);
    EXPECT_FALSE(store.set(kAppKey, "DataPath", Value::string("/x")));
    EXPECT_FALSE(store.keyExists(kAppKey));  // set never creates the key
    // Writing the value it already has changes nothing either.
    EXPECT_TRUE(store.set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo", "V", Value::dword(1)));
    // The last set spelled the name V where the file holds v, so taking over the new spelling
    // would show here. The time is compared as well, because rewriting the same bytes would pass
    // the first check.
    EXPECT_EQ(slurp(), before);
    EXPECT_EQ(std::filesystem::last_write_time(file_), stampBefore);
}

}  // namespace
}  // namespace qm::reg
