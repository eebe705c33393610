/*
 * Passes statements to the dBase table layer and turns its two error types, db::DbError and
 * dbf::DbfError, into ApdbError. The db_ pointer doubles as the open flag: the constructor fills
 * it, close() empties it, and execute() and query() test it before use.
 */
#include "platform/apdb/dbf_connection.h"

namespace qm::apdb {

ApdbError fromDbError(const db::DbError& error) {
    if (error.kind() == db::ErrorKind::Locked)
        return ApdbError(ErrorKind::RecordInUse, kRecordInUseNumber, error.what());
    return ApdbError(ErrorKind::Failed, error.number(), error.what());
}

DbfConnection::DbfConnection(const std::filesystem::path& folder) {
    try {
        db_ = std::make_unique<db::Database>(folder);
    } catch (const db::DbError& e) {
        throw fromDbError(e);
    }
}

namespace {

[[noreturn]] void throwClosed() {
    throw ApdbError(ErrorKind::Failed, 3704, "Operation is not allowed when the connection is closed.");
}

// Returns the call's result by value; exceptions other than the two caught here pass through
// unchanged.
template <class Run>
auto translated(Run&& run) {
    try {
        return run();
    } catch (const db::DbError& e) {
        throw fromDbError(e);
    } catch (const dbf::DbfError& e) {
        // fromDbError() accepts only db::DbError, so the same Locked rule is spelled out for this
        // type.
        if (e.kind() == dbf::ErrorKind::Locked)
            throw ApdbError(ErrorKind::RecordInUse, kRecordInUseNumber, e.what());
        throw ApdbError(ErrorKind::Failed, e.number(), e.what());
    }
}

}  // namespace

db::RowSet DbfConnection::query(const Command& command) {
    if (!db_)
        throwClosed();
    return translated([&] { return db_->queryAll(command.text, command.params); });
}

void DbfConnection::execute(const Command& command) {
    if (!db_)
        throwClosed();
    try {
        db_->exec(command.text, command.params);
    } catch (const db::DbError& e) {
        throw fromDbError(e);
    } catch (const dbf::DbfError& e) {
        if (e.kind() == dbf::ErrorKind::Locked)
            throw ApdbError(ErrorKind::RecordInUse, kRecordInUseNumber, e.what());
        throw ApdbError(ErrorKind::Failed, e.number(), e.what());
    }
}

// Destroys the database object; a repeated close() does nothing.
void DbfConnection::close() { db_.reset(); }

}  // namespace qm::apdb
