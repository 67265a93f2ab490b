#pragma once
// The messages of the remote data service DService1 of library QmServer,
// encoded as MessagePack maps keyed by the argument names.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wire/result.h"
#include "wire/value.h"

namespace wire {

inline constexpr const char *kOk = "OK";

struct Request {
    std::string library = "QmServer";
    std::string service = "DService1";
    std::string operation; // "GetSql", "ExecSql", "GetValue", "GetProc", "ExecProc"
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
};

Bytes encodeRequest(const Request &request);
Result<Request> decodeRequest(std::span<const std::uint8_t> bytes);

Bytes encodeResponse(const Response &response);
Result<Response> decodeResponse(std::span<const std::uint8_t> bytes);

} // namespace wire
