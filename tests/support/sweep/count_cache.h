// The clean run's figures of a suite, kept on disk for the suite's other
// tests. ctest runs every test of a suite in a process of its own, and each
// would otherwise run the whole road twice more before its first step: the
// first process to count a suite's road keeps what it found, the others
// (waiting on a lock while it counts) read it. A record is keyed by the
// suite, the hour, the seed of drawn inputs and the settings that pin a
// draw, and the test program, the program under test, the step hook and the
// newest file of the tests' sources: any change counts anew.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qm::sweep::count_cache {

namespace stdfs = std::filesystem;

// Writes and reads the values of a record: each text with its length first,
// so that any byte may be in it.
class Writer {
public:
    void text(const std::string& s) { out_ << s.size() << ':' << s; }
    void number(long long n) { text(std::to_string(n)); }
    template <typename Container>
    void texts(const Container& c) {
        number(static_cast<long long>(c.size()));
        for (const auto& s : c) text(s);
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

class Reader {
public:
    explicit Reader(std::string bytes) : in_(std::move(bytes)) {}
    bool ok() const { return ok_; }
    std::string text() {
        std::size_t size = 0;
        const std::size_t colon = in_.find(':', at_);
        if (!ok_ || colon == std::string::npos || colon == at_) return fail();
        for (std::size_t i = at_; i < colon; ++i) {
            if (in_[i] < '0' || in_[i] > '9') return fail();
            size = size * 10 + static_cast<std::size_t>(in_[i] - '0');
        }
        if (size > in_.size() - colon - 1) return fail();
        std::string s = in_.substr(colon + 1, size);
        at_ = colon + 1 + size;
        return s;
    }
    long long number() {
        const std::string s = text();
        try {
            return ok_ ? std::stoll(s) : 0;
        } catch (...) {
            fail();
            return 0;
        }
    }
    std::vector<std::string> texts() {
        const long long n = number();
        std::vector<std::string> out;
        for (long long i = 0; ok_ && i < n; ++i) out.push_back(text());
        return out;
    }
    bool atEnd() const { return ok_ && at_ == in_.size(); }

private:
    std::string fail() {
        ok_ = false;
        return {};
    }
    std::string in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A file's size and time of change, as part of a key.
inline std::string identityOf(const stdfs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return p.string() + "?";
    return p.string() + "=" + std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// The newest time of change under `folder`.
inline std::string newestUnder(const stdfs::path& folder) {
    std::error_code ec;
    long long newest = 0;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) == 0)
            newest = std::max(newest, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec);
    }
    return std::to_string(newest);
}

// The record's file for `suite` in `folder`, named by a digest of the key.
inline stdfs::path recordFile(const stdfs::path& folder, const std::string& suite,
                              const std::vector<stdfs::path>& programs, const stdfs::path& sources) {
    std::string key = suite;
    // A road may draw its inputs: a record counted under another seed is another road's.
    if (const char* seed = std::getenv("QM_RANDOM_SEED")) key += "|seed " + std::string(seed);
    // So is one counted with the draw pinned otherwise.
    for (const char* pin : {"QM_LINE_SEND_PROTOCOL", "QM_LINE_SEND_BOARD"})
        if (const char* v = std::getenv(pin)) key += "|" + std::string(pin) + "=" + v;
    for (const auto& p : programs) key += "|" + identityOf(p);
    if (!sources.empty()) key += "|" + newestUnder(sources);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char hour[16];
    std::strftime(hour, sizeof hour, "%Y%m%d%H", &tm);
    key += "|";
    key += hour;
    std::string name;
    for (char c : suite) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return folder / (name + "-" + std::to_string(std::hash<std::string>{}(key)) + ".count");
}

// Holds the lock of a record while its owner reads or counts and writes it.
class Lock {
public:
    explicit Lock(const stdfs::path& record) {
        fd_ = ::open((record.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~Lock() {
        if (fd_ >= 0) ::close(fd_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_ = -1;
};

// Writes `bytes` as the record, whole or not at all.
inline void writeRecord(const stdfs::path& record, const std::string& bytes) {
    const stdfs::path part = record.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush()) return;
    }
    std::error_code ec;
    stdfs::rename(part, record, ec);
}

}  // namespace qm::sweep::count_cache
