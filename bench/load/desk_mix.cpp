/*
 * Builds the SQL text each simulated desk sends, following a fixed 20-step cycle of operations.
 * opAt picks the operation for a step. makeRequest turns it into SQL from the login ids in
 * MixContext and a client row chosen from desk and step. Every literal passes through q, which
 * copies the client's quoting. packetRows decodes an answer packet into text cells through
 * TextRows, and that is how client rows and markers are read back.
 */
#include "desk_mix.h"

#include <array>
#include <charconv>

namespace bench {

namespace {

// The client's quoting: single quotes removed, < and > replaced, then quoted.
std::string q(const std::string &text) {
    // Single quotes are dropped, not doubled, and < and > become full-width brackets; e.g.
    // O'Brien<1> becomes 'OBrien《1》'.
    std::string out = "'";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'')
            continue;
        if (c == '<')
            out += "《";
        else if (c == '>')
            out += "》";
        else
            out += c;
    }
    return out + "'";
}

const char *const kSaveColumns[] = {"ClientName", "Province", "City", "sLevel", "sType",
                                    "consultType", "Trade", "FLD1", "FLD2", "FLD3", "FLD4",
                                    "FLD5", "FLD6", "FLD7", "FLD8", "FLD9", "FLD10"};
// Field i of a ClientRow is written to column i here, and clientListSql selects these columns in
// this same order after ID.
constexpr std::size_t kSaveCount = std::size(kSaveColumns);

const char *const kSearchTerms[] = {"138", "公司", "a", "张", "0571", "科技", "9", "李"};

// The visibility limit of a user who may see neither every client nor the
// department's: own clients, the search role's users' and shared ones.
std::string sqlLimit(const MixContext &ctx) {
    return " AND (UUID=" + ctx.uid + " OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=" +
           ctx.sroleid + ") OR ID IN(SELECT CID FROM ClientShare WHERE UUID=" + ctx.uid + "))";
}

std::string contactSearch(const std::string &text) {
    const std::string l = q("%" + text + "%");
    return " AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE " + l +
           " OR Phone LIKE " + l + " OR HomeTel LIKE " + l + " OR ClientName LIKE " + l +
           " OR QQ LIKE " + l + " OR SNAME LIKE " + l + " OR Nick LIKE " + l + " OR TEL LIKE " +
           l + " OR FLD11 LIKE " + l + ")";
}

class TextRows final : public wire::CellSink {
public:
    std::vector<std::vector<std::string>> rows;
    void null() override { add({}); }
    void integer(std::int64_t v) override { add(std::to_string(v)); }
    void real(double v) override {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        add(std::string(buf, r.ptr));
    }
    void boolean(bool v) override { add(v ? "1" : "0"); }
    void text(std::string_view v) override { add(std::string(v)); }
    void bytes(std::span<const std::uint8_t>) override { add({}); }
    void endRow() override { m_open = false; }

private:
    // The first cell, or the first cell after endRow, opens a new row, so a row with no cells
    // never appears in rows.
    void add(std::string v) {
        if (!m_open)
            rows.emplace_back();
        m_open = true;
        rows.back().push_back(std::move(v));
    }
    bool m_open = false;
};

} // namespace

const char *opName(Op op) {
    switch (op) {
    case Op::GroupQuery: return "group query";
    case Op::ContactSearch: return "contact search";
    case Op::ClientSave: return "client save";
    case Op::FollowUpInsert: return "follow-up insert";
    }
    return "?";
}

Op opAt(std::uint64_t step) {
    static constexpr std::array<Op, 20> kCycle = {
        Op::GroupQuery,  Op::ContactSearch, Op::GroupQuery,     Op::ClientSave,
        Op::GroupQuery,  Op::ContactSearch, Op::FollowUpInsert, Op::GroupQuery,
        Op::ContactSearch, Op::GroupQuery,  Op::ClientSave,     Op::ContactSearch,
        Op::GroupQuery,  Op::FollowUpInsert, Op::GroupQuery,    Op::ContactSearch,
        Op::ClientSave,  Op::GroupQuery,    Op::ContactSearch,  Op::FollowUpInsert,
    };
    // Example: step 23 gives 23 % 20 = 3, a client save.
    return kCycle[step % kCycle.size()];
}

Request makeRequest(Op op, const MixContext &ctx, int desk, std::uint64_t step) {
    const std::string top = "SELECT TOP " + std::to_string(ctx.maxrec) + " * FROM vClient WHERE 1=1 ";
    // Each desk starts 7919 clients further along the list, modulo its size, and moves one client
    // per step. With 500 clients, desk 2 at step 3 uses index (15838 + 3) % 500 = 341. The list
    // must not be empty.
    const ClientRow &client = ctx.clients[(static_cast<std::uint64_t>(desk) * 7919 + step) %
                                          ctx.clients.size()];
    switch (op) {
    case Op::GroupQuery:
        return {"GetSql", top + sqlLimit(ctx) + " Order By ID DESC", {}};
    case Op::ContactSearch: {
        // desk + step picks the term, so neighbouring desks search different terms at the same
        // step.
        const char *term = kSearchTerms[(desk + step) % std::size(kSearchTerms)];
        return {"GetSql", top + sqlLimit(ctx) + contactSearch(term) + " Order By ID DESC", {}};
    }
    case Op::ClientSave: {
        std::string sql = "UPDATE Client SET ";
        for (std::size_t i = 0; i < kSaveCount; ++i) {
            // Missing fields are saved as empty text. FLD10 is always replaced by desk and step,
            // so consecutive saves write different values.
            std::string value = i < client.fields.size() ? client.fields[i] : std::string();
            if (std::string_view(kSaveColumns[i]) == "FLD10")
                value = "desk " + std::to_string(desk) + " step " + std::to_string(step);
            sql += std::string(kSaveColumns[i]) + "=" + q(value) + ",";
        }
        // The day digit is 1 + step % 9, from 1 to 9; step 10 writes day 02.
        sql += "NextDate='2025-03-0" + std::to_string(1 + step % 9) + "' WHERE ID=" + client.id;
        return {"ExecSql", sql, {}};
    }
    case Op::FollowUpInsert: {
        // runTag-desk-step is unique per desk and step within a run, and markersSql finds every
        // marker by its runTag- prefix.
        const std::string marker =
            ctx.runTag + "-" + std::to_string(desk) + "-" + std::to_string(step);
        std::string sql = "INSERT INTO ClientRec(CID,sTitle,sConent,People,sMemo,sTime,GPeople) "
                          "values(" +
                          q(client.id) + "," + q("电话") + "," + q("客户询问报价,已发送资料") +
                          "," + q("王经理") + "," + q(marker) + "," + q("2025-02-14 10:30:00") +
                          "," + q(ctx.uname) + ")";
        return {"ExecSql", sql, marker};
    }
    }
    return {};
}

std::string clientListSql() {
    std::string sql = "SELECT TOP 500 ID";
    for (const char *c : kSaveColumns)
        sql += std::string(",") + c;
    return sql + " FROM Client Order By ID";
}

std::string markersSql(const std::string &runTag) {
    return "SELECT sMemo FROM ClientRec WHERE sMemo LIKE " + q(runTag + "-%");
}

// A packet that cannot be opened gives no rows; the read's result is ignored, so rows hold
// whatever cells reached the sink.
std::vector<std::vector<std::string>> packetRows(const wire::Bytes &packet) {
    TextRows sink;
    auto reader = wire::PacketReader::open(packet);
    if (reader)
        (void)reader->read(sink);
    return std::move(sink.rows);
}

} // namespace bench
