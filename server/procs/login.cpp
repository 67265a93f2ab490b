#include "common/password_hash.h"
#include "common/text_codec.h"
#include "procedures.h"
#include "schema/sql_text.h"
#include "tsql/tsql.h"

namespace qm::procs {

namespace {

// The row a successful login answers, for `id`; none for an id that is no user.
Result<void> loginRow(Connection &c, std::int64_t id, wire::PacketWriter &out) {
    using wire::ColumnType;
    Statement s = schema::statement(
        c.dialect(),
        "SELECT ID, ULOGIN, UNAME, OrgID, SRoleID, RoleID, WSPASS, WSULOGIN, IsAdmin, "
        "IsSearchAll, IsSearchOrg, IsUse FROM UserInfo WHERE ID = ?1",
        {id});
    s.resultTypes = {ColumnType::Integer, ColumnType::Text,    ColumnType::Text,
                     ColumnType::Integer, ColumnType::Integer, ColumnType::Integer,
                     ColumnType::Text,    ColumnType::Text,    ColumnType::Integer,
                     ColumnType::Integer, ColumnType::Integer, ColumnType::Integer};
    auto r = c.execute(s, &out);
    if (!r)
        return r.error();
    return {};
}

std::optional<std::int64_t> integerOf(const Value &v) {
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    return std::nullopt;
}

} // namespace

// One row for an enabled user whose login matches (without regard to case or
// trailing blanks: the key of its unique index) and whose stored password matches; none otherwise. The password is checked
// here, never in statement text, against the slow hash or an old MD5 digest.
Result<LoginOutcome> login(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) {
    if (args.size() != 2)
        return Error{"PP_Login expects a login name and a password"};
    LoginOutcome outcome;
    auto name = argText(args[0]);
    auto password = argText(args[1]);
    std::int64_t found = -1;
    if (name && password) {
        auto id = c.scalar(schema::statement(
            c.dialect(),
            "SELECT ID FROM UserInfo WHERE " + textKey("ULOGIN", c.dialect()) + " = " +
                textKey("?1", c.dialect()) + " AND IsUse IN (1, 2)",
            {*name}));
        if (!id)
            return id.error();
        if (auto user = integerOf(*id)) {
            auto stored = c.scalar(
                schema::statement(c.dialect(), "SELECT Pwd FROM UserInfo WHERE ID = ?1", {*user}));
            if (!stored)
                return stored.error();
            const auto *bytes = std::get_if<wire::Bytes>(&*stored);
            const PasswordMatch match =
                bytes ? verifyPassword(*bytes, *password) : PasswordMatch::No;
            if (match != PasswordMatch::No) {
                found = *user;
                outcome.userId = std::to_string(*user);
                outcome.legacy = match == PasswordMatch::Legacy;
            }
        }
    }
    // Still a well-formed answer without a row: the caller counts rows.
    if (auto r = loginRow(c, found, out); !r)
        return r.error();
    return outcome;
}

Result<void> ppLogin(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) {
    auto r = login(c, args, out);
    if (!r)
        return r.error();
    return {};
}

Result<void> upgradePassword(Connection &c, std::int64_t userId, std::string_view password) {
    auto stored = c.scalar(schema::statement(c.dialect(), "SELECT Pwd FROM UserInfo WHERE ID = ?1", {userId}));
    if (!stored)
        return stored.error();
    const auto *bytes = std::get_if<wire::Bytes>(&*stored);
    // Changed meanwhile (a new password, or another login upgraded it): leave it.
    if (!bytes || verifyPassword(*bytes, password) != PasswordMatch::Legacy)
        return {};
    const std::string hash = hashPassword(password);
    if (hash.empty())
        return Error{"out of memory hashing a password"};
    auto r = c.execute(schema::statement(c.dialect(), "UPDATE UserInfo SET Pwd = ?1 WHERE ID = ?2",
                                         {wire::Bytes(hash.begin(), hash.end()), userId}),
                       nullptr);
    if (!r)
        return r.error();
    return {};
}

} // namespace qm::procs
