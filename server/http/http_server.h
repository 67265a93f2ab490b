#pragma once
// The HTTP listener of qmserver: POST /bin carries the sealed requests of the
// channel, GET /health answers "ok" (503 with the reason while the server is
// overloaded). Connections are served asynchronously, so idle and slow ones
// hold no thread; a request whose client goes away is cancelled.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "service/service.h"
#include "wire/envelope.h"
#include "wire/result.h"

namespace qm::http {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 9911; // 0: any free port
    wire::ChannelKey key = *wire::ChannelKey::fromHex(wire::kDefaultChannelKey);
    // Workers that make the answers (a request holds one only while it is
    // served, never while its connection waits); more start while requests
    // wait, up to maxThreads.
    std::size_t threads = 64;
    std::size_t maxThreads = 1024;
    // Threads that move bytes for every connection.
    std::size_t ioThreads = 2;
    std::size_t maxBody = std::size_t{64} << 20;
    // A desk that sends nothing for this long loses its connection; its next
    // call simply reconnects, which costs ~50 us.
    int keepAliveSeconds = 5;
    // The whole request, headers and body, must arrive within this time
    // from its first byte, however it trickles in.
    int requestSeconds = 30;
    int writeTimeoutSeconds = 30;
    // Connections kept at once, in all (kept below the process's file limit)
    // and per peer address; past either, the longest idle one is closed for
    // the newcomer, and without an idle one the newcomer is.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerPeer = 256;
    // A request without a valid session may carry at most this much; the
    // login needs a few hundred bytes.
    std::size_t maxAnonymousMessage = std::size_t{16} << 10;
    // Bytes being decompressed at once, over all requests; a request that
    // would go past it is answered 503.
    std::size_t decompressionBudget = std::size_t{256} << 20;
    // Bytes of request bodies being received and answered at once, by their
    // declared length; past it a request is answered 503.
    std::size_t bodyBudget = std::size_t{512} << 20;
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

    // Binds and starts serving on background threads; answers the port.
    wire::Result<int> start();
    // Stops accepting, lets the requests in progress finish, joins.
    void stop();
    // Connections open now.
    std::size_t connections() const;

    int port() const { return m_port; }

    struct Impl; // the listener's state, shared with its connections

private:
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

} // namespace qm::http
