/*
 * A blocking HTTP client over libcurl for the SMS gateway. perform runs exactly one exchange with
 * the object's limits, proxy and CA settings. It gathers the body through a size-bounded sink and
 * the Content-Type and Location headers through HeaderSink, and it never follows a redirect. Get
 * loops over perform to follow redirects itself, while Post turns any 3xx into an error.
 * FromGlobal copies only Global's proxy settings and leaves the limits at their defaults.
 */
#include "query/HTTPRIO.h"

#include <string>

#include "curl_handles.h"
#include "data/UnitGlobal.h"

namespace {

struct HeaderSink {
    QByteArray contentType;
    QByteArray location;
    // libcurl calls this once per header line, status lines included, for every response of the
    // exchange. Answering the full size*count keeps the transfer going; any other count makes
    // libcurl abort it.
    static size_t write(char *data, size_t size, size_t count, void *self)
    {
        auto *s = static_cast<HeaderSink *>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        // colon > 0 skips lines with no colon or an empty name, such as the blank line that ends
        // the headers.
        const qsizetype colon = line.indexOf(':');
        if (line.startsWith("HTTP/")) {
            // A new response (after a 100 Continue): forget the previous one's headers.
            *s = {};
        } else if (colon > 0) {
            // Names are compared in lower case because HTTP header names are case-insensitive. A
            // repeated header keeps its last value.
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-type")
                s->contentType = line.mid(colon + 1).trimmed();
            else if (name == "location")
                s->location = line.mid(colon + 1).trimmed();
        }
        return size * count;
    }
};

// 30000 ms reads as "30" and 2500 as "2.5".
QString Seconds(long ms) { return QString::number(double(ms) / 1000.0, 'g', 3); }

// A URL as messages show it: without a password it may carry.
QString Shown(const QUrl &url) { return url.toString(QUrl::RemovePassword); }

} // namespace

THTTPRIO THTTPRIO::FromGlobal()
{
    THTTPRIO t;
    if (Global) {
        t.UseProxy = Global->Proxy == QLatin1String("1");
        t.ProxyUser = Global->ProxyLogin;
        t.ProxyPass = Global->ProxyPass;
    }
    return t;
}

wire::Result<THttpReply> THTTPRIO::Get(const QUrl &start) const
{
    QUrl url = start;
    // hop counts the redirects already followed. The sixth 3xx answer, met at hop 5, fails, so at
    // most five redirects are followed.
    for (int hop = 0;; ++hop) {
        auto reply = perform(url, nullptr, {});
        if (!reply || reply->Status < 300 || reply->Status >= 400)
            return reply;
        if (hop == 5)
            return wire::fail(QStringLiteral("服务描述重定向次数过多 (%1)").arg(Shown(url)).toStdString());
        if (reply->Url.isEmpty())
            return reply; // a redirect without a target: the caller reports the status
        const QUrl next = reply->Url;
        // Only a downgrade is refused. http to https, or https to https on another host, is
        // followed.
        if (url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https"))
            return wire::fail(QStringLiteral("拒绝从 https 重定向到 %1 (%2)")
                                  .arg(next.scheme(), Shown(next))
                                  .toStdString());
        url = next;
    }
}

wire::Result<THttpReply> THTTPRIO::Post(const QUrl &url, const QByteArray &body,
                                        const QByteArray &contentType) const
{
    auto reply = perform(url, &body, contentType);
    if (reply && reply->Status >= 300 && reply->Status < 400)
        return wire::fail(QStringLiteral("短信网关地址已转移 (HTTP %1 到 %2), 请检查 WisUrl 设置")
                              .arg(reply->Status)
                              .arg(Shown(reply->Url))
                              .toStdString());
    return reply;
}

// One exchange, no redirect followed: for a 3xx the reply's Url is the Location given.
wire::Result<THttpReply> THTTPRIO::perform(const QUrl &url, const QByteArray *body,
                                           const QByteArray &contentType) const
{
    const QString scheme = url.scheme().toLower();
    // This is checked before any libcurl work, so a malformed address or another scheme fails with
    // a readable message.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return wire::fail(QStringLiteral("短信网关地址无效: %1").arg(Shown(url)).toStdString());
    channel::curl::initOnce();
    channel::curl::Easy easy(curl_easy_init());
    if (!easy)
        return wire::fail("cannot create an HTTP handle");
    CURL *c = easy.get();
    const QByteArray target = url.toEncoded();
    const QByteArray user = ProxyUser.toUtf8(), pass = ProxyPass.toUtf8(), ca = CaFile.toLocal8Bit();
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay with the caller, so Get can count them and check each scheme, and Post can
    // refuse them.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // This keeps libcurl from using signals for its timeouts, as it must when it runs on a thread
    // other than the main one.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, TimeoutMs);
    curl_easy_setopt(c, CURLOPT_USERAGENT, UserAgent.constData());
    if (!CaFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (!UseProxy) {
        // An empty proxy string makes libcurl ignore the *_proxy environment as well, so no proxy
        // at all is used.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    } else {
        if (!user.isEmpty())
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, user.constData());
        if (!pass.isEmpty())
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, pass.constData());
    }
    channel::curl::HeaderList headers;
    const QByteArray typeHeader = "Content-Type: " + contentType;
    if (body) {
        curl_slist *list = curl_slist_append(nullptr, typeHeader.constData());
        if (list)
            list = curl_slist_append(list, "Expect:");
        if (!list)
            return wire::fail("out of memory");
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // libcurl does not copy POSTFIELDS; the body belongs to the caller and outlives
        // curl_easy_perform.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
    }
    THttpReply reply;
    channel::curl::BoundedSink sink;
    sink.limit = std::size_t(MaxBody);
    HeaderSink head;
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &channel::curl::BoundedSink::write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HeaderSink::write);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &head);
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(c);
    // This is checked before the result code, so an answer over MaxBody gets its own message
    // whatever code the cut-off transfer ended with.
    if (sink.overflow)
        return wire::fail(QStringLiteral("短信网关的应答过大 (%1)").arg(Shown(url)).toStdString());
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return wire::fail(QStringLiteral("短信网关 %1 秒内没有应答 (%2)")
                              .arg(Seconds(TimeoutMs), Shown(url))
                              .toStdString());
    if (rc != CURLE_OK)
        return wire::fail(QStringLiteral("无法连接短信网关 %1: %2")
                              .arg(Shown(url),
                                   QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)))
                              .toStdString());
    reply.Body = QByteArray::fromStdString(sink.body);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.Status);
    reply.ContentType = head.contentType;
    if (reply.Status < 300 || reply.Status >= 400)
        reply.Url = url;
    else if (!head.location.isEmpty())
        reply.Url = url.resolved(QUrl::fromEncoded(head.location));
    return reply;
}
