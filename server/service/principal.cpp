/*
 * Reads a user's row and his role's function rights into a Principal, and estimates whether a user
 * with limited reads sees few clients. Each query runs through integerRows, which executes a
 * statement into a wire packet, reads it back and flattens every cell to an integer through
 * IntegerRows. loadPrincipal fills the flags from one seven-column row and then, for a nonzero
 * role, the rights map. seesFewClients counts capped parts of what the user sees against a
 * threshold derived from the client count. PrincipalCache::forget drops cached users by port under
 * the cache's mutex.
 */
#include "principal.h"

#include <cmath>

#include "schema/sql_text.h"

namespace qm {

namespace {

// Collects the rows of a result as integers (NULL and other cells as 0).
class IntegerRows final : public wire::CellSink {
public:
    // One vector per row with at least one cell, in result order; a row that ends without any cell
    // adds nothing.
    std::vector<std::vector<std::int64_t>> rows;
    void null() override { take(0); }
    void integer(std::int64_t v) override { take(v); }
    // Truncates toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    void real(double v) override { take(static_cast<std::int64_t>(v)); }
    void boolean(bool v) override { take(v ? 1 : 0); }
    // Accumulates only the digit characters and skips every other character, so "1 234" gives 1234
    // and text without digits gives 0.
    void text(std::string_view v) override {
        std::int64_t n = 0;
        for (char ch : v)
            if (ch >= '0' && ch <= '9')
                n = n * 10 + (ch - '0');
        take(n);
    }
    void bytes(std::span<const std::uint8_t>) override { take(0); }
    void endRow() override { m_open = false; }

private:
    // The first cell after construction or after endRow opens a new row, so rows are created
    // lazily by the cells themselves.
    void take(std::int64_t v) {
        if (!m_open) {
            rows.emplace_back();
            m_open = true;
        }
        rows.back().push_back(v);
    }
    bool m_open = false;
};

// The result is written as a packet and then parsed again, so a packet that cannot be opened or
// read gives the same "unreadable result" error; an execute error is passed on unchanged.
Result<std::vector<std::vector<std::int64_t>>> integerRows(Connection &c, Statement s) {
    wire::PacketWriter writer;
    if (auto r = c.execute(s, &writer); !r)
        return r.error();
    auto packet = writer.finish();
    auto reader = wire::PacketReader::open(packet);
    if (!reader)
        return Error{"unreadable result"};
    IntegerRows rows;
    if (!reader->read(rows))
        return Error{"unreadable result"};
    return std::move(rows.rows);
}

} // namespace

// An administrator gets all three bits (add 1 + update 2 + delete 4) whatever his role holds; the
// map is not consulted for him.
int Principal::rights(int function) const {
    if (isAdmin)
        return 7;
    auto it = functions.find(function);
    return it == functions.end() ? -1 : it->second;
}

Result<std::optional<Principal>> loadPrincipal(Connection &c, std::int64_t userId) {
    auto user = integerRows(
        c, schema::statement(c.dialect(),
                             "SELECT IsAdmin, IsUse, IsSearchAll, IsSearchOrg, OrgID, SRoleID, RoleID "
                             "FROM UserInfo WHERE ID = ?1",
                             {userId}));
    if (!user)
        return user.error();
    // No row, or a row without exactly the seven selected cells, is treated as no such user rather
    // than as an error.
    if (user->empty() || user->front().size() != 7)
        return std::optional<Principal>();
    const auto &row = user->front();
    Principal p;
    p.id = userId;
    // Flags count as set only when stored as exactly 1; any other value, NULL included (read as
    // 0), leaves them false.
    p.isAdmin = row[0] == 1;
    p.isUse = static_cast<int>(row[1]);
    p.isSearchAll = row[2] == 1;
    p.isSearchOrg = row[3] == 1;
    p.orgId = row[4];
    p.searchRoleId = row[5];
    p.roleId = row[6];
    // Role 0 means no role: no rights query runs and the map stays empty, so rights() gives -1 for
    // every function of a non-administrator.
    if (p.roleId != 0) {
        auto functions = integerRows(
            c, schema::statement(c.dialect(),
                                 "SELECT FuncID, IsAdd + 2 * IsUpd + 4 * IsDel FROM xRoleFunc "
                                 "WHERE RoleID = ?1",
                                 {p.roleId}));
        if (!functions)
            return functions.error();
        // Rows without exactly two cells are skipped; when a FuncID repeats, the later row's bits
        // replace the earlier ones.
        for (const auto &f : *functions)
            if (f.size() == 2)
                p.functions[static_cast<int>(f[0])] = static_cast<int>(f[1]);
    }
    return std::optional<Principal>(std::move(p));
}

Result<bool> seesFewClients(Connection &c, const Principal &who) {
    if (seesEveryClient(who))
        return false;
    auto newest = integerRows(c, schema::statement(c.dialect(), "SELECT MAX(ID) FROM Client"));
    if (!newest)
        return newest.error();
    // The largest key stands for the number of clients: found in the key's index at once.
    const std::int64_t clients = newest->empty() || newest->front().empty() ? 0 : newest->front()[0];
    // The threshold is floor(sqrt(1000 * N)) + 1; for N = 10000 clients, sqrt(10000000) is about
    // 3162.3, so enough = 3163, and the user sees few clients when he sees at most 3162.
    const auto enough = static_cast<std::int64_t>(std::sqrt(1000.0 * static_cast<double>(clients))) + 1;
    // ?1 the user, ?2 his department or search role, ?3 the count that is enough.
    const std::string part = "(SELECT COUNT(*) FROM (SELECT 1 AS one FROM ";
    const std::string shared = part + "ClientShare WHERE UUID = ?1 LIMIT ?3) s)";
    // Each part is capped by LIMIT ?3 so no count walks more than `enough` rows; a
    // search-department user counts clients of every user in his department, any other user his
    // own clients plus those of his search role.
    const std::string owned =
        who.isSearchOrg
            ? part + "Client WHERE UUID IN (SELECT ID FROM UserInfo WHERE OrgID = ?2) LIMIT ?3) o)"
            : part + "Client WHERE UUID = ?1 LIMIT ?3) o) + " + part +
                  "Client WHERE UUID IN (SELECT UUID FROM xSRoleD WHERE SRoleID = ?2) LIMIT ?3) r)";
    auto seen = integerRows(c, schema::statement(c.dialect(), "SELECT " + owned + " + " + shared,
                                                 {who.id, who.isSearchOrg ? who.orgId : who.searchRoleId, enough}));
    if (!seen)
        return seen.error();
    // An empty answer is taken as `enough`, which makes the result false, the plain plan.
    const std::int64_t visible = seen->empty() || seen->front().empty() ? enough : seen->front()[0];
    return visible < enough;
}

// Compares only the fields that decide which clients are visible; isUse, roleId and the rights map
// are left out, so a change of rights alone does not force a recount.
bool sameSight(const Principal &a, const Principal &b) {
    return a.id == b.id && a.isAdmin == b.isAdmin && a.isSearchAll == b.isSearchAll &&
           a.isSearchOrg == b.isSearchOrg && a.orgId == b.orgId && a.searchRoleId == b.searchRoleId;
}

// Removes every cached user of the port, whatever his age.
void PrincipalCache::forget(std::int32_t port) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [port](const auto &e) { return e.first.port == port; });
}

} // namespace qm
