#pragma once
// The client side of the remote data service DService1 of library QmServer.
//
// TServiceChannel is the one shared channel (the data module's HTTPChannel): it keeps the
// session token that a successful login answers and sends it with every later call, taking
// a new one whenever an answer carries it. When a call fails because the session ended (the
// server's idle timeout), it logs in again with the credentials of that login and repeats the
// call once, so the user never sees it; only if that fails does the caller get the failure.
// IDService1 is the light proxy that a command helper makes for each call over that channel.
//
// Every call is synchronous for its caller. On the GUI thread the transfer runs on a worker
// thread while a local event loop that excludes user input keeps the windows painted; no
// second call can start until the first has answered (a call made meanwhile, say from a
// timer, fails at once with an error instead of nesting).

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http_channel.h"
#include "wire/message.h"
#include "wire/result.h"

class TServiceChannel {
public:
    explicit TServiceChannel(channel::ChannelOptions options = {});
    ~TServiceChannel();
    TServiceChannel(const TServiceChannel &) = delete;
    TServiceChannel &operator=(const TServiceChannel &) = delete;

    // Takes effect on the next call.
    void SetOptions(channel::ChannelOptions options);
    const channel::ChannelOptions &Options() const;

    // One request with the session token attached. Transport failures, unreadable answers
    // and a call while another is running are errors.
    wire::Result<wire::Response> Call(wire::Request request);

    // Sees every request before it goes (tests record the statements a screen sends).
    std::function<void(const wire::Request &)> OnRequest;

    const std::string &Session() const { return m_session; }
    // Forgets the session and the credentials it was opened with.
    void ClearSession()
    {
        m_session.clear();
        m_login.clear();
    }
    bool Busy() const { return m_busy; }

private:
    // Sends one request off the GUI thread; keeps the session an answer carries.
    wire::Result<wire::Response> send(wire::Request &request);
    // Logs in again with the arguments of the last successful login.
    bool loginAgain(std::int32_t port);

    std::unique_ptr<channel::HttpChannel> m_http;
    std::string m_session;
    std::vector<wire::Value> m_login; // PP_Login's arguments when it answered one row
    bool m_busy = false;
};

class IDService1 {
public:
    explicit IDService1(TServiceChannel &channel) : m_channel(channel) {}

    wire::Result<wire::Response> GetSql(const QString &Sql, std::int32_t Port);
    wire::Result<wire::Response> ExecSql(const QString &Sql, std::int32_t Port);
    wire::Result<wire::Response> ExecProc(const QString &ProcName, const QVariant &Param,
                                          std::int64_t iType, std::int32_t Port);
    wire::Result<wire::Response> GetProc(const QString &ProcName, const QVariant &Param,
                                         std::int64_t iType, std::int32_t Port);
    wire::Result<wire::Response> GetValue(const QString &Sql, std::int32_t Port);

private:
    wire::Result<wire::Response> call(const char *operation, const QString &sql,
                                      const QString &procName, const QVariant &param,
                                      std::int64_t iType, std::int32_t port);
    TServiceChannel &m_channel; // not owned
};

// Conversions between the wire's scalars and Qt's. A QVariantList (or QStringList) "Param"
// becomes the argument list; any other single value one argument.
wire::Value ToWireValue(const QVariant &v);
QVariant FromWireValue(const wire::Value &v);
