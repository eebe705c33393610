// The Options dialog's settings: loading each stored value into its control,
// writing each control back with its type, and the tests that stop Apply.
#include "options/options_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/registry_routines.h"
#include "common/settings_fixture.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/temp_folder.h"

namespace qm::options {
namespace {

namespace stdfs = std::filesystem;
using reg::Value;

// Turns the name of a settings section into the full key path, under the same root for reading and
// writing, so that tests and code under test meet at the same keys.
std::string keyOf(std::string_view name) {
    return std::string(reg::kLocalMachine) + "\\" + common::settingsSubKey(name);
}

class OptionsSettingsTest : public common::SettingsStoreTest {
protected:
    // Makes a default OptionsState pass the template test of Apply. History1.rpt is not written,
    // because that name is accepted without a file.
    void SetUp() override {
        shared_.DataFolder = data_.path().string();
        for (const char* name : {"Error1.rpt", "Summary1.rpt"}) testsupport::writeBytes(data_.path() / name, "x");
    }
    // The key is created first so that the value has a place to go. A failing ASSERT in here ends
    // only this helper, not the test that called it.
    void put(std::string_view key, std::string_view name, const Value& value) {
        store().createKey(keyOf(key));
        ASSERT_TRUE(store().set(keyOf(key), name, value));
    }
    // An absent value gives nullopt, which lets a test tell "not written" from a stored 0 or an
    // empty text.
    std::optional<Value> stored(std::string_view key, std::string_view name) { return store().get(keyOf(key), name); }
    // A store with BATCHID, so that loading fills in no defaults.
    void withBatchId() { put(common::kApplicationSettings, "BATCHID", Value::dword(7)); }

    testsupport::TempFolder data_{"qm-options-data"};
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(OptionsSettingsTest, FreshStoreGetsTheDefaultsOnceThenShowsThem) {
    const OptionsState state = loadOptions(store(), shared_);
    // The defaults were written, BATCHID among them.
    EXPECT_EQ(stored(common::kApplicationSettings, "BatchID"), Value::dword(0));
    EXPECT_EQ(stored(common::kTransmission, "Retries"), Value::dword(3));
    // The expectation starts from a default-built state, so just the members that differ are set:
    // the folder derived from DataFolder and the two outputs that the written defaults turn into
    // Preview.
    OptionsState expected;
    expected.downloadDir = shared_.DataFolder + "/Reports/";
    expected.error.output = expected.history.output = ReportOutput::Preview;  // stored as defaults
    EXPECT_EQ(state, expected);

    // BATCHID present: nothing is written, absent values show their defaults.
    store().deleteValue(keyOf(common::kTransmission), "Retries");
    // The returned state does not matter here. Retries was deleted while BATCHID stayed, and
    // loading must not write it again.
    loadOptions(store(), shared_);
    EXPECT_FALSE(stored(common::kTransmission, "Retries").has_value());
}

// One stored value and the check of the control it feeds. The check is a function because each
// case looks at a different member of the state.
struct LoadCase {
    const char* what;
    std::string_view key;
    const char* name;
    Value value;
    std::function<void(const OptionsState&)> check;
};

TEST_F(OptionsSettingsTest, StoredValuesBecomeControlStates) {
    using common::kApplicationSettings;
    using common::kReports;
    using common::kTransmission;
    using common::kTroubleshooting;
    // A value the control cannot show gives the default instead of an error: retries of 11 becomes
    // 3, a check box of 5 becomes 1, a log size of 123456 becomes 100. Numbers stored as text are
    // accepted, so "5" is 5 retries. Retries of 0xFFFFFFFF reads as the signed -1, no selection.
    // Output names must match in capitals: "print" falls back to Preview for the summary and to
    // None for the history.
    const LoadCase cases[] = {
        {"timeout outside the list", kTransmission, "Timeout", Value::dword(45),
         [](const OptionsState& s) { EXPECT_EQ(s.timeout, "45"); }},
        {"retries 0", kTransmission, "Retries", Value::dword(0), [](const OptionsState& s) { EXPECT_EQ(s.retries, 0); }},
        {"retries -1 selects nothing", kTransmission, "Retries", Value::dword(0xFFFFFFFF),
         [](const OptionsState& s) { EXPECT_EQ(s.retries, -1); }},
        {"retries 11 shows the default", kTransmission, "Retries", Value::dword(11),
         [](const OptionsState& s) { EXPECT_EQ(s.retries, 3); }},
        {"retries as text", kTransmission, "Retries", Value::string("5"),
         [](const OptionsState& s) { EXPECT_EQ(s.retries, 5); }},
        {"check box greyed", kTransmission, "AutoDial", Value::dword(2),
         [](const OptionsState& s) { EXPECT_EQ(s.autoDial, 2); }},
        {"check box of 5 shows the default", kApplicationSettings, "Splash", Value::dword(5),
         [](const OptionsState& s) { EXPECT_EQ(s.showSplash, 1); }},
        {"check box of letters shows the default", kTransmission, "DisableMultipleFileSending", Value::string("yes"),
         [](const OptionsState& s) { EXPECT_EQ(s.disableMultipleFileSending, 1); }},
        {"download folder", kTransmission, "ReceivePath", Value::string("/srv/in"),
         [](const OptionsState& s) { EXPECT_EQ(s.downloadDir, "/srv/in"); }},
        {"source names as the text 1", kTransmission, "DLUseSource", Value::string("1"),
         [](const OptionsState& s) { EXPECT_TRUE(s.dlUseSource); }},
        {"batch number", kApplicationSettings, "BatchID", Value::dword(1234),
         [](const OptionsState& s) { EXPECT_EQ(s.batchId, "1234"); }},
        {"log size", kTroubleshooting, "SegmentLogSize", Value::dword(250),
         [](const OptionsState& s) { EXPECT_EQ(s.segLogSize, "250"); }},
        {"log size beyond the mask", kTroubleshooting, "SegmentLogSize", Value::dword(123456),
         [](const OptionsState& s) { EXPECT_EQ(s.segLogSize, "100"); }},
        {"error text report as the text 1", kReports, "ErrUseText", Value::string("1"),
         [](const OptionsState& s) { EXPECT_TRUE(s.error.useText); }},
        {"error text report 2", kReports, "ErrUseText", Value::dword(2),
         [](const OptionsState& s) { EXPECT_FALSE(s.error.useText); }},
        {"error text report of letters", kReports, "ErrUseText", Value::string("abc"),
         [](const OptionsState& s) { EXPECT_FALSE(s.error.useText); }},
        {"summary output in lower case", kReports, "SumOutput", Value::string("print"),
         [](const OptionsState& s) { EXPECT_EQ(s.summary.output, ReportOutput::Preview); }},
        {"history output in lower case", kReports, "HxOutput", Value::string("print"),
         [](const OptionsState& s) { EXPECT_EQ(s.history.output, ReportOutput::None); }},
        {"error output SAVE", kReports, "ErrOutput", Value::string("SAVE"),
         [](const OptionsState& s) { EXPECT_EQ(s.error.output, ReportOutput::Save); }},
        {"history template", kReports, "HxTemplate", Value::string("/t/My.rpt"),
         [](const OptionsState& s) { EXPECT_EQ(s.history.templateName, "/t/My.rpt"); }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Repeated in each round because the "batch number" case ends by deleting the batch
        // number; without it, the next load would fill in all the defaults.
        withBatchId();
        put(c.key, c.name, c.value);
        c.check(loadOptions(store(), shared_));
        // The value is taken out again so that it cannot influence a later case that uses the same
        // key.
        store().deleteValue(keyOf(c.key), c.name);
    }
}

TEST_F(OptionsSettingsTest, AltaPointVersionIsReadOnlyInAltaPointMode) {
    withBatchId();
    // The names are matched exactly: "ads_cdx" in small letters is not the Dbf type, and any text
    // other than the two known ones here means Postgres. Only an absent value gives Dbf by
    // default.
    const std::pair<const char*, APVersion> cases[] = {
        {"ADS_CDX", APVersion::Dbf}, {"ADS_ADT", APVersion::Adt}, {"ads_cdx", APVersion::Postgres},
        {"postgres", APVersion::Postgres}};
    shared_.IsAltaPoint = true;
    EXPECT_EQ(loadOptions(store(), shared_).apVersion, APVersion::Dbf);  // absent
    for (const auto& [text, version] : cases) {
        put(common::kApplicationSettings, "ADSTableType", Value::string(text));
        EXPECT_EQ(loadOptions(store(), shared_).apVersion, version) << text;
    }
    // The last value put was "postgres", which would load as Postgres in AltaPoint mode. Getting
    // Dbf shows that the stored text is not looked at outside it.
    shared_.IsAltaPoint = false;
    EXPECT_EQ(loadOptions(store(), shared_).apVersion, APVersion::Dbf);
}

TEST_F(OptionsSettingsTest, ApplyWritesEveryValueWithItsType) {
    // The Reports key is missing: Apply creates it rather than lose the values.
    OptionsState state;
    // Number fields arrive as typed text. "1,000" loses its separator and is stored as 1000, and
    // "12.5" below is stored as the whole number 12.
    state.batchId = "1,000";
    state.timeout = "12.5";
    // No retries entry is selected. The store has unsigned 32-bit numbers, so -1 is written as
    // 0xFFFFFFFF and must load as -1 again.
    state.retries = -1;
    state.retryInterval = "90";
    state.segLogSize = "250";
    state.autoDial = 1;
    state.showSplash = 0;
    state.disableMultipleFileSending = 0;
    state.dlUseSource = true;
    // An empty folder is replaced by the Reports folder below DataFolder without a box, unlike a
    // folder that was typed but does not exist.
    state.downloadDir = "";
    state.summary = {true, "Summary1.rpt", ReportOutput::Print};
    state.error = {false, "Error1.rpt", ReportOutput::Save};
    // None has no stored name, so the history output is skipped while its template is still
    // written.
    state.history = {false, "History1.rpt", ReportOutput::None};
    shared_.IsAltaPoint = true;
    state.apVersion = APVersion::Adt;

    ASSERT_TRUE(applyOptions(store(), state, shared_, prompter_));
    EXPECT_TRUE(prompter_.calls().empty());

    struct Written {
        std::string_view key;
        const char* name;
        Value value;
    };
    using common::kApplicationSettings;
    using common::kReports;
    using common::kTransmission;
    using common::kTroubleshooting;
    // Value::dword and Value::string compare type as well as content, so a number saved as text
    // would fail here even if it loaded correctly.
    const Written expected[] = {
        {kApplicationSettings, "BATCHID", Value::dword(1000)},
        {kApplicationSettings, "Options", Value::dword(0)},
        {kApplicationSettings, "Splash", Value::dword(0)},
        {kApplicationSettings, "ADSTableType", Value::string("ADS_ADT")},
        {kTroubleshooting, "SegmentLogSize", Value::dword(250)},
        {kTransmission, "Timeout", Value::dword(12)},
        {kTransmission, "Retries", Value::dword(0xFFFFFFFF)},
        {kTransmission, "Interval", Value::dword(90)},
        {kTransmission, "AutoDial", Value::dword(1)},
        {kTransmission, "DisableMultipleFileSending", Value::dword(0)},
        {kTransmission, "ReceivePath", Value::string(shared_.DataFolder + "/Reports/")},
        {kTransmission, "DLUseSource", Value::dword(1)},
        {kReports, "SumUseText", Value::dword(1)},
        {kReports, "SumOutput", Value::string("PRINT")},
        {kReports, "SumTemplate", Value::string("Summary1.rpt")},
        {kReports, "ErrUseText", Value::dword(0)},
        {kReports, "ErrOutput", Value::string("SAVE")},
        {kReports, "HxTemplate", Value::string("History1.rpt")},
    };
    for (const Written& w : expected) EXPECT_EQ(stored(w.key, w.name), w.value) << w.name;
    EXPECT_FALSE(stored(kReports, "HxOutput").has_value());  // no choice: not written
    // The shared copy has to change together with the store, or the running program would go on
    // with the old table type.
    EXPECT_EQ(shared_.APTableType, "ADS_ADT");

    // The next opening shows what was applied.
    OptionsState reloaded = loadOptions(store(), shared_);
    EXPECT_EQ(reloaded.batchId, "1000");
    EXPECT_EQ(reloaded.timeout, "12");
    EXPECT_EQ(reloaded.retries, -1);
    EXPECT_EQ(reloaded.summary, state.summary);
    EXPECT_EQ(reloaded.apVersion, APVersion::Adt);
}

TEST_F(OptionsSettingsTest, ApplyDownloadFolderRule) {
    const stdfs::path existing = data_.path() / "In";
    stdfs::create_directories(existing);
    OptionsState state;
    state.downloadDir = existing.string();
    ASSERT_TRUE(applyOptions(store(), state, shared_, prompter_));
    // A folder that exists is stored just as it was given, with no slash added.
    EXPECT_EQ(stored(common::kTransmission, "ReceivePath"), Value::string(existing.string()));

    state.downloadDir = (data_.path() / "Nowhere").string();
    // The missing folder costs one box, but it is no refusal: Apply returns true and stores the
    // default Reports folder in place of the typed one.
    prompter_.reply(dlg::UserReply::OK);
    ASSERT_TRUE(applyOptions(store(), state, shared_, prompter_));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].text, kDownloadFolderMissing);
    EXPECT_EQ(stored(common::kTransmission, "ReceivePath"), Value::string(shared_.DataFolder + "/Reports/"));
}

TEST_F(OptionsSettingsTest, ApplyKeepsWhatItMayNotChange) {
    withBatchId();
    put(common::kApplicationSettings, "ADSTableType", Value::string("postgres"));
    OptionsState state;
    state.batchId = "abc";  // skipped without a message
    // Set to the same text as the store, so that a change to either copy would show.
    shared_.APTableType = "postgres";
    ASSERT_TRUE(applyOptions(store(), state, shared_, prompter_));
    EXPECT_TRUE(prompter_.calls().empty());
    // The text "abc" is no number, so the batch number stored earlier stays at 7 instead of
    // turning into 0.
    EXPECT_EQ(stored(common::kApplicationSettings, "BATCHID"), Value::dword(7));
    // Outside AltaPoint mode the table type is left alone.
    EXPECT_EQ(stored(common::kApplicationSettings, "ADSTableType"), Value::string("postgres"));
    EXPECT_EQ(shared_.APTableType, "postgres");
}

TEST_F(OptionsSettingsTest, ApplyRefusals) {
    struct Refusal {
        const char* what;
        std::function<void(OptionsState&)> change;
        std::string title;
        std::string text;
    };
    // A template name without a path is looked up below the data folder, so the message shows the
    // joined path; an empty name leaves just the folder itself.
    const std::string data = shared_.DataFolder + "/";
    const std::string tail = "\r\nPlease choose a valid report file and try again!";
    // Letters and numbers out of range get different messages: 0, -5 and 2147484 are numbers and
    // count as out of range. A full template path is shown as it is, and choosing the text report
    // does not switch off the test of the template.
    const Refusal cases[] = {
        {"letters as timeout", [](OptionsState& s) { s.timeout = "abc"; }, kOptionsTitle, kTimeoutInvalid},
        {"zero timeout", [](OptionsState& s) { s.timeout = "0"; }, kOptionsTitle, kTimeoutOutOfRange},
        {"negative timeout", [](OptionsState& s) { s.timeout = "-5"; }, kOptionsTitle, kTimeoutOutOfRange},
        {"timeout past a day", [](OptionsState& s) { s.timeout = "2147484"; }, kOptionsTitle, kTimeoutOutOfRange},
        {"missing error template", [](OptionsState& s) { s.error.templateName = "Gone.rpt"; },
         "Invalid Error Template File Selected",
         "No report template found for your error report at the following location: " + data + "Gone.rpt" + tail},
        {"missing full path, text report chosen",
         [](OptionsState& s) {
             s.history.templateName = "/no/such/H.rpt";
             s.history.useText = true;
         },
         "Invalid History Template File Selected",
         "No report template found for your history report at the following location: /no/such/H.rpt" + tail},
        {"empty summary template", [](OptionsState& s) { s.summary.templateName = ""; },
         "Invalid Summary Template File Selected",
         "No report template found for your summary report at the following location: " + data + tail},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // A prompter for each case keeps the count of boxes at one and leaves no unused reply for
        // the next case.
        dlg::ScriptedPrompter prompter;
        prompter.reply(dlg::UserReply::OK);
        // A default state would be accepted, so a refusal can come only from the one change made
        // to it.
        OptionsState state;
        c.change(state);
        EXPECT_FALSE(applyOptions(store(), state, shared_, prompter));
        ASSERT_EQ(prompter.calls().size(), 1u);
        EXPECT_EQ(prompter.calls()[0].title, c.title);
        EXPECT_EQ(prompter.calls()[0].text, c.text);
        // The store is shared by the cases, so this also proves that none of the earlier refusals
        // wrote the key. The tests of the input therefore have to run before the first write.
        EXPECT_FALSE(store().keyExists(keyOf(common::kTransmission)));  // nothing written
    }
}

TEST_F(OptionsSettingsTest, TemplateTestTakesFilesAndKnownNames) {
    // Gives one name that is known only because its file exists. It is found by bare name below
    // the data folder and by full path, whereas Other.rpt has neither a file nor a known name.
    testsupport::writeBytes(data_.path() / "Mine.rpt", "x");
    EXPECT_TRUE(checkTemplate("Mine.rpt", shared_.DataFolder).found);
    EXPECT_TRUE(checkTemplate((data_.path() / "Mine.rpt").string(), shared_.DataFolder).found);
    EXPECT_TRUE(checkTemplate("History1.rpt", shared_.DataFolder).found);  // the history default
    // The folder does not exist, so the match rests on the file name alone, without regard to
    // letter case.
    EXPECT_TRUE(checkTemplate("/elsewhere/summary1.RPT", shared_.DataFolder).found);  // a layout the engine has
    EXPECT_FALSE(checkTemplate("", shared_.DataFolder).found);
    EXPECT_FALSE(checkTemplate("Other.rpt", shared_.DataFolder).found);
}

TEST_F(OptionsSettingsTest, AValueThatDoesNotConvertShowsTheErrorBox) {
    OptionsState state;
    // An empty log size cannot be turned into a number. Unlike an unusable batch number, which is
    // skipped silently, this brings up the error box with its choice of replies.
    state.segLogSize = "";
    // Ignore: the size is not written, the rest is, and Apply completes.
    prompter_.reply(dlg::UserReply::Ignore);
    EXPECT_TRUE(applyOptions(store(), state, shared_, prompter_));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error");
    EXPECT_NE(prompter_.calls()[0].text.find("cmdApply_Click"), std::string::npos);
    EXPECT_FALSE(stored(common::kTroubleshooting, "SegmentLogSize").has_value());
    // A value from another section is present, which shows that Ignore went on with the rest after
    // the failing one.
    EXPECT_EQ(stored(common::kTransmission, "Timeout"), Value::dword(60));

    // Abort: Apply stays enabled.
    dlg::ScriptedPrompter abort;
    abort.reply(dlg::UserReply::Abort);
    EXPECT_FALSE(applyOptions(store(), state, shared_, abort));
}

// Abort in the error box leaves every setting as it was: those written
// before the value that failed are put back, those that were absent go.
TEST_F(OptionsSettingsTest, AbortLeavesTheSettingsAsTheyWere) {
    withBatchId();
    // The stored values are the opposite of those in the state below, so a setting that was not
    // put back would be noticed.
    put(common::kApplicationSettings, "AutoSearch", Value::dword(0));
    put(common::kApplicationSettings, "Splash", Value::dword(1));
    // A value that Apply does not know. It must survive too, which would fail if undoing meant
    // clearing the key and writing back only the known settings.
    put(common::kApplicationSettings, "Extra", Value::string("kept"));
    OptionsState state;
    state.autoSearchNew = 1;
    state.showSplash = 0;
    state.segLogSize = "";  // fails after the application settings are written
    prompter_.reply(dlg::UserReply::Abort);
    EXPECT_FALSE(applyOptions(store(), state, shared_, prompter_));
    ASSERT_EQ(prompter_.calls().size(), 1u) << "nothing more to tell: nothing was changed";
    EXPECT_EQ(stored(common::kApplicationSettings, "AutoSearch"), Value::dword(0));
    EXPECT_EQ(stored(common::kApplicationSettings, "Splash"), Value::dword(1));
    EXPECT_EQ(stored(common::kApplicationSettings, "BATCHID"), Value::dword(7));
    EXPECT_EQ(stored(common::kApplicationSettings, "Extra"), Value::string("kept"));
    // These had no value before. Undoing must remove them again, because a value left behind, even
    // one equal to the default, would be a change.
    EXPECT_FALSE(stored(common::kApplicationSettings, "Options").has_value());
    EXPECT_FALSE(stored(common::kApplicationSettings, "AutoAllNew").has_value());
    EXPECT_FALSE(stored(common::kTroubleshooting, "SegmentLogOn").has_value());
}

// A prompter that answers OK and, at each box, lets the test look at the
// settings store as another workstation would.
class LookingPrompter : public dlg::Prompter {
public:
    // The look runs inside messageBox, while Apply waits for the reply, which gives the test a
    // fixed moment in the middle of the work without threads. What it refers to must stay alive as
    // long as the prompter is used.
    explicit LookingPrompter(std::function<void()> look) : look_(std::move(look)) {}
    dlg::UserReply messageBox(const std::string&, const std::string&, dlg::Buttons, dlg::Icon, int) override {
        look_();
        return dlg::UserReply::OK;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }

private:
    std::function<void()> look_;
};

// Apply saves its settings in one change: another reader of the store,
// looking while Apply is under way (here at the download folder's box,
// after the settings before it), finds none of them changed yet, and then
// every one.
TEST_F(OptionsSettingsTest, AnotherReaderSeesEverySettingOfApplyOrNone) {
    // These two have known old values that differ from the ones applied, 1 against 0 and 60
    // against 120, so the reader can tell before from after.
    withBatchId();
    put(common::kApplicationSettings, "Splash", Value::dword(1));
    put(common::kTransmission, "Timeout", Value::dword(60));
    OptionsState state;
    state.showSplash = 0;
    state.timeout = "120";
    // The folder does not exist, which makes Apply show its box and so gives the reader its chance
    // to look.
    state.downloadDir = (data_.path() / "Nowhere").string();
    // A second store object on the same file. Asking store() itself could show changes that Apply
    // has made but not yet saved.
    reg::Store reader(store().file());
    int looked = 0;
    LookingPrompter prompter([&] {
        ++looked;
        EXPECT_EQ(reader.get(keyOf(common::kApplicationSettings), "Splash"), Value::dword(1));
        EXPECT_EQ(reader.get(keyOf(common::kTransmission), "Timeout"), Value::dword(60));
        // The Reports key does not exist beforehand, so even the creation of a key must stay
        // hidden until the whole change is saved.
        EXPECT_FALSE(reader.keyExists(keyOf(common::kReports)));
    });
    ASSERT_TRUE(applyOptions(store(), state, shared_, prompter));
    // Without this count, the checks inside the look could be skipped unnoticed if no box came up.
    EXPECT_EQ(looked, 1);
    EXPECT_EQ(reader.get(keyOf(common::kApplicationSettings), "Splash"), Value::dword(0));
    EXPECT_EQ(reader.get(keyOf(common::kTransmission), "Timeout"), Value::dword(120));
    EXPECT_EQ(reader.get(keyOf(common::kReports), "SumTemplate"), Value::string("Summary1.rpt"));
}

// A store that cannot be written: nothing is saved and the user is told.
TEST_F(OptionsSettingsTest, AStoreThatCannotBeWrittenSavesNothingAndSays) {
    // Has to come first, as it writes to the store, which is no longer possible once the lock is
    // blocked.
    withBatchId();
    const stdfs::path lock = store().file().string() + ".lock";
    // A lock file may be there from the write above. It has to go, because a folder cannot be
    // created where a file of that name stands.
    stdfs::remove(lock);
    stdfs::create_directories(lock);  // the store's lock cannot be opened
    OptionsState state;
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_FALSE(applyOptions(store(), state, shared_, prompter_));
    ASSERT_EQ(prompter_.calls().size(), 1u);
    // The message must say that nothing was saved, so the user does not have to guess which
    // settings took effect.
    EXPECT_NE(prompter_.calls()[0].text.find("None of the settings was changed"), std::string::npos)
        << prompter_.calls()[0].text;
    // The empty folder is removed before the store is asked again, so that the lock no longer
    // stands in the way of the last check.
    stdfs::remove(lock);
    EXPECT_FALSE(store().keyExists(keyOf(common::kTransmission)));
}

}  // namespace
}  // namespace qm::options
