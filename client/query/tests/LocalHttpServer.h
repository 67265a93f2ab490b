#pragma once
// A cpp-httplib server on loopback, on its own thread, for tests that need a real HTTP peer.
// Set the routes, then Start(); the destructor stops and joins.

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

template <class Server> class LocalHttpServer {
public:
    template <class... A> explicit LocalHttpServer(A &&...args) : server(std::forward<A>(args)...) {}
    void Start()
    {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalHttpServer()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    std::string Url(const std::string &scheme, const std::string &path) const
    {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }
    Server server;
    int port = 0;
    std::thread thread;
};

