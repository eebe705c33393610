/*
 * Exercises the settings access built on the registry store. A RegistryRoutines object holds a
 * root and a sub-key, both with fallbacks, and its reads, writes and deletes go to the key these
 * two name. Tests prepare or check the content through store() directly, so a mistake shared by
 * reading and writing does not cancel itself out. The two tables pin down how stored types turn
 * into text or numbers and back, including the error numbers thrown when that is impossible.
 */
#include "common/registry_routines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/settings_fixture.h"
#include "platform/numbered_error.h"

namespace qm::common {
namespace {

using reg::Value;
using reg::ValueType;

// Full paths written out by hand, so the tests do not rely on the path building they check.
constexpr const char* kAppSettings = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings";
constexpr const char* kTransmissionKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Transmission";

class RegistryRoutinesTest : public SettingsStoreTest {};

TEST_F(RegistryRoutinesTest, NeverSetKeyIsApplicationSettingsOnLocalMachine) {
    ASSERT_TRUE(store().createKey(kAppSettings));
    ASSERT_TRUE(store().set(kAppSettings, "PMS", Value::string("ALTAPOINT")));

    RegistryRoutines fresh(store());
    EXPECT_EQ(fresh.hKey(), "HKEY_LOCAL_MACHINE");
    EXPECT_EQ(fresh.getText("pms"), "ALTAPOINT");  // names are case-blind

    RegistryRoutines emptied(store());
    // Sets another key first, so that the empty name has something to undo: it must lead back to
    // Application Settings, not stay at Reports or point at the root.
    emptied.setSubKey("SOFTWARE\\Zararudoru Ririvo\\Reports");
    emptied.setSubKey("");
    EXPECT_EQ(emptied.getText("PMS"), "ALTAPOINT");

    // Only the root changes; the fallback sub-key stays. Nothing is stored under this root, so the
    // read below gives its default.
    emptied.setHKey(reg::kUsers);
    EXPECT_EQ(emptied.keyPath(), "HKEY_USERS\\SOFTWARE\\ZARARUDORU RIRIVO\\Application Settings");
    EXPECT_EQ(emptied.getText("PMS", "none"), "none");
    // An empty root falls back to the local machine, as an empty sub-key does to Application
    // Settings.
    emptied.setHKey("");
    EXPECT_EQ(emptied.getText("PMS"), "ALTAPOINT");

    auto transmission = RegistryRoutines::at(store(), kTransmission);
    EXPECT_EQ(transmission.keyPath(), kTransmissionKey);
}

// A missing key and a missing value look the same to a reader: both give the caller's default, and
// an empty text when none is passed. find() is the way to tell absence from a stored value.
TEST_F(RegistryRoutinesTest, AbsentKeyOrValueGivesTheDefault) {
    auto reports = RegistryRoutines::at(store(), kReports);  // key missing
    EXPECT_EQ(reports.GetRegistryValue("SumOutput", std::string("Error!")), RegistryValue(std::string("Error!")));
    EXPECT_EQ(reports.GetRegistryValue("SumOutput"), RegistryValue(std::string()));
    EXPECT_EQ(reports.getNumber("SumUseText", 7), 7);
    EXPECT_FALSE(reports.find("SumOutput"));

    // Creates the key without values, so the reads below take the second path, where the key opens
    // but the name is not found.
    ASSERT_TRUE(reports.CreateKey());  // key present, value missing
    EXPECT_EQ(reports.getText("SumOutput", "PREVIEW"), "PREVIEW");
    EXPECT_EQ(reports.GetRegistryValue("SumUseText", 0), RegistryValue(0));
}

// A stored value and what each of the three reads must make of it. When errorNumber is not 0,
// getNumber has to throw and asNumber is not looked at.
struct ReadCase {
    const char* name;
    Value stored;
    RegistryValue asVariant;
    std::string asText;
    int asNumber;      // when errorNumber is 0
    int errorNumber;   // what getNumber throws, 0 for none
};

TEST_F(RegistryRoutinesTest, TypedReadsConvertAsTheOldVariantDid) {
    ::setenv("QM_SETTINGS_TEST_DIR", "/srv/data", 1);
    const std::vector<ReadCase> cases = {
        {"dword", Value::dword(5), std::int32_t{5}, "5", 5, 0},
        {"dword true", Value::dword(0xFFFFFFFFu), std::int32_t{-1}, "-1", -1, 0},
        {"numeric text", Value::string("12"), std::string("12"), "12", 12, 0},
        {"text with blanks", Value::string(" 7 "), std::string(" 7 "), " 7 ", 7, 0},
        {"half to even down", Value::string("2.5"), std::string("2.5"), "2.5", 2, 0},
        {"half to even up", Value::string("3.5"), std::string("3.5"), "3.5", 4, 0},
        {"negative text", Value::string("-40"), std::string("-40"), "-40", -40, 0},
        {"text no number", Value::string("abc"), std::string("abc"), "abc", 0, 13},
        {"empty text", Value::string(""), std::string(""), "", 0, 13},
        {"text too large", Value::string("4294967295"), std::string("4294967295"), "4294967295", 0, 6},
        {"hex text", Value::string("0x10"), std::string("0x10"), "0x10", 0, 13},
        {"expandable", Value::expandString("%QM_SETTINGS_TEST_DIR%\\Reports"), std::string("/srv/data\\Reports"),
         "/srv/data\\Reports", 0, 13},
        {"binary", Value::binary(std::string("\x01\xff", 2)), RegistryBytes{0x01, 0xff}, std::string("\x01\xff", 2),
         0, 13},
        {"multi", Value::multiString({"a", "b"}), std::vector<std::string>{"a", "b"}, std::string("a\0b", 3), 0, 13},
    };
    ASSERT_TRUE(store().createKey(kAppSettings));
    RegistryRoutines settings(store());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same value, type included, so nothing of the previous case may
        // show through.
        ASSERT_TRUE(store().set(kAppSettings, "V", c.stored));
        EXPECT_EQ(settings.GetRegistryValue("V", std::string("Error!")), c.asVariant);
        EXPECT_EQ(settings.getText("V", "Error!"), c.asText);
        if (c.errorNumber == 0) {
            // The 99 is the default for an absent value. Getting it here would mean that a present
            // value was taken for a missing one.
            EXPECT_EQ(settings.getNumber("V", 99), c.asNumber);
        } else {
            try {
                // A default is passed here too, and must not hide the failed conversion: a present
                // but unreadable value is an error, not an absence.
                settings.getNumber("V", 99);
                ADD_FAILURE() << "no error";
            } catch (const NumberedError& e) {
                EXPECT_EQ(e.number(), c.errorNumber);
            }
        }
    }
    ::unsetenv("QM_SETTINGS_TEST_DIR");
}

// A value as the caller passes it, the type asked for, and what the store must then hold.
struct WriteCase {
    const char* name;
    RegistryValue value;
    ValueType type;
    Value stored;
};

// The type asked for decides, not the type passed in: the text "42" is stored as a number and the
// number 7 as text. Expandable text is stored with its % names unresolved, since they are resolved
// on reading.
TEST_F(RegistryRoutinesTest, SetWritesTheTypeAsked) {
    const std::vector<WriteCase> cases = {
        {"number", std::int32_t{1}, ValueType::DWord, Value::dword(1)},
        {"true as -1", std::int32_t{-1}, ValueType::DWord, Value::dword(0xFFFFFFFFu)},
        {"text to number", std::string("42"), ValueType::DWord, Value::dword(42)},
        {"text half to even", std::string("2.5"), ValueType::DWord, Value::dword(2)},
        {"number to text", std::int32_t{7}, ValueType::String, Value::string("7")},
        {"text", std::string("PREVIEW"), ValueType::String, Value::string("PREVIEW")},
        {"expandable kept raw", std::string("%HOME%\\x"), ValueType::ExpandString, Value::expandString("%HOME%\\x")},
        {"bytes", RegistryBytes{0, 1, 2}, ValueType::Binary, Value::binary(std::string("\0\1\2", 3))},
        {"one item", std::string("ab"), ValueType::MultiString, Value::multiString({"ab"})},
        {"list", std::vector<std::string>{"a", "b"}, ValueType::MultiString, Value::multiString({"a", "b"})},
    };
    auto settings = RegistryRoutines::at(store(), kApplicationSettings);
    // SetRegistryValue does not create a missing key, so without this line each write would return
    // false.
    ASSERT_TRUE(settings.CreateKey());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(settings.SetRegistryValue("V", c.value, c.type));
        // Read past the conversions with getRaw(), so the stored type is compared as well.
        EXPECT_EQ(store().getRaw(kAppSettings, "v"), c.stored);
    }

    try {
        // The conversion must fail before anything is written. The list from the last table row is
        // still there afterwards, which also means that row has to stay last or the check below
        // must change with it.
        settings.SetRegistryValue("V", std::string("abc"), ValueType::DWord);
        ADD_FAILURE() << "no error";
    } catch (const NumberedError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_EQ(store().getRaw(kAppSettings, "V"), Value::multiString({"a", "b"}));  // untouched
}

TEST_F(RegistryRoutinesTest, SetUnderMissingKeyWritesNothing) {
    auto transmission = RegistryRoutines::at(store(), kTransmission);
    EXPECT_FALSE(transmission.SetRegistryValue("Retries", 3, ValueType::DWord));
    // The conversion is not even tried when the key cannot be opened.
    EXPECT_FALSE(transmission.SetRegistryValue("Retries", std::string("abc"), ValueType::DWord));
    EXPECT_FALSE(transmission.KeyExists());
    // Not even the upper part of the path was made on the way to the missing key.
    EXPECT_FALSE(store().keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE"));
    // A refused write must not bring the store's file into being either.
    EXPECT_FALSE(std::filesystem::exists(store().file()));
}

TEST_F(RegistryRoutinesTest, CreateKeyExistsAndDelete) {
    // Follows one key through its life: absent, created, opened again, then values and other keys
    // made and removed beside it.
    auto transmission = RegistryRoutines::at(store(), kTransmission);
    EXPECT_FALSE(transmission.KeyExists());
    EXPECT_TRUE(transmission.CreateKey());
    EXPECT_TRUE(transmission.KeyExists());
    EXPECT_TRUE(transmission.CreateKey());  // an existing key is only opened

    // A named key is a path below the root, not below the sub-key.
    EXPECT_TRUE(transmission.CreateKey("SOFTWARE\\Other\\Deep"));
    EXPECT_TRUE(store().keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Deep"));
    // The doubled backslash leaves an empty name in the middle of the path, which is refused.
    EXPECT_FALSE(transmission.CreateKey("SOFTWARE\\\\Bad"));

    ASSERT_TRUE(transmission.SetRegistryValue("Modem", std::string(""), ValueType::String));
    // Returns 0 for a value that was removed and 2 for one that is not there. The second call uses
    // the original spelling, to show that the first one removed it despite its capitals.
    EXPECT_EQ(transmission.DeleteValue("MODEM"), 0);
    EXPECT_EQ(transmission.DeleteValue("Modem"), 2);

    // Keys have to be deleted from the deepest upwards: this call leaves the whole branch in
    // place, and the next one, naming the lowest key, succeeds.
    transmission.DeleteKey("SOFTWARE\\Other");  // has a sub-key: stays
    EXPECT_TRUE(store().keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Deep"));
    transmission.DeleteKey("SOFTWARE\\Other\\Deep");
    EXPECT_FALSE(store().keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Deep"));
    transmission.DeleteKey("SOFTWARE\\Missing");  // nothing reported
}

}  // namespace
}  // namespace qm::common
