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
// as it was last flushed and each name change of a folder not flushed since
// is undone (`cutPower`), as a power cut may leave a journaling file system.
//
// The fault sweep: for each k the call of step k fails instead (a full disk,
// a folder the user cannot write, a failing disk: ENOSPC, EACCES and EIO by
// turns, `faultErrno`; QM_SWEEP_ERRNO names one for all), once; the program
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
// Known faults (mended elsewhere) are listed per road, sweep and step with the
// rule they break: the sweep fails on any other finding, and names a known
// fault that no longer shows so that its entry can go.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/registry_routines.h"
#include "platform/registry/registry.h"
#include "support/sweep/rules.h"
#include "support/sweep/sweep_runner.h"
#include "support/temp_folder.h"

namespace qm::sweep {

struct Road {
    std::string name;
    // Lays out an installation in `root` (empty, existing): <root>/data and
    // the settings store <root>/registry naming it.
    std::function<void(const stdfs::path& root)> lay;
    std::vector<std::string> doings;  // the road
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
};

// A fault not mended yet: the rule it breaks at the steps from..to of a sweep.
struct KnownFault {
    std::string road;
    std::string sweep;  // "kill", "power", "fault", "second" or "second folder"
    int from, to;
    std::string rule;
    std::string fault;  // what is wrong, in a few words
    bool covers(const std::string& r, const std::string& s, int k) const {
        return road == r && sweep == s && from <= k && k <= to;
    }
};

// A fault not mended yet that breaks its rule at steps all over the road (a
// power cut or a failed call anywhere in a stretch no flush or check guards).
inline KnownFault atAnyStep(std::string road, std::string sweep, std::string rule, std::string fault) {
    return {std::move(road), std::move(sweep), 1, 1 << 30, std::move(rule), std::move(fault)};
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
    RoadSweep(Road road, std::vector<KnownFault> known) : road_(std::move(road)), known_(std::move(known)) {}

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
        Findings f;
        checkNothingOutside(steps, allowedOutside(r), f);
        if (road_.extra) road_.extra(r / "data", f);
        if (road_.extraOfRoot) road_.extraOfRoot(r, f);
        ASSERT_TRUE(f.empty()) << road_.name << ": the clean run\n" << f.text();
        ASSERT_GT(result_.kill.n, 0) << road_.name << ": the road made no step";
        measureEverydayStart();  // lays out anew: after the clean run's checks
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
        const Ended restart = run(r, {"start"}, log, r / "out" / "restart.txt");
        checkRunEnded("the start after the kill", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkRules(r, {r / "out" / "restart.txt", r / "out" / "finish.txt"}, log, f);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"});
        return f;
    }

    // Kill after step k and cut the power: what was not flushed is lost; start
    // again, finish the road.
    Findings powerAt(int k) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        Launch cut = launch(r, road_.doings, log, r / "out" / "first.txt", k);
        cut.power = r / "out" / "power";
        const Ended first = runToEnd(cut);
        if (!first.ended) f.add(kRunsEnd, "the run to be cut at step " + std::to_string(k) + " " + first.describe());
        std::vector<stdfs::path> folders = cut.counted;
        const auto lost = cutPower(cut.power, folders, cut.also);
        {
            std::ofstream out(r / "out" / "first.txt", std::ios::app);
            for (const auto& l : lost) out << "power\t" << l << "\n";
        }
        const auto before = folderDigest(data);
        const Ended restart = run(r, {"start"}, log, r / "out" / "restart.txt");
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
        const bool onName = call == "create" || call == "create-unnamed" || call == "truncate" || call == "mkstemp" ||
                            call == "mkdtemp" || call == "rename" || call == "unlink" || call == "link" ||
                            call == "mkdir" || call == "rmdir" || call == "symlink";
        return chosen == "EACCES" && !onName ? "ENOSPC" : chosen;
    }
    // Whether the call of step k can be made to fail.
    bool failable(int k) const {
        const std::string call = stepCall(k);
        return !call.empty() && call != "pgsend" && call != "fwrite" && call != "fflush" && call != "fclose" &&
               call.rfind("fclose[", 0) != 0;
    }

    // The call of step k fails (once); the program goes on to its end and
    // must have told the user; then it starts again and the road is finished.
    Findings faultAt(int k) {
        Findings f;
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        const stdfs::path data = r / "data";
        const stdfs::path log = r / "out" / "steps.log";
        Launch l = launch(r, road_.doings, log, r / "out" / "first.txt", k);
        l.failErrno = faultErrno(k);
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
        const Ended restart = run(r, {"start"}, log, r / "out" / "restart.txt");
        checkRunEnded("the start after the failed call", restart, f);
        checkStartupTells(before, folderDigest(data), readOutcome(r / "out" / "restart.txt"), f, everydayStart_);
        const Ended finish = run(r, road_.finish, log, r / "out" / "finish.txt");
        checkRunEnded("the run that finishes the road", finish, f);
        checkRules(r, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"}, log, f);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "restart.txt", r / "out" / "finish.txt"});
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
            runProgram(other, {"start"}, r / "out" / "prepare-other.txt");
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
        checkRules(r, {r / "out" / "first.txt", r / "out" / "second.txt", r / "out" / "finish.txt"}, log, f,
                   ownFolder ? &untouched : nullptr);
        if (!f.empty()) showOutcomes(k, {r / "out" / "first.txt", r / "out" / "second.txt", r / "out" / "finish.txt"});
        return f;
    }

    // Runs the sweep over its steps, compares with the known faults, and
    // fails on what is not known. Returns the figures.
    void sweep(const std::string& which) {
        SweepResult& res = which == "kill"            ? result_.kill
                           : which == "power"         ? result_.power
                           : which == "fault"         ? result_.fault
                           : which == "second folder" ? result_.secondFolder
                                                      : result_.second;
        ASSERT_GT(res.n, 0) << road_.name << ": the clean run counted no step";
        const auto started = std::chrono::steady_clock::now();
        int stride = which != "kill" && road_.secondStride > 0 ? road_.secondStride : road_.stride;
        if (which == "power" || which == "fault") {
            const int own = which == "power" ? road_.powerStride : road_.faultStride;
            stride = own > 0 ? own : road_.stride;
        }
        const int offset = static_cast<int>(road_.name.size()) + sweepOffset();
        for (int k : stepsToTry(res.n, stride, offset)) {
            if (which == "fault" && !failable(k)) continue;
            Findings f = which == "kill"    ? killAt(k)
                         : which == "power" ? powerAt(k)
                         : which == "fault" ? faultAt(k)
                                            : secondAt(k, which == "second folder");
            ++res.runs;
            if (!f.empty()) res.failed[k] = f;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string unknown, gone, seen;
        for (const auto& [k, f] : res.failed) {
            std::set<std::string> knownRules;
            for (const auto& kf : known_)
                if (kf.covers(road_.name, which, k)) knownRules.insert(kf.rule);
            int shown = 0;
            for (const auto& finding : f.list) {
                // A run that broke a rule for many rows shows the first few.
                if (++shown > 6) {
                    (knownRules.count(finding.rule) ? seen : unknown) +=
                        "  k=" + std::to_string(k) + " ... and " + std::to_string(f.list.size() - 6) + " more\n";
                    break;
                }
                const std::string line = "  k=" + std::to_string(k) + " (" + stepName(k) + ") [" + finding.rule +
                                         "] " + finding.what + "\n";
                if (knownRules.count(finding.rule)) seen += line;
                else unknown += line;
            }
        }
        for (const auto& kf : known_) {
            if (kf.road != road_.name || kf.sweep != which) continue;
            bool shows = false, tried = false;
            for (const auto& [k, f] : res.failed) shows = shows || (kf.covers(road_.name, which, k) && f.rules().count(kf.rule));
            for (int k : stepsToTry(res.n, stride, offset))
                tried = tried || (kf.covers(road_.name, which, k) && (which != "fault" || failable(k)));
            if (tried && !shows)
                gone += "  k=" + std::to_string(kf.from) + ".." + std::to_string(kf.to) + " [" + kf.rule + "] " +
                        kf.fault + "\n";
        }
        std::printf("[sweep] road %s, %s sweep: n=%d steps, %d runs (stride %d, offset %d: QM_SWEEP_OFFSET=%d repeats "
                    "it), %zu failed, %.1f s\n",
                    road_.name.c_str(), which.c_str(), res.n, res.runs, everyStep() ? 1 : stride, offset,
                    sweepOffset(), res.failed.size(), seconds);
        if (!seen.empty()) std::printf("[sweep] known faults seen:\n%s", seen.c_str());
        if (!gone.empty())
            std::printf("[sweep] known faults that no longer show (remove their entries):\n%s", gone.c_str());
        EXPECT_TRUE(unknown.empty()) << road_.name << ", " << which << " sweep over " << res.n
                                     << " steps: rules broken\n" << unknown;
    }

    const SweepResult& killResult() const { return result_.kill; }
    const SweepResult& secondResult() const { return result_.second; }
    const SweepResult& secondFolderResult() const { return result_.secondFolder; }
    const SweepResult& powerResult() const { return result_.power; }
    const SweepResult& faultResult() const { return result_.fault; }

private:
    // What a start right after the road run whole changes in the data folder,
    // on an installation of its own.
    void measureEverydayStart() {
        testsupport::TempFolder root("qm-sweep");
        const stdfs::path r = layOut(root.path());
        runProgram(r, road_.doings, r / "out" / "road.txt");
        // What differs between two clean runs holds when the road ran.
        clean_.volatileColumns = volatileColumnsBetween(clean_, readRoadState(r / "data"));
        const auto before = folderDigest(r / "data");
        runProgram(r, {"start"}, r / "out" / "start.txt");
        everydayStart_ = digestChangeSet(before, folderDigest(r / "data"));
    }

    // A fresh installation in `root`: laid out, then started once as a user
    // would before the road (the first start settles the new installation).
    stdfs::path layOut(const stdfs::path& root) {
        stdfs::create_directories(root / "out");
        road_.lay(root);
        runProgram(root, {"start"}, root / "out" / "prepare.txt");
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

    void checkRules(const stdfs::path& root, const std::vector<stdfs::path>& outcomes, const stdfs::path& log,
                    Findings& f, const RoadState* untouchedOther = nullptr) {
        const stdfs::path data = root / "data";
        if (untouchedOther) {
            checkRulesOverTwoFolders(root, *untouchedOther, f);
            checkNothingOutside(readStepLog(log), allowedOutside(root), f);
            for (const auto& o : outcomes) checkNoFailureAsSuccess(o.filename().string(), readOutcome(o), f);
            if (road_.extra) road_.extra(data, f);
            return;
        }
        const RoadState now = readRoadState(data);
        checkOneFilePerClaim(data, clean_, now, f);
        checkBilledOnce(data, clean_, now, f);
        checkTablesWhole(clean_, now, f, road_.ownTables);
        checkNothingOutside(readStepLog(log), allowedOutside(root), f);
        checkOutboxWhole(data, f);
        for (const auto& o : outcomes) checkNoFailureAsSuccess(o.filename().string(), readOutcome(o), f);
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

    Road road_;
    std::vector<KnownFault> known_;
    RoadState clean_;
    std::set<std::string> everydayStart_;  // what a start after the whole road changes
    struct {
        SweepResult kill, second, secondFolder, power, fault;
    } result_;
};

// A test suite over one road: its steps are counted once, before the suite's
// sweeps run.
template <Road (*MakeRoad)(), std::vector<KnownFault> (*Known)()>
class RoadSweepSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sweep_ = new RoadSweep(MakeRoad(), Known());
        sweep_->countSteps();
    }
    static void TearDownTestSuite() {
        delete sweep_;
        sweep_ = nullptr;
    }
    static inline RoadSweep* sweep_ = nullptr;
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
