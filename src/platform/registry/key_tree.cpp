/*
 * Holds the key tree and the path rules that its lookups share. Each path goes through
 * splitKeyPath, which checks it and cuts it into names; find, create and remove then walk those
 * names down from a nameless top key whose sub-keys are the five roots. Case-blind matching comes
 * from the map's comparator for keys and from a linear search for values, which keep their
 * insertion order.
 */
#include "platform/registry/key_tree.h"

#include <algorithm>
#include <array>

namespace qm::reg {

namespace {


constexpr std::array<std::string_view, 5> kRoots = {kClassesRoot, kCurrentUser, kLocalMachine,
                                                     kUsers, kCurrentConfig};

}  // namespace

// Bytes are compared as unsigned, so 0xE9 (233) sorts after ASCII letters even where char is
// signed.
bool CaseBlindLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(ascii::lower(x)) < static_cast<unsigned char>(ascii::lower(y));
    });
}

// The result views a constant in kRoots, not the argument, so it may outlive the name passed in.
std::optional<std::string_view> rootName(std::string_view name) {
    for (std::string_view root : kRoots) {
        if (equalsCaseBlind(root, name)) return root;
    }
    return std::nullopt;
}

// The returned views point into the caller's path, whose characters must outlive them.
std::optional<std::vector<std::string_view>> splitKeyPath(std::string_view path) {
    // Only one backslash goes: "HKEY_USERS\A\" gives two names, while a second trailing backslash
    // leaves an empty last name and is refused.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return std::nullopt;
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view name = path.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                                 : end - start);
        // The depth is tested before the push, so the 512th name is accepted and the 513th refuses
        // the path.
        if (name.empty() || name.size() > kMaxKeyNameLength || names.size() == kMaxKeyDepth) {
            return std::nullopt;
        }
        names.push_back(name);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (!rootName(names.front())) return std::nullopt;
    return names;
}

const Value* KeyTree::Key::findValue(std::string_view name) const {
    for (const auto& [stored, value] : values) {
        if (equalsCaseBlind(stored, name)) return &value;
    }
    return nullptr;
}

Value* KeyTree::Key::findValue(std::string_view name) {
    return const_cast<Value*>(static_cast<const Key*>(this)->findValue(name));
}

void KeyTree::Key::setValue(std::string_view name, Value value) {
    if (Value* existing = findValue(name)) {
        *existing = std::move(value);
    } else {
        // Only a new entry takes the given spelling; the branch above leaves the stored name
        // alone.
        values.emplace_back(std::string(name), std::move(value));
    }
}

bool KeyTree::Key::removeValue(std::string_view name) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const auto& entry) { return equalsCaseBlind(entry.first, name); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

KeyTree::KeyTree() {
    for (std::string_view root : kRoots) top_.subKeys.emplace(std::string(root), std::make_unique<Key>());
}

// A valid path has at least one name, so the nameless top key is not returned.
const KeyTree::Key* KeyTree::find(std::string_view path) const {
    auto names = splitKeyPath(path);
    if (!names) return nullptr;
    const Key* key = &top_;
    for (std::string_view name : *names) {
        auto it = key->subKeys.find(name);
        if (it == key->subKeys.end()) return nullptr;
        key = it->second.get();
    }
    return key;
}

KeyTree::Key* KeyTree::find(std::string_view path) {
    return const_cast<Key*>(static_cast<const KeyTree*>(this)->find(path));
}

KeyTree::Key* KeyTree::create(std::string_view path) {
    auto names = splitKeyPath(path);
    if (!names) return nullptr;
    Key* key = &top_;
    for (std::string_view name : *names) {
        auto it = key->subKeys.find(name);
        if (it == key->subKeys.end()) {
            // Reached only below the roots, which the constructor put in place and remove()
            // refuses to erase.
            it = key->subKeys.emplace(std::string(name), std::make_unique<Key>()).first;
        }
        key = it->second.get();
    }
    return key;
}

bool KeyTree::remove(std::string_view path) {
    auto names = splitKeyPath(path);
    if (!names || names->size() < 2) return false;
    Key* parent = &top_;
    // Stops one name short, at the parent, since erasing needs the map that owns the key.
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        auto it = parent->subKeys.find((*names)[i]);
        if (it == parent->subKeys.end()) return false;
        parent = it->second.get();
    }
    auto it = parent->subKeys.find(names->back());
    if (it == parent->subKeys.end() || !it->second->subKeys.empty()) return false;
    parent->subKeys.erase(it);
    return true;
}

}  // namespace qm::reg
