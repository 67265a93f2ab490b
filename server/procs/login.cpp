#include "common/text_codec.h"
#include "procedures.h"
#include "schema/sql_text.h"
#include "tsql/tsql.h"

namespace qm::procs {

// One row for an enabled user whose login matches (without regard to case or
// trailing blanks: the key of its unique index) and whose stored digest equals
// the digest of the password; none otherwise.
// The digest is taken here, over the GBK form of the password, so that the
// password never appears in statement text.
Result<void> ppLogin(Connection &c, const std::vector<Value> &args, wire::PacketWriter &out) {
    if (args.size() != 2)
        return Error{"PP_Login expects a login name and a password"};
    using wire::ColumnType;
    Statement s = schema::statement(
        c.dialect(),
        "SELECT ID, ULOGIN, UNAME, OrgID, SRoleID, RoleID, WSPASS, WSULOGIN, IsAdmin, "
        "IsSearchAll, IsSearchOrg, IsUse FROM UserInfo WHERE " +
            textKey("ULOGIN", c.dialect()) + " = " + textKey("?1", c.dialect()) +
            " AND IsUse IN (1, 2) AND Pwd = ?2");
    s.resultTypes = {ColumnType::Integer, ColumnType::Text,    ColumnType::Text,
                     ColumnType::Integer, ColumnType::Integer, ColumnType::Integer,
                     ColumnType::Text,    ColumnType::Text,    ColumnType::Integer,
                     ColumnType::Integer, ColumnType::Integer, ColumnType::Integer};
    auto login = argText(args[0]);
    auto password = argText(args[1]);
    if (!login || !password) {
        // Still a well-formed empty answer: the caller counts rows.
        s.params = {std::string(), wire::Bytes()};
    } else {
        auto digest = hashBytesMd5(*password);
        s.params = {*login, wire::Bytes(digest.begin(), digest.end())};
    }
    auto r = c.execute(s, &out);
    if (!r)
        return r.error();
    return {};
}

} // namespace qm::procs
