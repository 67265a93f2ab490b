#pragma once
// The statements a busy sales desk sends, written as the client writes them.

#include <cstdint>
#include <string>
#include <vector>

#include "wire/packet.h"

namespace bench {

struct ClientRow {
    std::string id;
    std::vector<std::string> fields; // the columns that the client's save statement sets
};

struct MixContext {
    std::string uid, uname, sroleid;
    int maxrec = 100;
    std::vector<ClientRow> clients;
    std::string runTag; // prefix of every marker this run writes
};

enum class Op { GroupQuery, ContactSearch, ClientSave, FollowUpInsert };
const char *opName(Op op);

// The mix, in the order a desk works through it: 8 group queries, 6 contact
// searches, 3 client saves and 3 follow-up inserts in every 20 requests.
Op opAt(std::uint64_t step);

// The client save answers 1 row, the follow-up insert 1 row.
struct Request {
    std::string operation; // GetSql | ExecSql
    std::string sql;
    std::string marker; // the follow-up's unique sMemo; empty for the rest
};
Request makeRequest(Op op, const MixContext &ctx, int desk, std::uint64_t step);

// The statement that loads the clients a desk saves.
std::string clientListSql();
// The statement that reads back the markers of a run.
std::string markersSql(const std::string &runTag);

// Rows of a packet as text cells (nulls as empty text).
std::vector<std::vector<std::string>> packetRows(const wire::Bytes &packet);

} // namespace bench
