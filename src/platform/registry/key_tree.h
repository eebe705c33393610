// The in-memory form of the settings store: keys holding sub-keys and typed
// values, names compared case-blind (ASCII), the first-written case kept.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ascii.h"

namespace qm::reg {

using ascii::equalsCaseBlind;

struct CaseBlindLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// The canonical name of a root key ("hkey_users" -> "HKEY_USERS"), or
// nullopt when the name is not one of the five roots.
std::optional<std::string_view> rootName(std::string_view name);

inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512;

// The names of a key path, root first. One trailing backslash is allowed.
// nullopt for an empty path, an empty or over-long name, more than
// kMaxKeyDepth names or an unknown root.
std::optional<std::vector<std::string_view>> splitKeyPath(std::string_view path);

class KeyTree {
public:
    struct Key {
        std::vector<std::pair<std::string, Value>> values;  // in the order first set
        std::map<std::string, std::unique_ptr<Key>, CaseBlindLess> subKeys;

        const Value* findValue(std::string_view name) const;
        Value* findValue(std::string_view name);
        // Replaces the value of that name (keeping the stored name) or adds it.
        void setValue(std::string_view name, Value value);
        bool removeValue(std::string_view name);
    };

    KeyTree();  // the five roots, empty

    // nullptr when the path is invalid or a key on it is missing.
    const Key* find(std::string_view path) const;
    Key* find(std::string_view path);
    // Creates the key and its missing parents; nullptr when the path is invalid.
    Key* create(std::string_view path);
    // Removes a non-root key without sub-keys; false otherwise.
    bool remove(std::string_view path);

    // The roots, by canonical name.
    const std::map<std::string, std::unique_ptr<Key>, CaseBlindLess>& roots() const {
        return top_.subKeys;
    }

private:
    Key top_;
};

}  // namespace qm::reg
