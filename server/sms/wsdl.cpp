/*
 * Builds the service description as one string, appending the WSDL sections in the order the
 * format needs: schema types, messages, port type, a SOAP 1.1 and a SOAP 1.2 binding, then the
 * service with one port per binding. Every section walks the same static operation table, so the
 * element, message and operation names each section refers to match. isDeclaredOperation answers
 * from that table too. The caller's location is escaped once and written into both ports.
 */
#include "wsdl.h"

#include <vector>

#include "xml_ns.h"

namespace qm::sms {

namespace {

// Number gives a required s:int result element; Text gives an optional s:string one.
enum class Result { Text, Number };

// One operation of the port type; its params become the request element's sequence in vector
// order, each optional.
struct Operation {
    std::string_view name;
    std::vector<std::string_view> params; // all s:string
    Result result;
};

// The port type of the SMS service this gateway stands in for. Only
// HelloWorld and BatchSend2 are served; the others are declared so that
// clients generated from the description match the outside service.
const std::vector<Operation> &operations() {
    // Built once, on first use, by an immediately invoked lambda; the shared parameter lists are
    // copied into each entry that names them.
    static const std::vector<Operation> ops = [] {
        const std::vector<std::string_view> send = {"CorpID", "Pwd",  "Mobile",
                                                    "Content", "Cell", "SendTime"};
        const std::vector<std::string_view> mms = {"CorpID", "Pwd",     "Mobile",
                                                   "Title",  "Content", "SendTime"};
        const std::vector<std::string_view> account = {"CorpID", "Pwd"};
        const std::vector<std::string_view> reg = {"CorpID", "Pwd",  "CorpName", "LinkMan",
                                                   "Tel",    "Mobile", "Email",  "Memo"};
        const std::vector<std::string_view> charge = {"CorpID", "Pwd", "CardNo", "CardPwd"};
        const std::vector<std::string_view> agent = {"CorpID", "Pwd", "AgentID", "AgentPwd"};
        // The order here is the order of the operations in every section of the description.
        return std::vector<Operation>{
            {"HelloWorld", {}, Result::Text},
            {"BatchSend", send, Result::Number},
            {"GetReportFail", account, Result::Text},
            {"Reg", reg, Result::Number},
            {"UpdPwd", {"CorpID", "Pwd", "NewPwd"}, Result::Number},
            {"UpdReg", reg, Result::Number},
            {"SelSum", account, Result::Number},
            {"Send", send, Result::Number},
            {"Get", account, Result::Text},
            {"UnReg", account, Result::Number},
            {"ChargeUp", charge, Result::Number},
            {"AgentChangeAccount", agent, Result::Number},
            {"BalanceMMS", account, Result::Number},
            {"SendMMS", mms, Result::Number},
            {"BatchSendMMS", mms, Result::Number},
            {"GetReportFailMMS", account, Result::Text},
            {"GetMMS", account, Result::Text},
            {"ChargeUpMMS", charge, Result::Number},
            {"AgentMakeAccount", agent, Result::Number},
            {"GetReportSMS", account, Result::Text},
            {"GetReportMMS", account, Result::Text},
            {"Send2", send, Result::Text},
            {"SendMMS2", mms, Result::Text},
            {"BatchSendMMS2", mms, Result::Text},
            {"BatchSend2", send, Result::Text},
        };
    }();
    return ops;
}

void types(std::string &out) {
    out += "<wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"";
    out.append(kServiceNamespace).append("\">");
    for (const auto &op : operations()) {
        out.append("<s:element name=\"").append(op.name).append("\"><s:complexType>");
        // An operation without parameters, such as HelloWorld, gets an empty sequence rather than
        // none.
        if (op.params.empty()) {
            out += "<s:sequence />";
        } else {
            out += "<s:sequence>";
            for (auto p : op.params)
                out.append("<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"")
                    .append(p)
                    .append("\" type=\"s:string\" />");
            out += "</s:sequence>";
        }
        out += "</s:complexType></s:element>";
        // The reply element is the operation name plus "Response", holding one element named the
        // operation plus "Result"; for BatchSend2 that is BatchSend2Response holding an optional
        // s:string BatchSend2Result.
        out.append("<s:element name=\"").append(op.name).append("Response\"><s:complexType><s:sequence>");
        if (op.result == Result::Number)
            out.append("<s:element minOccurs=\"1\" maxOccurs=\"1\" name=\"");
        else
            out.append("<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"");
        out.append(op.name).append("Result\" type=\"")
            .append(op.result == Result::Number ? "s:int" : "s:string")
            .append("\" /></s:sequence></s:complexType></s:element>");
    }
    out += "</s:schema></wsdl:types>";
}

void messages(std::string &out) {
    for (const auto &op : operations()) {
        // Two messages per operation: name+"SoapIn" refers to the request element (empty suffix)
        // and name+"SoapOut" to the Response element; portType refers to both by these names.
        for (auto [suffix, element] : {std::pair{"SoapIn", ""}, std::pair{"SoapOut", "Response"}})
            out.append("<wsdl:message name=\"").append(op.name).append(suffix)
                .append("\"><wsdl:part name=\"parameters\" element=\"tns:")
                .append(op.name).append(element).append("\" /></wsdl:message>");
    }
}

void portType(std::string &out) {
    // The port type is named service name plus "Soap"; both bindings point at it by that name
    // through the tns prefix.
    out.append("<wsdl:portType name=\"").append(kServiceName).append("Soap\">");
    for (const auto &op : operations())
        out.append("<wsdl:operation name=\"").append(op.name).append("\">")
            .append("<wsdl:input message=\"tns:").append(op.name).append("SoapIn\" />")
            .append("<wsdl:output message=\"tns:").append(op.name).append("SoapOut\" />")
            .append("</wsdl:operation>");
    out += "</wsdl:portType>";
}

// `prefix` is "soap" or "soap12": the two bindings differ only in it.
void binding(std::string &out, std::string_view name, std::string_view prefix) {
    out.append("<wsdl:binding name=\"").append(name).append("\" type=\"tns:")
        .append(kServiceName).append("Soap\"><").append(prefix)
        .append(":binding transport=\"http://schemas.xmlsoap.org/soap/http\" />");
    for (const auto &op : operations()) {
        // The soapAction is the namespace, which ends in a slash, with the operation name appended
        // directly.
        out.append("<wsdl:operation name=\"").append(op.name).append("\"><").append(prefix)
            .append(":operation soapAction=\"").append(kServiceNamespace).append(op.name)
            .append("\" style=\"document\" />");
        // Input and output both carry a literal body under the same prefix.
        for (auto dir : {"input", "output"})
            out.append("<wsdl:").append(dir).append("><").append(prefix)
                .append(":body use=\"literal\" /></wsdl:").append(dir).append(">");
        out += "</wsdl:operation>";
    }
    out += "</wsdl:binding>";
}

} // namespace

// A linear, case-sensitive comparison against the table; a name differing only in case is not
// declared.
bool isDeclaredOperation(std::string_view name) {
    for (const auto &op : operations())
        if (op.name == name)
            return true;
    return false;
}

std::string serviceDescription(std::string_view location) {
    // Escaped because it lands inside double-quoted attribute values; a quote in it becomes
    // &quot;.
    const std::string where = xmlEscape(location);
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
        "xmlns:tm=\"http://microsoft.com/wsdl/mime/textMatching/\" "
        "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
        "xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\" "
        "xmlns:tns=\"http://tempuri.org/\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
        "xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\" "
        "targetNamespace=\"http://tempuri.org/\" "
        "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">";
    types(out);
    messages(out);
    portType(out);
    // The two binding names also serve as the port names and as the ports' binding references
    // below.
    const std::string soap11 = std::string(kServiceName) + "Soap";
    const std::string soap12 = std::string(kServiceName) + "Soap12";
    binding(out, soap11, "soap");
    binding(out, soap12, "soap12");
    // Each port takes the address element of its own binding's prefix, soap or soap12.
    out.append("<wsdl:service name=\"").append(kServiceName).append("\">")
        .append("<wsdl:port name=\"").append(soap11).append("\" binding=\"tns:").append(soap11)
        .append("\"><soap:address location=\"").append(where).append("\" /></wsdl:port>")
        .append("<wsdl:port name=\"").append(soap12).append("\" binding=\"tns:").append(soap12)
        .append("\"><soap12:address location=\"").append(where).append("\" /></wsdl:port>")
        .append("</wsdl:service></wsdl:definitions>");
    return out;
}

} // namespace qm::sms
