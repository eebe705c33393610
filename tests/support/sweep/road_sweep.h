// The two sweeps over one road. A road is what a user does, as the program
// under test's doings ("start new send"), over an installation the road lays
// out; after a kill the program is started again and the road finished with
// `finish`.
//
// The kill sweep: the road run whole once counts its n steps and leaves the
// clean state the rules compare with; then for each k the road is run on a
// fresh installation killed right after step k, the program started again
// (its start-up alone, to see what it settled and said), and the road
// finished; the rules are checked.
//
// The power sweep: as the kill sweep, but after the kill each file is left
// as it was last flushed (a rename is no flush), in each of the states a
// journaling file system with delayed allocation may leave (`cutPower`,
// `PowerState`): each name change of a folder not flushed since undone
// ("power"); every name kept ("power kept"); every name kept, a file renamed
// over another flushed with the rename ("power rename"). A file the program
// named to the user (a box, the end of what it did, a file sent) must then
// be on the disk as it was named.
//
// The fault sweep: for each k the call of step k fails instead (a full disk,
// a folder the user cannot write, a failing disk: ENOSPC, EACCES and EIO by
// turns, `faultErrno`; QM_SWEEP_ERRNO names one for all), once ("fault"),
// or lasting to the program's end ("fault lasts"), or the first call beside
// the steps after step k-1 fails ("fault call": an open for writing, a read,
// a close, chmod or chown, a statement; `otherCallAt`); the program
// goes on to its end, and the user must have been told when it left anything
// else than the clean run leaves; then it is started again and the road
// finished as after a kill. Steps that cannot fail (a statement
// sent, a stdio write seen after it was made, a transfer program's close)
// are not tried.
//
// The second-program sweep: for each k the first program is held right after
// step k while a second program (another workstation on the same data folder:
// its own settings, the same DataPath) goes the whole road; then the first
// goes on, the road is finished, and the rules are checked, with what each
// program was told.
//
// A road on a practice that several data folders share may also sweep the
// second program as a workstation of its own: a second data folder laid out
// beside the first (`laySecondDataFolder`), on the same practice; the rules
// then hold over both data folders together.
//
// The other modes, each over every step k of the road as counted:
//   order   killed at k, another workstation goes the whole road, then the
//           first starts again and finishes it
//   night   the same with every program after the kill on the next morning
//           (the program's clock moved past midnight, not the machine's)
//   stale   another workstation reads (the road's `staleRead`) before step k
//           of the first, which goes the whole road; then it acts on what it
//           read (`staleAct`)
//   second user, second user setgid  the second-program sweep with the two
//           programs run by two users of the data folder's group, its
//           folders without or with the setgid bit
//   answers killed at k; every question the programs asked answered once
//           each other way it offers, with the road that follows
//
// An office's environment, each a mode run in every run of the suite as
// root (QM_SWEEP_OFFICE names those to run instead: "second user umask
// 022,same pid", "all" or "none"):
//   second user umask 022, second user umask 077  the second-user sweep
//           (setgid folders) with both users' umask 022 or 077, not 002
//   same pid  the kill sweep with every program a sandbox's: number 2 of a
//           process-number space of its own, so the program started again
//           has the killed one's number
//   same host  the second-program sweep on two cloned machines: one host
//           name and machine id, each its own boot and process numbers (the
//           same ones), neither seeing the other's processes
// (The practice database's logins are the AltaPoint roads' own, run in
// every run of the suite: a login that may only read and write rows, and a
// second login.)
//
// Known faults (mended elsewhere) are listed per road, sweep and step with the
// rule they break: the sweep fails on any other finding, and names a known
// fault that no longer shows so that its entry can go.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "batch/sent_marks.h"
#include "common/registry_routines.h"
#include "platform/registry/registry.h"
#include "support/random_inputs/random_seed.h"
#include "support/sweep/count_cache.h"
#include "support/sweep/rules.h"
#include "support/sweep/rules_more.h"
#include "support/sweep/sweep_runner.h"
#include "support/temp_folder.h"

namespace qm::sweep {

struct Road {
    std::string name;
    // Lays out an installation in `root` (empty, existing): <root>/data and
    // the settings store <root>/registry naming it.
    std::function<void(const stdfs::path& root)> lay;
    std::vector<std::string> doings;  // the road
    // What a program started again after a cut-short run (or before the
    // road) does: the start, after the answers every program of the road
    // gives ("answer=No:..."), if the road has such.
    std::vector<std::string> restart = {"start"};
    std::vector<std::string> finish;  // what a user does after a restart to finish it
    int stride = 8;                   // steps tried in CI: every stride-th
    int secondStride = 0;             // the same for the second-program sweep (0: stride)
    int powerStride = 0, faultStride = 0;  // the same for the power and fault sweeps (0: stride)
    // Checks of this road beyond the shared rules (may be empty).
    std::function<void(const stdfs::path& data, Findings&)> extra;
    // Folders under the installation's root, beside the data folder, whose
    // steps count too (a practice's tables that every workstation shares);
    // a second workstation counts the first installation's.
    std::vector<std::string> alsoCounted = {};
    // Lays out a second workstation in `other` (its settings store already a
    // copy of the first's, in `first`): a data folder of its own,
    // <other>/data, on the first's practice. Unset: no "second folder" sweep.
    std::function<void(const stdfs::path& other, const stdfs::path& first)> laySecondDataFolder = {};
    // Programs the road's program starts whose steps count too (the
    // transfer programs: "rz:gkermit"); "" none.
    std::string countedChildren;
    // Tables whose rows this road's own checks judge instead of the clean
    // run's count (a road a user finishes by doing it again adds rows).
    std::set<std::string> ownTables;
    // Checks of this road that read the installation (its step log in out/).
    std::function<void(const stdfs::path& root, Findings&)> extraOfRoot;
    // The stale-read sweep: the second program does `staleRead` (opens its
    // window or list, passes a wizard's page) before step k of the first,
    // waits while the first goes the whole road, then does `staleAct`.
    // Empty: no "stale" sweep.
    std::vector<std::string> staleRead = {}, staleAct = {};
    // Steps tried in CI by the modes beyond the kill and the second program
    // ("order", "night", "stale", "second user", "second user setgid",
    // "answers"): every n-th; a mode not named takes the second's stride.
    std::map<std::string, int> modeStride = {};
    // Its checks take their first look at the clean run (they compare later
    // runs with it): each test's process counts the road itself.
    bool checksLearnTheCleanRun = false;
    // Power states and failure kinds ("power kept", "fault lasts", ...) kept
    // out of this road's sweeps unless QM_SWEEP_POWER_STATES or
    // QM_SWEEP_FAULT_KINDS names them ("all" included): states whose
    // findings the road's known faults do not list yet. Each goes once its
    // findings are entered or mended.
    std::set<std::string> statesKeptOut = {};
};

// A fault not mended yet (or a finding kept by decision): the rule it breaks
// at the steps from..to of a sweep, and, when `steps` is set, only at those
// of them whose call and path as the clean run counted them ("write
// data/MC/SEND") the regular expression finds; when `answer` is set, only in
// the findings of a run that gave that answer ("No:Would you like to save",
// as the answers sweep names it: "answered No to 'Would you like to save'").
// An entry names its steps (a range short of the whole road, or `steps`) or
// its answer: one over every step and every answer is refused by the sweep.
struct KnownFault {
    std::string road;
    std::string sweep;  // "kill", "power", "power kept", "fault", "fault lasts", "second", ... (the sweep's name)
    int from, to;
    std::string rule;
    std::string fault;       // what is wrong, in a few words
    std::string steps = {};  // see above
    std::string answer = {};
    // Set: only the steps from the first whose call and path `fromStep`
    // finds to the first from there that `toStep` finds.
    std::string fromStep = {}, toStep = {};
    bool covers(const std::string& r, const std::string& s, int k) const {
        return road == r && sweep == s && from <= k && k <= to;
    }
    bool coversStep(const std::string& stepName) const {
        return steps.empty() || std::regex_search(stepName, std::regex(steps));
    }
    bool coversFinding(const std::string& what) const {
        if (answer.empty()) return true;
        const auto colon = answer.find(':');
        const std::string said = colon == std::string::npos ? "answered " + answer
                                                            : "answered " + answer.substr(0, colon) + " to '" +
                                                                  answer.substr(colon + 1);
        return what.find(said) != std::string::npos;
    }
};

// A fault at the steps of a sweep whose call and path (as the clean run
// counted them) `steps` finds, wherever the road's steps move.
inline KnownFault atSteps(std::string road, std::string sweep, std::string steps, std::string rule,
                          std::string fault) {
    KnownFault k{std::move(road), std::move(sweep), 1, 1 << 30, std::move(rule), std::move(fault)};
    k.steps = std::move(steps);
    return k;
}
// A fault at the steps of a sweep from the first whose call and path `from`
// finds to the first after it that `to` finds (as the clean run counted
// them), wherever the road's steps move.
inline KnownFault betweenSteps(std::string road, std::string sweep, std::string from, std::string to,
                               std::string rule, std::string fault) {
    KnownFault k{std::move(road), std::move(sweep), 1, 1 << 30, std::move(rule), std::move(fault)};
    k.fromStep = std::move(from);
    k.toStep = std::move(to);
    return k;
}
// A finding of the answers sweep kept by decision: the answer it follows
// ("No:Would you like to save": the reply, and the question's lead).
inline KnownFault onAnswer(std::string road, std::string answer, std::string rule, std::string fault) {
    KnownFault k{std::move(road), "answers", 1, 1 << 30, std::move(rule), std::move(fault)};
    k.answer = std::move(answer);
    return k;
}

// Whether the office's environment `which` is swept: every one unless
// QM_SWEEP_OFFICE is set, then those it names (a list "same pid,same host",
// "all", or "none").
inline bool officeNamed(const std::string& which) {
    const char* v = std::getenv("QM_SWEEP_OFFICE");
    if (!v || !*v || std::string(v) == "all") return true;
    std::stringstream list(v);
    for (std::string s; std::getline(list, s, ',');)
        if (s == which) return true;
    return false;
}

// The result of one sweep, for the report and the assertion.
struct SweepResult {
    int n = 0;
    int runs = 0;
    std::map<int, Findings> failed;    // k -> what broke
    std::vector<std::string> stepNames;  // "k call path" of the counted run
};

class RoadSweep {
public:
    // The programs a sweep starts draw what they draw from the test's own
    // seed, so that every run of a road is fed the same inputs.
    RoadSweep(Road road, std::vector<KnownFault> known) : road_(std::move(road)), known_(std::move(known)) {
        ::setenv("QM_RANDOM_SEED", std::to_string(random_inputs::runSeed()).c_str(), 1);
    }

    // The clean run: counts the steps and keeps the state the rules compare with.
    void countSteps() {
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path log = r / "out" / "steps.log";
        const Ended e = run(r, road_.doings, log, r / "out" / "clean.txt");
        ASSERT_TRUE(e.ended && !e.killed && e.exitCode == 0) << road_.name << ": the clean run " << e.describe();
        runProgram(r, road_.finish, r / "out" / "clean-finish.txt");
        const StepLog steps = readStepLog(log);
        result_.kill.n = result_.second.n = result_.secondFolder.n = result_.power.n = result_.fault.n =
            static_cast<int>(steps.steps.size());
        result_.kill.stepNames = steps.steps;
        for (auto& s : result_.kill.stepNames) relativise(s, r);
        // QM_SWEEP_SHOW_STEPS set: the counted steps and what the clean run showed, printed.
        if (const char* show = std::getenv("QM_SWEEP_SHOW_STEPS"); show && *show && std::string(show) != "0") {
            for (const auto& s : result_.kill.stepNames) std::printf("[sweep] %s step %s\n", road_.name.c_str(), s.c_str());
            for (const auto& line : linesOf(r / "out" / "clean.txt"))
                std::printf("[sweep] %s clean run: %s\n", road_.name.c_str(), line.c_str());
        }
        clean_ = readRoadState(r / "data");
        learnRoadFiles(r);
        Findings f;
        checkNothingOutside(steps, allowedOutside(r), f);
        if (road_.extra) road_.extra(r / "data", f);
        if (road_.extraOfRoot) road_.extraOfRoot(r, f);
        ASSERT_TRUE(f.empty()) << road_.name << ": the clean run\n" << f.text();
        ASSERT_GT(result_.kill.n, 0) << road_.name << ": the road made no step";
        measureEverydayStart();  // lays out anew: after the clean run's checks
        counted_ = true;
    }

    // The same, once for all the tests of `suite`: the first process to
    // count the road keeps its figures beside the test program, and the
    // others read them (see count_cache.h).
    void countStepsOnce(const std::string& suite) {
        std::error_code ec;
        const stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
        const char* show = std::getenv("QM_SWEEP_SHOW_STEPS");  // shows the clean run: runs it
        if (ec || suite.empty() || road_.checksLearnTheCleanRun || (show && *show && std::string(show) != "0"))
            return countSteps();
        const stdfs::path folder = self.parent_path() / "sweep-counts";
        stdfs::create_directories(folder, ec);
        std::vector<stdfs::path> programs{self, besideTestProgram(QM_SWEEP_PROGRAM), besideTestProgram(QM_SWEEP_HOOK)};
#ifdef QM_FIXTURES_DIR
        const stdfs::path sources = stdfs::path(QM_FIXTURES_DIR).parent_path();
#else
        const stdfs::path sources;
#endif
        const stdfs::path record = count_cache::recordFile(folder, suite, programs, sources);
        count_cache::Lock lock(record);
        if (readCount(testsupport::readBytes(record))) return;
        countSteps();
        if (counted_) count_cache::writeRecord(record, writtenCount());
    }

    // Kill after step k, start again, finish the road.
    Findings killAt(int k) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        const Ended first = run(r, road_.doings, log, r / "out" / "first.txt", k, false);
        if (!first.ended) f.add(kRunsEnd, "the run to be killed at step " + std::to_string(k) + " " + first.describe());
        const auto before = folderDigest(data);
        const Ended restart = run(r, road_.restart, log, r / "out" / "restart.txt");
        checkRunEnded("the start after the kill", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkRules(r, {r / "out" / "restart.txt", r / "out" / "finish.txt"}, log, f);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"});
        return f;
    }

    // Kill after step k and cut the power: what was not flushed is lost, as
    // the file system leaves it in `state`; start again, finish the road.
    Findings powerAt(int k) { return powerAtIn(k, PowerState::NamesUndone); }
    Findings powerAtIn(int k, PowerState state) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        // At the last step the power goes once the program has ended: what
        // it told the user last is then on the disk or not.
        Launch cut = launch(r, road_.doings, log, r / "out" / "first.txt", k < result_.kill.n ? k : 0);
        cut.power = r / "out" / "power";
        const Ended first = runToEnd(cut);
        if (!first.ended) f.add(kRunsEnd, "the run to be cut at step " + std::to_string(k) + " " + first.describe());
        std::vector<stdfs::path> folders = cut.counted;
        std::vector<std::string> toldLost;
        const auto lost = cutPower(cut.power, folders, cut.also, state, &toldLost);
        for (auto t : toldLost) {
            relativise(t, r);
            f.add(kToldIsOnDisk, t);
        }
        {
            std::ofstream out(r / "out" / "first.txt", std::ios::app);
            out << "power\t" << powerStateName(state) << "\n";
            for (const auto& l : lost) out << "power\t" << l << "\n";
        }
        const auto before = folderDigest(data);
        const Ended restart = run(r, road_.restart, log, r / "out" / "restart.txt");
        checkRunEnded("the start after the power cut", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkRules(r, {r / "out" / "restart.txt", r / "out" / "finish.txt"}, log, f);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"});
        return f;
    }

    // The errno the call of step k fails with: ENOSPC, EIO and EACCES by
    // turns (EACCES only where a call on a name can be refused so; ENOSPC in
    // its place), or the one QM_SWEEP_ERRNO names.
    std::string faultErrno(int k) const {
        if (const char* e = std::getenv("QM_SWEEP_ERRNO"); e && *e) return e;
        static const char* turns[] = {"ENOSPC", "EIO", "EACCES"};
        const std::string chosen = turns[k % 3];
        const std::string call = stepCall(k);
        // A statement is refused (no right to the table) or lost with its line.
        if (call == "pgsend") return chosen == "EIO" ? "EIO" : "EACCES";
        const bool onName = call == "create" || call == "create-unnamed" || call == "truncate" || call == "mkstemp" ||
                            call == "mkdtemp" || call == "rename" || call == "unlink" || call == "link" ||
                            call == "mkdir" || call == "rmdir" || call == "symlink";
        return chosen == "EACCES" && !onName ? "ENOSPC" : chosen;
    }
    // Whether the call of step k can be made to fail (a statement too, when
    // `statements`: it fails before it goes; the "fault call" sweep fails
    // statements by turns).
    bool failable(int k, bool statements = false) const {
        const std::string call = stepCall(k);
        return !call.empty() && (statements || call != "pgsend") && call != "fwrite" && call != "fflush" &&
               call != "fclose" && call.rfind("fclose[", 0) != 0;
    }

    // The calls beside the steps that the "fault call" sweep fails: opening
    // an existing file for writing, a read, a close, chmod or chown, and a
    // statement sent, each with the errnos it may meet.
    struct OtherCall {
        const char* call;
        std::vector<const char*> errnos;
    };
    static const std::vector<OtherCall>& otherCalls() {
        static const std::vector<OtherCall> all{{"open", {"EACCES", "EIO", "ENOSPC"}},
                                                {"read", {"EIO"}},
                                                {"close", {"EIO", "ENOSPC"}},
                                                {"chmod", {"EACCES", "EIO"}},
                                                {"pgsend", {"EACCES", "EIO"}}};
        return all;
    }
    // The call and errno the "fault call" sweep fails after step k-1: by
    // turns with k and the run's offset (QM_SWEEP_FAIL_CALL and
    // QM_SWEEP_ERRNO name them).
    std::pair<std::string, std::string> otherCallAt(int k) const {
        const auto& calls = otherCalls();
        const int turn = k + sweepOffset();
        std::string call = calls[static_cast<std::size_t>(turn) % calls.size()].call;
        if (const char* c = std::getenv("QM_SWEEP_FAIL_CALL"); c && *c) call = c;
        std::vector<const char*> errnos{"EIO"};
        for (const auto& o : calls)
            if (call == o.call) errnos = o.errnos;
        std::string err = errnos[static_cast<std::size_t>(turn / static_cast<int>(calls.size())) % errnos.size()];
        if (const char* e = std::getenv("QM_SWEEP_ERRNO"); e && *e) err = e;
        return {call, err};
    }

    // The fault sweep's kinds, each a sweep of its own: "fault" (the call of
    // step k fails once), "fault lasts" (from the call of step k every call
    // the errno reaches fails, to the program's end: a disk that stays full,
    // a folder that stays unwritable, a disk that keeps failing; the next
    // start runs with the space freed) and "fault call" (the first call
    // beside the steps after step k-1 fails: an open of an existing file for
    // writing, a read, a close, chmod or chown, a statement).
    // Every kind is tried but those a road keeps out (`statesKeptOut`);
    // QM_SWEEP_FAULT_KINDS ("fault,fault lasts", or "all") names those to
    // try instead.
    static const std::vector<std::string>& faultKinds() {
        static const std::vector<std::string> all{"fault", "fault lasts", "fault call"};
        return all;
    }

    // The call of step k fails (once; or lasting, `lasts`; or, `other`, the
    // first call beside the steps after step k-1); the program goes on to its
    // end and must have told the user; then it starts again and the road is
    // finished.
    Findings faultAt(int k) { return faultWith(k, false, false); }
    Findings faultWith(int k, bool lasts, bool other) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        Launch l = launch(r, road_.doings, log, r / "out" / "first.txt", k);
        l.failErrno = faultErrno(k);
        l.failLasts = lasts;
        if (other) std::tie(l.failCall, l.failErrno) = otherCallAt(k);
        const Ended first = runToEnd(l);
        checkRunEnded("the run whose call failed at step " + std::to_string(k), first, f);
        // A failure the program got over (it left what the clean run leaves)
        // needs no word; one that changed the outcome is told.
        Findings changed;
        const RoadState after = readRoadState(data);
        checkOneFilePerClaim(data, clean_, after, changed);
        checkBilledOnce(data, clean_, after, changed);
        checkTablesWhole(clean_, after, changed, road_.ownTables);
        if (road_.extra) road_.extra(data, changed);
        if (!changed.empty()) checkFailureTold(readOutcome(r / "out" / "first.txt"), f);
        const auto before = folderDigest(data);
        const Ended restart = run(r, road_.restart, log, r / "out" / "restart.txt");
        checkRunEnded("the start after the failed call", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkRules(r, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"}, log, f);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"});
        if (other || lasts)
            for (auto& x : f.list)
                x.what = (other ? "the first " + l.failCall + " after step " + std::to_string(k - 1) + " failed"
                                : "every call from step " + std::to_string(k) + " on failed") +
                         " with " + l.failErrno + ": " + x.what;
        return f;
    }

    // Hold the first program after step k while a second goes the whole road
    // on the same data folder (or, `ownFolder`, on a data folder of its own on
    // the same practice); then let the first go on and finish the road.
    Findings secondAt(int k, bool ownFolder = false) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        // The second workstation: its own settings naming the same data folder.
        const stdfs::path other = r / "other";
        stdfs::create_directories(other);
        stdfs::copy_file(r / "registry", other / "registry");
        RoadState untouched;  // the second data folder as laid out
        if (ownFolder) {
            road_.laySecondDataFolder(other, r);
            stdfs::create_directories(other / "out");
            runProgram(other, road_.restart, r / "out" / "prepare-other.txt");
            untouched = readRoadState(other / "data");
        }
        Launch first = launch(r, road_.doings, log, r / "out" / "first.txt", k, true);
        Running running(first);
        const bool held = running.waitHeld();
        if (held) {
            const Ended second = run(other, road_.doings, log, r / "out" / "second.txt");
            checkRunEnded("the second program", second, f);
            running.letGo();
        }
        const Ended e = running.wait();
        checkRunEnded("the first program", e, f);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkTold(r / "out" / "first.txt", "the first program", f);
        checkTold(r / "out" / "second.txt", "the second program", f);
        // No program was stopped: none may say one was.
        for (const char* which : {"first", "second", "finish"})
            checkNoneSaidStopped(which, readOutcome(r / "out" / (std::string(which) + ".txt")), f);
        checkRules(r, {r / "out" / "first.txt", r / "out" / "second.txt", r / "out" / "finish.txt"}, log, f,
                   ownFolder ? &untouched : nullptr);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "second.txt", r / "out" / "finish.txt"});
        return f;
    }

    // ---- other orders, a clock, a stale read, another user, every answer ----

    // Kill after step k; the second program (another workstation on the same
    // data folder) goes the whole road before the first starts again and
    // finishes it. `night`: every program after the kill runs the next
    // morning (its clock past midnight, the machine's untouched).
    Findings orderAt(int k, bool night) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data", log = r / "out" / "steps.log", other = secondWorkstation(r);
        const std::vector<std::string> clock = night ? std::vector<std::string>{nextMorning()} : std::vector<std::string>{};
        const Ended first = run(r, road_.doings, log, r / "out" / "first.txt", k, false);
        if (!first.ended) f.add(kRunsEnd, "the run to be killed at step " + std::to_string(k) + " " + first.describe());
        const Ended second = run(other, join(clock, road_.doings), log, r / "out" / "second.txt");
        checkRunEnded("the second program", second, f);
        checkTold(r / "out" / "second.txt", "the second program", f);
        const auto before = folderDigest(data);
        const Ended restart = run(r, join(clock, road_.restart), log, r / "out" / "restart.txt");
        checkRunEnded("the start after the kill", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, join(clock, road_.finish), log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        const std::vector<stdfs::path> outcomes{r / "out" / "second.txt", r / "out" / "restart.txt",
                                                r / "out" / "finish.txt"};
        checkRules(r, outcomes, log, f);
        if (!f.empty()) showOutcomes(k, join({r / "out" / "first.txt"}, outcomes));
        return f;
    }

    // The second program reads (its `staleRead`) before step k of the first,
    // which then goes the whole road; then the second acts on what it read.
    Findings staleAt(int k) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path log = r / "out" / "steps.log", other = secondWorkstation(r);
        const Launch reader = launch(other, join(join(road_.staleRead, {"pause"}), road_.staleAct), log,
                                     r / "out" / "second.txt");
        const Launch first = launch(r, road_.doings, log, r / "out" / "first.txt", k - 1, k > 1);
        std::optional<Running> firstRunning;
        if (k > 1) {
            firstRunning.emplace(first);
            if (!firstRunning->waitHeld()) f.add(kRunsEnd, "the first program never reached step " + std::to_string(k - 1));
        }
        Running second(reader);
        const bool paused = second.waitHeld();
        if (!paused) f.add(kRunsEnd, "the second program ended before it read");
        if (firstRunning) {
            firstRunning->letGo();
            checkRunEnded("the first program", firstRunning->wait(), f);
        } else {
            checkRunEnded("the first program", runToEnd(first), f);
        }
        if (paused) second.letGo();
        checkRunEnded("the second program", second.wait(), f);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkTold(r / "out" / "first.txt", "the first program", f);
        checkTold(r / "out" / "second.txt", "the second program", f);
        const std::vector<stdfs::path> outcomes{r / "out" / "first.txt", r / "out" / "second.txt",
                                                r / "out" / "finish.txt"};
        checkRules(r, outcomes, log, f);
        if (!f.empty()) showOutcomes(k, outcomes);
        return f;
    }

    // The second-program sweep with two users of the data folder's group:
    // the data folder laid out group-shared (with the setgid bit on its
    // folders, or without), the first program run by one user, held after
    // step k while the second, another user, goes the whole road, then
    // finishing it. Every file either made must be one the other can open.
    Findings secondUserAt(int k, bool setgidFolder, mode_t umask = 002) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data", log = r / "out" / "steps.log", other = secondWorkstation(r);
        shareWithGroup(r, setgidFolder);
        Launch first = launch(r, road_.doings, log, r / "out" / "first.txt", k, true);
        first.uid = kFirstUser;
        first.groups = {kPracticeGroup};
        Launch second = launch(other, road_.doings, log, r / "out" / "second.txt");
        second.uid = kSecondUser;
        second.groups = {kPracticeGroup};
        Launch finish = launch(r, road_.finish, log, r / "out" / "finish.txt");
        finish.uid = kFirstUser;
        finish.groups = {kPracticeGroup};
        first.umask = second.umask = finish.umask = umask;
        {
            Running running(first);
            if (running.waitHeld()) {
                checkRunEnded("the second program", runToEnd(second), f);
                running.letGo();
            }
            checkRunEnded("the first program", running.wait(), f);
        }
        checkRunEnded("the run that finishes the road", runToEnd(finish), f);
        checkTold(r / "out" / "first.txt", "the first program", f);
        checkTold(r / "out" / "second.txt", "the second program", f);
        const std::vector<stdfs::path> outcomes{r / "out" / "first.txt", r / "out" / "second.txt",
                                                r / "out" / "finish.txt"};
        checkRules(r, outcomes, log, f);
        checkFolderGroupShared(data, kPracticeGroup, f);
        if (!f.empty()) showOutcomes(k, outcomes);
        return f;
    }

    // Killed after step k as the kill sweep does; then every question the
    // start or the run that finishes asked (or the killed run before its
    // kill) is answered once each other way it offers, in a run of its own
    // over a fresh installation killed at the same step, with the road that
    // follows.
    Findings answersAt(int k) {
        Findings f;
        std::vector<std::pair<int, std::string>> asked;  // which program (0 first, 1 restart, 2 finish), question
        {
            Findings base = killWithAnswers(k, {}, &asked);
            for (auto& x : base.list) f.add(x.rule, x.what);
        }
        const char* show = std::getenv("QM_SWEEP_SHOW_STEPS");
        for (const auto& [which, question] : asked) {
            if (show && *show && std::string(show) != "0")
                std::printf("[sweep] %s k=%d asked in run %d: %s\n", road_.name.c_str(), k, which, question.c_str());
            const auto bar = question.find(" | ");
            std::stringstream offered(question.substr(0, bar));
            const std::string text = question.substr(bar + 3);
            for (std::string reply; std::getline(offered, reply, '/');) {
                if (reply == carefulReply(question.substr(0, bar), text)) continue;
                std::vector<std::vector<std::string>> answers(3);
                // The question's lead: its text up to the first digit (a count may differ run to run).
                answers[static_cast<std::size_t>(which)] = {"answer=" + reply + ":" + leadOf(text)};
                Findings g = killWithAnswers(k, answers, nullptr);
                for (auto& x : g.list) f.add(x.rule, "answered " + reply + " to '" + leadOf(text) + "': " + x.what);
            }
        }
        return f;
    }

    // The power sweep's states, each a sweep of its own: "power" (names
    // undone), "power kept" (names kept, data at its last flush) and "power
    // rename" (names kept, a rename over a file flushing its data).
    // Every state is tried but those a road keeps out (`statesKeptOut`);
    // QM_SWEEP_POWER_STATES ("power,power kept", or "all") names those to
    // try instead.
    int shares_ = 1;  // how many states share the power or fault sweep's stride
    static const std::vector<std::pair<std::string, PowerState>>& powerStates() {
        static const std::vector<std::pair<std::string, PowerState>> all{
            {"power", PowerState::NamesUndone},
            {"power kept", PowerState::NamesKept},
            {"power rename", PowerState::RenameOverFlushes}};
        return all;
    }

    // Runs the sweep over its steps, compares with the known faults, and
    // fails on what is not known. Returns the figures. The power sweep runs
    // each of its states (`powerStates`): in a run of the suite each takes a
    // share of the power sweep's steps (every third of its stride's, by
    // turns, the ends to the first), at every step each.
    void sweep(const std::string& which) {
        if (which == "power" || which == "fault") {
            // The states chosen share the sweep's stride, by turns.
            std::vector<std::string> states;
            if (which == "power")
                for (const auto& st : powerStates())
                    if (chosen("QM_SWEEP_POWER_STATES", st.first, road_.statesKeptOut)) states.push_back(st.first);
            if (which == "fault")
                for (const auto& kind : faultKinds())
                    if (chosen("QM_SWEEP_FAULT_KINDS", kind, road_.statesKeptOut)) states.push_back(kind);
            shares_ = static_cast<int>(states.size());
            for (std::size_t i = 0; i < states.size(); ++i) sweepOne(states[i], static_cast<int>(i), which);
            return;
        }
        sweepOne(which, -1, which);
    }
    // Unset, every state but those the road keeps out (`statesKeptOut`);
    // "all", every state; else those the list names.
    static bool chosen(const char* setting, const std::string& which, const std::set<std::string>& keptOut = {}) {
        const char* v = std::getenv(setting);
        if (!v || !*v) return !keptOut.count(which);
        if (std::string(v) == "all") return true;
        std::stringstream list(v);
        for (std::string s; std::getline(list, s, ',');)
            if (s == which) return true;
        return false;
    }
    // The modes of an office's environment, run when named (see above).
    static bool officeMode(const std::string& which) {
        return which == "second user umask 022" || which == "second user umask 077" || which == "same pid" ||
               which == "same host";
    }
    // `share`: the index of a power state or a fault's kind sharing the
    // stride of the sweep `whole` ("power", "fault"; -1: the sweep takes its
    // stride whole).
    void sweepOne(const std::string& which, int share, const std::string& whole) {
        if (officeMode(which)) {
            if (!officeNamed(which))
                GTEST_SKIP() << "an office's environment that QM_SWEEP_OFFICE leaves out: '" << which << "'";
            if (::geteuid() != 0) GTEST_SKIP() << "another user, or a machine of its own, needs the tests to run as root";
        }
        SweepResult& res = resultOf(which);
        ASSERT_GT(res.n, 0) << road_.name << ": the clean run counted no step";
        const auto started = std::chrono::steady_clock::now();
        int stride = strideFor(whole, res.n);
        int offset = static_cast<int>(road_.name.size()) + sweepOffset();
        const int shares = shares_;
        if (share >= 0 && stride > 1) {
            offset += share * stride;
            stride *= shares;
        }
        const bool ends = share <= 0;
        for (int k : stepsToTry(res.n, stride, offset, ends)) {
            if ((which == "fault" && !failable(k)) || (which == "fault lasts" && !failable(k, true))) continue;
            Findings f = runAt(which, k);
            ++res.runs;
            if (!f.empty()) res.failed[k] = f;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string unknown, gone, seen;
        auto knownAt = [&](const KnownFault& kf, int k) {
            if (!kf.covers(road_.name, which, k) || !kf.coversStep(stepName(k))) return false;
            if (kf.fromStep.empty()) return true;
            int first = 0, last = 0;
            for (int i = 1; i <= res.n && !last; ++i) {
                if (!first && std::regex_search(stepName(i), std::regex(kf.fromStep))) first = i;
                if (first && std::regex_search(stepName(i), std::regex(kf.toStep.empty() ? "$^" : kf.toStep)))
                    last = i;
            }
            return first && first <= k && k <= (last ? last : res.n);
        };
        auto isKnown = [&](int k, const Finding& finding) {
            for (const auto& kf : known_)
                if (knownAt(kf, k) && kf.rule == finding.rule && kf.coversFinding(finding.what)) return true;
            return false;
        };
        for (const auto& [k, f] : res.failed) {
            int shown = 0;
            for (const auto& finding : f.list) {
                // A run that broke a rule for many rows shows the first few.
                if (++shown > 6) {
                    (isKnown(k, finding) ? seen : unknown) +=
                        "  k=" + std::to_string(k) + " ... and " + std::to_string(f.list.size() - 6) + " more\n";
                    break;
                }
                const std::string line = "  k=" + std::to_string(k) + " (" + stepName(k) + ") [" + finding.rule +
                                         "] " + finding.what + "\n";
                if (isKnown(k, finding)) seen += line;
                else unknown += line;
            }
        }
        std::string everyStepEntries;
        for (const auto& kf : known_) {
            if (kf.road != road_.name || kf.sweep != which) continue;
            // An entry names its steps or its answer, never every step.
            if (kf.from <= 1 && kf.to >= res.n && kf.steps.empty() && kf.answer.empty() && kf.fromStep.empty())
                everyStepEntries += "  [" + kf.rule + "] " + kf.fault + "\n";
            bool shows = false, tried = false;
            for (const auto& [k, f] : res.failed)
                for (const auto& finding : f.list)
                    shows = shows || (knownAt(kf, k) && kf.rule == finding.rule && kf.coversFinding(finding.what));
            for (int k : stepsToTry(res.n, stride, offset, ends))
                tried = tried || (knownAt(kf, k) && (which != "fault" || failable(k)) &&
                                  (which != "fault lasts" || failable(k, true)));
            if (tried && !shows)
                gone += "  k=" + std::to_string(kf.from) + ".." + std::to_string(kf.to) + " [" + kf.rule + "] " +
                        kf.fault + "\n";
        }
        const std::string repeat = "QM_SWEEP_OFFSET=" + std::to_string(sweepOffset()) +
                                   " QM_RANDOM_SEED=" + std::to_string(random_inputs::runSeed());
        std::printf("[sweep] road %s, %s sweep: n=%d steps, %d runs (stride %d, offset %d: %s repeats it), %zu "
                    "failed, %.1f s\n",
                    road_.name.c_str(), which.c_str(), res.n, res.runs, everyStep() ? 1 : stride, offset,
                    repeat.c_str(), res.failed.size(), seconds);
        if (share >= 0 && whole == "power")
            for (const auto& [name, state] : powerStates())
                if (name == which)
                    std::printf("[sweep] road %s, %s sweep: the power cut's state: %s\n", road_.name.c_str(),
                                which.c_str(), powerStateName(state));
        if (!seen.empty()) std::printf("[sweep] known faults seen:\n%s", seen.c_str());
        if (!gone.empty())
            std::printf("[sweep] known faults that no longer show (remove their entries):\n%s", gone.c_str());
        EXPECT_TRUE(unknown.empty()) << road_.name << ", " << which << " sweep over " << res.n << " steps ("
                                     << repeat << " repeats it): rules broken\n" << unknown;
        EXPECT_TRUE(everyStepEntries.empty()) << road_.name << ", " << which
                                              << " sweep: known faults that name every step (name their steps or "
                                                 "answer):\n" << everyStepEntries;
    }

    const SweepResult& killResult() const { return result_.kill; }
    const SweepResult& secondResult() const { return result_.second; }
    const SweepResult& secondFolderResult() const { return result_.secondFolder; }
    const SweepResult& powerResult() const { return result_.power; }
    const SweepResult& faultResult() const { return result_.fault; }

private:
    // The users of the second-user sweep: two uids, each with a group of its
    // own, both in the practice's group, which owns the data folder.
    static constexpr uid_t kFirstUser = 2001, kSecondUser = 2002;
    static constexpr gid_t kPracticeGroup = 3000;
    // The machines the programs of a run are on: this one's, each in a
    // sandbox of its own ("same pid"), or two cloned machines ("same host").
    enum class Machines { Shared, Sandboxed, Cloned };
    Machines machines_ = Machines::Shared;

    SweepResult& resultOf(const std::string& which) {
        if (which == "kill") return result_.kill;
        if (which == "power") return result_.power;
        if (which == "fault") return result_.fault;
        if (which == "second folder") return result_.secondFolder;
        if (which == "second") return result_.second;
        SweepResult& res = moreResults_[which];
        res.n = result_.kill.n;
        return res;
    }
    // A sweep of the suite tries a score of steps at most, however long its
    // road (the steps grow as the hook counts more calls): the road's stride
    // grows to keep the runs under the cap, and the offset, which moves each
    // hour, tries the other steps in later runs of the suite. A run with a
    // second program costs three times a kill's (it waits out a held
    // program's lock), so those modes try fewer steps a run of the suite.
    // Every step of every mode is the every-step run's (QM_SWEEP_EVERY_STEP).
    int strideFor(const std::string& which, int n) const {
        const int cap = which == "kill" ? 10 : 3;
        return std::max(strideOf(which), (n + cap - 1) / cap);
    }
    int strideOf(const std::string& which) const {
        if (auto it = road_.modeStride.find(which); it != road_.modeStride.end()) return it->second;
        if (which == "power" || which == "fault") {
            const int own = which == "power" ? road_.powerStride : road_.faultStride;
            return own > 0 ? own : road_.stride;
        }
        return which != "kill" && road_.secondStride > 0 ? road_.secondStride : road_.stride;
    }
    Findings runAt(const std::string& which, int k) {
        if (which == "kill") return killAt(k);
        for (const auto& [name, state] : powerStates())
            if (which == name) return powerAtIn(k, state);
        if (which == "fault" || which == "fault lasts" || which == "fault call")
            return faultWith(k, which == "fault lasts", which == "fault call");
        if (which == "second" || which == "second folder") return secondAt(k, which == "second folder");
        if (which == "order" || which == "night") return orderAt(k, which == "night");
        if (which == "stale") return staleAt(k);
        if (which == "second user" || which == "second user setgid") return secondUserAt(k, which != "second user");
        if (which == "second user umask 022" || which == "second user umask 077")
            return secondUserAt(k, true, which.back() == '2' ? 022 : 077);
        if (which == "same pid" || which == "same host") {
            // The runs of this step on sandboxes or cloned machines.
            struct Back {
                Machines& m;
                ~Back() { m = Machines::Shared; }
            } back{machines_};
            machines_ = which == "same pid" ? Machines::Sandboxed : Machines::Cloned;
            return which == "same pid" ? killAt(k) : secondAt(k);
        }
        if (which == "answers") return answersAt(k);
        Findings f;
        f.add(kRunsEnd, "no sweep called '" + which + "'");
        return f;
    }

    template <typename T>
    static std::vector<T> join(std::vector<T> a, const std::vector<T>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // The second workstation of an installation: its own settings naming the
    // same data folder.
    static stdfs::path secondWorkstation(const stdfs::path& r) {
        const stdfs::path other = r / "other";
        stdfs::create_directories(other);
        stdfs::copy_file(r / "registry", other / "registry", stdfs::copy_options::overwrite_existing);
        return other;
    }

    // The program's clock argument for the next morning: past the coming
    // midnight, at seven.
    static std::string nextMorning() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const long untilMidnight = 86400L - (local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec);
        return "clock+" + std::to_string(untilMidnight + 7 * 3600L);
    }

    // The installation laid out for two users of one practice group: the
    // data folder the first user's (who installed it) in the group, its
    // files group-writable (its folders with the setgid bit, or without),
    // each workstation's settings its user's,
    // the sweep's own files open to both; so too the folders beside the data
    // folder that every workstation shares (the road's `alsoCounted`).
    void shareWithGroup(const stdfs::path& r, bool setgidFolder) const {
        ::chmod(r.c_str(), 0755);
        // Each workstation's own files (its settings and their lock) its user's.
        for (const auto& [folder, user] : {std::pair{r, kFirstUser}, std::pair{r / "other", kSecondUser}}) {
            if (::chown(folder.c_str(), user, user) != 0)
                throw std::runtime_error("the sweep cannot hand the installation to its users");
            for (const auto& entry : stdfs::directory_iterator(folder))
                if (entry.is_regular_file() && ::chown(entry.path().c_str(), user, user) != 0)
                    throw std::runtime_error("the sweep cannot hand the installation to its users");
        }
        ::chmod((r / "out").c_str(), 01777);
        for (const char* name : {"steps.log", "first.txt", "second.txt", "finish.txt"}) {
            const stdfs::path file = r / "out" / name;
            std::ofstream(file, std::ios::app).close();
            ::chmod(file.c_str(), 0666);
        }
        const auto share = [&](const stdfs::path& p, bool folder) {
            if (::chown(p.c_str(), kFirstUser, kPracticeGroup) != 0) return;
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) return;
            mode_t mode = (st.st_mode & 07777) | S_IRGRP | S_IWGRP;
            if (folder) mode |= S_IXGRP | (setgidFolder ? S_ISGID : 0);
            ::chmod(p.c_str(), mode);
        };
        std::vector<stdfs::path> shared{r / "data"};
        for (const auto& also : road_.alsoCounted) shared.push_back(r / also);
        for (const auto& folder : shared) {
            share(folder, true);
            std::error_code ec;
            for (auto it = stdfs::recursive_directory_iterator(folder, ec); it != stdfs::recursive_directory_iterator();
                 it.increment(ec))
                if (!it->is_symlink(ec)) share(it->path(), it->is_directory(ec));
        }
    }

    // The careful user's answer of a question offering `offered`
    // ("Yes/No", ...): the program's default.
    static std::string carefulReply(const std::string& offered, const std::string& text) {
        if (text == "askUnsent") return "No";
        if (offered.rfind("Abort/", 0) == 0) return "Abort";
        if (offered.rfind("Yes/", 0) == 0) return "Yes";
        if (offered == "Retry/Cancel") return "Cancel";
        return "OK";
    }
    static std::string leadOf(const std::string& text) {
        std::string lead = text.substr(0, text.find_first_of("0123456789"));
        if (lead.size() > 80) lead.resize(80);
        return lead;
    }

    // One kill at k, its start and the road finished, with answers chosen
    // for the killed run, the start and the finish (by index); the questions
    // asked, when `asked` is given.
    Findings killWithAnswers(int k, const std::vector<std::vector<std::string>>& answers,
                             std::vector<std::pair<int, std::string>>* asked) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data", log = r / "out" / "steps.log";
        const auto chosen = [&](std::size_t i) { return i < answers.size() ? answers[i] : std::vector<std::string>{}; };
        const Ended first = run(r, join(chosen(0), road_.doings), log, r / "out" / "first.txt", k, false);
        if (!first.ended) f.add(kRunsEnd, "the run to be killed at step " + std::to_string(k) + " " + first.describe());
        const auto before = folderDigest(data);
        const Ended restart = run(r, join(chosen(1), {"start"}), log, r / "out" / "restart.txt");
        checkRunEnded("the start after the kill", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, join(chosen(2), road_.finish), log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        std::vector<stdfs::path> outcomes{r / "out" / "first.txt", r / "out" / "restart.txt",
                                          r / "out" / "finish.txt"};
        // An answer other than the careful one is followed by the road once
        // more, as a user who declined goes it again later (a second New
        // File, a second Get Claims): what the answer left must let it end
        // as the clean run did.
        const bool answeredOtherwise =
            std::any_of(answers.begin(), answers.end(), [](const auto& a) { return !a.empty(); });
        if (answeredOtherwise) {
            const Ended follow = run(r, road_.finish, log, r / "out" / "follow.txt");
            checkRunEnded("the road that follows the answer", follow, f);
            outcomes.push_back(r / "out" / "follow.txt");
        }
        // A No to "Claim File May Have Been Sent" marks the file sent on
        // the user's word, though the clean run may have left it waiting
        // (its board died before it answered the end too): its sent marks
        // may differ from the clean run's, and must agree with each other.
        markedSentByTheUser_ = std::any_of(answers.begin(), answers.end(), [](const auto& a) {
            return std::any_of(a.begin(), a.end(), [](const std::string& x) {
                return x.rfind(std::string("answer=No:") + batch::kMayHaveBeenSentTitle + " | ", 0) == 0;
            });
        });
        checkRules(r, {outcomes.begin() + 1, outcomes.end()}, log, f);
        markedSentByTheUser_ = false;
        if (asked) {
            std::set<std::string> seen;
            for (int i = 0; i < 3; ++i)
                for (const auto& [kind, text] : readOutcome(outcomes[static_cast<std::size_t>(i)]).lines)
                    if (kind == "asked" && seen.insert(std::to_string(i) + text).second) asked->push_back({i, text});
        }
        if (!f.empty()) showOutcomes(k, outcomes);
        return f;
    }

    // The files the clean run's steps write that its end leaves (their names,
    // in lower case), and the folders its steps make (under the root): what
    // a box telling a carrier incomplete may name.
    void learnRoadFiles(const stdfs::path& r) {
        auto lower = [](std::string t) {
            for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return t;
        };
        std::set<std::string> kept;
        std::error_code ec;
        for (auto it = stdfs::recursive_directory_iterator(r / "data", ec); it != stdfs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file(ec)) kept.insert(lower(it->path().filename().string()));
        roadFiles_.clear();
        roadFolders_.clear();
        for (const auto& step : result_.kill.stepNames) {
            // "<k> <call> <path>[ -> <path>]", relative to the root
            const auto a = step.find(' '), b = step.find(' ', a + 1);
            if (b == std::string::npos) continue;
            const std::string call = step.substr(a + 1, b - a - 1);
            std::string paths = step.substr(b + 1);
            for (std::size_t arrow; (arrow = paths.find(" -> ")) != std::string::npos; paths.replace(arrow, 4, "\n")) {}
            std::stringstream list(paths);
            // A folder made aside and renamed into place is the road's too.
            bool madeFolderMoved = false;
            for (std::string p; std::getline(list, p);) {
                if (call == "mkdir" || call == "mkdtemp" || madeFolderMoved) roadFolders_.insert(p);
                madeFolderMoved = call == "rename" && roadFolders_.count(p) > 0;
                const std::string name = lower(stdfs::path(p).filename().string());
                if (kept.count(name)) roadFiles_.insert(name);
            }
        }
    }

    // What a start right after the road run whole changes in the data folder,
    // on an installation of its own.
    void measureEverydayStart() {
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        runProgram(r, road_.doings, r / "out" / "road.txt");
        // What differs between two clean runs holds when the road ran.
        clean_.volatileColumns = volatileColumnsBetween(clean_, readRoadState(r / "data"));
        const auto before = folderDigest(r / "data");
        runProgram(r, road_.restart, r / "out" / "start.txt");
        everydayStart_ = digestChangeSet(before, folderDigest(r / "data"));
    }

    // A fresh installation in `root`: laid out, then started once as a user
    // would before the road (the first start settles the new installation).
    stdfs::path layOut(const stdfs::path& root) {
        stdfs::create_directories(root / "out");
        road_.lay(root);
        runProgram(root, road_.restart, root / "out" / "prepare.txt");
        return root;
    }

    Launch launch(const stdfs::path& root, const std::vector<std::string>& doings, const stdfs::path& log,
                  const stdfs::path& outcome, long stopAt = 0, bool hold = false) const {
        Launch l;
        l.root = root;
        l.doings = doings;
        l.counted = {dataOf(root)};
        for (const auto& also : road_.alsoCounted)
            l.counted.push_back((root.filename() == "other" ? root.parent_path() : root) / also);
        l.log = log;
        l.outcome = outcome;
        l.stopAt = stopAt;
        l.hold = hold;
        l.countedChildren = road_.countedChildren;
        // The settings store (and its temporary files) counts too, outside.
        l.also = {root / "registry", root / ".qm-"};
        if (machines_ != Machines::Shared) {
            l.ownPidSpace = true;
            if (machines_ == Machines::Cloned) {
                // The second workstation's machine is the first's clone.
                l.hostName = "qm-office-pc";
                l.bootId = root.filename() == "other" ? "0b0c1dd2-0000-4000-8000-00000000000b"
                                                      : "0a0c1dd2-0000-4000-8000-00000000000a";
            }
        }
        return l;
    }
    Ended run(const stdfs::path& root, const std::vector<std::string>& doings, const stdfs::path& log,
              const stdfs::path& outcome, long stopAt = 0, bool hold = false) const {
        return runToEnd(launch(root, doings, log, outcome, stopAt, hold));
    }
    // A run whose steps are not counted.
    void runProgram(const stdfs::path& root, const std::vector<std::string>& doings, const stdfs::path& outcome) {
        Launch l = launch(root, doings, root / "out" / "uncounted.log", outcome);
        const Ended e = runToEnd(l);
        ASSERT_TRUE(e.ended && e.exitCode == 0) << road_.name << ": " << e.describe();
    }
    // The data folder the settings of `root` name (the second workstation's
    // settings name the first's).
    static stdfs::path dataOf(const stdfs::path& root) {
        // (A second workstation laid out with a data folder of its own uses it.)
        if (root.filename() == "other" && stdfs::exists(root / "data")) return root / "data";
        return root.filename() == "other" ? root.parent_path() / "data" : root / "data";
    }
    static std::vector<stdfs::path> allowedOutside(const stdfs::path& root) {
        // The settings store, written aside (".qm-*.tmp") and renamed into place.
        return {root / "registry", root / "other" / "registry", root / "out", root / ".qm-", root / "other" / ".qm-"};
    }
    static void relativise(std::string& line, const stdfs::path& root) {
        const std::string r = root.string() + "/";
        for (std::size_t at; (at = line.find(r)) != std::string::npos;) line.erase(at, r.size());
    }
    std::string stepName(int k) const {
        if (k < 1 || k > static_cast<int>(result_.kill.stepNames.size())) return "?";
        const std::string& s = result_.kill.stepNames[static_cast<std::size_t>(k - 1)];
        return s.substr(s.find(' ') + 1);
    }
    // The call of step k ("write", "rename", ...), as the clean run counted it.
    std::string stepCall(int k) const {
        const std::string name = stepName(k);
        return name == "?" ? std::string() : name.substr(0, name.find(' '));
    }

    void checkTold(const stdfs::path& outcomeFile, const std::string& which, Findings& f) {
        // A run of claim files refused or stopped names why (checked with the
        // failures below); a search that found files but ran none of them
        // was told so.
        const Outcome o = readOutcome(outcomeFile);
        bool box = false;
        for (const auto& [kind, text] : o.lines) {
            if (kind == "box") box = true;
            if (kind == "end" && text.find("AlreadyRunning") != std::string::npos && !box)
                f.add(kSecondIsTold, which + " ended '" + text + "' without a word");
        }
    }

    bool markedSentByTheUser_ = false;  // the run checked was told the carrier has a file in doubt
    void checkRules(const stdfs::path& root, const std::vector<stdfs::path>& outcomes, const stdfs::path& log,
                    Findings& f, const RoadState* untouchedOther = nullptr) {
        const stdfs::path data = root / "data";
        if (untouchedOther) {
            checkRulesOverTwoFolders(root, *untouchedOther, f);
            checkNothingOutside(readStepLog(log), allowedOutside(root), f);
            for (const auto& o : outcomes) {
                const Outcome told = readOutcome(o);
                checkNoFailureAsSuccess(o.filename().string(), told, f);
                checkStartTellsTrue(o.stem().string(), told, root, roadFiles_, roadFolders_, f);
            }
            if (road_.extra) road_.extra(data, f);
            if (road_.extraOfRoot) road_.extraOfRoot(root, f);
            return;
        }
        const RoadState now = readRoadState(data);
        checkOneFilePerClaim(data, clean_, now, f);
        checkBilledOnce(data, clean_, now, f);
        if (markedSentByTheUser_) {
            RoadState clean = clean_;
            for (const char* column : {"STATUS.STATUS", "STATUS.SENT", "History.DATE_SENT", "HISTORY.DATE_SENT"})
                clean.volatileColumns.insert(column);
            checkTablesWhole(clean, now, f, road_.ownTables);
        } else {
            checkTablesWhole(clean_, now, f, road_.ownTables);
        }
        checkNothingOutside(readStepLog(log), allowedOutside(root), f);
        checkOutboxWhole(data, f);
        for (const auto& o : outcomes) {
            const Outcome told = readOutcome(o);
            checkNoFailureAsSuccess(o.filename().string(), told, f);
            checkStartTellsTrue(o.stem().string(), told, root, roadFiles_, roadFolders_, f);
        }
        if (road_.extra) road_.extra(data, f);
        if (road_.extraOfRoot) road_.extraOfRoot(root, f);
    }

    // QM_SWEEP_SHOW_STEPS set: what each program of a run that broke a rule showed.
    void showOutcomes(int k, const std::vector<stdfs::path>& outcomes) const {
        const char* show = std::getenv("QM_SWEEP_SHOW_STEPS");
        if (!show || !*show || std::string(show) == "0") return;
        for (const auto& o : outcomes)
            for (const auto& line : linesOf(o))
                std::printf("[sweep] %s k=%d %s: %s\n", road_.name.c_str(), k, o.stem().c_str(), line.c_str());
    }

    // The rules over the first data folder and a second one of its own on the
    // same practice: what the clean run left in the first, and the second as
    // laid out, against both together.
    void checkRulesOverTwoFolders(const stdfs::path& root, const RoadState& untouchedOther, Findings& f) {
        const stdfs::path data = root / "data", otherData = root / "other" / "data";
        const RoadState clean = mergedRoadState(clean_, untouchedOther);
        const RoadState now = mergedRoadState(readRoadState(data), readRoadState(otherData));
        checkOneFilePerClaim(data, clean, now, f);
        checkOneFilePerClaim(otherData, RoadState{}, RoadState{}, f);  // its finished files in its out-box
        checkBilledOnce(data, clean, now, f);
        checkBilledOnce(otherData, now, now, f);  // its history rows' files
        checkTablesWhole(clean, now, f);
        checkOutboxWhole(data, f);
        checkOutboxWhole(otherData, f);
    }

    // The figures countSteps leaves, as a record of the count cache.
    std::string writtenCount() const {
        count_cache::Writer w;
        w.number(result_.kill.n);
        w.texts(result_.kill.stepNames);
        w.texts(everydayStart_);
        w.number(static_cast<long long>(clean_.claimFiles.size()));
        for (const auto& [claim, files] : clean_.claimFiles) {
            w.text(claim);
            w.number(files);
        }
        w.texts(clean_.history);
        w.number(static_cast<long long>(clean_.tableCounts.size()));
        for (const auto& [table, count] : clean_.tableCounts) {
            w.text(table);
            w.number(static_cast<long long>(count));
        }
        w.texts(clean_.unreadable);
        w.number(static_cast<long long>(clean_.tableRows.size()));
        for (const auto& [table, rows] : clean_.tableRows) {
            w.text(table);
            w.number(static_cast<long long>(rows.size()));
            for (const auto& row : rows) w.texts(row);
        }
        w.number(static_cast<long long>(clean_.tableColumns.size()));
        for (const auto& [table, columns] : clean_.tableColumns) {
            w.text(table);
            w.texts(columns);
        }
        w.texts(clean_.volatileColumns);
        w.texts(roadFiles_);
        w.texts(roadFolders_);
        return w.str();
    }
    // Takes the figures of a record; false (nothing taken) when it is
    // missing or not whole.
    bool readCount(const std::string& bytes) {
        if (bytes.empty()) return false;
        count_cache::Reader r(bytes);
        const int n = static_cast<int>(r.number());
        const std::vector<std::string> names = r.texts();
        const std::vector<std::string> everyday = r.texts();
        RoadState clean;
        for (long long i = 0, count = r.number(); r.ok() && i < count; ++i) {
            std::string claim = r.text();
            clean.claimFiles[claim] = static_cast<int>(r.number());
        }
        for (auto& h : r.texts()) clean.history.insert(std::move(h));
        for (long long i = 0, count = r.number(); r.ok() && i < count; ++i) {
            std::string table = r.text();
            clean.tableCounts[table] = static_cast<std::size_t>(r.number());
        }
        clean.unreadable = r.texts();
        for (long long i = 0, count = r.number(); r.ok() && i < count; ++i) {
            auto& rows = clean.tableRows[r.text()];
            for (long long j = 0, m = r.number(); r.ok() && j < m; ++j) rows.push_back(r.texts());
        }
        for (long long i = 0, count = r.number(); r.ok() && i < count; ++i) {
            std::string table = r.text();
            clean.tableColumns[table] = r.texts();
        }
        for (auto& c : r.texts()) clean.volatileColumns.insert(std::move(c));
        const std::vector<std::string> roadFiles = r.texts(), roadFolders = r.texts();
        if (!r.atEnd() || n <= 0 || static_cast<std::size_t>(n) != names.size()) return false;
        result_.kill.n = result_.second.n = result_.secondFolder.n = result_.power.n = result_.fault.n = n;
        result_.kill.stepNames = names;
        everydayStart_ = std::set<std::string>(everyday.begin(), everyday.end());
        clean_ = std::move(clean);
        roadFiles_ = std::set<std::string>(roadFiles.begin(), roadFiles.end());
        roadFolders_ = std::set<std::string>(roadFolders.begin(), roadFolders.end());
        counted_ = true;
        return true;
    }

    Road road_;
    std::vector<KnownFault> known_;
    bool counted_ = false;  // the clean run's figures are taken
    RoadState clean_;
    std::set<std::string> everydayStart_;  // what a start after the whole road changes
    std::set<std::string> roadFiles_, roadFolders_;  // see learnRoadFiles
    struct {
        SweepResult kill, second, secondFolder, power, fault;
    } result_;
    std::map<std::string, SweepResult> moreResults_;  // the other modes' figures
};

// A test suite over one road: its steps are counted once, before the suite's
// sweeps run.
template <Road (*MakeRoad)(), std::vector<KnownFault> (*Known)()>
class RoadSweepSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sweep_ = new RoadSweep(MakeRoad(), Known());
        const auto* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        sweep_->countStepsOnce(suite ? suite->name() : "");
    }
    static void TearDownTestSuite() {
        delete sweep_;
        sweep_ = nullptr;
    }
    static inline RoadSweep* sweep_ = nullptr;
};

// A suite whose every sweep is an office's environment (run when named):
// the road is counted only when one is swept (QM_SWEEP_OFFICE=none: none).
template <Road (*MakeRoad)(), std::vector<KnownFault> (*Known)()>
class OfficeSweepSuite : public RoadSweepSuite<MakeRoad, Known> {
protected:
    static void SetUpTestSuite() {
        const char* v = std::getenv("QM_SWEEP_OFFICE");
        if ((!v || std::string(v) != "none") && ::geteuid() == 0) RoadSweepSuite<MakeRoad, Known>::SetUpTestSuite();
    }
    void sweep(const std::string& which) {
        if (!officeNamed(which))
            GTEST_SKIP() << "an office's environment that QM_SWEEP_OFFICE leaves out: '" << which << "'";
        RoadSweepSuite<MakeRoad, Known>::sweep_->sweep(which);
    }
};

// Sets the data folder a settings store names.
inline void nameDataFolder(const stdfs::path& registry, const stdfs::path& data) {
    reg::Store store(registry);
    store.createKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zararudoru Ririvo\\Application Settings");
    const auto app = common::RegistryRoutines::at(store, common::kApplicationSettings);
    app.SetRegistryValue("DataPath", data.string(), reg::ValueType::String);
    app.SetRegistryValue("Splash", 0, reg::ValueType::DWord);
}

}  // namespace qm::sweep
