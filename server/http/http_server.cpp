#include "http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <optional>

#include <httplib.h>

#include "elastic_task_queue.h"
#include "wire/message.h"

namespace qm::http {

namespace {

// httplib owns the queue it gets from new_task_queue and deletes it after
// shutdown().
class TaskQueueAdapter final : public httplib::TaskQueue {
public:
    TaskQueueAdapter(std::size_t base, std::size_t max) : m_queue(base, max) {}
    void enqueue(std::function<void()> fn) override { m_queue.enqueue(std::move(fn)); }
    void shutdown() override { m_queue.shutdown(); }

private:
    ElasticTaskQueue m_queue;
};

// Without TCP_NODELAY every kept-alive answer waits for the client's delayed
// ACK (Nagle): ~27 ms per request instead of ~0.14 ms. Options set on the
// listening socket are inherited by the sockets it accepts. SO_REUSEPORT (the
// library's default) is left out on purpose: it would let a second server
// bind the same port and take half of the connections.
void socketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// The library listens with a backlog of 5, compiled into it. Hundreds of
// desks reconnecting at once (after a restart, or after their idle
// connections were closed) then overflow the accept queue, and the kernel
// drops their SYNs: each retry waits 1, 2, 4... seconds. Measured here: 300
// connections opened in a burst took 21 s to be answered, against
// milliseconds with a full-size queue. listen() on a listening socket only
// resizes its queue, so the socket is reached through the protected member.
class Listener final : public httplib::Server {
public:
    bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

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

} // namespace

struct HttpServer::Impl {
    Service &service;
    HttpOptions options;
    Listener server;

    Impl(Service &s, HttpOptions o) : service(s), options(std::move(o)) {}

    void handleBin(const httplib::Request &req, httplib::Response &res) {
        std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t *>(req.body.data()),
                                           req.body.size());
        wire::EnvelopeLimits limits;
        limits.maxMessage = options.maxBody;
        wire::EnvelopeCodec &codec = threadCodec(options.key);
        auto message = codec.open(body, limits);
        if (!message) {
            // Nothing of the body is decoded: it did not authenticate.
            res.status = 400;
            res.set_content("bad envelope", "text/plain");
            return;
        }
        auto request = wire::decodeRequest(*message);
        if (!request) {
            res.status = 400;
            res.set_content("bad request", "text/plain");
            return;
        }
        wire::Response response = service.handle(*request, req.remote_addr);
        wire::Bytes sealed = codec.seal(wire::encodeResponse(response));
        res.set_content(reinterpret_cast<const char *>(sealed.data()), sealed.size(),
                        "application/octet-stream");
    }
};

HttpServer::HttpServer(Service &service, HttpOptions options)
    : m_impl(std::make_unique<Impl>(service, std::move(options))) {
    auto &svr = m_impl->server;
    const HttpOptions &o = m_impl->options;
    svr.set_socket_options(socketOptions);
    svr.set_tcp_nodelay(true);
    svr.set_keep_alive_timeout(o.keepAliveSeconds);
    svr.set_keep_alive_max_count(o.keepAliveMaxCount);
    svr.set_read_timeout(o.readTimeoutSeconds, 0);
    svr.set_write_timeout(o.writeTimeoutSeconds, 0);
    svr.set_payload_max_length(o.maxBody);
    const std::size_t base = o.threads, max = o.maxThreads;
    svr.new_task_queue = [base, max] { return new TaskQueueAdapter(base, max); };

    Impl *impl = m_impl.get();
    svr.Post("/bin", [impl](const httplib::Request &req, httplib::Response &res) {
        impl->handleBin(req, res);
    });
    svr.Get("/health", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("ok", "text/plain");
    });
    svr.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error", "text/plain");
        });
}

HttpServer::~HttpServer() {
    stop();
}

namespace {

std::string escapeRegex(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

void HttpServer::addRoute(const std::string &method, const std::string &path,
                          RouteHandler handler) {
    auto adapter = [handler = std::move(handler)](const httplib::Request &req,
                                                  httplib::Response &res) {
        PlainRequest plain;
        plain.method = req.method;
        plain.path = req.path;
        plain.params.insert(req.params.begin(), req.params.end());
        plain.headers.insert(req.headers.begin(), req.headers.end());
        plain.body = req.body;
        PlainResponse answer = handler(plain);
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
    };
    const std::string pattern = escapeRegex(path);
    if (method == "GET")
        m_impl->server.Get(pattern, adapter);
    else
        m_impl->server.Post(pattern, adapter);
}

wire::Result<int> HttpServer::start() {
    auto &svr = m_impl->server;
    const HttpOptions &o = m_impl->options;
    int port = o.port;
    if (port == 0) {
        port = svr.bind_to_any_port(o.host);
        if (port < 0)
            return wire::fail("cannot listen on " + o.host);
    } else if (!svr.bind_to_port(o.host, port)) {
        return wire::fail("cannot listen on " + o.host + ":" + std::to_string(port));
    }
    if (!svr.widenBacklog())
        return wire::fail("cannot size the listen queue");
    m_port = port;
    m_listening = true;
    m_thread = std::thread([this, &svr] {
        svr.listen_after_bind();
        m_listening = false;
    });
    return port;
}

void HttpServer::stop() {
    if (!m_thread.joinable())
        return;
    // stop() is a no-op until the loop runs, so a stop right after start
    // would otherwise wait forever.
    while (m_listening && !m_impl->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_impl->server.stop();
    m_thread.join();
}

} // namespace qm::http
