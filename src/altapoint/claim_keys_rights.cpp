/*
 * Settles, before a claim run, whether the practice login can work with the claims table, and
 * words the refusal when it cannot. The steps build on each other: find or make the table, pass
 * the rights on to the billing logins, then test this login's own rights, so the test sees what
 * the earlier steps changed. The small helpers reduce a query's answer to its first cell, as a yes
 * or no or as a text.
 */
#include "altapoint/claim_keys_rights.h"

#include <vector>

#include "batch/finished_claims.h"
#include "platform/db/field_values.h"

namespace qm::altapoint {

namespace {

constexpr const char* kTable = "quillmark_claims";
constexpr const char* kBills = "billing";

// Reads a cell that holds text or a whole number; null and the other kinds give "", which callers
// take as no answer.
std::string textOf(const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    return {};
}

// Without a row the answer is no, so a question about a table that is not there reads as false.
bool yes(apdb::Connection& c, const apdb::Command& command) {
    const db::RowSet rows = c.query(command);
    return !rows.rows.empty() && !rows.rows[0].empty() && db::asReal(rows.rows[0][0]) != 0;
}

std::string one(apdb::Connection& c, const std::string& sql) {
    const db::RowSet rows = c.query({sql, {}});
    return rows.rows.empty() || rows.rows[0].empty() ? std::string() : textOf(rows.rows[0][0]);
}

// Gives the logins that may bill (UPDATE on the bills, or their owner) the
// rights on the claim keys; the names come quoted from the server.
void grantToBillingLogins(apdb::Connection& c) {
    // Grantee 0 is PostgreSQL's mark for PUBLIC, which has no login name to look up. The owner
    // needs the second half, since relacl stays null until rights are first granted and then lists
    // nobody. UNION drops a login found by both halves. If the bills table is missing, to_regclass
    // gives null and no row comes back.
    const db::RowSet rows = c.query(
        {"SELECT DISTINCT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(a.grantee)) END "
         "FROM pg_class b, aclexplode(b.relacl) a WHERE b.oid = to_regclass(CAST(? AS text)) AND "
         "a.privilege_type = 'UPDATE' UNION SELECT quote_ident(pg_get_userbyid(b.relowner)) FROM pg_class b WHERE "
         "b.oid = to_regclass(CAST(? AS text))",
         {std::string(kBills), std::string(kBills)}});
    // A GRANT takes no parameters for its logins, so the names become part of the statement;
    // quote_ident has already quoted those that need it. Two rows a and b give "a, b".
    std::string logins;
    for (const auto& row : rows.rows) {
        const std::string name = row.empty() ? std::string() : textOf(row[0]);
        if (!name.empty())
            logins += (logins.empty() ? "" : ", ") + name;
    }
    // With no login the statement would end at TO and fail, so it is not sent.
    if (!logins.empty())
        c.execute({"GRANT SELECT, INSERT, UPDATE, DELETE ON " + std::string(kTable) + " TO " + logins, {}});
}

}  // namespace

std::optional<std::string> PrepareClaimKeys(apdb::Connection& c, const common::SharedValues& shared) {
    // The claims table is the AltaPoint 7 practice's (others keep theirs by prefix).
    if (c.dialect() != apdb::Dialect::PostgreSql || apdb::versionOf(shared.APTableType) != apdb::Version::AltaPoint7)
        return std::nullopt;
    // The three names word the refusals; the schema also qualifies the table in the rights queries
    // below, so they look at the same schema as the search.
    const std::string login = one(c, "SELECT CAST(current_user AS text)");
    const std::string schema = one(c, "SELECT CAST(current_schema() AS text)");
    const std::string database = one(c, "SELECT CAST(current_database() AS text)");
    const auto there = [&] {
        return yes(c, {"SELECT count(*) FROM pg_tables WHERE tablename = ? AND schemaname = current_schema()",
                       {std::string(kTable)}});
    };
    if (!there()) {
        // CREATE matters only while the table is missing. A login without it still passes once
        // another login has made the table.
        if (!yes(c, {"SELECT CASE WHEN has_schema_privilege(current_schema(), 'CREATE') THEN 1 ELSE 0 END", {}}))
            return "Quillmark keeps the claims each run sends in the table " + std::string(kTable) +
                   " of the practice database " + database + ", and that table is not there yet. The login " + login +
                   " may not make it: it lacks the right CREATE on the schema " + schema +
                   ".\r\n\r\nRun Get Claims once with the database's owner (Quillmark then makes the table for every "
                   "login that may bill), or have the owner grant CREATE on the schema " + schema + " to " + login +
                   ".\r\n\r\nNo claims were generated.";
        batch::PracticeClaimKeys made(c, shared);  // makes it (or finds one another login made meanwhile)
    }
    // Its owner (or a member of the owner's role) keeps every billing
    // login's rights on it, also for a login given the bills since.
    if (yes(c, {"SELECT CASE WHEN pg_has_role(c.relowner, 'USAGE') THEN 1 ELSE 0 END FROM pg_class c WHERE c.oid = "
                "to_regclass(CAST(? AS text))",
                {schema + "." + kTable}}))
        grantToBillingLogins(c);
    // Each right is asked for by itself, because has_table_privilege answers true for a list as
    // soon as one of its rights is held. The loop goes on after a miss, so the text names them
    // together: without the last two, missing is "UPDATE, DELETE".
    std::string missing;
    for (const char* right : {"SELECT", "INSERT", "UPDATE", "DELETE"})
        if (!yes(c, {"SELECT CASE WHEN has_table_privilege(CAST(? AS text), CAST(? AS text)) THEN 1 ELSE 0 END",
                     {schema + "." + kTable, std::string(right)}}))
            missing += (missing.empty() ? "" : ", ") + std::string(right);
    if (missing.empty())
        return std::nullopt;
    // The owner is looked up only for a refusal, to tell the user who can put it right.
    const std::string owner =
        textOf(c.query({"SELECT CAST(pg_get_userbyid(relowner) AS text) FROM pg_class WHERE oid = to_regclass(CAST(? "
                        "AS text))",
                        {schema + "." + kTable}})
                   .rows.at(0)
                   .at(0));
    return "Quillmark keeps the claims each run sends in the table " + std::string(kTable) +
           " of the practice database " + database + ". The login " + login + " lacks the right " + missing +
           " on it, so it cannot tell which claims another workstation has sent.\r\n\r\nHave the table's owner (" +
           owner + ") run Get Claims once (Quillmark then gives the table to every login that may bill), or grant " +
           "SELECT, INSERT, UPDATE, DELETE on " + kTable + " to " + login + ".\r\n\r\nNo claims were generated.";
}

// The reason goes into the text as it was handed over, inside brackets, so a short phrase without
// a final full stop reads best.
std::string ClaimKeysUnreadableText(const std::string& why) {
    return "The claims that other runs hold in the practice cannot be read (" + why +
           "). Get Claims stops here: without them, a claim another workstation or data folder has sent could be "
           "sent again.\r\n\r\nNo claims were generated. Try again once the practice can be read.";
}

}  // namespace qm::altapoint
