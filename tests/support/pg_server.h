// The PostgreSQL server of the tests, and one fresh practice database per
// test.
//
// Under ctest the server is the one the qm_pg fixture started with
// scripts/pg_server; its file is named by QM_PG_SERVER. A test binary run by
// hand (QM_PG_SERVER unset) starts a server of its own with the same script
// on first use and stops it when the binary exits.
//
// Each PgDatabase is a copy of the template database qm_ap7 (the schema and
// sample practice of tests/fixtures/altapoint7), dropped when it ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/apdb/pg_connection.h"

namespace qm::testsupport {

struct PgServerInfo {
    std::string host = "127.0.0.1";
    int port = 0;
    std::string user;
    std::string password;
};

namespace pgdetail {

inline std::filesystem::path script() {
    return std::filesystem::path(QM_SOURCE_DIR) / "scripts" / "pg_server";
}

inline PgServerInfo readInfo(const std::filesystem::path& file) {
    std::ifstream in(file);
    PgServerInfo info;
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "port")
            info.port = std::atoi(value.c_str());
        else if (key == "user")
            info.user = value;
        else if (key == "password")
            info.password = value;
    }
    if (info.port == 0)
        throw std::runtime_error("no PostgreSQL server is described in " + file.string() + " (start one with " +
                                 script().string() + " start FILE)");
    return info;
}

// A server started by this binary, stopped at exit.
struct OwnServer {
    std::filesystem::path file;
    OwnServer() {
        file = std::filesystem::temp_directory_path() / ("qm_pg_" + std::to_string(::getpid()) + ".info");
        const std::string command = "'" + script().string() + "' start '" + file.string() + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error(script().string() + " could not start a PostgreSQL server");
    }
    ~OwnServer() {
        const std::string command = "'" + script().string() + "' stop '" + file.string() + "'";
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
};

}  // namespace pgdetail

// The server; throws naming scripts/pg_server when none can be had.
inline const PgServerInfo& pgServer() {
    static const PgServerInfo info = [] {
        if (const char* file = std::getenv("QM_PG_SERVER"); file && *file)
            return pgdetail::readInfo(file);
        static pgdetail::OwnServer own;
        return pgdetail::readInfo(own.file);
    }();
    return info;
}

// Connection settings for one database of the test server.
inline apdb::ConnectionSettings pgSettings(const std::string& database) {
    const PgServerInfo& server = pgServer();
    apdb::ConnectionSettings s;
    s.tableType = "postgres";
    s.server = server.host;
    s.port = server.port;
    s.database = database;
    s.user = server.user;
    s.password = server.password;
    return s;
}

// A practice database copied from the template qm_ap7, dropped at the end.
class PgDatabase {
public:
    explicit PgDatabase(const std::string& stem = "qm_test") {
        static std::atomic<int> counter{0};
        name_ = stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        admin().execute({"CREATE DATABASE " + name_ + " TEMPLATE qm_ap7", {}});
    }
    ~PgDatabase() {
        try {
            admin().execute({"DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", {}});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the test database " << name_ << " was not dropped: " << e.what();
        }
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    const std::string& name() const { return name_; }
    apdb::ConnectionSettings settings() const { return pgSettings(name_); }
    std::unique_ptr<apdb::PgConnection> connect() const { return std::make_unique<apdb::PgConnection>(settings()); }

    // A connection to the server's maintenance database.
    static apdb::PgConnection& admin() {
        static apdb::PgConnection connection(pgSettings("postgres"));
        return connection;
    }

private:
    std::string name_;
};

// A login of the test server that is not the database's owner: it may only
// read and write the rows of the practice's tables (and use their
// sequences), and make no table, as an office's practice login may. Dropped at the end, with
// every right it was given. Make it once the database's tables are there
// (it is given rights on those), and let it go before the database and
// after its own connections.
class PgLogin {
public:
    PgLogin(const PgDatabase& database, const std::string& stem = "qm_rows") : database_(database.name()) {
        static std::atomic<int> counter{0};
        name_ = stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        std::string hex;
        for (unsigned char c : std::to_string(::getpid() * 7919u + static_cast<unsigned>(counter) * 104729u) + name_)
            hex += "0123456789abcdef"[c % 16];
        password_ = "pw" + hex;
        PgDatabase::admin().execute({"CREATE ROLE " + name_ + " LOGIN PASSWORD '" + password_ + "'", {}});
        apdb::PgConnection owner(pgSettings(database_));
        // No login but the owner makes tables there (a server older than 15
        // gives every login CREATE on the schema public).
        owner.execute({"REVOKE CREATE ON SCHEMA public FROM PUBLIC", {}});
        owner.execute({"GRANT USAGE ON SCHEMA public TO " + name_, {}});
        owner.execute({"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + name_, {}});
        owner.execute({"GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO " + name_, {}});
    }
    ~PgLogin() {
        try {
            try {
                apdb::PgConnection owner(pgSettings(database_));
                owner.execute({"DROP OWNED BY " + name_, {}});
            } catch (const std::exception&) {
                // The database went first: so did every right given in it.
            }
            PgDatabase::admin().execute({"DROP ROLE IF EXISTS " + name_, {}});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the test login " << name_ << " was not dropped: " << e.what();
        }
    }
    PgLogin(const PgLogin&) = delete;
    PgLogin& operator=(const PgLogin&) = delete;

    const std::string& name() const { return name_; }
    // The database's settings with this login.
    apdb::ConnectionSettings settings() const {
        apdb::ConnectionSettings s = pgSettings(database_);
        s.user = name_;
        s.password = password_;
        return s;
    }
    std::unique_ptr<apdb::PgConnection> connect() const { return std::make_unique<apdb::PgConnection>(settings()); }

private:
    std::string database_, name_, password_;
};

}  // namespace qm::testsupport
