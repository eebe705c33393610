// The settings store: a file-backed tree of keys holding typed values, the
// program's stand-in for the system registry.
//
// Key paths are backslash-separated and begin with the root key, as the
// program writes them:
//     "HKEY_LOCAL_MACHINE\SOFTWARE\Zararudoru Ririvo\Application Settings"
// The roots HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS and HKEY_CURRENT_CONFIG always exist and cannot be deleted; a
// path under any other root names no key. One trailing backslash is allowed;
// an empty name ("A\\B"), a name longer than 255 bytes or a path deeper than
// 512 names makes the path invalid (it names no key).
// Key and value names compare without regard to ASCII letter case and keep
// the case they were first written with. The value name "" is the key's
// default value.
//
// Text and bytes are stored as given (Windows-1252); nothing is transcoded.
//
// The file lives at $QUILLMARK_REGISTRY when that is set, else at
// $XDG_CONFIG_HOME/Quillmark/registry, else ~/.config/Quillmark/registry.
// A missing file is an empty store; the first change creates it (and its
// folders). Every change is saved at once, atomically (temporary file,
// fsync, rename), owner-only (0600). Changes saved by another Store object or
// process are seen by the next call. A damaged file is never rewritten: every
// call throws Error{Damaged} naming the file and line until it is mended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"

struct stat;

namespace qm::reg {

inline constexpr std::string_view kClassesRoot = "HKEY_CLASSES_ROOT";
inline constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
inline constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr std::string_view kUsers = "HKEY_USERS";
inline constexpr std::string_view kCurrentConfig = "HKEY_CURRENT_CONFIG";

// The type codes are those the program passes (REG_SZ, REG_EXPAND_SZ, ...).
enum class ValueType : std::uint32_t {
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7,
};

// One typed value. Only the member that belongs to the type is used:
// `data` for String, ExpandString (the text) and Binary (the bytes),
// `number` for DWord, `strings` for MultiString. Build values with the
// factory functions so the other members stay empty.
struct Value {
    ValueType type = ValueType::String;
    std::string data;
    std::uint32_t number = 0;
    std::vector<std::string> strings;

    static Value string(std::string text);
    static Value expandString(std::string text);
    static Value binary(std::string bytes);
    static Value dword(std::uint32_t number);
    static Value multiString(std::vector<std::string> items);

    bool operator==(const Value&) const = default;
};

// Replaces each %NAME% whose environment variable is set by its value; a
// %NAME% that is not set, an empty %% and a lone % are left as written.
// Names are matched exactly (the environment is case-sensitive here).
std::string expandEnvironment(std::string_view text);

enum class ErrorKind {
    Damaged,  // the store file does not parse (file and line are named)
    Io,       // the store file or its folder could not be read or written
};

// Numbered like the system's own registry errors: 1015 for a damaged store,
// 1016 for an I/O failure.
class Error : public qm::NumberedError {
public:
    Error(ErrorKind kind, std::filesystem::path file, int line, const std::string& text);
    ErrorKind kind() const { return kind_; }
    const std::filesystem::path& file() const { return file_; }
    int line() const { return line_; }  // 1-based; 0 when no line applies

private:
    ErrorKind kind_;
    std::filesystem::path file_;
    int line_;
};

// $QUILLMARK_REGISTRY, else the user's config folder (see above).
std::filesystem::path defaultStorePath();

class KeyTree;

// All calls may throw Error (Damaged or Io); none throws for a missing key or
// value. Not safe for concurrent use from several threads on one object.
class Store {
public:
    Store();  // at defaultStorePath(), resolved now
    explicit Store(std::filesystem::path file);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::filesystem::path& file() const { return file_; }

    bool keyExists(std::string_view key);
    // Creates the key and any missing parents; true when it exists afterwards
    // (false for an invalid path or an unknown root).
    bool createKey(std::string_view key);
    // Deletes a key that has no sub-keys (with its values). False when the
    // key is missing, is a root, or has sub-keys.
    bool deleteKey(std::string_view key);

    // The value, or nullopt when the key or the value is absent. An
    // ExpandString comes back with its text expanded (expandEnvironment).
    std::optional<Value> get(std::string_view key, std::string_view name);
    // The value as stored (an ExpandString not expanded).
    std::optional<Value> getRaw(std::string_view key, std::string_view name);
    // Stores the value (replacing the old one and its type). False, with
    // nothing written, when the key does not exist or the type is not one of
    // the five; a new value keeps the name as given, a replaced one keeps the
    // stored name's case. Setting the value a name already holds writes
    // nothing.
    bool set(std::string_view key, std::string_view name, const Value& value);
    // False when the key or the value is absent.
    bool deleteValue(std::string_view key, std::string_view name);

    // One value of setAll.
    struct Setting {
        std::string key, name;
        Value value;
    };
    // Stores every value in one change of the file, creating any key that is
    // missing (with its parents): another reader, or the file after a crash,
    // holds all of them or none. False, with nothing written, when a key path
    // is invalid or a type is not one of the five. A name that already holds
    // the same value is left as it is; when nothing changes, nothing is written.
    bool setAll(const std::vector<Setting>& settings);

    // Names of the direct sub-keys, sorted case-blind; empty when the key is
    // absent.
    std::vector<std::string> subKeys(std::string_view key);
    // Names of the key's values in the order they were first set; empty when
    // the key is absent.
    std::vector<std::string> valueNames(std::string_view key);

private:
    // Which file the tree was read from: the held descriptor keeps its inode
    // from being reused, so another inode at the path means another file.
    struct FileStamp {
        bool known = false;
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const FileStamp&) const = default;
    };
    enum class Outcome { Refused, Unchanged, Changed };

    // The stamp of an existing file from its stat().
    static FileStamp stampOf(const struct stat& st);

    // Brings the tree up to date with the file; throws the file's damage.
    void refresh();
    // Runs `apply(tree, commit)` first as a trial and, when it would change
    // the tree, again under the store's lock on a fresh tree, then saves.
    template <class Apply> bool change(Apply&& apply);
    void save();
    void forget();

    std::filesystem::path file_;
    std::unique_ptr<KeyTree> tree_;
    FileStamp stamp_;
    int heldFd_ = -1;
    std::optional<Error> damage_;
};

}  // namespace qm::reg
