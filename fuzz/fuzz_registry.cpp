// Feeds bytes to the settings store's file parser. Whatever parses must
// write back to a text that parses to the same text again, and every key the
// writer names must be found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"
#include "platform/registry/store_format.h"

namespace {

void visit(const qm::reg::KeyTree& tree, const qm::reg::KeyTree::Key& key, const std::string& path) {
    if (tree.find(path) != &key) std::abort();
    for (const auto& [name, value] : key.values) {
        if (key.findValue(name) != &value) std::abort();
        if (value.type == qm::reg::ValueType::ExpandString) (void)qm::reg::expandEnvironment(value.data);
    }
    for (const auto& [name, sub] : key.subKeys) visit(tree, *sub, path + "\\" + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        qm::reg::KeyTree tree = qm::reg::parseStore(bytes, "fuzz");
        for (const auto& [name, root] : tree.roots()) visit(tree, *root, name);
        const std::string text = qm::reg::serializeStore(tree);
        if (qm::reg::serializeStore(qm::reg::parseStore(text, "again")) != text) std::abort();
    } catch (const qm::reg::Error& e) {
        if (e.kind() != qm::reg::ErrorKind::Damaged || e.line() < 1 || e.file() != "fuzz") std::abort();
    }
    return 0;
}
