/*
 * Drives MoveClaimsFile against real files in a temporary data folder and checks what becomes of a
 * picked claim file. A new input file is moved to a numbered untouched copy (.UN0, .UN1, ...) and
 * copied from there to the day's .pef working copy, while an earlier working copy goes on under
 * today's name. The outcome comes back in CurrentClaimFile, as the working copy's path or
 * "{STOP}", so the tests compare that value, the files on disk and the boxes recorded by the
 * scripted prompter. Replies have to be queued before the call that shows the boxes.
 */
#include "intake/working_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixture_tables.h"
#include "intake/finished_carriers.h"
#include "platform/db/database.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "temp_folder.h"

namespace qm::intake {
namespace {

namespace fsys = std::filesystem;
using dlg::UserReply;

// A fixed day keeps the expected names constant: 2026-12-12 becomes the "261212" in each of them.
const common::DateTime kDay = *common::DateTime::fromParts(2026, 12, 12);

// The stem is up to two characters of the file name, cut at its first dot and kept in their case,
// then the day as yymmdd. The folder plays no part: "mc.elex.unc" gives "mc" + "261212".
TEST(WorkingCopyNames, StemAndUntouchedExtensions) {
    struct Case {
        const char* input;
        const char* stem;
    } cases[] = {
        {"/claims/ABELEX.UNC", "AB261212"},
        {"/data/XXELEX.unc", "XX261212"},
        {"/claims/A.UNC", "A261212"},            // a one-letter name gives a one-letter prefix
        {"/claims/mc.elex.unc", "mc261212"},
        {"/carriers/MC/MC251201.pef", "MC261212"},  // an earlier working copy: today's date
    };
    for (const Case& c : cases) EXPECT_EQ(WorkingCopyStem(c.input, kDay), c.stem) << c.input;

    // The extension stays at three characters: from 10 on the second digit takes the place of the
    // N, so 9 gives ".UN9" and 10 gives ".U10".
    EXPECT_EQ(UntouchedCopyExtension(0), ".UN0");
    EXPECT_EQ(UntouchedCopyExtension(9), ".UN9");
    EXPECT_EQ(UntouchedCopyExtension(10), ".U10");
    EXPECT_EQ(UntouchedCopyExtension(99), ".U99");
}

// GoogleTest builds a new fixture for each test, so files, shared values and recorded boxes carry
// over between calls within one test but not between tests.
class WorkingCopy : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = tmp_.path() / "data";
        // The target folder has to exist beforehand: a carrier folder that is gone stops the file,
        // as a later test shows.
        fsys::create_directories(data_ / "carriers/MC");
        fsys::create_directories(data_ / "Mixed");
        fsys::create_directories(data_ / "input/mc");
        testsupport::makeTableFromCsv(fsys::path(QM_FIXTURES_DIR) / "support" / "CARRIER.csv", data_, "CARRIER");
        const std::string prefix = data_.string() + "/";
        // Puts the temporary folder in front of both path columns, so that the carriers' folders
        // resolve inside it. The prefix is bound twice, once for each placeholder.
        db::Database(data_).exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH",
                                 {prefix, prefix});
        shared_.DataFolder = data_.string();
        // Neither a path used by the tests nor "{STOP}", so a call that leaves the value alone
        // fails the comparison.
        shared_.CurrentClaimFile = "/previous/file.pef";
    }
    std::string at(const char* relative) const { return (data_ / relative).string(); }
    // A failed ASSERT returns from this helper only; the test is marked failed but runs on.
    void write(const char* relative, const std::string& text) { ASSERT_TRUE(fs::writeFile(at(relative), text)); }
    // The placeholder text makes an absent file show up as a failed comparison instead of an
    // exception.
    std::string read(const char* relative) const { return fs::readFile(at(relative)).value_or("<missing>"); }

    testsupport::TempFolder tmp_;
    fsys::path data_;
    common::SharedValues shared_;
    dlg::ScriptedPrompter prompter_;
};

TEST_F(WorkingCopy, NewInputFileMovesToTheUntouchedCopyAndIsCopiedToTheWorkingCopy) {
    write("input/mc/MCELEX.UNC", "new claims");

    MoveClaimsFile(shared_, prompter_, at("input/mc/MCELEX.UNC"), "MC", kDay);

    EXPECT_FALSE(fsys::exists(at("input/mc/MCELEX.UNC")));
    EXPECT_EQ(read("carriers/MC/MC261212.UN0"), "new claims");
    EXPECT_EQ(read("carriers/MC/MC261212.pef"), "new claims");
    EXPECT_EQ(shared_.CurrentClaimFile, at("carriers/MC/MC261212.pef"));
    // With no working copy of the day in the way, nothing is asked.
    EXPECT_TRUE(prompter_.calls().empty());
}

// The question is whether to abort the new file, so Yes goes back to the earlier working copy, No
// takes in the new file and Cancel stops.
TEST_F(WorkingCopy, AnEarlierWorkingCopyOfTheDayAsksAndEachAnswerKeepsTheOriginals) {
    struct Case {
        UserReply answer;
        // nullptr stands for "{STOP}".
        const char* current;        // CurrentClaimFile afterwards
        const char* workingCopy;    // MC261212.pef afterwards
        bool inputStays;
    } cases[] = {
        {UserReply::Yes, "carriers/MC/MC261212.pef", "edited", true},
        {UserReply::No, "carriers/MC/MC261212.pef", "second file", false},
        {UserReply::Cancel, nullptr, "edited", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dlg::replyName(c.answer));
        // Set up again in each round, because the No round moves the input away and overwrites the
        // working copy.
        write("input/mc/MCELEX.UNC", "second file");
        write("carriers/MC/MC261212.UN0", "first file");
        write("carriers/MC/MC261212.pef", "edited");
        // The No round creates .UN1; left there, it would fail the Cancel round's check that no
        // such file exists.
        fsys::remove(at("carriers/MC/MC261212.UN1"));
        dlg::ScriptedPrompter prompter;
        prompter.reply(c.answer);
        // Only No leads to a second box, which needs its own answer.
        if (c.answer == UserReply::No) prompter.reply(UserReply::OK);

        MoveClaimsFile(shared_, prompter, at("input/mc/MCELEX.UNC"), "MC", kDay);

        ASSERT_GE(prompter.calls().size(), 1u);
        const dlg::PromptCall& ask = prompter.calls()[0];
        EXPECT_EQ(ask.title, "Abort processing new file?");
        EXPECT_EQ(ask.buttons, dlg::Buttons::YesNoCancel);
        EXPECT_EQ(ask.icon, dlg::Icon::None);
        // rfind from position 0 tests for a prefix. The creation date that follows depends on when
        // the test runs, so the comparison ends before it.
        EXPECT_EQ(ask.text.rfind("A previously edited file, '" + at("carriers/MC/MC261212") +
                                     ".pef', was found in your carrier directory.\r\n"
                                     "The file's date of creation was: ",
                                 0),
                  0u);
        EXPECT_NE(ask.text.find("\r\nChoose <NO> to continue processing the file you selected. WARNING: THIS MAY "
                                "OVERWRITE THE PARTIALLY EDITED FILE"),
                  std::string::npos);

        EXPECT_EQ(shared_.CurrentClaimFile, c.current ? at(c.current) : "{STOP}");
        EXPECT_EQ(read("carriers/MC/MC261212.pef"), c.workingCopy);
        // The first original is kept under each answer; since .UN0 is taken, No puts the second
        // file in .UN1.
        EXPECT_EQ(read("carriers/MC/MC261212.UN0"), "first file");
        EXPECT_EQ(fsys::exists(at("input/mc/MCELEX.UNC")), c.inputStays);
        if (c.answer == UserReply::No) {
            ASSERT_EQ(prompter.calls().size(), 2u);
            // The second box names source and target, joined by a semicolon.
            EXPECT_EQ(prompter.calls()[1].text, at("input/mc/MCELEX.UNC") + ";" + at("carriers/MC/MC261212.UN1"));
            EXPECT_EQ(prompter.calls()[1].title, "Quillmark");
            EXPECT_EQ(read("carriers/MC/MC261212.UN1"), "second file");
        } else {
            EXPECT_EQ(prompter.calls().size(), 1u);
            EXPECT_FALSE(fsys::exists(at("carriers/MC/MC261212.UN1")));
        }
    }
}

// The list of finished carriers belongs to the working copy it was written
// for: a new claim file that takes the name (the earlier copy overwritten
// after No, or a name whose copy is gone but whose list stayed) starts with
// none, so that none of its carriers is passed over. Yes keeps the list with
// the earlier copy.
TEST_F(WorkingCopy, ANewClaimFileStartsWithoutTheEarlierCopysListOfFinishedCarriers) {
    fsys::create_directories(data_ / "carriers/BS");
    const FinishedCarrier earlier{"BS", "7", data_ / "carriers/BS/BS261212.F00"};
    ASSERT_TRUE(fs::writeFile(earlier.file, "the earlier claim file's BS claims"));
    for (const UserReply answer : {UserReply::Yes, UserReply::No}) {
        SCOPED_TRACE(dlg::replyName(answer));
        write("input/mc/MCELEX.UNC", "second file");
        write("carriers/MC/MC261212.pef", "edited");
        // Clearing first leaves exactly one entry after the add. In the first round there is no
        // list yet, and the call must still answer true.
        ASSERT_TRUE(ForgetFinishedCarriers(at("carriers/MC/MC261212.pef")));
        AddFinishedCarrier(at("carriers/MC/MC261212.pef"), earlier);
        dlg::ScriptedPrompter prompter;
        prompter.reply(answer);
        // Queued in both rounds, though Yes shows just the one box and leaves this reply unused.
        prompter.reply(UserReply::OK);
        MoveClaimsFile(shared_, prompter, at("input/mc/MCELEX.UNC"), "MC", kDay);
        EXPECT_EQ(read("carriers/MC/MC261212.pef"), answer == UserReply::Yes ? "edited" : "second file");
        EXPECT_EQ(MadeCarriers(at("carriers/MC/MC261212.pef")).size(), answer == UserReply::Yes ? 1u : 0u);
    }
    // The working copy gone, its list left behind.
    fsys::remove(at("carriers/MC/MC261212.pef"));
    ASSERT_TRUE(ForgetFinishedCarriers(at("carriers/MC/MC261212.pef")));
    AddFinishedCarrier(at("carriers/MC/MC261212.pef"), earlier);
    write("input/mc/MCELEX.UNC", "third file");
    // No replies are queued: without a working copy there is no question, yet the leftover list
    // must still go.
    MoveClaimsFile(shared_, prompter_, at("input/mc/MCELEX.UNC"), "MC", kDay);
    EXPECT_EQ(read("carriers/MC/MC261212.pef"), "third file");
    EXPECT_TRUE(ReadFinishedCarriers(at("carriers/MC/MC261212.pef")).empty());
}

TEST_F(WorkingCopy, WithAllUntouchedNamesTakenTheFirstIsReplacedOnlyWhenTheNewFileMovesIn) {
    // Fills .UN0 to .U99, the whole range of names.
    for (int i = 0; i < 100; ++i)
        write(("carriers/MC/MC261212" + UntouchedCopyExtension(i)).c_str(), "original " + std::to_string(i));
    write("carriers/MC/MC261212.pef", "edited");

    for (UserReply answer : {UserReply::Yes, UserReply::Cancel}) {
        write("input/mc/MCELEX.UNC", "newest");
        dlg::ScriptedPrompter prompter;
        prompter.reply(answer);
        MoveClaimsFile(shared_, prompter, at("input/mc/MCELEX.UNC"), "MC", kDay);
        // Yes and Cancel must not clear .UN0 ahead of a move that never happens.
        EXPECT_EQ(read("carriers/MC/MC261212.UN0"), "original 0") << dlg::replyName(answer);
    }

    dlg::ScriptedPrompter prompter;
    prompter.reply(UserReply::No).reply(UserReply::OK);
    // The input written in the Cancel round is still in place, so it needs no new write.
    MoveClaimsFile(shared_, prompter, at("input/mc/MCELEX.UNC"), "MC", kDay);
    EXPECT_EQ(read("carriers/MC/MC261212.UN0"), "newest");
    EXPECT_EQ(read("carriers/MC/MC261212.pef"), "newest");
    // Just the first name is reused; the next original stays.
    EXPECT_EQ(read("carriers/MC/MC261212.UN1"), "original 1");
}

TEST_F(WorkingCopy, TheMixedFileAndUnknownAbbreviationsGoToTheMixedFolder) {
    write("XXELEX.unc", "mixed");
    // The stem comes from the file name, not from the abbreviation passed: "ZZ" still gives
    // XX261212.
    MoveClaimsFile(shared_, prompter_, at("XXELEX.unc"), "ZZ", kDay);  // lower-case "unc" is a new file too
    EXPECT_EQ(shared_.CurrentClaimFile, at("Mixed/XX261212.pef"));
    EXPECT_EQ(read("Mixed/XX261212.UN0"), "mixed");
    EXPECT_FALSE(fsys::exists(at("XXELEX.unc")));

    write("input/mc/QQELEX.UNC", "unknown");
    MoveClaimsFile(shared_, prompter_, at("input/mc/QQELEX.UNC"), "QQ", kDay);
    EXPECT_EQ(shared_.CurrentClaimFile, at("Mixed/QQ261212.pef"));
    EXPECT_EQ(read("Mixed/QQ261212.UN0"), "unknown");
}

TEST_F(WorkingCopy, InterruptedWorkingCopies) {
    // Today's working copy picked from the list: processed as it is.
    write("carriers/MC/MC261212.pef", "today");
    // Source and target are the same file here, so its existence must not raise the question about
    // an earlier copy.
    MoveClaimsFile(shared_, prompter_, at("carriers/MC/MC261212.pef"), "MC", kDay);
    EXPECT_EQ(shared_.CurrentClaimFile, at("carriers/MC/MC261212.pef"));
    EXPECT_EQ(read("carriers/MC/MC261212.pef"), "today");
    EXPECT_FALSE(fsys::exists(at("carriers/MC/MC261212.UN0")));
    // Frees today's name; otherwise the next call would find a working copy in its way.
    fsys::remove(at("carriers/MC/MC261212.pef"));

    // An earlier day's working copy goes on under today's name: moved, so
    // that no later Last File takes it up a second time.
    write("carriers/MC/MC251201.pef", "earlier");
    MoveClaimsFile(shared_, prompter_, at("carriers/MC/MC251201.pef"), "MC", kDay);
    EXPECT_EQ(shared_.CurrentClaimFile, at("carriers/MC/MC261212.pef"));
    EXPECT_EQ(read("carriers/MC/MC261212.pef"), "earlier");
    EXPECT_FALSE(fsys::exists(at("carriers/MC/MC251201.pef")));
    // Untouched copies are made of new input files, not of working copies taken up again.
    EXPECT_FALSE(fsys::exists(at("carriers/MC/MC261212.UN0")));
    // Covers both calls above, as they share this prompter.
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(WorkingCopy, AMissingCarrierFolderStopsTheFileAndMovesNothing) {
    // The CARRIER row still points to the folder; only the folder itself is gone.
    fsys::remove_all(data_ / "carriers/MC");
    write("input/mc/MCELEX.UNC", "claims");

    prompter_.reply(UserReply::OK);
    MoveClaimsFile(shared_, prompter_, at("input/mc/MCELEX.UNC"), "MC", kDay);

    EXPECT_EQ(shared_.CurrentClaimFile, "{STOP}");
    EXPECT_EQ(read("input/mc/MCELEX.UNC"), "claims");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Carrier Folder Not Found");
    EXPECT_NE(prompter_.calls()[0].text.find(at("carriers/MC/")), std::string::npos);
}

TEST_F(WorkingCopy, AFailureAbortedInTheErrorBoxStopsTheFile) {
    // The input "file" is a folder: it cannot be copied.
    fsys::create_directories(data_ / "input/mc/MCELEX.UNC");
    prompter_.reply(UserReply::Abort);
    MoveClaimsFile(shared_, prompter_, at("input/mc/MCELEX.UNC"), "MC", kDay);
    EXPECT_EQ(shared_.CurrentClaimFile, "{STOP}");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error");
    // The box names the routine that failed.
    EXPECT_NE(prompter_.calls()[0].text.find("in MoveClaimsFile"), std::string::npos);
}

// A new input file another workstation's run took since the list was made:
// a plain message names it, nothing is left of it here, the file stops.
TEST_F(WorkingCopy, ANewFileAnotherWorkstationTookIsNamedAndLeavesNoCopy) {
    // The input file is deliberately never written, which stands for one that has been taken.
    prompter_.reply(UserReply::OK);
    MoveClaimsFile(shared_, prompter_, at("input/mc/MCELEX.UNC"), "MC", kDay);
    EXPECT_EQ(shared_.CurrentClaimFile, "{STOP}");
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Claim File Taken");
    EXPECT_EQ(prompter_.calls()[0].buttons, dlg::Buttons::OKOnly);
    EXPECT_NE(prompter_.calls()[0].text.find(at("input/mc/MCELEX.UNC")), std::string::npos);
    EXPECT_NE(prompter_.calls()[0].text.find("another workstation"), std::string::npos);
    // Neither an untouched copy nor an empty working copy may remain.
    EXPECT_TRUE(fsys::is_empty(data_ / "carriers/MC"));
}

}  // namespace
}  // namespace qm::intake
