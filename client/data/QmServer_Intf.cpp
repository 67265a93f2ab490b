/*
 * Turns service calls into wire requests and sends them through one HTTP channel that carries the
 * session. IDService1 builds a wire::Request from SQL, a procedure name and parameters converted
 * by ToWireValue, and hands it to TServiceChannel::Call. Call sends it off the GUI thread and
 * stores any session an answer brings. It remembers the parameters of a PP_Login that opened a
 * session with exactly one row, and on a session error it logs in again with them and resends
 * once. FromWireValue turns answer values back into QVariants.
 */
#include "data/QmServer_Intf.h"

#include <QDate>
#include <QDateTime>

#include <optional>

#include "data/FormatSettings.h"
#include "data/OffGuiThread.h"
#include "wire/packet.h"

TServiceChannel::TServiceChannel(channel::ChannelOptions options)
    : m_http(std::make_unique<channel::HttpChannel>(std::move(options)))
{
}

TServiceChannel::~TServiceChannel() = default;

void TServiceChannel::SetOptions(channel::ChannelOptions options)
{
    m_http->setOptions(std::move(options));
}

const channel::ChannelOptions &TServiceChannel::Options() const { return m_http->options(); }

wire::Result<wire::Response> TServiceChannel::Call(wire::Request request)
{
    // A second call while one is running fails at once. The event loop RunOffGuiThread runs during
    // a call still fires timers, so such a call can arrive.
    if (m_busy)
        return wire::fail("a service call is already running");
    m_busy = true;
    // Clears the busy flag on every return path below.
    struct Idle {
        bool &busy;
        ~Idle() { busy = false; }
    } idle{m_busy};

    if (OnRequest)
        OnRequest(request);
    auto answer = send(request);
    const bool isLogin = request.operation == wire::Operation::GetProc
                         && QString::fromStdString(request.procName)
                                    .compare(QLatin1String("PP_Login"), Qt::CaseInsensitive)
                                == 0;
    if (isLogin) {
        // The credentials of a login that opened a session, for logging in again.
        m_login.clear();
        if (answer && answer->sErr == wire::kOk && !answer->session.empty())
            if (auto rows = wire::PacketReader::open(answer->packet); rows && rows->rowCount() == 1)
                m_login = request.param;
        return answer;
    }
    // Only one retry: a resent request that fails again is returned as is. Without saved
    // credentials the session error goes straight to the caller.
    if (answer && answer->code == wire::ErrorCode::Session && !m_login.empty()
        && loginAgain(request.port))
        answer = send(request);
    return answer;
}

wire::Result<wire::Response> TServiceChannel::send(wire::Request &request)
{
    // Each request carries the latest session; an answer without one leaves the stored session
    // unchanged.
    request.session = m_session;
    std::optional<wire::Result<wire::Response>> answer;
    // The answer is built on the worker thread; RunOffGuiThread returns only after the work has
    // finished, so it is set when read.
    RunOffGuiThread([&] { answer.emplace(m_http->call(request)); });
    if (answer->ok() && !(*answer)->session.empty())
        m_session = (*answer)->session;
    return std::move(*answer);
}

bool TServiceChannel::loginAgain(std::int32_t port)
{
    wire::Request login;
    login.operation = wire::Operation::GetProc;
    login.procName = "PP_Login";
    login.param = m_login;
    login.iType = 1;
    login.port = port;
    // The old session is dropped so the login is sent without it.
    m_session.clear();
    auto answer = send(login);
    if (!answer || answer->sErr != wire::kOk || answer->session.empty())
        return false;
    auto rows = wire::PacketReader::open(answer->packet);
    return rows && rows->rowCount() == 1;
}

wire::Value ToWireValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return wire::Null{};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    // Every integer type goes out as a 64-bit integer.
    case QMetaType::Short: return std::int64_t(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return wire::Bytes(b.begin(), b.end());
    }
    // Dates, and date-times as date and time joined by one space, go out as text in the DateToStr
    // and TimeToStr formats.
    case QMetaType::QDate: return DateToStr(v.toDate()).toStdString();
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return (DateToStr(dt.date()) + ' ' + TimeToStr(dt.time())).toStdString();
    }
    default: return v.toString().toStdString();
    }
}

QVariant FromWireValue(const wire::Value &v)
{
    struct Visitor {
        QVariant operator()(wire::Null) const { return {}; }
        QVariant operator()(bool b) const { return b; }
        // Integers come back as qlonglong, whatever type went out.
        QVariant operator()(std::int64_t i) const { return QVariant::fromValue<qlonglong>(i); }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string &s) const
        {
            return QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        QVariant operator()(const wire::Bytes &b) const
        {
            return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size()));
        }
    };
    return std::visit(Visitor{}, v);
}

wire::Result<wire::Response> IDService1::call(const char *operation, const QString &sql,
                                              const QString &procName, const QVariant &param,
                                              std::int64_t iType, std::int32_t port)
{
    wire::Request r;
    r.operation = wire::operationOf(operation);
    r.sql = sql.toStdString();
    r.port = port;
    r.procName = procName.toStdString();
    if (param.isValid()) {
        // A list becomes one wire parameter per item, any other valid value one parameter, and an
        // invalid QVariant none.
        if (param.typeId() == QMetaType::QVariantList || param.typeId() == QMetaType::QStringList) {
            for (const QVariant &item : param.toList())
                r.param.push_back(ToWireValue(item));
        } else {
            r.param.push_back(ToWireValue(param));
        }
    }
    r.iType = iType;
    return m_channel.Call(std::move(r));
}

wire::Result<wire::Response> IDService1::GetSql(const QString &Sql, std::int32_t Port)
{
    return call("GetSql", Sql, {}, {}, 0, Port);
}

wire::Result<wire::Response> IDService1::ExecSql(const QString &Sql, std::int32_t Port)
{
    return call("ExecSql", Sql, {}, {}, 0, Port);
}

wire::Result<wire::Response> IDService1::ExecProc(const QString &ProcName, const QVariant &Param,
                                                  std::int64_t iType, std::int32_t Port)
{
    return call("ExecProc", {}, ProcName, Param, iType, Port);
}

wire::Result<wire::Response> IDService1::GetProc(const QString &ProcName, const QVariant &Param,
                                                 std::int64_t iType, std::int32_t Port)
{
    return call("GetProc", {}, ProcName, Param, iType, Port);
}

wire::Result<wire::Response> IDService1::GetValue(const QString &Sql, std::int32_t Port)
{
    return call("GetValue", Sql, {}, {}, 0, Port);
}
