// The report mailbox road's archive and its rule, for the mailbox's sweeps
// and the pairs of roads that unpack it beside another road: a zipped report
// of 30 payer reports (some in a sub-folder) waiting in the mailbox.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/tables/report_tables.h"
#include "platform/db/database.h"
#include "support/sweep/road_sweep.h"
#include "support/zip_builder.h"

namespace qm::sweep {

inline std::vector<testsupport::ZipMember> mailboxMembers() {
    std::vector<testsupport::ZipMember> out{{"later/", ""}};
    for (int i = 0; i < 30; ++i) {
        const std::string name = (i % 4 == 3 ? "later/" : "") + std::string("R") + std::to_string(100 + i) + ".txt";
        out.push_back({name, "report " + std::to_string(100 + i) + " of the payer\r\n"});
    }
    return out;
}

// The archive MAILMC1.zip in the data folder, listed in the mailbox.
inline void layMailboxArchive(const stdfs::path& data) {
    const stdfs::path zip = data / "MAILMC1.zip";
    testsupport::buildZip(zip, mailboxMembers());
    if (!stdfs::exists(data / "RPTS.dbf")) common::tables::CreateReportsTable(data);
    db::Database(data).exec("INSERT INTO RPTS (FILE, \"DATE\", \"FROM\") VALUES (?, ?, ?)",
                            {zip.string(), std::string("12/13/2026"), std::string("MC")});
}

// Every report of the archive is registered once, in a file of its own that
// holds it; none lies on disk without its row.
inline void payerReportsOnce(const stdfs::path& data, Findings& f) {
    std::map<std::string, int> rowsOf, filesOf;
    for (const auto& file : tableRows(data, "RPTS", {"FILE"}))
        if (stdfs::exists(file)) ++rowsOf[testsupport::readBytes(file)];
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(data, ec); it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".txt") ++filesOf[testsupport::readBytes(it->path())];
    for (const auto& m : mailboxMembers()) {
        if (m.name.back() == '/') continue;
        if (rowsOf[m.bytes] != 1)
            f.add(kPayerFilesOnce, m.name + " is registered " + std::to_string(rowsOf[m.bytes]) + " times");
        if (filesOf[m.bytes] != rowsOf[m.bytes])
            f.add(kPayerFilesOnce, m.name + " lies in " + std::to_string(filesOf[m.bytes]) + " files, " +
                                       std::to_string(rowsOf[m.bytes]) + " of them registered");
    }
}

}  // namespace qm::sweep
