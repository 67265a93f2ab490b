// The SOAP client's readers on their own: descriptions in the shapes gateways serve them,
// addresses, answers, and the SMS count beside the text.
#include <gtest/gtest.h>

#include "query/SoapEnvelope.h"
#include "query/UnitFormSMS.h"
#include "query/WsdlReader.h"

namespace {

// An ASP.NET description cut down to what the reader looks at, with this service element
// and target namespace.
QByteArray Description(const QString &service, const QString &ns = QStringLiteral("http://tempuri.org/"))
{
    // QString::arg with two strings fills every %1 with the namespace and every %2 with the
    // service markup. One argument therefore sets the tns prefix, the targetNamespace and the
    // prefix of the SOAP 1.2 soapAction together. The SOAP 1.1 binding carries a different action,
    // so a reader that took its action from the wrong binding would fail the expected SoapAction.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
               "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
               "xmlns:tns=\"%1\" targetNamespace=\"%1\" xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">"
               "<wsdl:portType name=\"RidoziWSSoap\"><wsdl:operation name=\"BatchSend2\"/></wsdl:portType>"
               "<wsdl:binding name=\"RidoziWSSoap\" type=\"tns:RidoziWSSoap\">"
               "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
               "<wsdl:operation name=\"BatchSend2\"><soap:operation soapAction=\"urn:soap11-action\"/></wsdl:operation>"
               "</wsdl:binding>"
               "<wsdl:binding name=\"RidoziWSSoap12\" type=\"tns:RidoziWSSoap\">"
               "<soap12:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>"
               "<wsdl:operation name=\"BatchSend2\"><soap12:operation soapAction=\"%1BatchSend2\" style=\"document\"/></wsdl:operation>"
               "</wsdl:binding>%2</wsdl:definitions>")
        .arg(ns, service)
        .toUtf8();
}

// Both ports point at different locations, so the expected location shows which of the two ports
// the reader picked.
const QString kBothPorts = QStringLiteral(
    "<wsdl:service name=\"RidoziWS\">"
    "<wsdl:port name=\"RidoziWSSoap\" binding=\"tns:RidoziWSSoap\"><soap:address location=\"http://gw/soap11\"/></wsdl:port>"
    "<wsdl:port name=\"RidoziWSSoap12\" binding=\"tns:RidoziWSSoap12\"><soap12:address location=\"http://gw/soap12\"/></wsdl:port>"
    "</wsdl:service>");

// Every case asks for the same service, port and operation, so only the description decides the
// outcome.
TEST(WsdlReader, FindsThePortByNamespaceAndName)
{
    // A case expects a failure when its location is empty; the action and namespace are checked
    // only on success.
    struct Case {
        const char *what;
        QByteArray wsdl;
        QString location; // empty: an error is expected
        QString action;
        QString ns;
    };
    // The same port name also appears first under another service with a wrong location, and the
    // wanted 1.2 port comes last after an HTTP and a 1.1 port. Its binding gives no soapAction, so
    // the expected action is the target namespace, a slash and the operation name. Its location
    // has spaces on both sides, which the expected value drops.
    const QByteArray odd =
        "<?xml version=\"1.0\"?><d:definitions xmlns:d=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:v2=\"http://schemas.xmlsoap.org/wsdl/soap12/\" xmlns:v1=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
        "xmlns:h=\"http://schemas.xmlsoap.org/wsdl/http/\" targetNamespace=\"urn:gw\">"
        "<d:binding name=\"B12\"><d:operation name=\"BatchSend2\"/></d:binding>"
        "<d:service name=\"Other\"><d:port name=\"RidoziWSSoap12\" binding=\"B12\"><v2:address location=\"http://wrong/\"/></d:port></d:service>"
        "<d:service name=\"RidoziWS\">"
        "<d:port name=\"RidoziWSHttpGet\" binding=\"x\"><h:address location=\"http://gw/get\"/></d:port>"
        "<d:port name=\"RidoziWSSoap\" binding=\"y\"><v1:address location=\"http://gw/11\"/></d:port>"
        "<d:port name=\"RidoziWSSoap12\" binding=\"z:B12\"><v2:address location=\" send.asmx \"/></d:port>"
        "</d:service></d:definitions>";
    // The port carries the 1.2 port's name, but its address is in the SOAP 1.1 namespace, so the
    // name alone must not make it acceptable.
    const QByteArray noSoap12 = Description(QStringLiteral(
        "<wsdl:service name=\"RidoziWS\"><wsdl:port name=\"RidoziWSSoap12\" binding=\"tns:RidoziWSSoap12\">"
        "<soap:address location=\"http://gw/soap11\"/></wsdl:port></wsdl:service>"));
    // A 1.2 address under the 1.1 namespace's prefix name: prefixes mean nothing.
    const QByteArray swappedPrefixes = QByteArray(Description(kBothPorts))
                                           .replace("xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
                                                    "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\"",
                                                    "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
                                                    "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap12/\"");
    // The failure cases leave all three strings empty. Those cases cover an empty service, a page
    // that is not a description, truncated XML and an empty body, and each must come back as an
    // error rather than a port.
    const std::vector<Case> cases = {
        {"ASP.NET shape", Description(kBothPorts), "http://gw/soap12", "http://tempuri.org/BatchSend2",
         "http://tempuri.org/"},
        {"other prefixes, other namespace, 1.2 port last, no action", odd, "send.asmx",
         "urn:gw/BatchSend2", "urn:gw"},
        {"own namespace", Description(kBothPorts, "http://sms.example.com/ws/"), "http://gw/soap12",
         "http://sms.example.com/ws/BatchSend2", "http://sms.example.com/ws/"},
        // The port RidoziWSSoap12 now holds a SOAP 1.1 address, whatever its prefix says.
        {"prefixes swapped", swappedPrefixes, {}, {}, {}},
        {"no SOAP 1.2 address", noSoap12, {}, {}, {}},
        {"no such service", Description(QString()), {}, {}, {}},
        {"not WSDL", "<html><body>It works!</body></html>", {}, {}, {}},
        {"not XML", "<wsdl:definitions", {}, {}, {}},
        {"empty", "", {}, {}, {}},
    };
    for (const auto &c : cases) {
        auto port = ReadWsdlPort(c.wsdl, QStringLiteral("RidoziWS"), QStringLiteral("RidoziWSSoap12"),
                                 QStringLiteral("BatchSend2"));
        if (c.location.isEmpty()) {
            EXPECT_FALSE(port) << c.what;
            continue;
        }
        // ASSERT_TRUE ends the whole test at the first unexpected failure and prints the reader's
        // own message.
        ASSERT_TRUE(port) << c.what << ": " << port.error().message;
        EXPECT_EQ(port->Location, c.location) << c.what;
        EXPECT_EQ(port->SoapAction, c.action) << c.what;
        EXPECT_EQ(port->TargetNamespace, c.ns) << c.what;
    }
}

// ResolveSoapAddress resolves the advertised location against the URL the description came from.
TEST(WsdlReader, ResolvesAddressesAndNeverLeavesHttps)
{
    struct Case {
        const char *description;
        const char *location;
        const char *expected; // nullptr: refused
    };
    // A relative name replaces the last path segment and drops the query. A path from the root
    // keeps only the scheme, host and port. Under an https description, an http location on the
    // same host is taken over https with the description's port, even when the location states
    // another port or a differently cased host. An http location on another host is refused. An
    // https location under an http description is kept, and file and ftp locations are refused.
    const Case cases[] = {
        {"http://gw:8080/WSS/RidoziWS.asmx?WSDL", "http://gw:8080/WSS/RidoziWS.asmx",
         "http://gw:8080/WSS/RidoziWS.asmx"},
        {"http://gw:8080/WSS/RidoziWS.asmx?WSDL", "Send.asmx", "http://gw:8080/WSS/Send.asmx"},
        {"http://gw:8080/WSS/RidoziWS.asmx?WSDL", "/api/sms", "http://gw:8080/api/sms"},
        {"https://gw/WSS/RidoziWS.asmx?WSDL", "http://gw/WSS/RidoziWS.asmx",
         "https://gw/WSS/RidoziWS.asmx"},
        {"https://gw:8443/WSS/RidoziWS.asmx?WSDL", "http://GW:80/WSS/RidoziWS.asmx",
         "https://gw:8443/WSS/RidoziWS.asmx"},
        {"https://gw/WSS/RidoziWS.asmx?WSDL", "http://10.0.0.5/WSS/RidoziWS.asmx", nullptr},
        {"http://gw/WSS/RidoziWS.asmx?WSDL", "https://gw/WSS/RidoziWS.asmx",
         "https://gw/WSS/RidoziWS.asmx"},
        {"http://gw/WSS/RidoziWS.asmx?WSDL", "file:///etc/passwd", nullptr},
        {"http://gw/WSS/RidoziWS.asmx?WSDL", "ftp://gw/x", nullptr},
    };
    for (const auto &c : cases) {
        auto url = ResolveSoapAddress(QUrl(QString::fromLatin1(c.description)),
                                      QString::fromLatin1(c.location));
        if (!c.expected) {
            EXPECT_FALSE(url) << c.location;
            continue;
        }
        ASSERT_TRUE(url) << c.location << ": " << url.error().message;
        // The comparison uses the whole string, so the scheme, port and the dropped query are all
        // checked at once.
        EXPECT_EQ(url->toString(), QString::fromLatin1(c.expected)) << c.location;
    }
}

TEST(SoapEnvelope, ReadsResultsFaultsAndErrors)
{
    // The response element must be in this namespace. A response in any other namespace is an
    // error that names the element.
    const QString ns = QStringLiteral("urn:gw");
    // Each body is wrapped in a SOAP 1.2 envelope; the SOAP 1.1 case and the non-XML cases pass
    // their bytes as they are.
    auto envelope = [](const char *body) {
        return QByteArray("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>")
               + body + "</s:Body></s:Envelope>";
    };
    // On success the text is the whole result; on failure it only needs to appear inside the error
    // message.
    struct Case {
        const char *what;
        long status;
        QByteArray body;
        bool ok;
        QString text; // the result, or a part of the error
    };
    // A missing or empty result element reads as an empty string rather than an error, and
    // entities are unescaped. A fault is read from the envelope whatever the status, as its code,
    // ") : " and reason; a 1.2 subcode is left out. Without an envelope, the HTTP status and the
    // body form the message. A 200 that is not readable SOAP, including an envelope cut to 90
    // bytes, gives the "无法读取" error.
    const std::vector<Case> cases = {
        {"result", 200, envelope("<r:BatchSend2Response xmlns:r=\"urn:gw\"><r:BatchSend2Result>42</r:BatchSend2Result></r:BatchSend2Response>"), true, "42"},
        {"empty result", 200, envelope("<BatchSend2Response xmlns=\"urn:gw\"><BatchSend2Result/></BatchSend2Response>"), true, ""},
        {"null result", 200, envelope("<BatchSend2Response xmlns=\"urn:gw\"/>"), true, ""},
        {"escaped text", 200, envelope("<BatchSend2Response xmlns=\"urn:gw\"><BatchSend2Result>-3 &amp; more</BatchSend2Result></BatchSend2Response>"), true, "-3 & more"},
        {"1.2 fault at 500", 500, envelope("<s:Fault><s:Code><s:Value>s:Receiver</s:Value></s:Code><s:Reason><s:Text xml:lang=\"en\">balance</s:Text></s:Reason></s:Fault>"), false, "s:Receiver): balance"},
        {"1.2 fault at 400", 400, envelope("<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>x:y</s:Value></s:Subcode></s:Code><s:Reason><s:Text>bad</s:Text></s:Reason></s:Fault>"), false, "s:Sender): bad"},
        {"1.1 fault", 500, "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault><faultcode>e:Server</faultcode><faultstring>down</faultstring></e:Fault></e:Body></e:Envelope>", false, "e:Server): down"},
        {"response in another namespace", 200, envelope("<BatchSend2Response xmlns=\"http://tempuri.org/\"><BatchSend2Result>1</BatchSend2Result></BatchSend2Response>"), false, "BatchSend2Response"},
        {"HTTP error without envelope", 500, "Internal Server Error", false, "HTTP 500: Internal Server Error"},
        {"HTTP 400 with empty body", 400, "", false, "HTTP 400"},
        {"200 with HTML", 200, "<html><body>login</body></html>", false, "无法读取"},
        {"200 cut short", 200, envelope("<BatchSend2Response xmlns=\"urn:gw\">").left(90), false, "无法读取"},
    };
    for (const auto &c : cases) {
        auto r = ReadSoapResult(c.status, c.body, ns, QStringLiteral("BatchSend2"));
        // Comparing ok() first reports a wrong outcome by case name before the value or message is
        // looked at.
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        if (r.ok())
            EXPECT_EQ(*r, c.text) << c.what;
        else
            EXPECT_TRUE(QString::fromStdString(r.error().message).contains(c.text))
                << c.what << ": " << r.error().message;
    }
}

TEST(SoapEnvelope, RequestCarriesEveryArgumentInOrder)
{
    // The arguments must appear in the order given, under the operation element with the namespace
    // as its default.
    const QByteArray xml = SoapRequest(QStringLiteral("urn:gw"), QStringLiteral("BatchSend2"),
                                       {{QStringLiteral("CorpID"), QStringLiteral("a&b")},
                                        {QStringLiteral("Cell"), QString()},
                                        {QStringLiteral("Content"), QStringLiteral("<x>\x01\u4f60'\"")}});
    EXPECT_TRUE(xml.contains("<soap12:Envelope")) << xml.constData();
    EXPECT_TRUE(xml.contains("xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\""));
    EXPECT_TRUE(xml.contains("<BatchSend2 xmlns=\"urn:gw\"><CorpID>a&amp;b</CorpID><Cell></Cell>"
                             "<Content>&lt;x&gt;\xe4\xbd\xa0'&quot;</Content></BatchSend2>"))
        << xml.constData();
    // For SOAP 1.2 the action travels as a quoted action parameter of the content type.
    EXPECT_EQ(SoapContentType(QStringLiteral("urn:gw/BatchSend2")),
              "application/soap+xml; charset=utf-8; action=\"urn:gw/BatchSend2\"");
}

TEST(FormSMS, CountsSmsLikeTheGateways)
{
    // Up to 70 characters make one message, and longer text is counted in parts of 67. So 71 to
    // 134 characters make two, 135 to 201 make three, and 202 make four. Zero characters count as
    // zero messages.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {70, 1}, {71, 2}, {134, 2}, {135, 3}, {160, 3}, {201, 3}, {202, 4}};
    for (auto [chars, segments] : cases)
        EXPECT_EQ(SmsSegments(chars), segments) << chars;
}

} // namespace
