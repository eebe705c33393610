#include "batch/practice_run.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "batch/claim_run_lock.h"
#include "batch/finished_claims.h"
#include "batch/run_completion.h"
#include "batch/unmarked_claims.h"
#include "common/practice_login.h"
#include "platform/apdb/pg_connection.h"
#include "platform/db/database.h"
#include "platform/ascii.h"
#include "platform/text/blanks.h"

namespace qm::batch {

namespace {

// The advisory lock of a practice database's claim run. Other programs'
// advisory locks on the database use other keys.
constexpr std::int64_t kRunKey = 0x514D4352;  // "QMCR"
constexpr std::int64_t kRunSubKey = 1;
constexpr auto kWaitLimit = std::chrono::seconds(3);

// The held lock: let go on the server before the connection ends, so a run
// that follows at once finds it free (a session that merely ends lets go
// only once its server process has gone).
struct ServerHold {
    explicit ServerHold(std::unique_ptr<apdb::PgConnection> held)
        : connection(std::move(held)), session(connection->session()) {}
    ServerHold(const ServerHold&) = delete;
    ServerHold& operator=(const ServerHold&) = delete;
    std::unique_ptr<apdb::PgConnection> connection;
    // The connection's session that took the lock: another session of it
    // (opened again after a lost connection) does not hold it.
    std::uint64_t session;
    ~ServerHold() {
        try {
            connection->query({"SELECT pg_advisory_unlock(CAST(? AS integer), CAST(? AS integer))",
                               {kRunKey, kRunSubKey}});
        } catch (const std::exception&) {
            // the connection's end lets it go
        }
    }
};

// The holds this program took through TakePracticeRun, by practice, while
// they last; `server` is the AltaPoint 7 hold among them (it lives as long
// as `hold`).
struct KeptHold {
    std::weak_ptr<void> hold;
    ServerHold* server = nullptr;
    // The hold was lost and taken again where no one was told (a check that
    // asked for no text): the next check that asks is given it.
    std::string untold;
};
std::mutex& keptMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, KeptHold>& keptHolds() {
    static std::map<std::string, KeptHold> holds;
    return holds;
}

bool isTrue(const db::RowSet& rows) {
    const bool* value = rows.rows.empty() || rows.rows[0].empty() ? nullptr : std::get_if<bool>(&rows.rows[0][0]);
    if (!value)
        throw std::runtime_error("the server did not answer the lock");
    return *value;
}

}  // namespace

namespace {

apdb::ConnectionSettings holdSettings(const apdb::ConnectionSettings& settings) {
    // The lock is never waited for on the server; a server that stops
    // answering holds a run (or its end) no more than a few seconds.
    apdb::ConnectionSettings limited = settings;
    limited.statementTimeoutSeconds = 10;
    limited.answerTimeoutSeconds = 5;
    return limited;
}

// True when the hold's session still has the practice's lock.
bool stillHeld(apdb::PgConnection& connection) {
    const db::RowSet rows = connection.query(
        {"SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND pid = pg_backend_pid() AND "
         "classid::bigint = CAST(? AS bigint) AND objid::bigint = CAST(? AS bigint) AND objsubid = 2",
         {kRunKey, kRunSubKey}});
    const db::Value& v = rows.rows.at(0).at(0);
    const auto* n = std::get_if<std::int64_t>(&v);
    return n && *n > 0;
}

// True when `holder` (RunHolderText of the program holding the practice)
// names a program of this computer that is no longer running.
bool HolderHasEnded(const std::string& holder) {
    char host[128] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string mine = std::string(host) + " (program ";
    if (holder.compare(0, mine.size(), mine) != 0)
        return false;
    pid_t pid = 0;
    std::size_t at = mine.size();
    for (; at < holder.size() && holder[at] >= '0' && holder[at] <= '9' && pid < 100000000; ++at)
        pid = pid * 10 + (holder[at] - '0');
    if (at == mine.size() || at >= holder.size() || holder[at] != ',' || pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The claims of the run's claim table that have no finished file yet and
// that another run recorded in the practice today: "<CHARTNO> (batch <n>)"
// each. A row of the claim's own batch, or one this data folder recorded
// (a finished or saved file's), is this run's.
std::vector<std::string> UnfinishedClaimsSentElsewhere(const common::SharedValues& shared,
                                                       apdb::Connection& connection) {
    std::vector<std::string> out;
    const std::filesystem::path data = shared.DataFolder;
    db::Database db(data);
    if (!db.tableExists("HIST_TMP"))
        return out;
    const db::RowSet rows = db.queryAll(
        "SELECT CHARTNO FROM HIST_TMP WHERE Coalesce(EXCLUDED, 0) = 0 AND Trim(Coalesce(ELEXFXD, '')) = ''");
    RecordedClaims own = RunRecordedClaims(data);
    std::set<std::string> ownRuns{RunKey(data)};
    const std::string practice = PracticeKey(shared);
    for (const SavedClaim& saved : SavedFileClaims(data))
        if (saved.practice == practice) {
            own.insert({saved.invoice, saved.batch});
            ownRuns.insert(saved.run);
        }
    ownRuns.erase(std::string());
    const APMarkStatements statements = MarkStatements(connection.dialect(), shared.APTableType, shared.APPracticePrefix);
    PracticeClaimKeys keys(connection, shared);
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        const auto* chart = std::get_if<std::string>(&rows.at(r, "CHARTNO"));
        std::optional<std::int32_t> invoice;
        try {
            invoice = chart ? InvoiceOf(*chart) : std::nullopt;
        } catch (const std::exception&) {
            continue;  // the marks name it
        }
        if (!invoice)
            continue;
        // Another run's claim of the invoice: not marked yet (whatever the
        // day), or marked today.
        std::optional<std::int64_t> keyed;
        for (const ClaimKey& k : keys.of(*invoice))
            if (!ownRuns.count(k.run) && (!k.marked || k.today))
                keyed = k.batch;
        if (keyed) {
            out.push_back(std::string(text::trimBlanks(*chart)) + " (batch " + std::to_string(*keyed) + ")");
            continue;
        }
        for (const auto& row : connection.query({statements.billingBatchesToday, {std::int64_t{*invoice}}}).rows) {
            std::optional<std::int64_t> other;
            if (const auto* n = std::get_if<std::int64_t>(&row.at(0)))
                other = *n;
            else if (const auto* d = std::get_if<double>(&row.at(0)))
                other = static_cast<std::int64_t>(*d);
            // An unfinished claim has no row of this run but a saved file's
            // (another data folder numbers its batches alike); a row with a
            // key was weighed above, one without is an earlier build's.
            if (other && !own.count({*invoice, *other}) && !keys.keyed(*invoice, *other)) {
                out.push_back(std::string(text::trimBlanks(*chart)) + " (batch " + std::to_string(*other) + ")");
                break;
            }
        }
    }
    return out;
}

}  // namespace

PracticeRunTake TakeServerPracticeRun(const apdb::ConnectionSettings& settings) {
    PracticeRunTake take;
    try {
        const apdb::ConnectionSettings limited = holdSettings(settings);
        auto connection = std::make_unique<apdb::PgConnection>(limited);
        // The workstation is named where another one looks for the holder.
        connection->query({"SELECT set_config('application_name', ?, false)", {RunHolderText()}});
        const apdb::Command lock{"SELECT pg_try_advisory_lock(CAST(? AS integer), CAST(? AS integer))",
                                 {kRunKey, kRunSubKey}};
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        for (;;) {
            if (isTrue(connection->query(lock))) {
                take.hold = std::make_shared<ServerHold>(std::move(connection));
                return take;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const db::RowSet who = connection->query(
            {"SELECT a.application_name FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE "
             "l.locktype = 'advisory' AND l.granted AND l.database = (SELECT oid FROM pg_database WHERE datname = "
             "current_database()) AND l.classid::bigint = CAST(? AS bigint) AND "
             "l.objid::bigint = CAST(? AS bigint) AND l.objsubid = 2",
             {kRunKey, kRunSubKey}});
        const std::string* name =
            who.rows.empty() || who.rows[0].empty() ? nullptr : std::get_if<std::string>(&who.rows[0][0]);
        take.holder = name && !name->empty() ? *name : "another workstation";
        take.holderEnded = name && HolderHasEnded(*name);
    } catch (const std::exception& e) {
        take.unavailable = e.what();
        if (take.unavailable.empty())
            take.unavailable = "the practice database could not be reached";
    }
    return take;
}

PracticeRunTake TakeFolderPracticeRun(const std::string& folder, const std::string& prefix) {
    PracticeRunTake take;
    std::string name(text::trimBlanks(prefix));
    for (char& c : name)
        c = ascii::upper(c);
    if (folder.empty()) {
        take.unavailable = "no AltaPoint data folder is set";
        return take;
    }
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        take.unavailable = "the practice prefix cannot name a file";
        return take;
    }
    const std::string file = ".ClaimRun." + name + ".lock";
    int failure = 0;
    auto hold = std::make_shared<ClaimRunHold>(TakePracticeLock(folder, file, &take.holder, &failure));
    if (hold->held())
        take.hold = hold;
    else if (take.holder.empty()) {
        take.unavailable = "the lock file " + (std::filesystem::path(folder) / file).string() + " cannot be made";
        if (failure)
            take.unavailable += ": " + std::string(std::strerror(failure));
        take.refused = true;
        take.refusedByRights = failure == 0 || failure == EACCES || failure == EPERM || failure == EROFS;
    }
    return take;
}

PracticeRunTake TakePracticeRun(const common::SharedValues& shared) {
    const std::string key = PracticeKey(shared);
    std::lock_guard lock(keptMutex());
    if (auto it = keptHolds().find(key); it != keptHolds().end()) {
        if (auto held = it->second.hold.lock()) {
            PracticeRunTake take;
            take.hold = std::move(held);
            return take;
        }
        keptHolds().erase(it);
    }
    const bool server = apdb::versionOf(shared.APTableType) == apdb::Version::AltaPoint7;
    PracticeRunTake take = server ? TakeServerPracticeRun(common::PracticeConnectionSettings(shared))
                                  : TakeFolderPracticeRun(shared.APDataFolder, shared.APPracticePrefix);
    if (take.hold)
        keptHolds()[key] = {take.hold, server ? static_cast<ServerHold*>(take.hold.get()) : nullptr};
    return take;
}

std::string EnsurePracticeRunHeld(const common::SharedValues& shared, std::string* takenAgain) {
    if (takenAgain)
        takenAgain->clear();
    const std::string key = PracticeKey(shared);
    std::lock_guard lock(keptMutex());
    const auto it = keptHolds().find(key);
    if (it == keptHolds().end())
        return {};
    const std::shared_ptr<void> held = it->second.hold.lock();
    if (!held || !it->second.server)
        return {};  // no hold of this program any longer, or a lock file, which its holder never loses
    ServerHold& hold = *it->second.server;
    std::string& untold = it->second.untold;
    std::string lost;
    try {
        if (stillHeld(*hold.connection)) {
            if (takenAgain)
                takenAgain->swap(untold);
            return {};
        }
        lost = "the practice database no longer knew it";
    } catch (const std::exception& e) {
        lost = e.what();
        // A check whose statement failed on a session that goes on says
        // nothing of the hold: that session still has the lock (only its
        // end lets it go), and asked once more it says so. A session that
        // ended is found gone by that question (its connection opens a new
        // one), and the hold is taken again below.
        try {
            if (stillHeld(*hold.connection)) {
                if (takenAgain)
                    takenAgain->swap(untold);
                return {};
            }
        } catch (const std::exception& again) {
            // The session answered both times with a failure of the
            // statement's own (a right the login lacks, a time-out): the
            // hold was not lost, but it cannot be told held.
            if (hold.connection->connected() && hold.connection->session() == hold.session)
                return PracticeRunNotCheckedText(again.what());
        }
    }
    // A restart is named only where the hold's session ended (its connection
    // was lost, or opened a new session): a session that goes on and no
    // longer has the lock let it go some other way.
    const std::string restarted = hold.connection->session() != hold.session || !hold.connection->connected()
                                      ? "; the practice database may have been restarted"
                                      : "";
    // Taken again on a session of its own, when no one else took it meanwhile.
    const PracticeRunTake again = TakeServerPracticeRun(common::PracticeConnectionSettings(shared));
    if (again.hold) {
        auto* fresh = static_cast<ServerHold*>(again.hold.get());
        try {
            hold.connection->close();
        } catch (const std::exception&) {
        }
        std::swap(hold.connection, fresh->connection);
        std::swap(hold.session, fresh->session);
        // `again` lets go of nothing: it holds the old connection now.
        // While the practice was not held another run may have sent claims
        // this run has not finished yet: then it goes no further.
        std::vector<std::string> sent;
        try {
            sent = UnfinishedClaimsSentElsewhere(shared, *hold.connection);
        } catch (const std::exception& e) {
            return "This run's hold on the practice's claims was lost (" + lost + restarted +
                   "), and the practice's billing history could not be read since it was taken again: " + e.what() +
                   ".\r\nThis run stops here, so that no claim goes out twice. The claim files this run finished wait "
                   "in the out-box; before sending them, look in AltaPoint which of their claims another run has "
                   "billed.";
        }
        if (sent.empty()) {
            untold = PracticeRunTakenAgainText(lost, !restarted.empty());
            if (takenAgain)
                takenAgain->swap(untold);
            return {};
        }
        std::string names;
        for (const std::string& claim : sent)
            names += "\r\n" + claim;
        return "This run's hold on the practice's claims was lost (" + lost + restarted +
               "). While it was lost another run (another workstation or data folder) sent and marked claims this "
               "run had not finished yet:" + names +
               "\r\nThis run stops here, so that no claim goes out twice. The claim files this run finished wait in "
               "the out-box; the claims above stay with the other run.";
    }
    std::string text =
        "This run's hold on the practice's claims was lost (" + lost + restarted + "), and it could not be taken again: ";
    text += again.holder.empty() ? again.unavailable
                                 : again.holder + " has the practice now (another workstation or data folder)";
    text += ".\r\nThis run stops here, so that no claim goes out twice. The claim files this run finished wait in "
            "the out-box; before sending them, look in AltaPoint which of their claims the other run has billed.";
    return text;
}

std::string PracticeRunTakenAgainText(const std::string& lost, bool connectionLost) {
    return (connectionLost ? "The connection to the practice database was lost (" + lost +
                                 "; the practice database may have been restarted). Quillmark connected to it again "
                                 "and holds the practice's claims again"
                           : "This run's hold on the practice's claims was lost (" + lost +
                                 "). Quillmark took it again") +
           "; no other run sent the claims this run has not finished yet.";
}

std::string PracticeRunNotCheckedText(const std::string& failure) {
    return "This run could not check its hold on the practice's claims: " + failure +
           ".\r\nThe connection to the practice database was not lost. This run stops here, since its hold could "
           "not be checked. The claim files this run finished wait in the out-box.";
}

std::string PracticeRunTakenText(const PracticeRunTake& take) {
    if (!take.holderEnded)
        return PracticeRunTakenText(take.holder);
    return "Claims of this practice are held by " + take.holder +
           ", a program that has already ended: the practice database has not yet closed its session, because the "
           "server process of that session does not answer. Nothing was written. Try again in a few minutes; if the "
           "practice stays held, ask whoever looks after the practice database to end that session.";
}

std::string PracticeRunNotHeldText(const std::string& unavailable, bool byRights) {
    return "Claims of this practice cannot be got or checked here: the practice's hold, which keeps two "
           "workstations from getting the same claims, cannot be taken (" +
           unavailable + "). Nothing was written. " +
           (byRights ? "Ask whoever looks after the practice's folder to let this user write there (the folder's "
                       "group), then try again."
                     : "Once that is mended (space freed on its disk, or the folder reachable again), try again.");
}

std::string PracticeRunTakenText(const std::string& holder) {
    return "Claims of this practice are being got or checked by " + holder +
           " (another workstation or data folder). Two runs at once would send the same claims twice; wait until "
           "that run has finished, then try again.";
}

}  // namespace qm::batch
