/*
 * Reads and writes the values of one store key, converting between the store's typed form and
 * RegistryValue. Reads go through find() and fromStored(), and the typed getters then apply
 * toText() or toNumber(). Writes pass through toStored() before the store is changed, so a value
 * that does not convert leaves it untouched. The path is built anew from root_ and subKey_ on each
 * use, so a setter takes effect at the next call.
 */
#include "common/registry_routines.h"

#include "common/vbformat.h"
#include "platform/numbered_error.h"

namespace qm::common {
namespace {

constexpr int kErrorFileNotFound = 2;

[[noreturn]] void typeMismatch() { throw NumberedError(13, "Type mismatch"); }

std::string joinItems(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The NUL stands between items and not after the last, so an empty list and a list of one
        // empty item both give an empty text.
        if (i) text.push_back('\0');
        text += items[i];
    }
    return text;
}

RegistryValue fromStored(const reg::Value& value) {
    switch (value.type) {
        case reg::ValueType::String:
        case reg::ValueType::ExpandString:
            return value.data;
        case reg::ValueType::DWord:
            // The 32 bits are kept and only read as signed: 4294967295 comes back as -1.
            return static_cast<std::int32_t>(value.number);
        case reg::ValueType::Binary:
            return RegistryBytes(value.data.begin(), value.data.end());
        case reg::ValueType::MultiString:
            return value.strings;
    }
    return value.data;
}

// The value in the stored form of the type asked for.
reg::Value toStored(const RegistryValue& value, reg::ValueType type) {
    switch (type) {
        case reg::ValueType::String:
        case reg::ValueType::ExpandString: {
            // A list is refused here, although toText() could join it; bytes do pass and become
            // text byte for byte.
            if (std::holds_alternative<std::vector<std::string>>(value)) typeMismatch();
            std::string text = toText(value);
            return type == reg::ValueType::String ? reg::Value::string(std::move(text))
                                                  : reg::Value::expandString(std::move(text));
        }
        case reg::ValueType::Binary:
            if (auto* bytes = std::get_if<RegistryBytes>(&value))
                return reg::Value::binary(std::string(bytes->begin(), bytes->end()));
            // Only bytes and text can be stored as Binary; a number or a list falls through to the
            // mismatch.
            if (auto* text = std::get_if<std::string>(&value)) return reg::Value::binary(*text);
            typeMismatch();
        case reg::ValueType::DWord:
            return reg::Value::dword(static_cast<std::uint32_t>(toNumber(value)));
        case reg::ValueType::MultiString:
            if (auto* items = std::get_if<std::vector<std::string>>(&value)) return reg::Value::multiString(*items);
            // Bytes have no list form. A number does pass, as a list of its decimal text: 5 is
            // stored as {"5"}.
            if (std::holds_alternative<RegistryBytes>(value)) typeMismatch();
            return reg::Value::multiString({toText(value)});
    }
    typeMismatch();
}

}  // namespace

std::string settingsSubKey(std::string_view keyName) {
    std::string path(kSettingsPath);
    path += keyName;
    return path;
}

std::string toText(const RegistryValue& value) {
    if (auto* text = std::get_if<std::string>(&value)) return *text;
    if (auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    if (auto* bytes = std::get_if<RegistryBytes>(&value)) return std::string(bytes->begin(), bytes->end());
    return joinItems(std::get<std::vector<std::string>>(value));
}

// Only a number or a text converts; bytes and lists throw error 13, even when their bytes happen
// to spell digits.
std::int32_t toNumber(const RegistryValue& value) {
    if (auto* number = std::get_if<std::int32_t>(&value)) return *number;
    if (auto* text = std::get_if<std::string>(&value)) return CLng(*text);
    typeMismatch();
}

// Only the pointer is kept, so the store must outlive this object and its copies.
RegistryRoutines::RegistryRoutines(reg::Store& store) : store_(&store), root_(reg::kLocalMachine) {}

RegistryRoutines RegistryRoutines::at(reg::Store& store, std::string_view keyName) {
    RegistryRoutines routines(store);
    routines.setSubKey(settingsSubKey(keyName));
    return routines;
}

void RegistryRoutines::setHKey(std::string_view root) { root_ = root.empty() ? std::string(reg::kLocalMachine) : std::string(root); }

void RegistryRoutines::setSubKey(std::string_view subKey) { subKey_ = subKey; }

// The default is put in at reading time and subKey_ stays empty, so setSubKey("") goes back to the
// default key.
std::string RegistryRoutines::subKey() const { return subKey_.empty() ? std::string(kDefaultSubKey) : subKey_; }

std::string RegistryRoutines::keyPath() const { return root_ + "\\" + subKey(); }

bool RegistryRoutines::KeyExists() const { return store_->keyExists(keyPath()); }

bool RegistryRoutines::CreateKey(std::optional<std::string_view> keyName) const {
    // A given name replaces the sub-key rather than extending it. An empty name still counts as
    // given and yields the root with a trailing backslash, not the default key.
    std::string path = keyName ? root_ + "\\" + std::string(*keyName) : keyPath();
    try {
        return store_->createKey(path);
    } catch (const reg::Error&) {
        return false;
    }
}

void RegistryRoutines::DeleteKey(std::string_view path) const {
    try {
        store_->deleteKey(root_ + "\\" + std::string(path));
    } catch (const reg::Error&) {
        // The old routine reported nothing either.
    }
}

int RegistryRoutines::DeleteValue(std::string_view name) const {
    try {
        return store_->deleteValue(keyPath(), name) ? 0 : kErrorFileNotFound;
    } catch (const reg::Error& error) {
        // A store error is returned as its own number, so a caller may see values other than 0 and
        // 2.
        return error.number();
    }
}

std::optional<RegistryValue> RegistryRoutines::find(std::string_view name) const {
    auto stored = store_->get(keyPath(), name);
    if (!stored) return std::nullopt;
    return fromStored(*stored);
}

RegistryValue RegistryRoutines::GetRegistryValue(std::string_view name, const RegistryValue& defaultValue) const {
    auto value = find(name);
    return value ? *value : defaultValue;
}

std::string RegistryRoutines::getText(std::string_view name, std::string_view defaultValue) const {
    auto value = find(name);
    return value ? toText(*value) : std::string(defaultValue);
}

std::int32_t RegistryRoutines::getNumber(std::string_view name, std::int32_t defaultValue) const {
    auto value = find(name);
    // The default stands in only for an absent value; one that is stored but does not convert
    // throws instead of falling back.
    return value ? toNumber(*value) : defaultValue;
}

bool RegistryRoutines::SetRegistryValue(std::string_view name, const RegistryValue& value,
                                        reg::ValueType type) const {
    std::string path = keyPath();
    // This test precedes the conversion, so a missing key answers false even for a value that
    // would not convert.
    if (!store_->keyExists(path)) return false;
    reg::Value stored = toStored(value, type);
    try {
        return store_->set(path, name, stored);
    } catch (const reg::Error& error) {
        // Only an I/O failure becomes false; other store errors go on to the caller.
        if (error.kind() == reg::ErrorKind::Io) return false;
        throw;
    }
}

void RegistryRoutines::StoreRegistryValue(std::string_view name, const RegistryValue& value,
                                          reg::ValueType type) const {
    const std::string path = keyPath();
    // Converting before the key is created means that a refused value does not leave a new, empty
    // key behind.
    reg::Value stored = toStored(value, type);
    if (!store_->keyExists(path)) store_->createKey(path);
    store_->set(path, name, stored);
}

}  // namespace qm::common
