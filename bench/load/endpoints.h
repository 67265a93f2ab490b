#pragma once
// Where a simulated desk sends its statements: qmserver over HTTP, or the
// same database in-process (the floor: translation and the engine, no HTTP).

#include <memory>
#include <string>

#include "backends/backend.h"
#include "tsql/translator.h"
#include "wire/message.h"

namespace bench {

struct Answer {
    bool ok = false;
    std::string error;
    wire::Value ret;    // ExecSql's count, GetValue's value
    wire::Bytes packet; // GetSql's rows
};

class Endpoint {
public:
    virtual ~Endpoint() = default;
    // operation: "GetSql", "ExecSql" or "GetValue".
    virtual Answer call(const std::string &operation, const std::string &sql) = 0;
};

struct Login {
    std::string session;
    std::string uid, uname, sroleid;
};

// Logs in through PP_Login (iType 1); an error text when that fails.
wire::Result<Login> login(const std::string &url, const std::string &user,
                          const std::string &password);

// A desk's own channel to qmserver, with a session from login().
std::unique_ptr<Endpoint> httpEndpoint(const std::string &url, const std::string &session);

// The statement path of the service without HTTP: translate, then run the
// batch in one transaction on a pooled connection. Null when this build has
// no translator.
std::unique_ptr<Endpoint> directEndpoint(qm::Database &db, qm::Translator &translator);

} // namespace bench
