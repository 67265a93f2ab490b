#pragma once
// One qmserver in this process, wired as the program wires it (the real
// translator, the stored procedures, the HTTP listener), on an ephemeral
// loopback port, and the client's channel to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/backend.h"
#include "http/http_server.h"
#include "http_channel.h"
#include "service/service.h"
#include "wire/message.h"
#include "wire/result.h"

namespace qm::conformance {

class LoopbackServer {
public:
    // Without a translator factory, the server's own (the benchmarks compare
    // translator options).
    static wire::Result<std::unique_ptr<LoopbackServer>> start(std::shared_ptr<Database> db,
                                                               ServiceOptions options = {},
                                                               http::HttpOptions http = {},
                                                               TranslatorFactory translators = {});
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    // Calls PP_Login through GetProc and keeps the session it opens; answers
    // the number of rows PP_Login gave (1 for a good login).
    wire::Result<std::size_t> login(const std::string &user, const std::string &password);

    // One request under the current session; the transport's failure is an
    // error, the server's own failure is an answer with sErr.
    wire::Result<wire::Response> call(wire::Request request);
    // A statement of `operation` under the current session.
    wire::Result<wire::Response> call(wire::Operation operation, const std::string &sql);

    // Another desk: a channel of its own to the same server, no session yet.
    std::unique_ptr<LoopbackServer> desk() const;
    int port() const { return m_port; }
    Service &service() { return *m_service; }

    // The current session, to come back to it after working as someone else.
    const std::string &session() const { return m_session; }
    void useSession(std::string session) { m_session = std::move(session); }

private:
    LoopbackServer() = default;

    std::shared_ptr<Database> m_database;
    std::shared_ptr<Service> m_service;
    std::shared_ptr<http::HttpServer> m_http;
    int m_port = 0;
    std::unique_ptr<channel::HttpChannel> m_channel;
    std::string m_session;
};

} // namespace qm::conformance
