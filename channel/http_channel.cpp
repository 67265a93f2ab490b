/*
 * Sends one wire request per call over a libcurl handle that is created on the first call and then
 * kept, so HTTP keep-alive can reuse the connection. Impl holds the options, an envelope codec
 * built from their key, the handle and its header list. setOptions replaces the whole Impl, so the
 * next call builds a new handle and codec. A call encodes and seals the request, posts it, gathers
 * the answer into a size-bounded sink, checks the HTTP status, then opens and decodes the answer.
 */
#include "http_channel.h"

#include <algorithm>

#include "curl_handles.h"

namespace channel {

using namespace wire;

namespace {

constexpr std::size_t kErrorExcerpt = 200;

} // namespace

struct HttpChannel::Impl {
    // codec is built from options.key; this works only because options is declared, and so
    // initialised, before codec.
    explicit Impl(ChannelOptions o) : options(std::move(o)), codec(options.key) {}

    ChannelOptions options;
    EnvelopeCodec codec;
    curl::Easy easy;
    // libcurl keeps a pointer to the header list rather than a copy, so the list is held here for
    // as long as the handle.
    curl::HeaderList headers;

    // Returns at once when the handle already exists. A failure leaves no handle behind, so the
    // next call tries again from scratch.
    Result<void> connect() {
        if (easy)
            return {};
        curl::initOnce();
        easy.reset(curl_easy_init());
        if (!easy)
            return fail("channel: cannot create an HTTP handle");
        curl_slist *list = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
        // No "Expect: 100-continue" round trip before larger bodies.
        if (list)
            list = curl_slist_append(list, "Expect:");
        if (!list) {
            easy.reset();
            return fail("channel: out of memory");
        }
        headers.reset(list);
        CURL *c = easy.get();
        curl_easy_setopt(c, CURLOPT_URL, options.url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // Keeps libcurl from using signals for its timeouts, which matters in a threaded process.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.timeoutMs);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &curl::BoundedSink::write);
        // In System mode no proxy is set at all, so libcurl falls back to the *_proxy environment;
        // proxy credentials are passed only when they are non-empty.
        if (options.access == ChannelOptions::Access::Direct) {
            // An empty proxy disables every proxy, the environment's included.
            curl_easy_setopt(c, CURLOPT_PROXY, "");
        } else {
            if (!options.proxyUser.empty())
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
            if (!options.proxyPassword.empty())
                curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
        }
        return {};
    }
};

HttpChannel::HttpChannel(ChannelOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {}

HttpChannel::~HttpChannel() = default;

void HttpChannel::setOptions(ChannelOptions options) {
    m_impl = std::make_unique<Impl>(std::move(options));
}

const ChannelOptions &HttpChannel::options() const {
    return m_impl->options;
}

Result<Response> HttpChannel::call(const Request &request) {
    if (Result<void> ok = m_impl->connect(); !ok)
        return ok.error();
    const ChannelOptions &o = m_impl->options;
    const Bytes body = m_impl->codec.seal(encodeRequest(request));
    if (body.empty())
        return fail("channel: cannot seal the request");

    CURL *c = m_impl->easy.get();
    curl::BoundedSink sink;
    // Once the answer would pass this many bytes, the write callback returns 0 and libcurl ends
    // the transfer as failed.
    sink.limit = maxBodySize(o.limits);
    // POSTFIELDS is not copied, so body must live until perform returns. This pointer, the sink
    // and errbuf are cleared afterwards so the kept handle holds nothing from this stack frame.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    // Checked before rc because an overflow also makes the transfer fail, and the size is the more
    // useful reason to report.
    if (sink.overflow)
        return fail("channel: answer larger than the message limit");
    if (rc != CURLE_OK)
        return fail(std::string("channel: ") + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));

    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // For example, a 502 answer carrying an HTML page becomes "channel: HTTP 502: " followed by
    // the first 200 bytes of that page.
    if (status != 200) {
        std::string excerpt = sink.body.substr(0, kErrorExcerpt);
        return fail("channel: HTTP " + std::to_string(status) +
                    (excerpt.empty() ? std::string() : ": " + excerpt));
    }
    const auto *data = reinterpret_cast<const std::uint8_t *>(sink.body.data());
    Result<Bytes> message = m_impl->codec.open({data, sink.body.size()}, o.limits);
    if (!message)
        return fail("channel: answer refused: " + message.error().message);
    return decodeResponse(*message);
}

} // namespace channel
