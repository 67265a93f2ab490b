/*
 * Implements the gateway interface over a THTTPRIO. BatchSend2 packs its six arguments in order
 * and runs call through RunOffGuiThread. call finds the endpoint, posts the SOAP request there and
 * reads the operation's result from the answer. With UseWSDL the service description is fetched
 * and read anew on every call; nothing is cached between calls.
 */
#include "query/RidoziWS.h"

#include <optional>

#include "data/OffGuiThread.h"
#include "query/SoapEnvelope.h"
#include "query/WsdlReader.h"

namespace {

struct Endpoint {
    QUrl Url;
    QString Namespace;
    QString Action;
};

class TRidoziWSSoap final : public RidoziWSSoap {
public:
    TRidoziWSSoap(bool useWsdl, QString addr, std::shared_ptr<THTTPRIO> rio)
        : m_useWsdl(useWsdl), m_addr(std::move(addr)), m_rio(std::move(rio))
    {
    }

    wire::Result<QString> BatchSend2(const QString &CorpID, const QString &Pwd,
                                     const QString &Mobile, const QString &Content,
                                     const QString &Cell, const QString &SendTime) override
    {
        const QList<QPair<QString, QString>> args = {
            {QStringLiteral("CorpID"), CorpID}, {QStringLiteral("Pwd"), Pwd},
            {QStringLiteral("Mobile"), Mobile}, {QStringLiteral("Content"), Content},
            {QStringLiteral("Cell"), Cell},     {QStringLiteral("SendTime"), SendTime}};
        std::optional<wire::Result<QString>> answer;
        // answer is filled by the lambda and read once RunOffGuiThread returns.
        RunOffGuiThread([&] { answer.emplace(call(QStringLiteral("BatchSend2"), args)); });
        return std::move(*answer);
    }

private:
    wire::Result<Endpoint> endpoint(const QString &operation) const
    {
        // Without the description no request is made here: the endpoint, the ASP.NET default
        // namespace and the action derived from both are fixed.
        if (!m_useWsdl) {
            const QString ns = QString::fromLatin1(kAspNetDefaultNs);
            return Endpoint{QUrl(m_addr.isEmpty() ? QString::fromLatin1(kDefaultRidoziURL) : m_addr),
                            ns, DefaultSoapAction(ns, operation)};
        }
        const QUrl where(m_addr.isEmpty() ? QString::fromLatin1(kDefaultRidoziWSDL) : m_addr);
        auto reply = m_rio->Get(where);
        if (!reply)
            return reply.error();
        auto unreadable = [&](const std::string &why) {
            return wire::fail("短信网关的服务描述无法读取 (" + where.toString(QUrl::RemovePassword).toStdString() +
                              "): " + why);
        };
        // Get has already followed redirects, so any status other than 200 here, including a 3xx
        // without a target, counts as unreadable.
        if (reply->Status != 200)
            return unreadable("HTTP " + std::to_string(reply->Status));
        auto port = ReadWsdlPort(reply->Body, QStringLiteral("RidoziWS"),
                                 QStringLiteral("RidoziWSSoap12"), operation);
        if (!port)
            return unreadable(port.error().message);
        // reply->Url is where the description came from after redirects, so a relative SOAP
        // address resolves against the final location.
        auto url = ResolveSoapAddress(reply->Url, port->Location);
        if (!url)
            return unreadable(url.error().message);
        return Endpoint{*url, port->TargetNamespace, port->SoapAction};
    }

    wire::Result<QString> call(const QString &operation, const QList<QPair<QString, QString>> &args) const
    {
        auto target = endpoint(operation);
        if (!target)
            return target.error();
        auto reply = m_rio->Post(target->Url, SoapRequest(target->Namespace, operation, args),
                                 SoapContentType(target->Action));
        if (!reply)
            return reply.error();
        return ReadSoapResult(reply->Status, reply->Body, target->Namespace, operation);
    }

    bool m_useWsdl;
    QString m_addr;
    std::shared_ptr<THTTPRIO> m_rio;
};

} // namespace

std::shared_ptr<RidoziWSSoap> GetRidoziWSSoap(bool UseWSDL, const QString &Addr,
                                              std::shared_ptr<THTTPRIO> HTTPRIO)
{
    if (!HTTPRIO)
        HTTPRIO = std::make_shared<THTTPRIO>(THTTPRIO::FromGlobal());
    // Trimming makes an address of only spaces count as empty, which selects the defaults.
    return std::make_shared<TRidoziWSSoap>(UseWSDL, Addr.trimmed(), std::move(HTTPRIO));
}
