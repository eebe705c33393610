/*
 * Keeps an in-memory key tree in step with the store file. Readers call refresh(), which compares
 * the file's stamp with the remembered one and parses again only when they differ. Writers go
 * through change(), which tries the edit without touching the tree, then takes the lock,
 * refreshes, applies the edit and saves. The tree, the stamp, the held descriptor and the
 * remembered damage describe one file state and have to change together. Pointers into the tree
 * are good only until the next refresh, so each operation looks its key up again.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs/fs.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/make_folders.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_format.h"

namespace qm::reg {

namespace {

[[noreturn]] void throwIo(const std::filesystem::path& file, const std::string& text) {
    throw Error(ErrorKind::Io, file, 0, text);
}

[[noreturn]] void throwIo(const std::filesystem::path& file, const std::string& what, int err) {
    throwIo(file, what + " \"" + file.string() + "\": " + std::strerror(err));
}

// Serialises the changes of all processes that share the store: held from
// the re-read before a change until its save.
class StoreLock {
public:
    // Folders come first because the lock file sits beside the store. A separate file is locked
    // since saving puts a new inode at the store's path, and a lock on the old inode would not
    // hold back a process that opens the new one.
    explicit StoreLock(const std::filesystem::path& file) {
        std::string error;
        if (!makeFolders(file.parent_path(), 0700, &error)) throwIo(file, error);
        std::filesystem::path lockFile = file;
        lockFile += ".lock";
        fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) throwIo(lockFile, "Cannot open the lock file", errno);
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here, with errno kept from being overwritten by that close.
            int err = errno;
            ::close(fd_);
            throwIo(lockFile, "Cannot lock", err);
        }
    }
    ~StoreLock() { ::close(fd_); }  // closing releases the lock
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

std::string readAll(int fd, const std::filesystem::path& file) {
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwIo(file, "Cannot read the settings file", errno);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// The value with only the member its type uses; nullopt for an unknown type.
std::optional<Value> cleaned(const Value& value) {
    // Values are compared over all members, so a DWord carrying leftover text would differ from
    // the stored one and cause a needless save. A type code outside the enumerators, such as 5,
    // matches no case and falls through to nullopt.
    switch (value.type) {
        case ValueType::String: return Value::string(value.data);
        case ValueType::ExpandString: return Value::expandString(value.data);
        case ValueType::Binary: return Value::binary(value.data);
        case ValueType::DWord: return Value::dword(value.number);
        case ValueType::MultiString: return Value::multiString(value.strings);
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path defaultStorePath() {
    // A variable that is set but empty counts as unset.
    if (const char* explicitPath = std::getenv("QUILLMARK_REGISTRY"); explicitPath && *explicitPath) {
        return explicitPath;
    }
    std::filesystem::path config;
    // A relative XDG_CONFIG_HOME is ignored, and the home folder is used instead.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // Without a usable HOME the user database is asked, and the current folder is the last
            // resort.
            const passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        config = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return config / "Quillmark" / "registry";
}

Store::FileStamp Store::stampOf(const struct stat& st) {
    // The initialisers follow the declaration order of FileStamp; the two leading flags are known
    // and exists.
    return {true,
            true,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

Store::Store() : Store(defaultStorePath()) {}

// Nothing is read yet: the default stamp is not known, so the first refresh matches neither a
// missing nor an existing file and loads the state.
Store::Store(std::filesystem::path file) : file_(std::move(file)), tree_(std::make_unique<KeyTree>()) {}

Store::~Store() {
    if (heldFd_ >= 0) ::close(heldFd_);
}

// Closes the held file and makes the stamp unknown, which forces the next refresh to load again.
// The tree and the damage are left for the caller to settle.
void Store::forget() {
    if (heldFd_ >= 0) ::close(heldFd_);
    heldFd_ = -1;
    stamp_ = {};
}

void Store::refresh() {
    // Loops only when the file vanishes between stat and open; after three retries the failure is
    // thrown.
    for (int attempt = 0;; ++attempt) {
        struct stat st {};
        if (::stat(file_.c_str(), &st) != 0) {
            if (errno != ENOENT) throwIo(file_, "Cannot read the settings file", errno);
            FileStamp missing;
            missing.known = true;
            // Already known to be missing, so the empty tree stands.
            if (stamp_ == missing) return;
            forget();
            tree_ = std::make_unique<KeyTree>();
            damage_.reset();
            stamp_ = missing;
            return;
        }
        if (stamp_ == stampOf(st)) {
            // The same damaged file throws its remembered error again without being parsed anew.
            if (damage_) throw *damage_;
            return;
        }
        // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the check
        // below then refuses it.
        int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Replaced or removed between stat and open: look again.
            if (errno == ENOENT && attempt < 3) continue;
            throwIo(file_, "Cannot read the settings file", errno);
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Something other than a regular file opens without an error, so EINVAL is supplied as
            // the reason.
            int err = S_ISREG(st.st_mode) ? errno : EINVAL;
            ::close(fd);
            throwIo(file_, "Cannot read the settings file", err);
        }
        std::string bytes;
        try {
            bytes = readAll(fd, file_);
        } catch (...) {
            ::close(fd);
            throw;
        }
        // The old state is dropped only once the new bytes are in hand; a read error before this
        // leaves the earlier tree and stamp as they were.
        forget();
        heldFd_ = fd;
        // The stamp was taken before the read, so a later write in place that alters size or time
        // shows up as a difference on the next call.
        stamp_ = stampOf(st);
        try {
            *tree_ = parseStore(bytes, file_);
            damage_.reset();
        } catch (const Error& e) {
            *tree_ = KeyTree();
            // The stamp stays set along with the damage, so later calls fail quickly until the
            // file changes. The tree is emptied so that no part of the old content lingers.
            damage_ = e;
            throw;
        }
        return;
    }
}

void Store::save() {
    std::string error;
    if (!fs::replaceFile(file_, serializeStore(*tree_), 0600, &error)) {
        // The tree already holds the edit that was not saved; forgetting the stamp makes the next
        // refresh replace it with what the file really holds.
        forget();
        throwIo(file_, error);
    }
    // Hold the file just written so the next call knows it (the store's lock
    // is still held, so it is ours).
    forget();
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // The save itself has succeeded, so this is no failure: the stamp stays unknown and the next
    // call reads the file again.
    if (fd < 0) return;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    heldFd_ = fd;
    stamp_ = stampOf(st);
    damage_.reset();
}

// Apply must leave the tree alone when commit is false and report what it would do. The trial lets
// refused or needless changes return without creating folders or a lock file. The second refresh
// picks up what another process saved before the lock was gained, so the second outcome, not the
// trial's, decides the save and the result. The lock is released on return, after the save.
template <class Apply>
bool Store::change(Apply&& apply) {
    refresh();
    Outcome trial = apply(*tree_, false);
    if (trial != Outcome::Changed) return trial == Outcome::Unchanged;
    StoreLock lock(file_);
    refresh();
    Outcome done = apply(*tree_, true);
    if (done == Outcome::Changed) save();
    return done != Outcome::Refused;
}

bool Store::keyExists(std::string_view key) {
    refresh();
    return tree_->find(key) != nullptr;
}

bool Store::createKey(std::string_view key) {
    return change([&](KeyTree& tree, bool commit) {
        // An invalid path is told apart from a missing key here, since find() gives nullptr for
        // both.
        if (!splitKeyPath(key)) return Outcome::Refused;
        if (tree.find(key)) return Outcome::Unchanged;
        if (commit) tree.create(key);
        return Outcome::Changed;
    });
}

bool Store::deleteKey(std::string_view key) {
    return change([&](KeyTree& tree, bool commit) {
        auto names = splitKeyPath(key);
        const KeyTree::Key* found = tree.find(key);
        // These are the same conditions under which tree.remove() would refuse, tested here so
        // that the trial can answer without removing.
        if (!names || names->size() < 2 || !found || !found->subKeys.empty()) return Outcome::Refused;
        if (commit) tree.remove(key);
        return Outcome::Changed;
    });
}

std::optional<Value> Store::getRaw(std::string_view key, std::string_view name) {
    refresh();
    const KeyTree::Key* found = tree_->find(key);
    if (!found) return std::nullopt;
    const Value* value = found->findValue(name);
    if (!value) return std::nullopt;
    return *value;
}

std::optional<Value> Store::get(std::string_view key, std::string_view name) {
    std::optional<Value> value = getRaw(key, name);
    // Expansion touches only the returned copy; the tree keeps the text with its %NAME% parts.
    if (value && value->type == ValueType::ExpandString) value->data = expandEnvironment(value->data);
    return value;
}

bool Store::set(std::string_view key, std::string_view name, const Value& value) {
    std::optional<Value> clean = cleaned(value);
    if (!clean) return false;
    return change([&](KeyTree& tree, bool commit) {
        KeyTree::Key* found = tree.find(key);
        if (!found) return Outcome::Refused;
        const Value* old = found->findValue(name);
        // The comparison covers the type too, so the same text stored as String and set as
        // ExpandString is a change.
        if (old && *old == *clean) return Outcome::Unchanged;
        if (commit) found->setValue(name, *clean);
        return Outcome::Changed;
    });
}

bool Store::setAll(const std::vector<Setting>& settings) {
    std::vector<Setting> clean;
    clean.reserve(settings.size());
    for (const Setting& s : settings) {
        std::optional<Value> value = cleaned(s.value);
        // All settings are checked before any is applied, so one bad entry refuses the batch with
        // nothing altered.
        if (!value || !splitKeyPath(s.key)) return false;
        clean.push_back({s.key, s.name, std::move(*value)});
    }
    return change([&](KeyTree& tree, bool commit) {
        bool changed = false;
        for (const Setting& s : clean) {
            KeyTree::Key* found = tree.find(s.key);
            if (!found) {
                changed = true;
                // In the trial the missing key has no values to compare, and its creation already
                // counts as a change.
                if (!commit) continue;
                found = tree.create(s.key);  // the path was checked above
            }
            const Value* old = found->findValue(s.name);
            // On commit the settings apply in order, so when a name occurs twice the later value
            // wins.
            if (old && *old == s.value) continue;
            changed = true;
            if (commit) found->setValue(s.name, s.value);
        }
        // An empty list ends as Unchanged, for which change() returns true.
        return changed ? Outcome::Changed : Outcome::Unchanged;
    });
}

bool Store::deleteValue(std::string_view key, std::string_view name) {
    return change([&](KeyTree& tree, bool commit) {
        KeyTree::Key* found = tree.find(key);
        // Refused makes change() return false, so deleting an absent value is reported but writes
        // nothing.
        if (!found || !found->findValue(name)) return Outcome::Refused;
        if (commit) found->removeValue(name);
        return Outcome::Changed;
    });
}

std::vector<std::string> Store::subKeys(std::string_view key) {
    refresh();
    std::vector<std::string> names;
    if (const KeyTree::Key* found = tree_->find(key)) {
        // The map's comparator supplies the case-blind order, so no sort is needed.
        for (const auto& [name, sub] : found->subKeys) names.push_back(name);
    }
    return names;
}

std::vector<std::string> Store::valueNames(std::string_view key) {
    refresh();
    std::vector<std::string> names;
    if (const KeyTree::Key* found = tree_->find(key)) {
        for (const auto& [name, value] : found->values) names.push_back(name);
    }
    return names;
}

}  // namespace qm::reg
