#pragma once
// THTTPRIO: the HTTP transport of the SMS gateway's SOAP interface (libcurl). It fetches the
// service description and posts the requests; blocking, so callers run it off the GUI
// thread (see RidoziWS.h).
//
// Only http and https are spoken. The description may be redirected (up to five times), but
// never from https to http; the SOAP post is never redirected (a redirected POST would turn
// into a GET or carry the account elsewhere), a 3xx answer is an error.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "wire/result.h"

struct THttpReply {
    long Status = 0;
    // Where the answer came from; for a redirect (which perform does not follow) its target,
    // empty when it names none.
    QUrl Url;
    QByteArray ContentType;
    QByteArray Body;
};

class THTTPRIO {
public:
    // Connection and whole-exchange limits of each request, in milliseconds.
    long ConnectTimeoutMs = 10'000;
    long TimeoutMs = 30'000;
    // The system's proxy (the *_proxy environment) with these credentials; otherwise none.
    bool UseProxy = false;
    QString ProxyUser;
    QString ProxyPass;
    // Certificates to trust instead of the system's (a gateway with its own authority).
    QString CaFile;
    QByteArray UserAgent = "VIDovize APP3";
    // Answers larger than this are refused.
    qsizetype MaxBody = 8 << 20;

    // The proxy settings of the data channel (Global's).
    static THTTPRIO FromGlobal();

    wire::Result<THttpReply> Get(const QUrl &url) const;
    wire::Result<THttpReply> Post(const QUrl &url, const QByteArray &body,
                                  const QByteArray &contentType) const;

private:
    wire::Result<THttpReply> perform(const QUrl &url, const QByteArray *body,
                                     const QByteArray &contentType) const;
};
