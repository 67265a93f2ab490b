#pragma once
// The client end of the channel: posts a sealed request to the service URL
// over HTTP/1.1 keep-alive (libcurl) and opens the sealed answer.

#include <memory>
#include <string>

#include "wire/envelope.h"
#include "wire/message.h"
#include "wire/result.h"

namespace channel {

using wire::ChannelKey;
using wire::EnvelopeLimits;
using wire::Request;
using wire::Response;
using wire::Result;

struct ChannelOptions {
    std::string url = "http://127.0.0.1:9911/bin";
    ChannelKey key = *ChannelKey::fromHex(wire::kDefaultChannelKey);
    // Direct: no proxy at all, whatever the environment says.
    // System: the system's proxy (the *_proxy environment) with the credentials below.
    enum class Access { Direct, System } access = Access::Direct;
    std::string proxyUser;
    std::string proxyPassword;
    std::string userAgent = "VIDovize APP3";
    long connectTimeoutMs = 10'000;
    long timeoutMs = 600'000;
    EnvelopeLimits limits;
};

class HttpChannel {
public:
    explicit HttpChannel(ChannelOptions options = {});
    ~HttpChannel();
    HttpChannel(const HttpChannel &) = delete;
    HttpChannel &operator=(const HttpChannel &) = delete;

    // Takes effect on the next call (the connection is reopened).
    void setOptions(ChannelOptions options);
    const ChannelOptions &options() const;

    // One request and its answer. Transport failures, HTTP errors and bodies
    // that do not open are errors. One call at a time per channel.
    Result<Response> call(const Request &request);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace channel
