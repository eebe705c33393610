// Installing carriers from the master list and removing them: the master
// list's reading, the two lists, Apply and the support files, and the
// compaction left for the end of the run.
#include <gtest/gtest.h>

#include "batch/claim_run_lock.h"
#include "carriers/carrier_install.h"
#include "carriers/carrier_install_files.h"
#include "carriers/carrier_install_fixture.h"
#include "carriers/carrier_install_master.h"
#include "common/program_end.h"
#include "common/registry_routines.h"
#include "common/tables/pack_table.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "support/forked_child.h"

#include <cstdlib>
#include <functional>
#include <utility>

namespace qm::carriers {
namespace {

namespace stdfs = std::filesystem;
using dlg::UserReply;
using testing::CarrierInstallTest;

// Separators at the end are ignored, even when doubled: "C:\\QM\\CARRIERS\\ABPAYER\\\\" ends in
// two backslashes and still gives ABPAYER. Both slash kinds divide folders, a path without any is
// its own name, and one that is empty or made of separators alone gives an empty string, so a
// caller must be ready for that.
TEST(MasterFolderName, TakesTheLastFolderName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\OLD\\PAYER1\\", "PAYER1"}, {"C:\\QM\\CARRIERS\\ABPAYER\\\\", "ABPAYER"},
        {"PAYER1", "PAYER1"},            {"D:\\OLD\\CDFOLDER", "CDFOLDER"},
        {"", ""},                        {"\\\\", ""},
        {"/srv/claims/payer/", "payer"},
    };
    // The path is streamed so that a failing case names itself, and EXPECT lets the remaining
    // cases run.
    for (const auto& [path, name] : cases) EXPECT_EQ(MasterFolderName(path), name) << path;
}

// MC and CD are read side by side because their delimiters differ: 42 and 29 for the element, for
// instance. CD also has no short name, which reads as an empty string here and becomes a null
// CAR_NAME once Apply writes its row.
TEST_F(CarrierInstallTest, MasterRowsReadWithTheNullDefaults) {
    db::Database db(data_);
    const auto all = ReadMasterCarriers(db);
    ASSERT_EQ(all.size(), 5u);
    const auto mc = FindMasterCarrier(db, "MC");
    // The members below are read through the result, so the test must stop here when no row is
    // found.
    ASSERT_TRUE(mc);
    EXPECT_EQ(mc->bbsPhone2, "1-614-555-0142,1-614-555-0143");
    EXPECT_EQ(mc->elementOrDefault(), 42);
    EXPECT_EQ(mc->subElementOrDefault(), 58);
    EXPECT_EQ(mc->segmentOrDefault(), 126);
    EXPECT_EQ(mc->blockOrDefault(), 0);
    EXPECT_EQ(mc->unwrapOrDefault(), 1);
    const auto cd = FindMasterCarrier(db, "CD");
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->shortName, "");
    EXPECT_EQ(cd->elementOrDefault(), 29);
    EXPECT_EQ(cd->unwrapOrDefault(), -1);
    EXPECT_FALSE(FindMasterCarrier(db, "mc")) << "the lookup is exact";
}

// The header gives each column as name, type and width, and has just three of them. A missing text
// column reads as an empty string, a missing path tests false, and the segment still falls back to
// 126, so a shorter master list stays usable.
TEST_F(CarrierInstallTest, MasterListWithoutTheAlternateNumberColumnReadsItEmpty) {
    // A folder of its own keeps this small list apart from the master list the fixture has put in
    // data_.
    testsupport::TempFolder other;
    testsupport::writeBytes(other / "MCARRIER.csv",
                            "CAR_ABBR:C:2,CAR_ABBRNM:C:30,BBSPHONE:C:40\nQQ,Quiet Payer,555-0100\n");
    testsupport::makeTablesFromFolder(other.path(), other.path());
    db::Database db(other.path());
    const auto qq = FindMasterCarrier(db, "QQ");
    ASSERT_TRUE(qq);
    EXPECT_EQ(qq->bbsPhone, "555-0100");
    EXPECT_EQ(qq->bbsPhone2, "");
    EXPECT_FALSE(qq->path);
    EXPECT_EQ(qq->segmentOrDefault(), 126);
}

// A carrier in both tables is shown as installed and not as available: MC is in the master list,
// yet it is missing from the second result. The installed list follows the order of the CARRIER
// rows.
TEST_F(CarrierInstallTest, ListsShowInstalledAndAvailableCarriers) {
    const InstallLists lists = LoadInstallLists(data_);
    std::vector<std::string> installed, available;
    for (const auto& r : lists.installed) installed.push_back(r.abbr + ":" + r.name + ":" + r.submitterId);
    for (const auto& r : lists.available) available.push_back(r.abbr + ":" + r.name + ":" + r.states);
    // Comparing whole vectors checks order as well as content. CARRIER holds ZZ, MC, BS and CU, so
    // this also pins that ZZ is left out of the list.
    EXPECT_EQ(installed, (std::vector<std::string>{"MC:Medicare:SUB001", "BS:Blue Shield:sub002",
                                                   "CU:Custom \"One\":SUB004"}));
    EXPECT_EQ(available, (std::vector<std::string>{"AB:Acorn Benefit:OH", "CD::OH IN", "WW:Wide Carrier:ALL"}));
}

TEST_F(CarrierInstallTest, AddingBuildsTheRowFromTheMasterList) {
    makeSupportZip();
    // The first list names the carriers to install, the second those to remove. MC already has its
    // row, so it is passed over and just AB and CD are added.
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"MC", "AB", "CD"}, {}), ApplyOutcome::Done);
    // MED_PATH is stored with a closing slash, while CAR_PATH, compared below, has none.
    const std::string medPath = home().string() + "/";
    // The expected strings below follow this column order, since rows() joins the values with '|'
    // and writes a null as "<null>". A column added here needs a value at the same place in both
    // strings.
    const std::string select =
        "SELECT CAR_NAME, CONTRACTOR, CAR_ABBR, CAR_PATH, MED_PATH, FILE_IN, FILE_IN_EX, TEST_PROD, BBSPHONE, "
        "AUTOSEND, PROTOCOL, EMULATION, BBSIDISSID, BLOCK, ELEMENT, SUBEL, SEGMENT, UNWRAP, SUB_ID FROM CARRIER "
        "WHERE CAR_ABBR = ?";
    // SUB_ID is null in a new row: the master list brings no submitter ID, unlike the installed
    // carriers, which already show theirs in the lists.
    EXPECT_EQ(rows(data_, select, {std::string("AB")}),
              (std::vector<std::string>{"Acorn Benefit|Acorn Benefit Health Plans|AB|" + (data_ / "ABPAYER").string() +
                                        "|" + medPath + "|ABELEX|UNC|PROD|1-614-555-0300|Y|5|4|Y|0|42|58|126|<null>|<null>"}));
    // CD shows that the values come from its own master row: block 80 and delimiters 29, 31 and
    // 28, against 0, 42, 58 and 126 for AB.
    EXPECT_EQ(rows(data_, select, {std::string("CD")}),
              (std::vector<std::string>{"<null>|Central Dental Network|CD|" + (data_ / "CDFOLDER").string() + "|" +
                                        medPath + "|CDELEX|837|TEST|1-614-555-0400|N|5|4|N|80|29|31|28|<null>|<null>"}));
    // New rows go after the existing ones in the order they were asked for, and MC keeps its
    // single row.
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU", "AB", "CD"}));
    // Each carrier's members came out under their installed names.
    for (const char* file : {"ABMATRIX.dbf", "ABVALID.dbf", "ABCONDIT.dbf", "ABCLAIM.lns"})
        EXPECT_TRUE(stdfs::exists(data_ / "ABPAYER" / file)) << file;
    EXPECT_TRUE(stdfs::exists(data_ / "CDFOLDER" / "CDMATRIX.dbf"));
    // One archive serves both carriers, so a member of AB must not come out in CD's folder.
    EXPECT_FALSE(stdfs::exists(data_ / "CDFOLDER" / "ABMATRIX.dbf"));
    // No reply was queued: installing into new folders needs no answer from the user.
    EXPECT_TRUE(prompter_.calls().empty());
}

// Two Applies at once (two workstations): while the first holds the data
// folder's setup, the second is told and changes nothing.
TEST_F(CarrierInstallTest, ASecondApplyAtOnceIsTold) {
    makeSupportZip();
    testsupport::ForkedChild first([&](const testsupport::ForkedChild::Line& line) {
        // The lock lasts as long as this variable, so it has to stay in scope until hear()
        // returns; a temporary would give the lock up at once.
        const auto hold = batch::TakePracticeLock(data_, std::string(kSetupLockName));
        line.tell(hold.held() ? 'h' : 'x');
        line.hear();
    });
    // Waiting for 'h' makes sure the other process has the lock before Apply starts. Without it
    // Apply could come first and succeed.
    ASSERT_EQ(first.hear(), 'h');
    prompter_.reply(dlg::UserReply::OK);
    EXPECT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"MC", "AB"}, {}), ApplyOutcome::Aborted);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_NE(prompter_.calls()[0].text.find("is being set up by"), std::string::npos) << prompter_.calls()[0].text;
    // The lock is taken before any work is done, so not even the carrier's folder is made.
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER"));
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
    // tell() ends the child's hear(), and wait() lets the process finish, so the lock is free
    // before the same Apply is tried again.
    first.tell();
    first.wait();
    EXPECT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"MC", "AB"}, {}), ApplyOutcome::Done);
    EXPECT_TRUE(stdfs::exists(data_ / "ABPAYER" / "ABMATRIX.dbf"));
}

TEST_F(CarrierInstallTest, FormFilesGoToTheFormFolderInTheGeneralModeOnly) {
    makeSupportZip();
    const stdfs::path forms = tmp_.path() / "forms";
    stdfs::create_directories(forms);
    settings().SetRegistryValue(kFormPathValue, forms.string(), reg::ValueType::String);
    // The order matters: the form folder starts empty, and the first pass must leave it without
    // ABCLAIM.lns. Run the other way round, the file from the general mode would still be there
    // and fail the check.
    for (bool altaPoint : {true, false}) {
        shared_.IsAltaPoint = altaPoint;
        // Apply passes over a carrier that has a row, so the row from the first pass must go
        // before AB can be installed again. On the first pass this matches nothing.
        db::Database(data_).exec("DELETE FROM CARRIER WHERE CAR_ABBR = 'AB'");
        ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {});
        EXPECT_EQ(stdfs::exists(forms / "ABCLAIM.lns"), !altaPoint) << altaPoint;
        // These answers are for the next pass: the folder then holds AB's four files, and each one
        // brings an overwrite question.
        prompter_.reply(UserReply::Yes).reply(UserReply::Yes).reply(UserReply::Yes).reply(UserReply::Yes);
    }
}

TEST_F(CarrierInstallTest, RemovalAsksInTableOrderAndRunsBeforeAddition) {
    makeSupportZip();
    // The replies are used in table order, not in the order of the request: CU is named first
    // below, but MC stands before it in CARRIER, so Yes goes to MC and No to CU.
    prompter_.reply(UserReply::Yes).reply(UserReply::No);
    // MC and CU moved out (CU declined), BS moved out and back in, AB moved in.
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"BS", "AB"}, {"CU", "MC"}),
              ApplyOutcome::Done);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].title, "WARNING! WARNING!");
    EXPECT_EQ(prompter_.calls()[0].text,
              "You have requested to remove Medicare from your list of available carriers. This means that all "
              "information for this carrier will be deleted, including submitter ID. Are you sure you want to "
              "remove this carrier?");
    EXPECT_EQ(prompter_.calls()[0].buttons, dlg::Buttons::YesNo);
    EXPECT_EQ(prompter_.calls()[0].defaultButton, 1);
    EXPECT_NE(prompter_.calls()[1].text.find("remove Custom \"One\" from"), std::string::npos);
    // BS has kept its row and its place, since it was asked for while still installed; had it been
    // removed and added again, it would stand after CU.
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "BS", "CU", "AB"}));
    // The removed carrier's folder and routing rows stay.
    EXPECT_TRUE(stdfs::exists(data_ / "carriers" / "MC"));
    EXPECT_EQ(rows(data_, "SELECT DESTID FROM RCVIDS WHERE CARABBR = 'MC'").size(), 2u);
}

TEST_F(CarrierInstallTest, AbbreviationsCompareExactly) {
    makeSupportZip();
    // "ab" matches no master row and is passed over without a message. The second "AB" finds the
    // row made by the first, so the files are not unpacked again, which would have brought
    // overwrite questions.
    ApplyCarrierChanges(shared_, store_, prompter_, home(), {"ab", "AB", "AB"}, {"mc"});
    EXPECT_TRUE(prompter_.calls().empty()) << "mc matches no row: nothing asked";
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU", "AB"}));
}

TEST_F(CarrierInstallTest, AddingAgainIntoTheFolderAsksForEachFile) {
    makeSupportZip();
    ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {});
    // Deleting the row directly leaves the folder and its files, so Apply takes AB for a new
    // carrier whose files are already there.
    db::Database(data_).exec("DELETE FROM CARRIER WHERE CAR_ABBR = 'AB'");
    // Different content makes it possible to tell the kept file from the archive's.
    testsupport::writeBytes(data_ / "ABPAYER" / "ABCLAIM.lns", "edited by the practice");
    // Listing order: ABCLAIM.lns, ABCONDIT.dbf, ABMATRIX.dbf, ABVALID.dbf.
    prompter_.reply(UserReply::No).reply(UserReply::Yes).reply(UserReply::Yes).reply(UserReply::Yes);
    ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {});
    // Four calls for four files also shows that the first Apply, into a new folder, asked nothing.
    ASSERT_EQ(prompter_.calls().size(), 4u);
    EXPECT_EQ(prompter_.calls()[0].title, "Overwrite file?");
    EXPECT_EQ(prompter_.calls()[0].text,
              "The file 'ABCLAIM.lns already exists in the destination folder: (" + (data_ / "ABPAYER").string() +
                  "). Do you wish to overwrite the existing file?");
    EXPECT_EQ(prompter_.calls()[0].defaultButton, 2);
    EXPECT_EQ(testsupport::readBytes(data_ / "ABPAYER" / "ABCLAIM.lns"), "edited by the practice");
    EXPECT_TRUE(stdfs::exists(data_ / "ABPAYER" / "ABCLAIM.lns.AB")) << "No keeps the new file under its suffix";
    // After Yes the new file takes the plain name, so no suffixed copy is left beside it.
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER" / "ABMATRIX.dbf.AB"));
    EXPECT_EQ(carrierAbbrs().back(), "AB");
}

// An Apply killed while unpacking leaves the unpacker's temporary in the
// carrier's folder and no row; the next Apply adds the carrier and takes
// the temporary away.
TEST_F(CarrierInstallTest, AddingAfterAKilledUnpackingLeavesNothingOfIt) {
    makeSupportZip();
    // One leftover goes at the top and one in a subfolder, because the cleaning has to reach below
    // the carrier's own folder. The notes file checks that it goes by the temporary's name and
    // spares everything else.
    stdfs::create_directories(data_ / "ABPAYER" / "sub");
    testsupport::writeBytes(data_ / "ABPAYER" / ".qm-unzip-0123456789abcdef", "half a member");
    testsupport::writeBytes(data_ / "ABPAYER" / "sub" / ".qm-unzip-fedcba9876543210", "half");
    testsupport::writeBytes(data_ / "ABPAYER" / "notes.txt", "the practice's own file");
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {}), ApplyOutcome::Done);
    EXPECT_EQ(carrierAbbrs().back(), "AB");
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER" / ".qm-unzip-0123456789abcdef"));
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER" / "sub" / ".qm-unzip-fedcba9876543210"));
    EXPECT_EQ(testsupport::readBytes(data_ / "ABPAYER" / "notes.txt"), "the practice's own file");
    EXPECT_TRUE(stdfs::exists(data_ / "ABPAYER" / "ABMATRIX.dbf"));
}

TEST_F(CarrierInstallTest, SuffixInAnotherLetterCaseStays) {
    // Members carry the abbreviation as a last suffix, which is cut off on unpacking:
    // ABNOTE.txt.AB becomes ABNOTE.txt. The match is exact, so ".ab" does not belong to AB and
    // ABRULES.dbf never appears.
    makeSupportZip({{"ABRULES.dbf.ab", "lower-case suffix"}, {"ABNOTE.txt.AB", "note"}});
    unpackCarrierFiles(shared_, store_, prompter_, home(), (data_ / "carriers" / "MC").string(), "AB");
    EXPECT_TRUE(stdfs::exists(data_ / "carriers" / "MC" / "ABNOTE.txt"));
    EXPECT_FALSE(stdfs::exists(data_ / "carriers" / "MC" / "ABRULES.dbf"));
}

// Without its support files a carrier cannot check a claim: the archive's
// error is shown, then Apply's error box; Ignore leaves the carrier out and
// its new folder is taken away again.
TEST_F(CarrierInstallTest, MissingArchiveIsReportedAndTheCarrierNotAdded) {
    prompter_.reply(UserReply::OK).reply(UserReply::Ignore);
    // Incomplete tells the caller that Apply ran to its end but left a carrier out; Abort in the
    // same box gives Aborted instead.
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {}), ApplyOutcome::Incomplete);
    ASSERT_EQ(prompter_.calls().size(), 2u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error: 1");
    // rfind with position 0 looks at the start alone, so this tests for a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(prompter_.calls()[0].text.rfind("Error 1 decompressing your carrier's support files into: " +
                                                  (data_ / "ABPAYER").string() + " (AB) \r\n",
                                              0),
              0u)
        << prompter_.calls()[0].text;
    EXPECT_NE(prompter_.calls()[1].text.find("in cmdApply_Click"), std::string::npos) << prompter_.calls()[1].text;
    EXPECT_NE(prompter_.calls()[1].text.find("carrier AB (Acorn Benefit)"), std::string::npos);
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER"));
}

// A member that cannot take its plain name (a folder holds it) is told and
// counted: the carrier gets no row, and what was unpacked for it goes.
TEST_F(CarrierInstallTest, AMemberThatCannotTakeItsNameIsToldAndTheCarrierNotAdded) {
    makeSupportZip();
    // The folder has something in it on purpose: a file cannot be renamed onto a folder, and a
    // plain remove fails on one that is not empty.
    stdfs::create_directories(data_ / "ABPAYER" / "ABMATRIX.dbf" / "inside");
    // Yes to replacing ABMATRIX.dbf, OK to the naming error, Ignore in Apply's box.
    prompter_.reply(UserReply::Yes).reply(UserReply::OK).reply(UserReply::Ignore);
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"AB"}, {}), ApplyOutcome::Incomplete);
    ASSERT_EQ(prompter_.calls().size(), 3u);
    EXPECT_EQ(prompter_.calls()[1].title, "Error: 1");
    EXPECT_EQ(prompter_.calls()[1].text.rfind("Error 1 naming your carrier's support files in: " +
                                                  (data_ / "ABPAYER").string() + " (AB)\r\n",
                                              0),
              0u)
        << prompter_.calls()[1].text;
    EXPECT_NE(prompter_.calls()[2].text.find("in cmdApply_Click"), std::string::npos) << prompter_.calls()[2].text;
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
    // ABCLAIM.lns comes before ABMATRIX.dbf in the listing and had its plain name by then, so the
    // clean-up must cover finished files as well as those still under their suffix.
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER" / "ABCLAIM.lns"));
    EXPECT_FALSE(stdfs::exists(data_ / "ABPAYER" / "ABMATRIX.dbf.AB"));
    EXPECT_TRUE(stdfs::exists(data_ / "ABPAYER" / "ABMATRIX.dbf" / "inside")) << "what was there stays";
}

// A disk that fills during the installation: the members that came out are
// removed again and no CARRIER row is written; with room again, Retry of the
// error box installs the carrier whole.
TEST_F(CarrierInstallTest, AFullDiskLeavesNoHalfInstalledCarrierAndRetryInstallsIt) {
    makeSupportZip();
    const stdfs::path folder = data_ / "ABPAYER";
    stdfs::create_directories(folder);
    testsupport::writeBytes(folder / "practice-note.txt", "kept");
    // The size has to be large enough for the note and too small for AB's members, or the
    // extraction would not fail.
    const std::string mountCommand = "mount -t tmpfs -o size=8k tmpfs '" + folder.string() + "' 2>/dev/null";
    // Mounting needs rights that many machines do not give a test, so a failure here skips the
    // test.
    if (std::system(mountCommand.c_str()) != 0) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
    // Takes the mount away even when an ASSERT leaves the test early. The flag lets now() be
    // called by hand first and again by the destructor, with umount run once.
    struct Unmount {
        stdfs::path at;
        bool mounted = true;
        void now() {
            if (mounted) std::system(("umount '" + at.string() + "'").c_str());
            mounted = false;
        }
        ~Unmount() { now(); }
    } unmount{folder};
    // The mount hides the note written above, so it is written again on the small disk, where the
    // clean-up must spare it.
    testsupport::writeBytes(folder / "practice-note.txt", "kept");

    // The extraction's box, then Apply's box: Retry, answered after the disk
    // has room again (the tmpfs taken away), installs the carrier.
    struct RoomBeforeRetry : dlg::ScriptedPrompter {
        std::function<void()> atApplysBox;
        UserReply messageBox(const std::string& text, const std::string& title, dlg::Buttons buttons,
                             dlg::Icon icon, int defaultButton) override {
            // Just Apply's own box has these buttons, so the extraction's OK box does not set this
            // off. The exchange empties the hook before calling it, so it runs once, and it
            // finishes before Retry is returned to Apply.
            if (buttons == dlg::Buttons::AbortRetryIgnore && atApplysBox) std::exchange(atApplysBox, {})();
            return ScriptedPrompter::messageBox(text, title, buttons, icon, defaultButton);
        }
    } prompter;
    prompter.atApplysBox = [&] {
        // The folder is listed while the small disk is still mounted; after the unmount these
        // files would be out of sight whether or not they had been removed.
        std::vector<std::string> left;
        for (const auto& entry : stdfs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{"practice-note.txt"})) << "the unpacked members were removed";
        EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"})) << "no row yet";
        unmount.now();
        testsupport::writeBytes(folder / "practice-note.txt", "kept");
    };
    prompter.reply(UserReply::OK).reply(UserReply::Retry);
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter, home(), {"AB"}, {}), ApplyOutcome::Done);
    // Two boxes in all means the retry asked no overwrite question, as no member was left in the
    // folder.
    ASSERT_EQ(prompter.calls().size(), 2u);
    EXPECT_NE(prompter.calls()[0].text.find("No space left on device"), std::string::npos) << prompter.calls()[0].text;
    EXPECT_NE(prompter.calls()[1].text.find("could not all be unpacked"), std::string::npos);
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU", "AB"}));
    for (const char* file : {"ABMATRIX.dbf", "ABVALID.dbf", "ABCONDIT.dbf", "ABCLAIM.lns"})
        EXPECT_TRUE(stdfs::exists(folder / file)) << file;
}

// The width is checked before the folder is made or anything unpacked, so one box is all the user
// sees for WW, and it names both the column and the carrier. The outcome is Incomplete even though
// AB went in.
TEST_F(CarrierInstallTest, MasterValueTooWideIsReportedAndNothingOfTheCarrierMade) {
    makeSupportZip();
    prompter_.reply(UserReply::Ignore);
    ASSERT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"WW", "AB"}, {}), ApplyOutcome::Incomplete);
    ASSERT_EQ(prompter_.calls().size(), 1u);
    const std::string& box = prompter_.calls()[0].text;
    EXPECT_NE(box.find("CONTRACTOR"), std::string::npos) << box;
    EXPECT_NE(box.find("WW"), std::string::npos) << box;
    EXPECT_NE(box.find("in cmdApply_Click"), std::string::npos) << box;
    EXPECT_FALSE(stdfs::exists(data_ / "WWPAYER"));
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU", "AB"})) << "Ignore went on with AB";
}

// WW stands first and fails, so Abort keeps AB from being tried at all; the same request with
// Ignore installs it.
TEST_F(CarrierInstallTest, AbortStopsApply) {
    makeSupportZip();
    prompter_.reply(UserReply::Abort);
    EXPECT_EQ(ApplyCarrierChanges(shared_, store_, prompter_, home(), {"WW", "AB"}, {}), ApplyOutcome::Aborted);
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "BS", "CU"}));
}

TEST_F(CarrierInstallTest, CompactionRunsOnceAtProgramEnd) {
    common::ProgramEndTasks tasks;
    int runs = 0;
    // Both tasks are added under the same name, and the second does not make a second run: runs
    // ends at 1.
    for (int i = 0; i < 2; ++i)
        tasks.add("PackDBF", [&] {
            ++runs;
            common::tables::PackDBF(data_, kCarrierTableFile);
        });
    prompter_.reply(UserReply::Yes);
    ApplyCarrierChanges(shared_, store_, prompter_, home(), {}, {"BS"});
    // Measured after the removal, so the drop below comes from the compaction: removing BS hides
    // its row from queries but leaves its space in the file.
    const auto before = stdfs::file_size(data_ / "CARRIER.dbf");
    tasks.run(prompter_);
    EXPECT_EQ(runs, 1);
    EXPECT_LT(stdfs::file_size(data_ / "CARRIER.dbf"), before);
    EXPECT_EQ(carrierAbbrs(), (std::vector<std::string>{"ZZ", "MC", "CU"}));
    tasks.run(prompter_);
    EXPECT_EQ(runs, 1) << "the tasks run once";
}

}  // namespace
}  // namespace qm::carriers
