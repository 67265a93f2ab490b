#pragma once
// The HTTP listener of qmserver: POST /bin carries the sealed requests of the
// channel, GET /health answers "ok".

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "service/service.h"
#include "wire/envelope.h"
#include "wire/result.h"

namespace qm::http {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 9911; // 0: any free port
    wire::ChannelKey key = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
    // Workers always present; more start while connections wait, up to
    // maxThreads (each open connection holds one while it lives).
    std::size_t threads = 64;
    std::size_t maxThreads = 1024;
    std::size_t maxBody = std::size_t{64} << 20;
    // A desk that sends nothing for this long loses its connection (and its
    // worker); its next call simply reconnects, which costs ~50 us.
    int keepAliveSeconds = 5;
    std::size_t keepAliveMaxCount = 100000;
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 30;
};

// A plain request and answer for routes besides the channel's (the SMS
// gateway's SOAP endpoint), so their code needs no HTTP library of its own.
struct PlainRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::multimap<std::string, std::string> headers; // names as sent
    std::string body;
};

struct PlainResponse {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
};

using RouteHandler = std::function<PlainResponse(const PlainRequest &)>;

class HttpServer {
public:
    HttpServer(Service &service, HttpOptions options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Serves `path` (exact match) for "GET" or "POST". Call before start().
    void addRoute(const std::string &method, const std::string &path, RouteHandler handler);

    // Binds and starts serving on a background thread; answers the port.
    wire::Result<int> start();
    // Stops accepting, lets the requests in progress finish, joins.
    void stop();

    int port() const { return m_port; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::thread m_thread;
    std::atomic<bool> m_listening{false};
    int m_port = 0;
};

} // namespace qm::http
