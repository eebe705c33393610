/*
 * Checks how a carrier's work table becomes a finished X12 file, from the pure text steps up to
 * whole runs. The first tests call the separator swap and the line layout directly. The Finishing
 * fixture then builds carrier, history and work tables in a temporary data folder, runs
 * AnsiPostFormats and looks at the files, the history rows, the out-box row and the scripted
 * message boxes. State lives in the shared batch data, the out-box list and the tables, so tests
 * that run several cases reset what an earlier case left behind. The last test feeds a claim file
 * for two carriers through the intake first and finishes each carrier's part.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/progress_port.h"
#include "common/tables/history_tables.h"
#include "finishing/carrier_file_fixture.h"
#include "finishing/finished_file_writer.h"
#include "finishing/finished_text.h"
#include "finishing/post_formats.h"
#include "fixture_tables.h"
#include "intake/finished_carriers.h"
#include "intake/recognition.h"
#include "intake/split.h"
#include "intake/x12_load.h"
#include "platform/db/database.h"
#include "platform/db/field_values.h"
#include "platform/dbf/dbf.h"
#include "platform/dialogs/scripted_prompter.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/zip/zip.h"
#include "support/power_cut_child.h"
#include "temp_folder.h"

namespace qm::finishing {
namespace {

namespace fsys = std::filesystem;

const fsys::path kFixtures = fsys::path(QM_FIXTURES_DIR);

// A file that cannot be read gives a marker text instead of an empty one, so a missing file never
// compares equal to an empty expected text and shows up plainly in the failure output.
std::string readAll(const fsys::path& path) { return fs::readFile(path).value_or("<missing>"); }

// Keeps only the nine permission bits. The struct starts zeroed, so a missing file answers 0 and
// fails a comparison with 0600 instead of giving a random value.
unsigned modeOf(const fsys::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

using testing::linesOf;

// Puts the given text after every segment, the last one included: with CR LF the result ends in a
// line break, and with an empty text it is the flat, unbroken file.
std::string joined(const std::vector<std::string>& segments, std::string_view after) {
    std::string out;
    for (const auto& s : segments) out += s + std::string(after);
    return out;
}

// Reads a finished file back as an X12 interchange: separators from the ISA
// segment, the ISA/IEA, GS/GE and ST/SE envelopes and their counts. Answers
// what is wrong, "" for a well-formed interchange.
std::string interchangeProblems(std::string text) {
    // Line breaks are layout and not data, and block sizing may place one inside a segment, so
    // they are taken out before anything is located by position.
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\n') flat += c;
    // The length is tested before the fixed positions below are read; the ISA segment takes
    // exactly 106 characters, so a shorter text cannot hold one.
    if (flat.size() < 106 || flat.compare(0, 3, "ISA") != 0) return "no ISA segment of 106 characters";
    // The separators are read from where the ISA puts them: the element separator right after the
    // tag at index 3, the component separator at index 104 as ISA16, and the terminator at index
    // 105.
    const char e = flat[3], s = flat[104], t = flat[105];
    if (e == s || e == t || s == t) return "separators not distinct";
    std::vector<std::vector<std::string>> segs;
    // Start always stands just behind the last terminator found. After the loop it equals the
    // length only if the text ends with a terminator, which the check further down relies on.
    std::size_t start = 0;
    for (std::size_t at = flat.find(t); at != std::string::npos; at = flat.find(t, start)) {
        // Starts with one empty element, so even an empty segment has an element 0 and the id
        // lookup below stays in range.
        std::vector<std::string> elements(1);
        for (char c : flat.substr(start, at - start)) {
            if (c == e) elements.emplace_back();
            else elements.back() += c;
        }
        segs.push_back(elements);
        start = at + 1;
    }
    if (start != flat.size()) return "text after the last terminator";
    auto id = [&](std::size_t i) { return segs[i][0]; };
    // An element past the end of a segment reads as empty, since trailing empty elements may be
    // left out. The comparisons below then report a mismatch and do not read out of range.
    auto element = [&](std::size_t i, std::size_t n) { return n < segs[i].size() ? segs[i][n] : std::string(); };
    std::size_t i = 0;
    // Seventeen entries are the tag plus its 16 elements. Unlike other segments, the ISA may not
    // leave any of them out.
    if (id(i) != "ISA" || segs[0].size() != 17) return "ISA has not 16 elements";
    const std::string control = element(0, 13);
    ++i;
    int groups = 0;
    while (i < segs.size() && id(i) == "GS") {
        ++groups;
        const std::string group = element(i, 6);
        // Two 4010 guides are accepted: X098A1 for professional claims and X096A1 for
        // institutional ones.
        if (element(i, 8) != "004010X098A1" && element(i, 8) != "004010X096A1") return "GS08 is not 4010 837";
        ++i;
        int sets = 0;
        while (i < segs.size() && id(i) == "ST") {
            ++sets;
            if (element(i, 1) != "837") return "ST01 is not 837";
            const std::string setControl = element(i, 2);
            // SE01 counts the segments from ST to SE with both included. For ST, BHT, SE the loop
            // stops at SE with 2, and the increment after it makes 3.
            int count = 0;
            while (i < segs.size() && id(i) != "SE") ++count, ++i;
            if (i == segs.size()) return "ST without SE";
            ++count;
            if (element(i, 1) != std::to_string(count))
                return "SE01 " + element(i, 1) + " but " + std::to_string(count) + " segments";
            if (element(i, 2) != setControl) return "SE02 differs from ST02";
            ++i;
        }
        // The end of the list is tested before the tag is read, so a file that stops after its
        // last SE gets a message and no read past the vector.
        if (i == segs.size() || id(i) != "GE") return "GS without GE";
        if (element(i, 1) != std::to_string(sets)) return "GE01 " + element(i, 1) + " but " + std::to_string(sets) + " sets";
        if (element(i, 2) != group) return "GE02 differs from GS06";
        ++i;
    }
    if (i == segs.size() || id(i) != "IEA") return "no IEA";
    if (element(i, 1) != std::to_string(groups)) return "IEA01 " + element(i, 1) + " but " + std::to_string(groups) + " groups";
    if (element(i, 2) != control) return "IEA02 differs from ISA13";
    // The IEA has to be the last segment, so a second interchange behind the first is reported as
    // a problem.
    if (i + 1 != segs.size()) return "segments after IEA";
    return "";
}

// ---- the pure text parts ----

TEST(SeparatorSwap, ExchangesAllThreeAtOnce) {
    // The claim's own separators, those the input texts are written in. The three codes of a case
    // stand for element, component and terminator, in that order.
    const Separators claim{'*', ':', '~'};
    struct Case {
        CarrierSeparatorCodes codes;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {{}, "NM1*IL*1*DOE~", "NM1*IL*1*DOE~"},                              // missing: kept
        {{0, 0, 0}, "SV1*HC:99213*5~", "SV1*HC:99213*5~"},                   // 0: kept
        {{42, 58, 126}, "SV1*HC:99213*5~", "SV1*HC:99213*5~"},               // the same: nothing changes
        {{124, 94, 39}, "SV1*HC:99213*5~", "SV1|HC^99213|5'"},
        {{58, 42, 0}, "SV1*HC:99213*5~", "SV1:HC*99213:5~"},                // element and component trade places
        {{126, 0, 42}, "NM1*IL~", "NM1~IL*"},                                // element and terminator trade places
        {{124, 0, 0}, "NM1*A|B*C~", "NM1|AB|C~"},                           // a data "|" would read as a separator
        {{-1, 256, 300}, "SV1*HC:1~", "SV1*HC:1~"},                          // out of range: the defaults
    };
    for (const Case& c : cases) {
        // Replacing one separator after the other would merge two of them: with codes 58 and 42,
        // turning * into : first would leave no way to tell the new : from the old ones. The case
        // with 58 and 42 therefore expects SV1:HC*99213:5~, where both have traded places.
        const SeparatorSwap swap(claim, c.codes);
        EXPECT_TRUE(swap.usable()) << c.in;
        EXPECT_EQ(swap.apply(c.in), c.out) << c.in;
    }
}

TEST(SeparatorSwap, AltaPointSeparatorsBecomeTheCarriersOrTheDefaults) {
    // These control characters can tell two rules apart that look alike with * : ~ as the claim's
    // separators: a code of 0 keeps the claim's separator, while a code out of range gives the
    // default.
    const Separators claim{'\x1d', '\x1f', '\x1c'};
    // The literals are split after \x1f because a hex escape takes in any hex digits that follow,
    // and the 1 of the data would become part of it.
    EXPECT_EQ(SeparatorSwap(claim, {42, 58, 126}).apply("SV1\x1dHC\x1f" "1\x1c"), "SV1*HC:1~");
    EXPECT_EQ(SeparatorSwap(claim, {-1, 256, -5}).apply("SV1\x1dHC\x1f" "1\x1c"), "SV1*HC:1~");
    // A "~" in a name goes when "~" becomes the terminator.
    EXPECT_EQ(SeparatorSwap(claim, {0, 0, 126}).apply("NM1\x1d" "DO~E\x1c"), "NM1\x1d" "DOE~");
}

TEST(SeparatorSwap, SeparatorsThatCannotBeReadBackAreNotUsed) {
    const Separators claim{'*', ':', '~'};
    // Each set breaks the reading in another way: 58 makes the element separator equal to the kept
    // component separator, 124 is given twice, 65 is a letter, 32 is a blank and 55 is a digit,
    // which all occur in the data.
    for (const CarrierSeparatorCodes& codes :
         {CarrierSeparatorCodes{58, 0, 0}, CarrierSeparatorCodes{124, 124, 0}, CarrierSeparatorCodes{65, 0, 0},
          CarrierSeparatorCodes{0, 0, 32}, CarrierSeparatorCodes{0, 55, 0}}) {
        const SeparatorSwap swap(claim, codes);
        EXPECT_FALSE(swap.usable());
        // An unusable set is dropped as a whole. The swap falls back to the claim's separators and
        // hands the text back unchanged, so a caller may still apply it.
        EXPECT_EQ(swap.result(), claim);
        EXPECT_EQ(swap.apply("SV1*HC:A1~"), "SV1*HC:A1~");
    }
}

TEST(LineLayout, CutsJoinsAndTrimsAsTheCarrierAsks) {
    const std::string isa =
        "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~";
    // The ISA segment has 106 characters and this body 93 + 1 = 94, so the flat text has the 200
    // characters asserted below.
    const std::string body = std::string(93, 'B') + "~";  // 200 characters with the ISA segment
    const std::string perLine = isa + "\r\n" + body + "\r\n";
    const std::string flat = isa + body;
    ASSERT_EQ(flat.size(), 200u);

    // With -1 the lines stay one per segment, and the block size of 80 next to it is ignored.
    EXPECT_EQ(LayOutFinishedText(perLine, {-1, 80}), perLine);
    // The 200 characters become blocks of 80, 80 and 40. No line break follows the last block.
    EXPECT_EQ(LayOutFinishedText(perLine, {1, 80}),
              flat.substr(0, 80) + "\r\n" + flat.substr(80, 80) + "\r\n" + flat.substr(160));
    // A block size of 0 and a missing one both mean no cutting: the line breaks go and nothing
    // replaces them.
    EXPECT_EQ(LayOutFinishedText(perLine, {1, 0}), flat);
    EXPECT_EQ(LayOutFinishedText(perLine, {1, std::nullopt}), flat);
    // A missing first setting acts like 1, so the text is joined and then cut at 100.
    EXPECT_EQ(LayOutFinishedText(perLine, {std::nullopt, 100}), flat.substr(0, 100) + "\r\n" + flat.substr(100));
    EXPECT_EQ(LayOutFinishedText(perLine + "JUNK", {1, 0}), flat);  // nothing after the last terminator
    // The terminator is the one after ISA16, wherever it stands: an ISA of
    // another length never cuts the file at one of its own characters.
    const std::string longIsa =
        "ISA*00*          *00*          *ZZ*SUBMIT\xC3\x86" "1       *ZZ*12345          *261212*0930*U*00401*000000001*0*"
        "P*:~";
    // The two-byte letter makes the ISA above 107 bytes long, so index 105 holds the : of ISA16
    // and not the terminator. Taken as the terminator, it would end the text at the last : it
    // finds, inside HC:99213, and lose the segments behind it.
    const std::string claimLines = "SV1*HC:99213*50~\r\nSE*9*0001~\r\nGE*1*1~\r\nIEA*1*000000001~\r\n";
    EXPECT_EQ(LayOutFinishedText(longIsa + "\r\n" + claimLines, {1, 0}),
              longIsa + "SV1*HC:99213*50~SE*9*0001~GE*1*1~IEA*1*000000001~");
    // Only CR LF pairs go, read left to right; a lone CR or LF stays.
    const std::pair<std::string, std::string> pairs[] = {
        {"A\rB\r\n", "A\rB"},   {"A\r\r\nB", "A\rB"}, {"AB\r", "AB\r"},
        {"\r\n\r\n", ""},       {"A\n\rB", "A\n\rB"}, {"\r\r\n\n", "\r\n"},
        {"A\r\nB\r\nC", "ABC"}, {"", ""},
    };
    // The case with two CRs and two LFs loses the pair in its middle. The CR and LF that meet
    // afterwards stay, so the removal is a single pass and is not repeated until no pair is left.
    for (const auto& [given, joined] : pairs) EXPECT_EQ(LayOutFinishedText(given, {1, std::nullopt}), joined) << given;

    // Here every block gets a line break, the last one too, unlike the finished layout above. Six
    // characters in blocks of three give two lines and no empty third one.
    EXPECT_EQ(AddBlockSizing("ABCDEF", 3), "ABC\r\nDEF\r\n");
    EXPECT_EQ(AddBlockSizing("ABCDEFG", 3), "ABC\r\nDEF\r\nG\r\n");
    EXPECT_EQ(AddBlockSizing("AB", 3), "AB\r\n");
}

// ---- finishing a carrier file ----

class Finishing : public testing::CarrierFileTest {
protected:
    // Builds a data folder with two carriers, a history table and the work table of one batch. The
    // fixed date and the empty day make MC261212.F00 the name a first run takes.
    void SetUp() override {
        CarrierFileTest::SetUp();
        fsys::create_directories(data_ / "carriers/BS");
        fsys::create_directories(data_ / "ClaimFiles");
        testsupport::makeTableFromCsv(kFixtures / "support/CARRIER.csv", data_, "CARRIER");
        const std::string prefix = data_.string() + "/";
        // The paths in the CSV are relative to the data folder, whose place changes with each
        // test, so the folder is put in front of them in the table.
        db().exec("UPDATE CARRIER SET CAR_PATH = ? || CAR_PATH, MED_PATH = ? || MED_PATH", {prefix, prefix});
        common::tables::CreateTempHXTable(data_);
        // The rows cover each way a history row can relate to a run for MC: 1, 2 and 3 wait for a
        // finished name, 6 waits too but has its abbreviation in small letters, 9 already has a
        // name from the day before, and 4 belongs to another carrier.
        db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARGE, ELEXFXD) VALUES (1, 'MC', 0, NULL), (2, 'MC', 0, NULL),"
                  " (3, 'MC', 0, NULL), (9, 'MC', 5, 'MC261211.F00'), (4, 'BS', 7, NULL), (6, 'mc', 0, NULL)");
        makeWorkTable();

        shared_.CurrentClaimFile = (carrier_ / "MC261212.pef").string();
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "the claim file as it came"));
        shared_.BatchNumber = 57;
        // The batch has a leading blank here, while the list of finished carriers is later
        // expected to show it as 57.
        shared_.CarriersToCheck.add({"Medicare", "MC", shared_.CurrentCarrierPath, "Y", " 57"});
        ports_.today = *common::DateTime::fromParts(2026, 12, 12);
    }

    // Opens the data folder anew for each call, so a query sees what the run has written to the
    // tables and not something held since SetUp.
    db::Database db() { return db::Database(data_); }
    // Removes the old table before building it again, so each case of a looping test starts from
    // the same rows whatever the run before did to them.
    void makeWorkTable() {
        fs::removeFile(carrier_ / "MCANSI.dbf");
        testsupport::makeTableFromCsv(kFixtures / "finishing/small_work_table.csv", carrier_, "MCANSI");
    }
    // The assignments go into the statement as they stand; values such as paths and passwords are
    // passed as parameters, so their characters need no quoting.
    void setCarrier(const std::string& assignments, const db::Params& params = {}) {
        db().exec("UPDATE CARRIER SET " + assignments + " WHERE CAR_ABBR = 'MC'", params);
    }
    // Answers the column as text, with NULL as an empty string, which is how an unstamped row
    // shows up. A UCN without a row throws at the first at(0) and ends the test.
    std::string historyValue(int ucn, const char* column) {
        return db::asText(db().queryAll(std::string("SELECT ") + column + " FROM HIST_TMP WHERE UCN = ?",
                                        {std::int64_t{ucn}})
                              .rows.at(0)
                              .at(0));
    }
    // The entry must exist, since the result of find is dereferenced; tests that clear the list
    // add the entry again before they use this.
    const intake::OutboxRow& row() { return *outbox_.find("BATCH 57"); }
    // Finishes the first carrier to check; the rows of that list are counted from 1.
    FinishResult finish() { return AnsiPostFormats(ports_, 1); }

    // The finished segments of the small work table, with the claim's separators.
    std::vector<std::string> finishedSegments() { return linesOf(kFixtures / "finishing/small_finished.txt"); }

};

// The batch's list in ClaimFiles goes to the disk, with its name, at the
// run's next durable point (the out-box row's, the run's end; Stop Checking
// too): a power cut after it keeps the list whole.
TEST_F(Finishing, TheBatchListIsOnTheDiskAtTheRunsNextDurablePoint) {
    // The test plays two parts. Started as the child it gets a root folder, does the run under it
    // and leaves inside this block; otherwise it is the parent, which starts that child below.
    if (const std::string root = testsupport::powerCutChildRoot(); !root.empty()) {
        setCarrier("UNWRAP = -1, BLOCK = 0");
        const FinishResult result = finish();
        // The durable point under test: what the run has written so far must be on the disk once
        // this returns.
        dbf::flushWrittenTables();
        // Tells the parent which data folder the child used, as the fixture picks the folder at
        // run time.
        testsupport::writeBytes(fsys::path(root) / "data", data_.string());
        // The folders the fixture made are on the disk (the list's own
        // folder is the run's to flush).
        for (fsys::path folder = data_; folder != fsys::path(root).parent_path(); folder = folder.parent_path())
            fs::syncFolder(folder);
        // The note for the parent has to survive the power cut as well, so it is flushed by
        // itself.
        fs::syncFile(fsys::path(root) / "data");
        ::_exit(result.finished ? 0 : 3);
    }
    testsupport::TempFolder folder("qm-list-power");
    const fsys::path root = folder.path() / "root";
    fsys::create_directories(root);
    testsupport::runJournaledChild(root, folder.path() / "side");
    const fsys::path data = testsupport::readBytes(root / "data");
    // An empty path would make the checks below look in the working folder, so the test stops here
    // if the child left no note.
    ASSERT_FALSE(data.empty());
    // Brings the data folder to what a power cut after the child would leave, and answers a
    // description that is printed if the list is not whole.
    const std::string changed = testsupport::cutPowerAfterChild(folder.path() / "side", {data});
    EXPECT_EQ(readAll(data / "ClaimFiles/57.txt"), joined(finishedSegments(), "\r\n")) << changed;
}

TEST_F(Finishing, WritesTheFinishedFileItsCopiesTheHistoryStampsAndTheOutboxRow) {
    // Keeps one segment per line, so the expected text is simply the fixture's segments with CR LF
    // after each.
    setCarrier("UNWRAP = -1, BLOCK = 0");
    const FinishResult result = finish();

    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_TRUE(result.finished);
    const fsys::path finished = carrier_ / "MC261212.F00";
    EXPECT_EQ(result.finishedFile, finished.string());
    // The finished file, the SEND copy and the batch list in ClaimFiles must all hold this same
    // text.
    const std::string expected = joined(finishedSegments(), "\r\n");
    EXPECT_EQ(readAll(finished), expected);
    EXPECT_EQ(readAll(carrier_ / "SEND"), expected);
    EXPECT_EQ(readAll(data_ / "ClaimFiles/57.txt"), expected);
    // The claim file's working copy stays for its other carriers, and lists
    // this carrier's finished file.
    EXPECT_EQ(readAll(shared_.CurrentClaimFile), "the claim file as it came");
    const auto listed = intake::ReadFinishedCarriers(shared_.CurrentClaimFile);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].carrierAbbr, "MC");
    EXPECT_EQ(listed[0].batch, "57");
    EXPECT_EQ(listed[0].file, finished);
    EXPECT_EQ(interchangeProblems(expected), "");
    // Claims hold patient data, so the files must be readable and writable by their owner alone,
    // whatever the umask of the process.
    for (const fsys::path& file : {finished, carrier_ / "SEND", data_ / "ClaimFiles/57.txt"})
        EXPECT_EQ(modeOf(file), 0600u) << file;

    // Rows of this carrier without a finished name take this one; the
    // excluded claim's row too (the run deletes it at its end).
    for (int ucn : {1, 2, 3, 6}) {
        EXPECT_EQ(historyValue(ucn, "ELEXFXD"), "MC261212.F00");
        EXPECT_EQ(historyValue(ucn, "BATCH"), "57");
        EXPECT_EQ(historyValue(ucn, "CAR_PATH"), carrier_.string() + "/");
    }
    EXPECT_EQ(historyValue(9, "ELEXFXD"), "MC261211.F00");
    EXPECT_EQ(historyValue(4, "ELEXFXD"), "");
    // The row was inserted with a charge of 0, so 125.5 can only come from the claim in the work
    // table.
    EXPECT_EQ(historyValue(1, "CHARGE"), "125.5");

    EXPECT_EQ(row().field(3), "Ready to Send!");
    EXPECT_EQ(row().field(4), finished.string());
    // The amount is written without padding to two decimals: 165.5 and not 165.50.
    EXPECT_EQ(row().field(6), "$165.5");
    EXPECT_DOUBLE_EQ(result.fileChargeTotal, 165.5);
    // The step that removes line breaks is announced even though this carrier keeps them, so the
    // list of steps does not depend on the settings.
    const std::vector<std::string> writerActions = {
        "Getting File Name!",        "Creating Finished File!", "Swapping Control Characters!",
        "Removing CRLF Characters!", "Updating History Table!", "Updating Claim File in History Table!"};
    // Must hold before the last six entries are taken, because going back six from the end of a
    // shorter vector would leave its range. Earlier entries are left unchecked.
    ASSERT_GE(progress_.actions.size(), writerActions.size());
    EXPECT_EQ(std::vector<std::string>(progress_.actions.end() - 6, progress_.actions.end()), writerActions);
}

TEST_F(Finishing, LaysOutTheLinesAsTheCarrierAsks) {
    const std::string flat = joined(finishedSegments(), "");
    struct Case {
        const char* assignments;
        std::string expected;
    };
    // With 80 and joined lines the expected text is the block-sized one without its last two
    // characters, since AddBlockSizing also ends the last block with CR LF and the finished file
    // does not.
    const Case cases[] = {
        {"UNWRAP = -1, BLOCK = 80", joined(finishedSegments(), "\r\n")},
        {"UNWRAP = 1, BLOCK = 0", flat},
        {"UNWRAP = 1, BLOCK = NULL", flat},
        {"UNWRAP = NULL, BLOCK = 0", flat},
        {"UNWRAP = 1, BLOCK = 80", AddBlockSizing(flat, 80).substr(0, AddBlockSizing(flat, 80).size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignments);
        makeWorkTable();
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "again"));
        // Without this the next run would find F00 taken and write F01, and the checks below would
        // read the file of the case before.
        for (const auto& entry : fsys::directory_iterator(carrier_))
            if (entry.path().extension() == ".F00") fsys::remove(entry.path());
        setCarrier(c.assignments);
        finish();
        EXPECT_EQ(readAll(carrier_ / "MC261212.F00"), c.expected);
        EXPECT_EQ(readAll(carrier_ / "SEND"), c.expected);
        // A missing UNWRAP is stored as 1.
        const db::Value unwrap = db().queryAll("SELECT UNWRAP FROM CARRIER WHERE CAR_ABBR = 'MC'").rows.at(0).at(0);
        // Only the case with the missing setting is checked for the stored value; the others put a
        // value there themselves.
        if (std::string_view(c.assignments).starts_with("UNWRAP = NULL")) {
            EXPECT_EQ(db::asInteger(unwrap), 1);
        }
    }
}

TEST_F(Finishing, UsesTheCarriersSeparators) {
    struct Case {
        const char* assignments;
        Separators result;
    };
    // The codes are decimal character codes. NULL and 0 keep the claim's separators, and the last
    // case, out of range in all three, comes back to the same three characters as the defaults.
    const Case cases[] = {
        {"ELEMENT = NULL, SUBEL = NULL, SEGMENT = NULL", {'*', ':', '~'}},
        {"ELEMENT = 0, SUBEL = 0, SEGMENT = 0", {'*', ':', '~'}},
        {"ELEMENT = 124, SUBEL = 94, SEGMENT = 39", {'|', '^', '\''}},
        {"ELEMENT = 58, SUBEL = 42, SEGMENT = 126", {':', '*', '~'}},  // the new element separator is the old sub-element one
        {"ELEMENT = 126, SUBEL = 58, SEGMENT = 42", {'~', ':', '*'}},
        {"ELEMENT = -1, SUBEL = 256, SEGMENT = 999", {'*', ':', '~'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignments);
        makeWorkTable();
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "again"));
        // Frees the name F00 so that each case writes the file that is read back below.
        fs::removeFile(carrier_ / "MC261212.F00");
        setCarrier(std::string("UNWRAP = -1, ") + c.assignments);
        finish();
        std::string expected;
        // Maps each character once from the original text. Chained replacements would get the
        // cases wrong where a new separator is an old one, such as 58 and 42.
        for (char ch : joined(finishedSegments(), "\r\n"))
            expected += ch == '*' ? c.result.element : ch == ':' ? c.result.subElement : ch == '~' ? c.result.terminator : ch;
        const std::string written = readAll(carrier_ / "MC261212.F00");
        EXPECT_EQ(written, expected);
        // The separators are read back from the written ISA itself, so this fails if the header
        // and the segments behind it were swapped differently.
        EXPECT_EQ(interchangeProblems(written), "");
    }
    // Codes out of range fall back without a message; a box appears only for sets that cannot be
    // used, as in the next test.
    EXPECT_TRUE(prompter_.calls().empty());
}

TEST_F(Finishing, SeparatorsThatCannotBeReadBackAreRefusedWithAMessage) {
    // Code 58 is the colon, and 0 keeps the colon as component separator, so the two would be the
    // same character.
    setCarrier("UNWRAP = -1, ELEMENT = 58, SUBEL = 0, SEGMENT = 0");
    // The answer is queued before the run, because the box opens inside finish().
    prompter_.reply(dlg::UserReply::OK);
    const FinishResult result = finish();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Carrier Separators Not Used");
    // The refusal costs the carrier's setting and not the file: it is written with the claim's own
    // separators.
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(readAll(carrier_ / "MC261212.F00"), joined(finishedSegments(), "\r\n"));
}

TEST_F(Finishing, KeepsTheFileUnderTheOutputName) {
    fsys::create_directories(data_ / "out");
    struct Case {
        std::string pattern;
        fsys::path expected;
    };
    // For batch 57 the run of four signs gives 57 without padding, and the single sign keeps the
    // last digit, 7. The third pattern shows that backslashes in a path are taken as folder
    // separators.
    const Case cases[] = {
        {"CLM####.837", carrier_ / "CLM57.837"},
        {data_.string() + "/out/###.TXT", data_ / "out/57.TXT"},
        {data_.string() + "\\out\\X#.TXT", data_ / "out/X7.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        makeWorkTable();
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "again"));
        // A file of that name already lies there, so the run has to replace it and must also leave
        // it with the strict permissions checked below.
        ASSERT_TRUE(fs::writeFile(c.expected, "an older file of that name"));
        fs::removeFile(carrier_ / "MC261212.F00");
        setCarrier("UNWRAP = -1, OUTPUT_NM = ?", {c.pattern});
        const FinishResult result = finish();
        EXPECT_EQ(readAll(c.expected), joined(finishedSegments(), "\r\n"));
        EXPECT_EQ(modeOf(c.expected), 0600u);
        // The output name takes the place of SEND; the two are not written side by side.
        EXPECT_FALSE(fsys::exists(carrier_ / "SEND"));
        EXPECT_EQ(row().field(4), c.expected.string());
        EXPECT_EQ(result.outputFile, c.expected.string());
    }
    EXPECT_TRUE(prompter_.calls().empty());
    EXPECT_EQ(historyValue(1, "ELEXFXD"), "MC261212.F00");  // the finished name, not the output name
}

TEST_F(Finishing, RefusesAnOutputNameOutsideTheCarrierAndDataFolders) {
    // Four ways to a bad target: a drive path, an absolute path outside the data folder, a climb
    // out of it with two dots, and the name of the carrier's own work table, which would overwrite
    // the rows being finished.
    for (const std::string& pattern : {std::string("C:\\OUT\\##.TXT"), (tmp_ / "elsewhere.txt").string(),
                                      data_.string() + "/../escape.txt", std::string("MCANSI.dbf")}) {
        SCOPED_TRACE(pattern);
        makeWorkTable();
        ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "again"));
        fs::removeFile(carrier_ / "MC261212.F00");
        setCarrier("UNWRAP = -1, OUTPUT_NM = ?", {pattern});
        prompter_.reply(dlg::UserReply::OK);
        const FinishResult result = finish();
        EXPECT_EQ(prompter_.calls().back().title, "Output Name Not Used");
        // After the message the run goes on as if no output name were set: the copy is called
        // SEND, and the out-box lists the finished file.
        EXPECT_EQ(readAll(carrier_ / "SEND"), joined(finishedSegments(), "\r\n"));
        EXPECT_EQ(row().field(4), (carrier_ / "MC261212.F00").string());
        EXPECT_TRUE(result.finished);
    }
    // A message alone would not prove the refusal, so the places the patterns point to are checked
    // as well.
    EXPECT_FALSE(fsys::exists(tmp_ / "elsewhere.txt"));
    EXPECT_FALSE(fsys::exists(tmp_ / "escape.txt"));
}

TEST_F(Finishing, PacksTheFileIntoAZipArchiveWithItsPassword) {
    const std::string password = "s3cr#t!";
    // The two signs are filled from the finished name's sequence, F00, and give CLAIMS00.ZIP. The
    // password holds a # too, which must reach the archive unchanged.
    setCarrier("UNWRAP = -1, ZIPFILE = 'CLAIMS##.ZIP', ZIPPW = ?", {password});
    const FinishResult result = finish();

    const fsys::path archive = carrier_ / "CLAIMS00.ZIP";
    EXPECT_EQ(result.zipFile, archive.string());
    // The out-box lists the archive, as that is the file to be sent.
    EXPECT_EQ(row().field(4), archive.string());
    EXPECT_EQ(modeOf(archive), 0600u);
    const fsys::path out = tmp_ / "unpacked";
    // Opening it without a password has to fail first; otherwise the second call would not prove
    // that the archive is encrypted.
    EXPECT_EQ(zip::extract(archive, out, "*.*").code, zip::Code::NeedsPassword);
    const zip::ExtractResult unpacked = zip::extract(archive, out, "*.*", password, true);
    ASSERT_TRUE(unpacked.ok());
    EXPECT_EQ(readAll(out / "SEND"), joined(finishedSegments(), "\r\n"));
    EXPECT_TRUE(prompter_.calls().empty());  // the password is never shown
    EXPECT_EQ(historyValue(1, "ELEXFXD"), "MC261212.F00");  // the finished name, not the archive's
}

// The archive takes the output-name file where it went (into the data
// folder here), not a file of that name in the carrier folder.
TEST_F(Finishing, ZipsTheOutputNameFileWhereItLies) {
    fsys::create_directories(data_ / "out");
    // The output name becomes C57.837 in the out folder. ZIPPW is NULL here, and the archive below
    // opens without a password.
    setCarrier("UNWRAP = -1, OUTPUT_NM = ?, ZIPFILE = 'CLAIMS.ZIP', ZIPPW = NULL", {data_.string() + "/out/C##.837"});
    const FinishResult result = finish();

    const fsys::path archive = carrier_ / "CLAIMS.ZIP";
    EXPECT_EQ(row().field(4), archive.string());
    EXPECT_EQ(modeOf(archive), 0600u);
    const zip::ExtractResult unpacked = zip::extract(archive, tmp_ / "unpacked");
    ASSERT_TRUE(unpacked.ok());
    // The entry carries the bare file name: it unpacks right into the target folder and not under
    // an out folder.
    EXPECT_EQ(readAll(tmp_ / "unpacked/C57.837"), joined(finishedSegments(), "\r\n"));
    EXPECT_EQ(result.outputFile, (data_ / "out/C57.837").string());
}

TEST_F(Finishing, AZipFailureListsTheUnzippedFinishedFile) {
    setCarrier("UNWRAP = -1, ZIPFILE = 'Z.ZIP', ZIPPW = 'pw1'");
    // The packing step is a replaceable function in the ports, so a failure can be played without
    // filling a disk. It creates no archive and reports two errors.
    ports_.packZip = [](const fsys::path&, const std::vector<fsys::path>&, const zip::AddOptions&) {
        zip::AddResult failed;
        failed.errorCount = 2;
        failed.errors = {"first trouble", "disk full"};
        return failed;
    };
    prompter_.reply(dlg::UserReply::OK);
    const FinishResult result = finish();

    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Error Comprressing Claim file");
    EXPECT_EQ(prompter_.calls()[0].buttons, dlg::Buttons::OKOnly);
    EXPECT_EQ(prompter_.calls()[0].icon, dlg::Icon::None);
    // The number in the text is the error count, 2, and the reason is the last of the two errors,
    // not the first.
    EXPECT_EQ(prompter_.calls()[0].text,
              "There was an error number 2 compressing your claim file.\r\ndisk full\r\nThe file will be sent "
              "uncompressed");
    // The password was part of the settings for the failed call and must not leak into the
    // message.
    EXPECT_EQ(prompter_.calls()[0].text.find("pw1"), std::string::npos);
    EXPECT_FALSE(fsys::exists(carrier_ / "Z.ZIP"));
    // The run still counts as finished; the out-box points to the file that really exists.
    EXPECT_EQ(row().field(4), (carrier_ / "MC261212.F00").string());
    EXPECT_EQ(row().field(3), "Ready to Send!");
    EXPECT_TRUE(result.finished);
}

TEST_F(Finishing, RefusesAZipNameOutsideTheFolders) {
    // The path lies in the temporary folder but outside the carrier and data folders, so the same
    // placement rule as for output names turns it down.
    setCarrier("UNWRAP = -1, ZIPFILE = ?", {(tmp_ / "Z.ZIP").string()});
    prompter_.reply(dlg::UserReply::OK);
    finish();
    ASSERT_EQ(prompter_.calls().size(), 1u);
    EXPECT_EQ(prompter_.calls()[0].title, "Zip Archive Name Not Used");
    EXPECT_FALSE(fsys::exists(tmp_ / "Z.ZIP"));
    // No archive is made, and the out-box lists the plain finished file.
    EXPECT_EQ(row().field(4), (carrier_ / "MC261212.F00").string());
}

TEST_F(Finishing, RebuildsACarrierTableOfAnOlderLayout) {
    // CARRIER without BLOCK, OUTPUT_NM, ZIPFILE and ZIPPW.
    fs::removeFile(data_ / "CARRIER.dbf");
    db().createTable("CARRIER", {{"CAR_NAME", dbf::FieldType::Character, 14, 0},
                                 {"CAR_ABBR", dbf::FieldType::Character, 2, 0},
                                 {"CAR_PATH", dbf::FieldType::Character, 254, 0},
                                 {"SEGMENT", dbf::FieldType::Numeric, 6, 0},
                                 {"ELEMENT", dbf::FieldType::Numeric, 6, 0},
                                 {"SUBEL", dbf::FieldType::Numeric, 6, 0},
                                 {"UNWRAP", dbf::FieldType::Numeric, 6, 0}});
    // The values follow the column order above: terminator 126, element separator 124, component
    // separator 58, and joined lines. They have to survive the rebuild, as the expected text
    // shows.
    db().exec("INSERT INTO CARRIER VALUES ('Medicare', 'MC', ?, 126, 124, 58, 1)", {carrier_.string()});

    const FinishResult result = finish();
    EXPECT_TRUE(result.carrierTableRebuilt);
    // The rebuild leaves this table behind in the data folder.
    EXPECT_TRUE(fs::exists(data_ / "TEMPCAR.dbf"));
    // Asking for the new columns would fail on the old layout, and the single row shows that the
    // carrier itself was carried over.
    EXPECT_TRUE(db().queryAll("SELECT BLOCK, ZIPFILE FROM CARRIER WHERE CAR_ABBR = 'MC'").rows.size() == 1);
    std::string expected;
    // Of the three separators only the element separator differs from the claim's, and no block
    // size was stored, so the text is one unbroken line.
    for (char ch : joined(finishedSegments(), "")) expected += ch == '*' ? '|' : ch;
    EXPECT_EQ(readAll(carrier_ / "MC261212.F00"), expected);
    EXPECT_TRUE(result.finished);
}

TEST_F(Finishing, ASecondFileOfTheDayTakesTheNextNameAndStampsOnlyItsOwnRows) {
    setCarrier("UNWRAP = -1");
    finish();
    makeWorkTable();
    ASSERT_TRUE(fs::writeFile(shared_.CurrentClaimFile, "the second claim file"));
    // A history row without a finished name, as the intake would add for the second file. The rows
    // of the first run have names by now and must be left alone.
    db().exec("INSERT INTO HIST_TMP (UCN, CAR_ABBR, CHARGE) VALUES (10, 'MC', 0)");
    // The list of carriers to check still says 57, so the 58 found in the history below can only
    // come from this field.
    shared_.BatchNumber = 58;
    const FinishResult second = finish();

    EXPECT_EQ(second.finishedFile, (carrier_ / "MC261212.F01").string());
    EXPECT_EQ(historyValue(1, "ELEXFXD"), "MC261212.F00");
    EXPECT_EQ(historyValue(10, "ELEXFXD"), "MC261212.F01");
    EXPECT_EQ(historyValue(10, "BATCH"), "58");
    // The lists in ClaimFiles are named by batch, so the second run does not overwrite the first
    // one's.
    EXPECT_TRUE(fs::exists(data_ / "ClaimFiles/57.txt"));
    EXPECT_TRUE(fs::exists(data_ / "ClaimFiles/58.txt"));
}

// The out-box amount is written with '.' whatever the locale's decimal sign.
TEST_F(Finishing, WritesTheAmountWithAPointUnderAnyLocale) {
    // A locale with a decimal comma and a point between groups of three digits. A number formatted
    // under it would read 165,5.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object takes ownership of the facet made with new, so it needs no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    finish();
    // Put back before the check, so that the test framework's own output and the tests after this
    // one do not run under the comma locale.
    std::locale::global(previous);
    EXPECT_EQ(row().field(6), "$165.5");
}

// Rows a reader hands over are taken as they are while no table was written
// since they were taken; after a write the table is read from its file.
TEST_F(Finishing, HandedRowsAreTakenOnlyWhileNothingWasWritten) {
    const auto handed = [&] {
        WorkRowsRead read{carrier_ / "MCANSI.dbf", 0, WorkTable(carrier_, "MC").rows()};
        // Marks the rows in memory with a text the table on disk does not hold, which shows later
        // whether they or the file were used.
        read.rows.front().text = "as the reader holds it";
        // The count is taken last, after the rows were read, so that it stands for the moment the
        // copy was known to match the table.
        read.changes = dbf::changeCount();
        return read;
    };
    WorkRowsRead read = handed();
    EXPECT_EQ(WorkTable(carrier_, "MC", &read).rows().front().text, "as the reader holds it");
    // The call before used up the handed rows. The same object given again is ignored, and the
    // result equals a plain read of the file.
    EXPECT_EQ(WorkTable(carrier_, "MC", &read).rows().front().text, WorkTable(carrier_, "MC").rows().front().text)
        << "taken once";

    read = handed();
    // The write goes to another table in another folder, yet it is enough: the count covers all
    // tables, so any write makes the handed rows stale.
    db().exec("UPDATE HIST_TMP SET CHARGE = 1 WHERE UCN = 1");
    EXPECT_EQ(WorkTable(carrier_, "MC", &read).rows().front().text, WorkTable(carrier_, "MC").rows().front().text);
}

TEST_F(Finishing, AbortInTheErrorBoxLeavesNoFinishedFile) {
    outbox_.clear();  // every out-box update fails
    prompter_.reply(dlg::UserReply::Abort);
    const FinishResult result = finish();
    EXPECT_TRUE(result.aborted);
    EXPECT_FALSE(result.finished);
    EXPECT_EQ(prompter_.calls().size(), 1u);
    // The abort takes back the finished file, so its name stays free for another try, while the
    // claim file remains in place.
    EXPECT_FALSE(fs::exists(carrier_ / "MC261212.F00"));
    EXPECT_TRUE(fs::exists(shared_.CurrentClaimFile));
}

// Every value leaves in the X12 character set: a letter with an accent as
// its plain letter (from Windows-1252 or from UTF-8; a fixed-width ISA value
// keeps its width with the blanks at its end), a tab or line break as a
// blank. A value with a character that has no plain form (a control
// character among them), whose fold gives a separator of the file, or whose
// fold makes it longer than its element holds stops the file with a message
// naming the element, the value and the claim; nothing is written, whatever
// the answer to the error box.
TEST_F(Finishing, ValuesAreFoldedToTheX12CharacterSetOrTheFileIsRefused) {
    const std::string isa = "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*12345          *261212*0930*U*"
                            "00401*000000001*0*P*:~";
    const std::string gs = "GS*HC*QMSUBMIT01*12345*20261212*0930*1*X*004010X098A1~";
    const std::string per = "PER*IC*TERRY BILLER*TE*~";  // as the work table holds it
    const std::string il = "NM1*IL*1*DOE*JANE*Q***MI*111223333A~";
    const std::string receiver = "NM1*40*2*MEDICARE PART B*****46*12345~";
    // One below the 35 characters the matrix allows for NM103. With its first letter dropped, 33
    // and the two of a folded sharp s give 35, which fits; all 34 and a folded AE give 36, which
    // is refused.
    const std::string name34(34, 'N');
    struct Case {
        const char* name;
        // Given as a whole segment with its terminator, because the update below finds the row by
        // comparing the full text.
        std::string from, stored;  // a work table segment and what is stored in its place
        std::string finished;      // the finished segment it becomes ("" when refused)
        const char* named;         // the element the refusal names
        std::string told = {};     // more the refusal says
        // Appended to a list of assignments, so a text here has to start with a comma. It sets a
        // column a second time, and the later value is the one the cases expect.
        const char* carrier = "";  // the carrier's settings for the case
        const char* encoding = "";  // the claim file's encoding as the intake decided it
    };
    // One below the 80 characters of NTE02. Windows-1252 \x85 is an ellipsis and folds to three
    // points, 79 + 3 = 82; a folded AE gives 81.
    const std::string a79(79, 'A');
    // A fold is measured by its result. GSSENDER1234 and a folded AE have 14 characters and fit
    // GS02, while GSSENDER12345, AE and X have 16 and are refused. The case with a NUL gives its
    // length, 37, as the literal would otherwise end at the NUL. Literals are split where the
    // letter after a hex escape is itself a hex digit.
    const std::vector<Case> cases = {
        {"accents", per, "PER*IC*JOS\xC9 PE\xD1" "A*TE*~", "PER*IC*JOSE PENA~", nullptr},
        {"ISA width", isa,
         "ISA*00*          *00*          *ZZ*QMSUBM\xC6T01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~",
         "ISA*00*          *00*          *ZZ*QMSUBMAET01    *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~",
         nullptr},
        {"ISA past its width", isa,
         "ISA*00*          *00*          *ZZ*QMSUBMIT01\xC6\xC6\xC6\xC6\xC6*ZZ*12345          *261212*0930*U*00401*"
         "000000001*0*P*:~",
         "", "ISA06"},
        {"euro sign", per, "PER*IC*TERRY \x80 BILLER*TE*~", "", "PER02"},
        {"copyright sign", receiver, "NM1*40*2*MEDICARE \xA9 PART B*****46*12345~", "", "NM103"},
        // Control characters: a tab or line break is a blank, any other is refused.
        {"tab", per, "PER*IC*TERRY\tBILLER*TE*~", "PER*IC*TERRY BILLER~", nullptr},
        {"line break", per, "PER*IC*TERRY\r\nBILLER*TE*~", "PER*IC*TERRY  BILLER~", nullptr},
        {"bell", il, "NM1*IL*1*DOE\x07*JANE*Q***MI*111223333A~", "", "NM103", "\"DOE[7]\" of NM103 holds character code 7"},
        {"NUL", il, std::string("NM1*IL*1*DO\0E*JANE*Q***MI*111223333A~", 37), "", "NM103", "\"DO[0]E\" of NM103 holds character code 0"},
        {"delete", il, "NM1*IL*1*DOE\x7F*JANE*Q***MI*111223333A~", "", "NM103", "character code 127"},
        {"group separator", il, "NM1*IL*1*DOE\x1D*JANE*Q***MI*111223333A~", "", "NM103", "character code 29"},
        // UTF-8 values are read as UTF-8.
        {"UTF-8 letters", il, "NM1*IL*1*M\xC3\x9CLLER*J\xC3\x96RG*Q***MI*111223333A~",
         "NM1*IL*1*MULLER*JORG*Q***MI*111223333A~", nullptr},
        {"UTF-8 outside Windows-1252", il, "NM1*IL*1*\xC5\x81UKASZ*JANE*Q***MI*111223333A~",
         "NM1*IL*1*LUKASZ*JANE*Q***MI*111223333A~", nullptr},
        {"UTF-8 with no plain form", il, "NM1*IL*1*\xE7\x8E\x8B*JANE*Q***MI*111223333A~", "", "NM103",
         "character U+738B"},
        {"UTF-8 euro sign", il, "NM1*IL*1*DOE\xE2\x82\xAC*JANE*Q***MI*111223333A~", "", "NM103", "U+20AC"},
        // The claim is named with the element.
        {"the claim named", il, "NM1*IL*1*DOE\x80*JANE*Q***MI*111223333A~", "", "NM103", "claim K.001 of DOE"},
        {"the claim named in its letters", "NM1*QC*1*DOE*JIMMY~", "NM1*QC*1*\xC5\xA0IMON\xE2\x82\xAC*JIMMY~", "",
         "NM103", "claim K.001 of \x8AIMON\x80, JIMMY.", "", "UTF-8"},
        // A fold that gives one of the file's separators.
        {"dash as element separator", il, "NM1*IL*1*SMITH\x96JONES*JANE*Q***MI*111223333A~", "", "NM103",
         "\"-\" separates", ", ELEMENT = 45"},
        {"quote as terminator", il, "NM1*IL*1*O\x92" "BRIEN*JANE*Q***MI*111223333A~", "", "NM103", "\"'\" separates",
         ", SEGMENT = 39"},
        {"UTF-8 quote as terminator", il, "NM1*IL*1*O\xE2\x80\x99" "BRIEN*JANE*Q***MI*111223333A~", "", "NM103",
         "\"'\" separates", ", SEGMENT = 39"},
        // A fold that makes a value longer than its element holds.
        {"GS02 at its width", gs, "GS*HC*GSSENDER1234\xC6*12345*20261212*0930*1*X*004010X098A1~",
         "GS*HC*GSSENDER1234AE*12345*20261212*0930*1*X*004010X098A1~", nullptr},
        {"GS02 past its width", gs, "GS*HC*GSSENDER12345\xC6X*12345*20261212*0930*1*X*004010X098A1~", "", "GS02",
         "16 characters, more than the 15"},
        {"GS03 past its width", gs, "GS*HC*QMSUBMIT01*ABCDEFGHIJKLMN\xC6*20261212*0930*1*X*004010X098A1~", "",
         "GS03", "16 characters"},
        {"NM103 at the matrix maximum", receiver, "NM1*40*2*" + name34.substr(1) + "\xDF*****46*12345~",
         "NM1*40*2*" + name34.substr(1) + "SS*****46*12345~", nullptr},
        {"NM103 past the matrix maximum", receiver, "NM1*40*2*" + name34 + "\xC6*****46*12345~", "", "NM103",
         "36 characters, more than the 35"},
        // Each value is read as its file's encoding reads it; one that reads two ways is refused.
        {"1252 file: a capital before a dash", il, "NM1*IL*1*ANDR\xC8\x96PIERRE*JANE*Q***MI*111223333A~",
         "NM1*IL*1*ANDRE-PIERRE*JANE*Q***MI*111223333A~", nullptr, {}, "", "1252"},
        {"1252 file: a capital before a curly quote", il, "NM1*IL*1*JOS\xC9\x92S*JANE*Q***MI*111223333A~",
         "NM1*IL*1*JOSE'S*JANE*Q***MI*111223333A~", nullptr, {}, "", "1252"},
        {"UTF-8 letters in a 1252 file", il, "NM1*IL*1*M\xC3\x9CLLER JOS\xC9*JANE*Q***MI*111223333A~", "",
         "NM103", "reads two ways: as \"MULLER JOSE\"", "", "1252"},
        {"a file that reads two ways", il, "NM1*IL*1*ANDR\xC8\x96PIERRE*JANE*Q***MI*111223333A~", "", "NM103",
         "as \"ANDRUPIERRE\" when its letters are UTF-8 and as \"ANDRE-PIERRE\"", "", "EITHER"},
        {"UTF-8 file: a letter Windows-1252 has not", il, "NM1*IL*1*NGUY\xE1\xBB\x84N*JANE*Q***MI*111223333A~",
         "NM1*IL*1*NGUYEN*JANE*Q***MI*111223333A~", nullptr, {}, "", "UTF-8"},
        // The refusal names the letters typed, never their bytes read as Windows-1252.
        {"UTF-8 letter named", il, "NM1*IL*1*M\xC3\x9CLLER\xE2\x82\xAC*JANE*Q***MI*111223333A~", "", "NM103",
         "\"M\xDCLLER\x80\" of NM103 holds \"\x80\" (U+20AC)", "", "UTF-8"},
        // A reading that does not fold is no less a reading: letters that
        // read two ways are refused naming both, never sent as the reading
        // that happens to fold.
        {"Greek letters of a file that reads two ways", il,
         "NM1*IL*1*\xCE\x94\xCE\x97\xCE\x9B\xCE\x91*JANE*Q***MI*111223333A~", "", "NM103",
         "as \"[U+0394][U+0397][U+039B][U+0391]\" when its letters are UTF-8 and as \"I", "", "EITHER"},
        {"1252 file: a capital before a letter Windows-1252 adds", il, "NM1*IL*1*P\xC4\x8AKA*JANE*Q***MI*111223333A~",
         "", "NM103", "reads two ways", "", "1252"},
        {"1252 file: a capital before a small letter Windows-1252 adds", il,
         "NM1*IL*1*M\xC5\x9E" "E*JANE*Q***MI*111223333A~", "", "NM103", "reads two ways", "", "1252"},
        // The non-breaking hyphen and the okina fold as the hyphen and the apostrophe.
        {"a non-breaking hyphen", il, "NM1*IL*1*SMITH\xE2\x80\x91JONES*JANE*Q***MI*111223333A~",
         "NM1*IL*1*SMITH-JONES*JANE*Q***MI*111223333A~", nullptr, {}, "", "UTF-8"},
        {"an okina", il, "N3*45 KA\xCA\xBBU ROAD~", "N3*45 KA'U ROAD~", nullptr, {}, "", "UTF-8"},
        // An element the matrix does not list keeps its 4010 maximum.
        {"NTE02 past the 4010 maximum", per, "NTE*ADD*" + a79 + "\x85~", "", "NTE02",
         "82 characters, more than the 80", "", "1252"},
        {"UTF-8 NTE02 past the 4010 maximum", per, "NTE*ADD*" + a79 + "\xC3\x86~", "", "NTE02",
         "81 characters, more than the 80", "", "UTF-8"},
        {"grown where no maximum is known", per, "NTE*ADD*X*\xC6~", "", "NTE03", "is not known", "", "1252"},
        {"grown in a composite whose components are not listed", per, "CLM*CH1*1*********\xC6~", "", "CLM11",
         "is not known", "", "1252"},
        // A blank a fold leaves at a value's end is dropped.
        {"tab at the end", per, "PER*IC*TERRY BILLER\t*TE*~", "PER*IC*TERRY BILLER~", nullptr},
        {"no-break space at the end", per, "PER*IC*TERRY BILLER\xA0*TE*~", "PER*IC*TERRY BILLER~", nullptr, {}, "",
         "1252"},
        // A value the fold leaves blank is no value: its separator goes where
        // it ends its segment, a segment of no value at all is refused, and a
        // blank the fold leaves at a value's start goes as one at its end does.
        {"no-break spaces ending the segment", il, "N3*45 OAK STREET*\xA0\xA0~", "N3*45 OAK STREET~", nullptr, {},
         "", "1252"},
        {"UTF-8 no-break space ending the segment", il, "N3*45 OAK STREET*\xC2\xA0~", "N3*45 OAK STREET~", nullptr,
         {}, "", "UTF-8"},
        {"a tab ending the segment", il, "N4*SPRINGFIELD*OH*\t~", "N4*SPRINGFIELD*OH~", nullptr, {}, "", "1252"},
        {"no-break spaces only", il, "N3*\xC2\xA0\xC2\xA0~", "", "N301", "holds no letter", "", "UTF-8"},
        {"a no-break space at the start", il, "NM1*IL*1*\xA0" "DOE*JANE*Q***MI*111223333A~",
         "NM1*IL*1*DOE*JANE*Q***MI*111223333A~", nullptr, {}, "", "1252"},
        {"a tab at the start", il, "NM1*IL*1*\tDOE*JANE*Q***MI*111223333A~", "NM1*IL*1*DOE*JANE*Q***MI*111223333A~",
         nullptr},
        // UTF-8 in the envelope: the ISA keeps its width in bytes.
        {"ISA06 UTF-8 letter", isa,
         "ISA*00*          *00*          *ZZ*QMSUBM\xC5\x85T01    *ZZ*12345          *261212*0930*U*00401*000000001*"
         "0*P*:~",
         "ISA*00*          *00*          *ZZ*QMSUBMNT01     *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~",
         nullptr, {}, "", "UTF-8"},
        // Folded first, then padded to the element's width in characters,
        // whatever the bytes of the value as written.
        {"ISA06 UTF-8 letter written to its width in letters", isa,
         "ISA*00*          *00*          *ZZ*SUBMIT\xC3\x86" "1       *ZZ*12345          *261212*0930*U*00401*000000001*"
         "0*P*:~",
         "ISA*00*          *00*          *ZZ*SUBMITAE1      *ZZ*12345          *261212*0930*U*00401*000000001*0*P*:~",
         nullptr, {}, "", "UTF-8"},
        {"ISA08 UTF-8 letters written short in bytes", isa,
         "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*\xC3\x89\xC3\x89" "345       *261212*0930*U*00401*"
         "000000001*0*P*:~",
         "ISA*00*          *00*          *ZZ*QMSUBMIT01     *ZZ*EE345          *261212*0930*U*00401*000000001*0*P*:~",
         nullptr, {}, "", "UTF-8"},
        {"ISA06 UTF-8 one letter over its width", isa,
         "ISA*00*          *00*          *ZZ*ABCDEFGHIJKLMN\xC3\x89P*ZZ*12345          *261212*0930*U*00401*"
         "000000001*0*P*:~",
         "", "ISA06", "\"ABCDEFGHIJKLMN\xC9P\" of ISA06 becomes \"ABCDEFGHIJKLMNEP\" in the X12 character set, 16 "
         "characters, longer than the 15 characters", "", "UTF-8"},
        {"GS02 UTF-8 letter", gs, "GS*HC*GSSENDER\xC5\x85*12345*20261212*0930*1*X*004010X098A1~",
         "GS*HC*GSSENDERN*12345*20261212*0930*1*X*004010X098A1~", nullptr, {}, "", "UTF-8"},
    };
    // The carrier's matrix gives the elements' maxima.
    testsupport::makeTableFromCsv(kFixtures / "validation/carrier/BSMATRIX.csv", carrier_, "MCMATRIX");
    // All cases share one fixture, so the loop puts the tables, files, out-box and settings back
    // before each run.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        makeWorkTable();
        // Exactly one row has to change. A case whose original segment is not in the work table
        // stops here, where it would otherwise run on unaltered data.
        ASSERT_EQ(db::Database(carrier_).exec("UPDATE MCANSI SET RAWDATA = ? WHERE RAWDATA = ?", {c.stored, c.from}),
                  1);
        // Files of the case before would spoil both kinds of check: an accepted case would write
        // F01, and a refused one would seem to have written something.
        fs::removeFile(carrier_ / "MC261212.F00");
        fs::removeFile(carrier_ / "SEND");
        fs::writeFile(shared_.CurrentClaimFile, "the claim file as it came");
        outbox_.clear();
        // A fresh entry without fields, so a Ready to Send! from an earlier case cannot be
        // mistaken for this one's.
        outbox_.add({"BATCH 57", {}});
        setCarrier(std::string("UNWRAP = -1, BLOCK = 0, ELEMENT = 42, SUBEL = 58, SEGMENT = 126") + c.carrier);
        shared_.ClaimFileEncoding = c.encoding;
        const std::size_t before = prompter_.calls().size();
        // An answer is queued only where a refusal is expected. Ignore is the answer that would
        // let a run carry on, which makes it the strict one to test with.
        if (c.named) prompter_.reply(dlg::UserReply::Ignore);
        const FinishResult result = finish();
        if (!c.named) {
            EXPECT_EQ(prompter_.calls().size(), before);
            ASSERT_TRUE(result.finished);
            std::vector<std::string> segments = finishedSegments();
            // The work table's PER segment ends in a qualifier without a number, and the finished
            // file leaves both out. The segment to replace is therefore looked up in its finished
            // form, not its stored one.
            const std::string was = c.from == per ? "PER*IC*TERRY BILLER~" : c.from;
            for (std::string& segment : segments)
                if (segment == was) segment = c.finished;
            const std::string expected = joined(segments, "\r\n");
            EXPECT_EQ(readAll(carrier_ / "MC261212.F00"), expected);
            EXPECT_EQ(interchangeProblems(expected), "");
            continue;
        }
        ASSERT_EQ(prompter_.calls().size(), before + 1);
        const std::string& told = prompter_.calls().back().text;
        // The quote in front closes the value, so this finds the element named right behind its
        // value and not a chance mention elsewhere in the text.
        EXPECT_NE(told.find(std::string("\" of ") + c.named), std::string::npos) << told;
        // A case without such a text passes here, because searching for an empty string always
        // succeeds.
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
        EXPECT_FALSE(result.finished);
        EXPECT_FALSE(fs::exists(carrier_ / "MC261212.F00"));
        EXPECT_FALSE(fs::exists(carrier_ / "SEND"));
        EXPECT_NE(row().field(3), "Ready to Send!");
    }
}

// ---- from the claim file to the finished files ----

// A claim file with an interchange for Medicare and one for Blue Shield goes
// through the intake and the finishing of both carriers; each finished file
// is a well-formed 4010 837 interchange.
TEST_F(Finishing, FinishedFilesOfAClaimFileAreWellFormedInterchanges) {
    // The tables made by SetUp go, so the rows finished below must come from the intake and cannot
    // be left over from the fixture.
    fs::removeFile(carrier_ / "MCANSI.dbf");
    fs::removeFile(data_ / "HIST_TMP.dbf");
    testsupport::makeTableFromCsv(kFixtures / "support/ANSI_SEG.csv", data_, "ANSI_SEG");
    testsupport::makeTableFromCsv(kFixtures / "support/UB92_SEG.csv", data_, "UB92_SEG");
    testsupport::makeTableFromCsv(kFixtures / "support/RCVIDS.csv", data_, "RCVIDS");
    // Without a WHERE the settings reach both carriers; setCarrier would change MC only.
    db().exec("UPDATE CARRIER SET UNWRAP = 1, BLOCK = 80");
    reg::Store settings(tmp_ / "registry");
    ASSERT_TRUE(settings.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings"));

    // Gives the intake a view on the fixture's own out-box list. It holds a reference and no copy,
    // so the rows the intake adds are the same ones the checks at the end read. There is no window
    // to show, so that call does nothing.
    class Outbox : public intake::OutboxView {
    public:
        explicit Outbox(intake::OutboxList& rows) : rows_(rows) {}
        void showIfHidden() override {}
        intake::OutboxList& list() override { return rows_; }

    private:
        intake::OutboxList& rows_;
    } view(outbox_);
    // SetUp has entered a batch for MC already; without clearing both lists the counts of two
    // below would be off.
    outbox_.clear();
    shared_.CarriersToCheck.clear();
    shared_.ClaimUCNCounter = 0;
    const fsys::path work = carrier_ / "MC261212.pef";
    // Works on a copy, which leaves the shared fixture untouched, and overwrites the placeholder
    // text SetUp stored under this name.
    ASSERT_TRUE(fsys::copy_file(kFixtures / "finishing/two_payers.837", work,
                                fsys::copy_options::overwrite_existing));
    shared_.CurrentClaimFile = work.string();
    intake::NullIntakeProgress quiet;
    // The intake steps run in this order on the same shared data: record the file, count its
    // claims, merge it into tables, then split the rows by carrier. The last step fills the list
    // of carriers the loop below walks through.
    intake::RecordParseFile(shared_, prompter_, quiet, work);
    shared_.TotalClaimCount = intake::GetClaimCount(shared_, prompter_, quiet, work);
    intake::DBFMerge(shared_, prompter_, quiet, work);
    intake::DBFParsebyCarrier(shared_, prompter_, settings, view);
    // Both conditions are asserted, because the loop reads one expected entry per carrier and no
    // answers are queued for a message box.
    ASSERT_EQ(shared_.CarriersToCheck.count(), 2);
    ASSERT_TRUE(prompter_.calls().empty());

    struct Expected {
        const char* abbr;
        std::vector<std::string> claims;
    };
    // In the order of the list of carriers, as row r is compared with entry r - 1. The second
    // carrier's claim must not turn up in the first one's file, nor the other way round.
    const Expected expected[] = {{"MC", {"CLM*SM1*125.50***11::1*Y*A*Y*Y*C", "CLM*SM2*50***11::1*Y*A*Y*Y*C"}},
                                 {"BS", {"CLM*BS1*75.25***11::1*Y*A*Y*Y*C"}}};
    for (int r = 1; r <= shared_.CarriersToCheck.count(); ++r) {
        const common::CarrierCheckRow& carrier = shared_.CarriersToCheck.row(r);
        SCOPED_TRACE(carrier.carrierAbbr);
        // The finishing takes the current carrier, its folder and its batch from the shared data,
        // so all three are set anew for each row before the call.
        shared_.CurrentCarrierAbbr = carrier.carrierAbbr;
        shared_.CurrentCarrierPath = carrier.folder;
        shared_.BatchNumber = std::stoi(carrier.batch);
        const FinishResult result = AnsiPostFormats(ports_, r);
        ASSERT_TRUE(result.finished);
        const std::string text = readAll(result.finishedFile);
        EXPECT_EQ(interchangeProblems(text), "");

        // Lines are cut at 80 characters wherever that falls, also in the middle of a CLM segment,
        // so the breaks are removed before segments are compared.
        std::string flat;
        for (char c : text)
            if (c != '\r' && c != '\n') flat += c;
        std::vector<std::string> claims;
        std::vector<std::string> levels;
        // Steps from one terminator to the next and keeps the segments that begin with the wanted
        // tag; rfind from position 0 matches at the start only.
        for (std::size_t start = 0, at; (at = flat.find('~', start)) != std::string::npos; start = at + 1) {
            const std::string segment = flat.substr(start, at - start);
            if (segment.rfind("CLM*", 0) == 0) claims.push_back(segment);
            if (segment.rfind("HL*", 0) == 0) levels.push_back(segment);
        }
        EXPECT_EQ(claims, expected[r - 1].claims);
        ASSERT_FALSE(levels.empty());
        // The hierarchy is numbered afresh in each finished file: the first level is 1 and has no
        // parent, for the second carrier as well.
        EXPECT_EQ(levels[0], "HL*1**20*1");
        // Lines of 80 characters, the last one shorter and without a line break.
        const std::size_t firstBreak = text.find("\r\n");
        // The index of the first break equals the number of characters in front of it, so 80 means
        // a full first line.
        EXPECT_EQ(firstBreak, 80u);
        EXPECT_EQ(text.back(), '~');
    }
    // One row for each carrier, both updated by their own run; neither replaced the other's.
    EXPECT_EQ(outbox_.rows().size(), 2u);
    for (const auto& item : outbox_.rows()) EXPECT_EQ(item.field(3), "Ready to Send!");
}

}  // namespace
}  // namespace qm::finishing
