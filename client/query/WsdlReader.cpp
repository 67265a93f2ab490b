/*
 * Parses a WSDL 1.1 description in one streaming pass, using the element depth from
 * NextStartElement so that each element is only recognised at its expected level. During the pass
 * it records each binding's SOAP 1.2 actions by operation, and each service's ports with their
 * binding and SOAP 1.2 address. Afterwards it picks the requested service and port by name and
 * takes that port's address. The action comes from the port's binding, or DefaultSoapAction builds
 * it from the target namespace. ResolveSoapAddress then makes the address absolute against the
 * description's URL and keeps it on http or https.
 */
#include "query/WsdlReader.h"

#include <QHash>
#include <QXmlStreamReader>

#include <vector>

#include "query/XmlWalk.h"

namespace {

// binding holds only the local part, so a port's "o:Soap12" matches a binding named "Soap12".
// hasSoap12 is set by any soap12:address, even one with an empty location; the result check tests
// both.
struct Port {
    QString name;
    QString binding; // local part of the binding's QName
    QString soap12Location;
    bool hasSoap12 = false;
};

struct Service {
    QString name;
    std::vector<Port> ports;
};

// Only soap12-namespace operation elements fill this map, so actions given for SOAP 1.1 never land
// here.
struct Binding {
    QHash<QString, QString> soap12Actions; // operation -> soapAction
};

// Returns the text after the first colon, or the whole name when there is none: "o:Soap12" gives
// "Soap12".
QString LocalPart(const QString &qname)
{
    const qsizetype colon = qname.indexOf(u':');
    return colon < 0 ? qname : qname.mid(colon + 1);
}

std::string Utf8(const QString &s) { return s.toStdString(); }

} // namespace

QString DefaultSoapAction(const QString &ns, const QString &operation)
{
    return ns.endsWith(u'/') ? ns + operation : ns + u'/' + operation;
}

wire::Result<TWsdlPort> ReadWsdlPort(const QByteArray &wsdl, const QString &service,
                                     const QString &port, const QString &operation)
{
    const QString wsdlNs = QString::fromLatin1(kWsdlNs);
    const QString soap12Ns = QString::fromLatin1(kWsdlSoap12Ns);
    QXmlStreamReader xml(wsdl);
    QString targetNamespace;
    std::vector<Service> services;
    QHash<QString, Binding> bindings;
    QString binding, bindingOperation; // the binding and operation being read
    // currentService is only non-null while inside a depth-2 service, and currentPort only inside
    // a depth-3 port. The clearing steps at the top of the loop reset both.
    Service *currentService = nullptr;
    Port *currentPort = nullptr;
    // Kept by NextStartElement: the root is 1, a binding or service is 2, an operation or port is
    // 3, and their soap12 children are 4.
    int depth = 0;
    bool sawDefinitions = false;

    while (NextStartElement(xml, depth)) {
        const auto ns = xml.namespaceUri();
        const auto name = xml.name();
        const auto attrs = xml.attributes();
        // A new element at a level ends whatever was being read at that level.
        if (depth == 2) {
            binding.clear();
            currentService = nullptr;
        }
        // Depth-4 siblings such as d:input leave the operation and the port set, so a soap12 child
        // still counts wherever it sits among them.
        if (depth <= 3) {
            bindingOperation.clear();
            currentPort = nullptr;
        }
        if (depth == 1) {
            // The root is matched by namespace URI, so any prefix (such as "d:") is accepted.
            if (ns != wsdlNs || name != u"definitions")
                return wire::fail("不是 WSDL 1.1 服务描述 (根元素不是 wsdl:definitions)");
            sawDefinitions = true;
            targetNamespace = attrs.value(QStringLiteral("targetNamespace")).toString();
        } else if (ns == wsdlNs && depth == 2 && name == u"binding") {
            binding = attrs.value(QStringLiteral("name")).toString();
            // Creates an empty entry for the binding even if none of its operations has a SOAP 1.2
            // action.
            bindings[binding];
        } else if (ns == wsdlNs && depth == 3 && name == u"operation" && !binding.isEmpty()) {
            bindingOperation = attrs.value(QStringLiteral("name")).toString();
        } else if (ns == soap12Ns && depth == 4 && name == u"operation" && !bindingOperation.isEmpty()) {
            bindings[binding].soap12Actions[bindingOperation] =
                attrs.value(QStringLiteral("soapAction")).toString();
        } else if (ns == wsdlNs && depth == 2 && name == u"service") {
            // Services are kept in document order. With duplicate names, the search below keeps
            // the last one.
            services.push_back({attrs.value(QStringLiteral("name")).toString(), {}});
            currentService = &services.back();
        } else if (ns == wsdlNs && depth == 3 && name == u"port" && currentService) {
            currentService->ports.push_back({attrs.value(QStringLiteral("name")).toString(),
                                             LocalPart(attrs.value(QStringLiteral("binding")).toString()),
                                             {},
                                             false});
            currentPort = &currentService->ports.back();
        } else if (ns == soap12Ns && depth == 4 && name == u"address" && currentPort) {
            currentPort->soap12Location = attrs.value(QStringLiteral("location")).toString().trimmed();
            currentPort->hasSoap12 = true;
        }
    }
    // QXmlStreamReader reports atEnd once an error occurs, so the walk stops and the error is
    // reported here with its line.
    if (xml.hasError())
        return wire::fail("服务描述不是格式正确的 XML: " + Utf8(xml.errorString()) + " (第 " +
                          std::to_string(xml.lineNumber()) + " 行)");
    // This is reached when the walk ended without a parse error but never met a root element.
    if (!sawDefinitions)
        return wire::fail("服务描述为空");

    const Service *found = nullptr;
    for (const auto &s : services)
        if (s.name == service)
            found = &s;
    if (!found)
        return wire::fail("服务描述中没有服务 " + Utf8(service));
    const Port *p = nullptr;
    for (const auto &candidate : found->ports)
        if (candidate.name == port)
            p = &candidate;
    if (!p)
        return wire::fail("服务 " + Utf8(service) + " 没有端口 " + Utf8(port));
    // An address element with an empty location fails in the same way as a missing address.
    if (!p->hasSoap12 || p->soap12Location.isEmpty())
        return wire::fail("端口 " + Utf8(port) + " 没有 SOAP 1.2 地址");

    TWsdlPort out;
    out.TargetNamespace = targetNamespace.isEmpty() ? QString::fromLatin1(kAspNetDefaultNs)
                                                    : targetNamespace;
    out.Location = p->soap12Location;
    // A port whose binding is missing, or whose binding lacks the operation, leaves SoapAction
    // empty, so the default below is used.
    const auto b = bindings.constFind(p->binding);
    if (b != bindings.constEnd())
        out.SoapAction = b->soap12Actions.value(operation);
    if (out.SoapAction.isEmpty())
        out.SoapAction = DefaultSoapAction(out.TargetNamespace, operation);
    return out;
}

wire::Result<QUrl> ResolveSoapAddress(const QUrl &description, const QString &location)
{
    // A relative location such as "gw/send.asmx" is a valid QUrl; it only becomes absolute in the
    // next step.
    const QUrl given(location);
    if (!given.isValid())
        return wire::fail("服务地址 \"" + Utf8(location) + "\" 不是有效的 URL");
    QUrl address = description.resolved(given);
    const QString scheme = address.scheme().toLower();
    // The scheme is checked after resolving, so a relative location inherits the description's
    // scheme.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return wire::fail("服务地址 \"" + Utf8(location) + "\" 不是 http 或 https 地址");
    if (description.scheme().toLower() == QLatin1String("https") && scheme == QLatin1String("http")) {
        if (address.host().compare(description.host(), Qt::CaseInsensitive) != 0)
            return wire::fail("服务描述经 https 取得, 却要以 http 把调用发往另一主机 (" +
                              Utf8(address.toString(QUrl::RemovePassword)) + ")");
        address.setScheme(QStringLiteral("https"));
        address.setPort(description.port());
    }
    return address;
}
