// The listener on Boost.Beast: a few I/O threads move the bytes of every
// connection, asynchronously, and a worker pool makes the answers. A
// connection costs a socket and a buffer while it waits or trickles in, never
// a thread, so slow or idle connections cannot take the workers of the desks
// that work; each request must arrive whole within its deadline, and the
// table of connections bounds how many each address and all of them keep.

#include "http_server.h"

#include <sys/resource.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "connection_table.h"
#include "elastic_task_queue.h"
#include "wire/hex.h"
#include "wire/message.h"

namespace qm::http {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// The calling worker's envelope codec: its cipher and zstd contexts serve all
// the requests the thread handles instead of being built for each one. The
// key is checked because one process may run servers with different keys.
wire::EnvelopeCodec &threadCodec(const wire::ChannelKey &key) {
    struct Keyed {
        wire::ChannelKey key;
        wire::EnvelopeCodec codec;
    };
    thread_local std::optional<Keyed> cached;
    if (!cached || cached->key.bytes() != key.bytes())
        cached.emplace(Keyed{key, wire::EnvelopeCodec(key)});
    return cached->codec;
}

PlainResponse plain(int status, std::string body) {
    PlainResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

std::string urlDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() && wire::hexDigit(s[i + 1]) >= 0 && wire::hexDigit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(wire::hexDigit(s[i + 1]) * 16 + wire::hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "a=1&b" into its pairs.
std::multimap<std::string, std::string> queryParams(std::string_view query) {
    std::multimap<std::string, std::string> out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (!pair.empty())
            out.emplace(urlDecode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : urlDecode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// As many connections as the process may open files, less a margin for the
// databases and logs: raised to the hard limit first.
std::size_t fileLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 1024;
    if (r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &r);
        (void)getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(r.rlim_cur);
}

class Session;

} // namespace

struct HttpServer::Impl {
    Service &service;
    HttpOptions options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    std::vector<std::thread> ioThreads;
    std::unique_ptr<ElasticTaskQueue> workers;
    std::unique_ptr<ConnectionTable> table;
    std::map<std::pair<std::string, std::string>, RouteHandler> routes;
    std::atomic<std::size_t> decompressing{0};
    std::atomic<std::size_t> bodies{0}; // bytes of request bodies reserved

    bool reserveBody(std::size_t n) {
        if (bodies.fetch_add(n) + n <= options.bodyBudget)
            return true;
        bodies -= n;
        return false;
    }
    void releaseBody(std::size_t n) { bodies -= n; }
    std::atomic<ConnectionTable::Id> nextId{1};
    std::mutex sessionsMutex;
    std::unordered_map<ConnectionTable::Id, std::weak_ptr<Session>> sessions;

    Impl(Service &s, HttpOptions o) : service(s), options(std::move(o)) {}

    void accept();
    void admit(tcp::socket socket);
    void closeConnection(ConnectionTable::Id id);
    void forget(ConnectionTable::Id id) {
        table->remove(id);
        std::lock_guard lock(sessionsMutex);
        sessions.erase(id);
    }

    // On a worker: the answer to one request.
    PlainResponse answer(const bhttp::request<bhttp::string_body> &req, const std::string &peer,
                         CallControl &control);
    PlainResponse handleBin(const std::string &body, const std::string &peer, CallControl &control);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    // `server` outlives every session: its I/O context, which holds them,
    // is the last of it to go.
    Session(HttpServer::Impl *server, tcp::socket socket, ConnectionTable::Id id, std::string peer)
        : m_server(server), m_stream(std::move(socket)), m_id(id), m_peer(std::move(peer)) {}

    void start() { waitForRequest(); }

    // From any thread: ends the connection (evicted, or the server stops).
    void close() {
        asio::post(m_stream.get_executor(), [self = shared_from_this()] { self->finish(); });
    }

private:
    const HttpOptions &options() const { return m_server->options; }

    // Idle: the next request's first byte, within the keep-alive time.
    void waitForRequest() {
        m_server->table->idle(m_id);
        if (m_buffer.size() > 0)
            return readRequest();
        m_stream.expires_after(std::chrono::seconds(options().keepAliveSeconds));
        m_stream.async_read_some(m_buffer.prepare(4096),
                                 [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                     if (ec)
                                         return self->finish();
                                     self->m_buffer.commit(n);
                                     self->readRequest();
                                 });
    }

    // Busy: the whole request, headers and body, by one deadline.
    void readRequest() {
        m_server->table->busy(m_id);
        m_parser.emplace();
        m_parser->body_limit(options().maxBody);
        m_parser->header_limit(64 * 1024);
        m_stream.expires_after(std::chrono::seconds(options().requestSeconds));
        bhttp::async_read_header(m_stream, m_buffer, *m_parser,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                     if (ec)
                                         return self->onRead(ec);
                                     self->readBody();
                                 });
    }

    // The body, once the bytes it declares fit in what all bodies being
    // received may take (a body without a declared length counts as the
    // largest allowed).
    void readBody() {
        const std::size_t declared =
            std::min<std::size_t>(m_parser->content_length().value_or(options().maxBody), options().maxBody);
        if (!m_server->reserveBody(declared))
            return reply(plain(503, "busy: too many request bodies arriving at once"), true);
        m_reserved = declared;
        bhttp::async_read(m_stream, m_buffer, *m_parser,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void releaseBody() {
        m_server->releaseBody(m_reserved);
        m_reserved = 0;
    }

    void onRead(beast::error_code ec) {
        if (ec == bhttp::error::body_limit)
            return reply(plain(413, "request too large"), true);
        if (ec == bhttp::error::header_limit)
            return reply(plain(431, "request headers too large"), true);
        if (ec == beast::error::timeout || ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
            ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
            return finish();
        if (ec)
            return reply(plain(400, "bad request"), true);
        m_request = m_parser->release();
        m_stream.expires_never();
        m_control = std::make_shared<CallControl>();
        m_answered = false;
        watchPeer();
        m_server->workers->enqueue([self = shared_from_this()] {
            PlainResponse r = self->m_server->answer(self->m_request, self->m_peer, *self->m_control);
            asio::post(self->m_stream.get_executor(), [self, r = std::move(r)]() mutable {
                self->reply(std::move(r), !self->m_request.keep_alive());
            });
        });
    }

    // While the answer is being made, the connection should stay silent: a
    // client that closes it has gone away, and its request is cancelled.
    void watchPeer() {
        m_stream.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            if (ec || self->m_answered)
                return;
            // A look that never blocks: readable may already have passed.
            auto &socket = self->m_stream.socket();
            char c;
            beast::error_code peekError;
            socket.non_blocking(true, peekError);
            const std::size_t n = socket.receive(asio::buffer(&c, 1), tcp::socket::message_peek, peekError);
            beast::error_code ignored;
            socket.non_blocking(false, ignored);
            if (peekError == asio::error::would_block || peekError == asio::error::try_again)
                return self->watchPeer();
            if (n == 0 || peekError)
                self->m_control->cancel();
        });
    }

    void reply(PlainResponse r, bool closeAfter) {
        m_answered = true;
        beast::error_code ignored;
        m_stream.socket().cancel(ignored); // the watch on the peer
        auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
        res->result(static_cast<unsigned>(r.status));
        res->version(11);
        res->set(bhttp::field::content_type, r.contentType);
        res->body() = std::move(r.body);
        res->keep_alive(!closeAfter);
        res->prepare_payload();
        m_stream.expires_after(std::chrono::seconds(options().writeTimeoutSeconds));
        bhttp::async_write(m_stream, *res,
                           [self = shared_from_this(), res, closeAfter](beast::error_code ec, std::size_t) {
                               self->releaseBody();
                               if (ec || closeAfter)
                                   return self->finish();
                               self->m_control.reset();
                               self->waitForRequest();
                           });
    }

    void finish() {
        if (m_finished)
            return;
        m_finished = true;
        if (m_control)
            m_control->cancel();
        // A request still being answered keeps its body until the answer is made.
        if (!m_control || m_answered)
            releaseBody();
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        m_stream.close();
        m_server->forget(m_id);
    }

    HttpServer::Impl *m_server;
    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<bhttp::request_parser<bhttp::string_body>> m_parser;
    bhttp::request<bhttp::string_body> m_request;
    std::shared_ptr<CallControl> m_control;
    ConnectionTable::Id m_id;
    std::string m_peer;
    std::size_t m_reserved = 0; // of the bodies' budget
    bool m_answered = false;
    bool m_finished = false;
};

} // namespace

void HttpServer::Impl::accept() {
    acceptor.async_accept(asio::make_strand(io), [self = this](beast::error_code ec, tcp::socket socket) {
        if (!self->acceptor.is_open())
            return;
        if (ec) {
            // Out of files or memory for the moment: try again shortly rather than spin.
            self->acceptPause.expires_after(50ms);
            self->acceptPause.async_wait([self](beast::error_code) { self->accept(); });
            return;
        }
        self->admit(std::move(socket));
        self->accept();
    });
}

void HttpServer::Impl::admit(tcp::socket socket) {
    beast::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const auto remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    const std::string peer = remote.address().to_string();
    const ConnectionTable::Id id = nextId++;
    const auto admission = table->admit(id, peer);
    if (admission.evicted)
        closeConnection(*admission.evicted);
    if (!admission.admitted)
        return; // the socket closes here
    auto session = std::make_shared<Session>(this, std::move(socket), id, peer);
    {
        std::lock_guard lock(sessionsMutex);
        sessions[id] = session;
    }
    session->start();
}

void HttpServer::Impl::closeConnection(ConnectionTable::Id id) {
    std::shared_ptr<Session> s;
    {
        std::lock_guard lock(sessionsMutex);
        auto it = sessions.find(id);
        if (it == sessions.end())
            return;
        s = it->second.lock();
        sessions.erase(it);
    }
    if (s)
        s->close();
}

PlainResponse HttpServer::Impl::handleBin(const std::string &body, const std::string &peer,
                                          CallControl &control) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(body.data()), body.size());
    // What the header declares, before anything is decrypted: counted
    // against the bytes all requests may decompress at once.
    std::uint32_t declared = 0;
    if (bytes.size() >= 10)
        std::memcpy(&declared, bytes.data() + 6, 4);
    struct Budget {
        std::atomic<std::size_t> &used;
        std::size_t n;
        ~Budget() { used -= n; }
    } budget{decompressing, std::min<std::size_t>(declared, options.maxBody)};
    if (decompressing.fetch_add(budget.n) + budget.n > options.decompressionBudget)
        return plain(503, "busy: too much being decompressed at once");

    wire::EnvelopeLimits limits;
    limits.maxMessage = options.maxBody;
    // A statement of the desk client compresses perhaps tenfold; zstd can
    // reach thousands on purpose-made input.
    limits.maxRatio = 1024;
    limits.maxUnvouched = options.maxAnonymousMessage;
    limits.vouch = [this](std::span<const std::uint8_t> prefix) {
        auto token = wire::leadingSession(prefix);
        return token && service.vouches(*token);
    };
    auto message = threadCodec(options.key).open(bytes, limits);
    if (!message)
        return plain(400, "bad envelope"); // nothing of the body was decoded
    auto request = wire::decodeRequest(*message);
    if (!request)
        return plain(400, "bad request");
    wire::Response response = service.handle(*request, peer, &control);
    wire::Bytes sealed = threadCodec(options.key).seal(wire::encodeResponse(response));
    PlainResponse r;
    r.contentType = "application/octet-stream";
    r.body.assign(reinterpret_cast<const char *>(sealed.data()), sealed.size());
    return r;
}

PlainResponse HttpServer::Impl::answer(const bhttp::request<bhttp::string_body> &req, const std::string &peer,
                                       CallControl &control) {
    try {
        const std::string_view target(req.target().data(), req.target().size());
        const auto q = target.find('?');
        const std::string path(target.substr(0, q));
        const std::string method(req.method_string());
        if (method == "POST" && path == "/bin")
            return handleBin(req.body(), peer, control);
        if (method == "GET" && path == "/health") {
            if (auto reason = service.overloaded())
                return plain(503, *reason);
            return plain(200, "ok");
        }
        auto route = routes.find({method, path});
        if (route == routes.end())
            return plain(404, "not found");
        PlainRequest p;
        p.method = method;
        p.path = path;
        if (q != std::string_view::npos)
            p.params = queryParams(target.substr(q + 1));
        for (const auto &field : req)
            p.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        p.body = req.body();
        return route->second(p);
    } catch (...) {
        return plain(500, "internal error");
    }
}

HttpServer::HttpServer(Service &service, HttpOptions options)
    : m_impl(std::make_unique<Impl>(service, std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::addRoute(const std::string &method, const std::string &path, RouteHandler handler) {
    m_impl->routes[{method, path}] = std::move(handler);
}

wire::Result<int> HttpServer::start() {
    Impl &impl = *m_impl;
    const HttpOptions &o = impl.options;
    const std::size_t files = fileLimit();
    impl.table = std::make_unique<ConnectionTable>(
        std::min(o.maxConnections, files > 128 ? files - 64 : files / 2), o.maxConnectionsPerPeer);
    beast::error_code ec;
    const auto address = asio::ip::make_address(o.host == "localhost" ? "127.0.0.1" : o.host, ec);
    if (ec)
        return wire::fail("cannot listen on " + o.host + ": " + ec.message());
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(o.port));
    impl.acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        impl.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        impl.acceptor.bind(endpoint, ec);
    // A full-size accept queue: hundreds of desks reconnecting at once
    // (after a restart) are all answered, none left to SYN retries.
    if (!ec)
        impl.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        return wire::fail("cannot listen on " + o.host + ":" + std::to_string(o.port) + ": " + ec.message());
    m_port = impl.acceptor.local_endpoint().port();
    impl.workers = std::make_unique<ElasticTaskQueue>(o.threads, std::max(o.threads, o.maxThreads));
    impl.accept();
    for (std::size_t i = 0; i < std::max<std::size_t>(1, o.ioThreads); ++i)
        impl.ioThreads.emplace_back([&impl] { impl.io.run(); });
    return m_port;
}

void HttpServer::stop() {
    Impl &impl = *m_impl;
    if (impl.ioThreads.empty())
        return;
    asio::post(impl.io, [&impl] {
        beast::error_code ignored;
        impl.acceptor.close(ignored);
        impl.acceptPause.cancel();
    });
    // The requests in progress end (the service cancels them when it stops
    // first); their answers are written while the I/O threads still run.
    impl.workers->shutdown();
    std::vector<std::shared_ptr<Session>> open;
    {
        std::lock_guard lock(impl.sessionsMutex);
        for (auto &[id, weak] : impl.sessions)
            if (auto s = weak.lock())
                open.push_back(std::move(s));
    }
    for (auto &s : open)
        s->close();
    open.clear();
    // Writes still under way get a moment before the threads go.
    const auto until = std::chrono::steady_clock::now() + 500ms;
    while (impl.table->size() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    impl.io.stop();
    for (auto &t : impl.ioThreads)
        t.join();
    impl.ioThreads.clear();
}

std::size_t HttpServer::connections() const { return m_impl->table ? m_impl->table->size() : 0; }

} // namespace qm::http
