#pragma once
// The messages of the remote data service DService1 of library QmServer,
// encoded as MessagePack maps keyed by the argument names.

#include <cstdint>
#include <ostream>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/result.h"
#include "wire/value.h"

namespace wire {

inline constexpr const char *kOk = "OK";

// The operations of DService1, sent by name ("Operation"). Unknown stands for
// any other name; its spelling is kept in Request::unknownOperation.
enum class Operation { GetSql, ExecSql, GetValue, GetProc, ExecProc, Unknown };

// "" for Unknown.
std::string_view operationName(Operation operation);
// Unknown for a name that is no operation (compared exactly, as the client sends it).
Operation operationOf(std::string_view name);

inline bool operator==(Operation operation, std::string_view name) {
    return operationName(operation) == name;
}
inline std::ostream &operator<<(std::ostream &out, Operation operation) {
    return out << operationName(operation);
}

struct Request {
    std::string library = "QmServer";
    std::string service = "DService1";
    Operation operation = Operation::Unknown;
    std::string unknownOperation; // the name that came, when it is no operation
    std::string sql;       // "Sql"
    std::int32_t port = 1; // "Port"
    std::string procName;  // "ProcName"
    std::vector<Value> param; // "Param"
    std::int64_t iType = 0;   // "iType"
    std::string session;      // the token answered by a successful login
};

struct Response {
    std::string sErr;    // "OK" when the call succeeded
    Value ret;           // ExecSql: the count; ExecProc: text; GetValue: the value
    Bytes packet;        // GetSql / GetProc: the data packet (see packet.h)
    std::string session; // set by a successful PP_Login
    ErrorCode code = ErrorCode::Internal; // "Code": what kind of failure sErr is
};

Bytes encodeRequest(const Request &request);
// The session token of a request from the first bytes of its message (the
// encoder writes it first); nullopt when they do not start with one.
std::optional<std::string> leadingSession(std::span<const std::uint8_t> prefix);

Result<Request> decodeRequest(std::span<const std::uint8_t> bytes);

Bytes encodeResponse(const Response &response);
Result<Response> decodeResponse(std::span<const std::uint8_t> bytes);

} // namespace wire
