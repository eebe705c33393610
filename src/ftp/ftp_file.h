// One entry of a remote directory listing, and the ordered list of them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::ftp {

// A local date and time as a listing gives it; all zero is the zero date.
struct FtpDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    bool operator==(const FtpDateTime&) const = default;
};

class CFtpFile {
public:
    bool IsDirectory = false;
    std::int64_t FileSize = 0;
    FtpDateTime LastWriteTime;
    std::string FileName;
    std::string FilePath;  // a symbolic link's target
    std::string Permissions;
    std::string Owner;
    std::string Group;
};

// An ordered list without keys: two entries of one name are both kept.
class CFtpFiles {
public:
    CFtpFile& Add(CFtpFile oFtpFile, const std::string& vKey = "") {
        (void)vKey;
        items_.push_back(std::move(oFtpFile));
        return items_.back();
    }
    // 1-based, as callers count.
    const CFtpFile& Item(int vntIndexKey) const {
        if (vntIndexKey < 1 || vntIndexKey > Count()) throw std::out_of_range("Subscript out of range");
        return items_[vntIndexKey - 1];
    }
    int Count() const { return static_cast<int>(items_.size()); }
    void Remove(int vntIndexKey) {
        if (vntIndexKey < 1 || vntIndexKey > Count()) throw std::out_of_range("Subscript out of range");
        items_.erase(items_.begin() + (vntIndexKey - 1));
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<CFtpFile> items_;
};

}  // namespace qm::ftp
