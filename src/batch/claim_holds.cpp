/*
 * Grants a run exclusive holds on single invoices, either as advisory locks in the practice
 * database or as byte locks on a file in the AltaPoint folder. Both kinds remember what they were
 * granted, so asking again for the same invoice answers Held without a new lock. The first failure
 * fills reason_, and from then on every invoice not already held answers Unavailable. No hold is
 * given up singly: all go together when the holds object, and with it the connection or
 * descriptor, ends.
 */
#include "batch/claim_holds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/apdb/pg_connection.h"
#include "platform/ascii.h"
#include "platform/text/blanks.h"

namespace qm::batch {

namespace {

// The first key of every hold in a practice database: the second is the
// invoice. Other programs' advisory locks on the database use other keys.
constexpr std::int64_t kHoldKey = 0x514D4348;  // "QMCH"

// Connects at the first take, not at construction, so a server that cannot be reached shows up as
// an Unavailable answer and not as an exception to the caller.
class ServerHolds : public ClaimHolds {
public:
    explicit ServerHolds(apdb::ConnectionSettings settings) : settings_(std::move(settings)) {}

    Take take(std::int32_t invoice) override {
        if (held_.count(invoice))
            return Take::Held;
        if (!reason_.empty())
            return Take::Unavailable;
        try {
            if (!connection_)
                connection_ = std::make_unique<apdb::PgConnection>(settings_);
            // The try form returns at once instead of waiting for the other session. The two-key
            // lock function takes 32-bit integers, hence the casts of the 64-bit parameters.
            const db::RowSet rows = connection_->query(
                {"SELECT pg_try_advisory_lock(CAST(? AS integer), CAST(? AS integer)) AS held",
                 {kHoldKey, std::int64_t{invoice}}});
            const db::Value& value = rows.rows.at(0).at(0);
            // An empty result throws from at() and a value that is not a boolean throws below.
            // Both end as Unavailable, so an odd answer is never taken for another run's hold.
            const bool* granted = std::get_if<bool>(&value);
            if (!granted)
                throw std::runtime_error("the server did not answer the hold");
            if (!*granted)
                return Take::HeldElsewhere;
            held_.insert(invoice);
            return Take::Held;
        } catch (const std::exception& e) {
            // A connection that failed once is not used again: opening it
            // anew would quietly lose the holds it has.
            reason_ = e.what();
            if (reason_.empty())
                reason_ = "the practice database could not be reached";
            return Take::Unavailable;
        }
    }

private:
    apdb::ConnectionSettings settings_;
    std::unique_ptr<apdb::PgConnection> connection_;
    std::set<std::int32_t> held_;
};

// The constructor only checks the names and builds the path. An unusable folder or prefix sets
// reason_, which makes every take answer Unavailable before path_ is used.
class FolderHolds : public ClaimHolds {
public:
    FolderHolds(const std::string& folder, const std::string& prefix) {
        std::string name = std::string(text::trimBlanks(prefix));
        // Runs must agree on one file name to see each other's locks: prefixes "gua" and "GUA"
        // both give ".ClaimHolds.GUA.lock".
        for (char& c : name)
            c = ascii::upper(c);
        if (folder.empty()) {
            reason_ = "no AltaPoint data folder is set";
            return;
        }
        // A slash would lead into another folder, and a null character would cut the name short
        // when it reaches open().
        if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
            reason_ = "the practice prefix cannot name a file";
            return;
        }
        path_ = std::filesystem::path(folder) / (".ClaimHolds." + name + ".lock");
    }
    ~FolderHolds() override {
        if (fd_ >= 0)
            ::close(fd_);  // lets every hold go
    }

    Take take(std::int32_t invoice) override {
        if (held_.count(invoice))
            return Take::Held;
        if (!reason_.empty())
            return Take::Unavailable;
        if (fd_ < 0) {
            // Every workstation's user of the practice's group opens the same
            // file for its locks; it holds no data.
            fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
            // Only the run that created the file sets its mode. A mask of 022 would leave 0640,
            // and another user of the group could then not open it for writing, which a write lock
            // needs.
            if (fd_ >= 0)
                ::fchmod(fd_, 0660);  // whatever this user's file-creation mask
            else if (errno == EEXIST)
                fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd_ < 0) {
                reason_ = path_.string() + ": " + std::strerror(errno);
                return Take::Unavailable;
            }
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // The invoice number is the byte's offset: invoice 1001 locks byte 1001. Going through the
        // unsigned type keeps a negative number from becoming a negative offset. The byte need not
        // exist, so the file stays empty.
        lock.l_start = static_cast<off_t>(static_cast<std::uint32_t>(invoice));
        lock.l_len = 1;
        // An open file description's lock: every holds object of this
        // program is a run of its own, as another program's would be.
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) {
                held_.insert(invoice);
                return Take::Held;
            }
            if (errno == EINTR)
                continue;
            // These two errors mean that another open file holds the byte. That is an answer, not
            // a failure, so reason_ stays empty and later takes still try.
            if (errno == EAGAIN || errno == EACCES)
                return Take::HeldElsewhere;
            reason_ = path_.string() + ": " + std::strerror(errno);
            return Take::Unavailable;
        }
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::set<std::int32_t> held_;
};

}  // namespace

std::shared_ptr<ClaimHolds> OpenServerClaimHolds(const apdb::ConnectionSettings& settings) {
    return std::make_shared<ServerHolds>(settings);
}

std::shared_ptr<ClaimHolds> OpenFolderClaimHolds(const std::string& folder, const std::string& prefix) {
    return std::make_shared<FolderHolds>(folder, prefix);
}

std::shared_ptr<ClaimHolds> OpenClaimHolds(const common::SharedValues& shared) {
    // Every table type other than AltaPoint 7 gets the folder holds.
    if (apdb::versionOf(shared.APTableType) == apdb::Version::AltaPoint7) {
        apdb::ConnectionSettings s;
        s.tableType = shared.APTableType;
        s.server = shared.PGServer;
        s.port = shared.PGPort;
        s.database = shared.PGLastDatabase;
        s.user = shared.PGUser;
        s.password = shared.PGPassword;
        // A hold never waits: it is granted or held elsewhere at once.
        s.statementTimeoutSeconds = 10;
        return OpenServerClaimHolds(s);
    }
    return OpenFolderClaimHolds(shared.APDataFolder, shared.APPracticePrefix);
}

std::string HeldElsewhereText(const std::vector<std::pair<std::string, std::int32_t>>& claims) {
    if (claims.size() == 1)
        return "Claim " + claims.front().first + " (invoice " + std::to_string(claims.front().second) +
               ") is being sent by another workstation's claim run on this practice, so it was left out of this "
               "claim file. It stays pending in AltaPoint: should that run not send it, it will be offered again "
               "the next time claims are selected.";
    // The list form puts each claim on its own line. An empty list would also come here and give
    // the text with no claims named.
    std::string text =
        "These claims are being sent by another workstation's claim run on this practice, so they were left out of "
        "this claim file:";
    for (const auto& [name, invoice] : claims)
        text += "\r\n" + name + " (invoice " + std::to_string(invoice) + ")";
    text += "\r\nThey stay pending in AltaPoint: should that run not send them, they will be offered again the next "
            "time claims are selected.";
    return text;
}

}  // namespace qm::batch
