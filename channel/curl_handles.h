#pragma once
// What every libcurl user of this project needs: the one process-wide
// initialisation, handles freed by RAII, and an answer body bounded in size,
// so a broken or hostile server cannot make a client buffer without end.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace channel::curl {

// libcurl wants one process-wide initialisation before the first handle.
inline void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// The answer body, refused (the transfer ends) past `limit` bytes.
struct BoundedSink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;

    static size_t write(char *data, size_t size, size_t count, void *self) {
        auto *sink = static_cast<BoundedSink *>(self);
        const std::size_t n = size * count;
        if (sink->body.size() + n > sink->limit) {
            sink->overflow = true;
            return 0;
        }
        sink->body.append(data, n);
        return n;
    }
};

} // namespace channel::curl
