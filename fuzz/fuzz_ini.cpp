// Feeds bytes as a profile file: reads its sections and keys, then writes,
// deletes a key and deletes a section, checking that each change is read
// back and that every other key still reads as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/ascii.h"
#include "platform/ini/ini.h"
#include "fuzz_scratch.h"

namespace {

const std::filesystem::path& scratchFile() {
    static qm::fuzzing::ScratchFolder folder("ini");
    static const std::filesystem::path file = folder.path / "fuzz.ini";
    return file;
}

using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

// Up to 16 sections with up to 16 keys each, as they read now.
Snapshot snapshot(const std::filesystem::path& file) {
    Snapshot values;
    int sections = 0;
    for (const std::string& section : qm::ini::sectionNames(file)) {
        if (++sections > 16) break;
        int keys = 0;
        for (const std::string& key : qm::ini::keyNames(file, section)) {
            if (++keys > 16) break;
            values[{section, key}] = qm::ini::getString(file, section, key, "\x01missing");
        }
    }
    return values;
}

using qm::ascii::equalsCaseBlind;

// Every entry of `before` reads the same in `after`, except those of the
// changed section (and key, when given).
void expectUnchanged(const Snapshot& before, const std::filesystem::path& file, const std::string& section,
                     const std::string* key) {
    for (const auto& [where, value] : before) {
        if (equalsCaseBlind(where.first, section) && (!key || equalsCaseBlind(where.second, *key))) continue;
        if (qm::ini::getString(file, where.first, where.second, "\x01missing") != value) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& file = scratchFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    const Snapshot before = snapshot(file);
    std::string section = "Alta";
    std::string key = "PG_Server";
    if (!before.empty()) {
        const auto& first = before.begin()->first;
        section = first.first;
        key = first.second;
        if (size % 2 == 1) key = "NewKey";
    }

    if (qm::ini::writeString(file, section, key, "  \"written value\" ")) {
        if (qm::ini::getString(file, section, key) != "written value") std::abort();
        expectUnchanged(before, file, section, &key);
        if (!qm::ini::writeString(file, section, key, std::nullopt)) std::abort();
        if (qm::ini::getString(file, section, key, "\x01gone") != "\x01gone") std::abort();
        expectUnchanged(before, file, section, &key);
    }
    if (!qm::ini::deleteSection(file, section)) std::abort();
    for (const std::string& name : qm::ini::sectionNames(file)) {
        if (equalsCaseBlind(name, section)) std::abort();
    }
    expectUnchanged(before, file, section, nullptr);
    return 0;
}
