/*
 * Builds one server in this process for the conformance cases, along with the client desks that
 * talk to it. start() wires a Service, its HTTP listener on an ephemeral port and one channel.
 * desk() hands out more desks that share the same database, service and listener but each have
 * their own channel and session. login() and call() carry the session: each request goes out under
 * the desk's current session, and a non-empty session in the answer replaces it.
 */
#include "loopback_server.h"

#include "app/translators.h"
#include "packet_table.h"

namespace qm::conformance {

wire::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(std::shared_ptr<Database> db,
                                                                     ServiceOptions options,
                                                                     http::HttpOptions h,
                                                                     TranslatorFactory translators) {
    std::unique_ptr<LoopbackServer> s(new LoopbackServer);
    s->m_database = db;
    if (options.sessionSecret.empty())
        options.sessionSecret = "conformance";
    s->m_service = std::make_shared<Service>(options);
    // The translator reads the catalogue here, from the database as it is now.
    s->m_service->addPort(1, db, translators ? std::move(translators) : app::translatorFactory());
    // Port 0 lets the listener pick a free port. The port it got comes back from start() and goes
    // into the channel URL.
    h.port = 0;
    h.threads = 2;
    s->m_http = std::make_shared<http::HttpServer>(*s->m_service, h);
    auto port = s->m_http->start();
    if (!port)
        return port.error();
    s->m_port = *port;
    channel::ChannelOptions o;
    o.url = "http://127.0.0.1:" + std::to_string(*port) + "/bin";
    s->m_channel = std::make_unique<channel::HttpChannel>(o);
    return s;
}

std::unique_ptr<LoopbackServer> LoopbackServer::desk() const {
    std::unique_ptr<LoopbackServer> d(new LoopbackServer);
    d->m_database = m_database;
    d->m_service = m_service;
    d->m_http = m_http;
    d->m_port = m_port;
    channel::ChannelOptions o;
    o.url = "http://127.0.0.1:" + std::to_string(m_port) + "/bin";
    d->m_channel = std::make_unique<channel::HttpChannel>(o);
    return d;
}

LoopbackServer::~LoopbackServer() {
    // Connections close before the listener, the listener before the
    // service; the last desk of a server stops it.
    m_channel.reset();
    if (m_http && m_http.use_count() == 1)
        m_http->stop();
    m_http.reset();
    m_service.reset();
}

wire::Result<std::size_t> LoopbackServer::login(const std::string &user,
                                                const std::string &password) {
    wire::Request r;
    r.operation = wire::Operation::GetProc;
    r.procName = "PP_Login";
    r.param = {user, password};
    r.iType = 1;
    auto answer = m_channel->call(r);
    if (!answer)
        return answer.error();
    if (answer->sErr != "OK")
        return wire::fail("PP_Login: " + answer->sErr);
    std::string error;
    auto table = testing::readPacket(answer->packet, &error);
    // An answer of OK whose packet cannot be read still counts as a failed login, so a caller
    // never counts rows of a half-read table.
    if (!error.empty())
        return wire::fail("PP_Login answered an unreadable packet: " + error);
    // A login answer without a session keeps the session held before it.
    if (!answer->session.empty())
        m_session = answer->session;
    return table.rows.size();
}

wire::Result<wire::Response> LoopbackServer::call(wire::Request request) {
    // The desk's session overwrites whatever the request carried; useSession() is the only way to
    // send under another session.
    request.session = m_session;
    auto answer = m_channel->call(request);
    // A transport failure or an answer with an empty session leaves the stored session unchanged.
    if (answer && !answer->session.empty())
        m_session = answer->session;
    return answer;
}

wire::Result<wire::Response> LoopbackServer::call(wire::Operation operation, const std::string &sql) {
    wire::Request r;
    r.operation = operation;
    r.sql = sql;
    return call(std::move(r));
}

} // namespace qm::conformance
