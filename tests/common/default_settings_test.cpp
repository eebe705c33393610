/*
 * Runs the first-start preparation of the settings store and checks what it leaves there.
 * FillDefaultRegistryValues writes the default values, while EnsureSettingsKeys makes the keys and
 * no values. The expected table below is written out by hand and compared both with the filled
 * store and with defaultSettings(), so a default changed in one place alone makes a test fail. The
 * other tests put values in first, to prove that neither routine overwrites what a user already
 * has.
 */
#include "common/default_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "common/settings_fixture.h"

namespace qm::common {
namespace {

using reg::Value;

class DefaultSettingsTest : public SettingsStoreTest {
protected:
    // Gives the full path the store wants, root included, since settingsSubKey() gives only the
    // part below the root.
    static std::string key(std::string_view name) { return "HKEY_LOCAL_MACHINE\\" + settingsSubKey(name); }
};

// One default: the short key name, as key() takes it, with the value's name and its typed content.
// The type counts in comparisons, so the text "0" would not pass for the number 0.
struct Expected {
    std::string_view key;
    const char* name;
    Value value;
};

// Every default the program's settings readers rely on, key by key.
const std::vector<Expected>& expectedDefaults() {
    // Row order matters: within a key the names must come in the order valueNames() lists them,
    // and across keys in the order of defaultSettings(). AutoXmit and DisableMultipleFileSending
    // stand under two keys, so a name alone does not identify a row.
    static const std::vector<Expected> all = {
        {kApplicationSettings, "AutoSearch", Value::dword(0)},
        {kApplicationSettings, "AutoHCFA", Value::dword(0)},
        {kApplicationSettings, "AutoAllNew", Value::dword(0)},
        {kApplicationSettings, "AutoXmit", Value::dword(0)},
        {kApplicationSettings, "QuickKeys", Value::dword(0)},
        {kApplicationSettings, "RecheckValues", Value::dword(0)},
        {kApplicationSettings, "ELEMENT", Value::dword(0)},
        {kApplicationSettings, "SUBELEMENT", Value::dword(0)},
        {kApplicationSettings, "SEGMENT", Value::dword(0)},
        {kApplicationSettings, "BATCHID", Value::dword(0)},
        {kApplicationSettings, "DisableMultipleFileSending", Value::dword(1)},
        {kTroubleshooting, "SegmentLogOn", Value::dword(0)},
        {kTroubleshooting, "SegmentLogSize", Value::dword(100)},
        {kReports, "SumSelected", Value::dword(0)},
        {kReports, "SumUseText", Value::dword(0)},
        {kReports, "SumOutput", Value::string("PREVIEW")},
        {kReports, "ErrSelected", Value::dword(0)},
        {kReports, "ErrUseText", Value::dword(0)},
        {kReports, "ErrOutput", Value::string("PREVIEW")},
        {kReports, "HxSelected", Value::dword(0)},
        {kReports, "HxUseText", Value::dword(0)},
        {kReports, "HxOutput", Value::string("PREVIEW")},
        {kTransmission, "Modem", Value::string("")},
        {kTransmission, "Retries", Value::dword(3)},
        {kTransmission, "Interval", Value::dword(30)},
        {kTransmission, "AutoXmit", Value::dword(0)},
        {kTransmission, "DisableMultipleFileSending", Value::dword(1)},
    };
    return all;
}

TEST_F(DefaultSettingsTest, FillsAnEmptyStoreWithEveryDefault) {
    FillDefaultRegistryValues(store());
    std::map<std::string_view, std::vector<std::string>> names;
    for (const auto& e : expectedDefaults()) {
        SCOPED_TRACE(std::string(e.key) + " " + e.name);
        EXPECT_EQ(store().getRaw(key(e.key), e.name), e.value);
        // Gathers the names per key in table order. Transmission, for example, gives Modem,
        // Retries, Interval, AutoXmit, DisableMultipleFileSending, which is not alphabetical, so a
        // store that sorted its names would fail below.
        names[e.key].push_back(e.name);
    }
    for (const auto& [k, list] : names) EXPECT_EQ(store().valueNames(key(k)), list) << k;  // nothing more
    // QMAIL has no defaults, and the fill must not leave an empty key behind for it.
    EXPECT_FALSE(store().keyExists(key(kQmail)));

    // The table the fill writes is the one it offers.
    ASSERT_EQ(defaultSettings().size(), expectedDefaults().size());
    // The loop indexes both tables with one counter, so the size check before it must stop the
    // test on a mismatch. Values are not compared here, as the store was already checked against
    // them.
    for (std::size_t i = 0; i < defaultSettings().size(); ++i) {
        const auto& d = defaultSettings()[i];
        EXPECT_EQ(d.key, expectedDefaults()[i].key);
        EXPECT_EQ(d.name, expectedDefaults()[i].name);
    }
}

TEST_F(DefaultSettingsTest, LeavesPresentValuesAlone) {
    // The keys are made first because set() is expected to succeed only once its key is there.
    // Troubleshooting is left out on purpose, so the fill has to create that one itself.
    ASSERT_TRUE(store().createKey(key(kApplicationSettings)));
    ASSERT_TRUE(store().createKey(key(kReports)));
    ASSERT_TRUE(store().createKey(key(kTransmission)));
    // Spelled otherwise than the table's BATCHID: the fill must see it as the same value and keep
    // 57 instead of writing 0.
    ASSERT_TRUE(store().set(key(kApplicationSettings), "BatchID", Value::dword(57)));
    ASSERT_TRUE(store().set(key(kReports), "SumOutput", Value::string("PRINT")));
    ASSERT_TRUE(store().set(key(kReports), "HxUseText", Value::string("1")));  // other type
    ASSERT_TRUE(store().set(key(kTransmission), "Retries", Value::string("")));  // empty text
    ASSERT_TRUE(store().set(key(kTransmission), "DisableMultipleFileSending", Value::dword(0)));

    FillDefaultRegistryValues(store());

    // Read back under the table's spelling, which finds the 57 stored as BatchID.
    EXPECT_EQ(store().getRaw(key(kApplicationSettings), "BATCHID"), Value::dword(57));
    EXPECT_EQ(store().getRaw(key(kReports), "SumOutput"), Value::string("PRINT"));
    EXPECT_EQ(store().getRaw(key(kReports), "HxUseText"), Value::string("1"));
    EXPECT_EQ(store().getRaw(key(kTransmission), "Retries"), Value::string(""));
    EXPECT_EQ(store().getRaw(key(kTransmission), "DisableMultipleFileSending"), Value::dword(0));
    // Absent ones are filled beside them.
    EXPECT_EQ(store().getRaw(key(kReports), "ErrOutput"), Value::string("PREVIEW"));
    // This key did not exist before the fill, so both the key and its default of 100 are new.
    EXPECT_EQ(store().getRaw(key(kTroubleshooting), "SegmentLogSize"), Value::dword(100));
}

TEST_F(DefaultSettingsTest, FirstStartCreatesTheFiveKeys) {
    ASSERT_TRUE(store().createKey(key(kReports)));
    // A value that is not among the defaults, to show that making the keys leaves an existing
    // key's content in place.
    ASSERT_TRUE(store().set(key(kReports), "OpenWith", Value::string("Qnote.exe")));

    EXPECT_TRUE(EnsureSettingsKeys(store()));
    EXPECT_TRUE(EnsureSettingsKeys(store()));  // again: nothing changes

    for (std::string_view name : {"Application Settings", "Transmission", "Reports", "Troubleshooting", "QMAIL"})
        EXPECT_TRUE(store().keyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\" + std::string(name))) << name;
    // Exactly five, so a key made under a misspelled name would show up as a sixth.
    EXPECT_EQ(store().subKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo").size(), 5u);
    EXPECT_EQ(store().getRaw(key(kReports), "OpenWith"), Value::string("Qnote.exe"));
    EXPECT_TRUE(store().valueNames(key(kApplicationSettings)).empty());  // keys only, no values
}

}  // namespace
}  // namespace qm::common
