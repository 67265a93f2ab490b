/*
 * Builds the SOAP 1.2 request body and Content-Type for one document/literal call and turns the
 * service's answer back into the result text or an error message. SoapRequest and SoapContentType
 * make the two halves of the request. ReadSoapResult walks the answer one start element at a time
 * through NextStartElement, which keeps a running element depth: it checks the Envelope and Body
 * levels, then either reads a Fault through ReadFault or takes the Result text out of the Response
 * wrapper. Answers in the SOAP 1.1 envelope namespace are read too.
 */
#include "query/SoapEnvelope.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "query/XmlWalk.h"

namespace {

const QString kEnv = QString::fromLatin1(kSoap12EnvelopeNs);
const QString kEnv11 = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Keeps tab, LF, CR and every unit from U+0020 up, except U+FFFE and U+FFFF. Surrogate halves are
// kept, so pairs survive. Example: "a\x01b" becomes "ab".
QString XmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            if (c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                out.append(c);
    return out;
}

// The element's text, its children's text included.
QString ElementText(QXmlStreamReader &xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements);
}

// The first Fault's code and reason (1.2: Code/Value, Reason/Text; 1.1: faultcode,
// faultstring). The reader stands on the Fault's start, at depth `depth`.
QString ReadFault(QXmlStreamReader &xml, int depth)
{
    QString code, reason;
    const int fault = depth;
    while (NextStartElement(xml, depth, fault)) {
        const auto name = xml.name();
        // Reading an element's text moves past its end.
        if ((name == u"Value" && code.isEmpty()) || name == u"faultcode") {
            code = ElementText(xml).trimmed();
            --depth;
        } else if ((name == u"Text" && reason.isEmpty()) || name == u"faultstring") {
            reason = ElementText(xml).trimmed();
            --depth;
        }
    }
    // Either part may be empty when the Fault lacks that child.
    return QStringLiteral("短信网关返回错误 (%1): %2").arg(code, reason);
}

// Uses the first 200 bytes of the body. A multibyte character cut at the end decodes as a
// replacement character. Whitespace runs collapse to single blanks. An empty or all-blank body
// gives an empty string; anything else is prefixed with ": ".
std::string Excerpt(const QByteArray &body)
{
    QString text = QString::fromUtf8(body.left(200)).simplified();
    return text.isEmpty() ? std::string() : ": " + text.toStdString();
}

} // namespace

QByteArray SoapRequest(const QString &ns, const QString &operation,
                       const QList<QPair<QString, QString>> &args)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Namespaces declared before the next start element land on the Envelope.
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                       QStringLiteral("xsi"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    xml.writeNamespace(kEnv, QStringLiteral("soap12"));
    xml.writeStartElement(kEnv, QStringLiteral("Envelope"));
    xml.writeStartElement(kEnv, QStringLiteral("Body"));
    // The wrapper declares the service's namespace as the default, so it and its children
    // (the schema is "qualified") are in it without prefixes.
    xml.writeStartElement(operation);
    xml.writeDefaultNamespace(ns);
    for (const auto &[name, value] : args)
        xml.writeTextElement(name, XmlSafe(value));
    // Closes the wrapper, Body and Envelope still open.
    xml.writeEndDocument();
    return out;
}

QByteArray SoapContentType(const QString &action)
{
    QString quoted = action;
    // Quotes are dropped so they cannot end the quoted parameter early. Example: urn:"x" gives
    // action="urn:x".
    quoted.remove(u'"');
    return "application/soap+xml; charset=utf-8; action=\"" + quoted.toUtf8() + '"';
}

wire::Result<QString> ReadSoapResult(long status, const QByteArray &body, const QString &ns,
                                     const QString &operation)
{
    // Example: operation "BatchSend2" expects BatchSend2Response and, inside it, BatchSend2Result.
    const QString response = operation + QStringLiteral("Response");
    const QString result = operation + QStringLiteral("Result");
    QXmlStreamReader xml(body);
    int depth = 0;
    bool inBody = false;
    while (NextStartElement(xml, depth)) {
        const auto uri = xml.namespaceUri();
        const auto name = xml.name();
        const bool soap = uri == kEnv || uri == kEnv11;
        // A root other than a SOAP Envelope stops the walk; it is reported as an HTTP error or as
        // unreadable.
        if (depth == 1 && !(name == u"Envelope" && soap))
            break;
        // Set again for each child of the Envelope, so a Header turns it off.
        if (depth == 2)
            inBody = name == u"Body" && soap;
        if (!inBody || depth != 3)
            continue;
        // Checked before the status, so a Fault wins over a 500 status.
        if (name == u"Fault" && soap)
            return wire::fail(ReadFault(xml, depth).toStdString());
        // A non-200 answer whose first body element is not a Fault falls through to the HTTP error
        // with an excerpt.
        if (status != 200)
            break;
        if (name != response || uri != ns)
            return wire::fail("短信网关的应答不是 " + response.toStdString());
        // The result element; an answer of null leaves it out.
        const int wrapper = depth;
        while (NextStartElement(xml, depth, wrapper)) {
            // Only a direct child of the wrapper counts, matched by both name and namespace.
            if (depth == wrapper + 1 && xml.name() == result && xml.namespaceUri() == ns)
                return ElementText(xml);
        }
        // A complete wrapper without the Result child means null. A parse error inside it falls
        // through to the unreadable message.
        if (!xml.hasError())
            return QString();
        break;
    }
    // Reached on a break or at the end of the input. For a 200 answer with no element in Body, the
    // message carries no reader error text.
    if (status != 200)
        return wire::fail("短信网关应答 HTTP " + std::to_string(status) + Excerpt(body));
    return wire::fail("短信网关的应答无法读取" +
                      (xml.hasError() ? ": " + xml.errorString().toStdString() : std::string()));
}
