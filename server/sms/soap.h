#pragma once
// The SOAP side of the gateway: reads a request envelope (SOAP 1.2 or 1.1,
// document/literal, wrapped) and writes answers and faults the way an
// ASP.NET web service does.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qm::sms {

inline constexpr std::string_view kSoap11Envelope = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view kSoap12Envelope = "http://www.w3.org/2003/05/soap-envelope";

enum class SoapVersion { Soap11, Soap12 };

struct SoapFault {
    SoapVersion version = SoapVersion::Soap12;
    // Sender (1.1: Client), Receiver (1.1: Server), VersionMismatch or
    // MustUnderstand.
    std::string code = "Sender";
    std::string reason;
    int status = 0; // 0: the usual status of the code and version
};

struct SoapCall {
    SoapVersion version = SoapVersion::Soap12;
    std::string operation; // local name of the body's wrapper element
    // Child elements of the wrapper in the service's namespace, by local
    // name; an element sent empty is an empty text, one not sent is absent.
    std::map<std::string, std::string, std::less<>> args;

    std::optional<std::string_view> arg(std::string_view name) const;
};

// What the request's headers say: the media type decides the version (as
// asmx does), the action comes from the media type's parameter (1.2) or the
// SOAPAction header (1.1).
struct SoapHeaders {
    std::string contentType;
    std::string soapAction; // the SOAPAction header, when sent
};

// Reads one request for an operation of `serviceNamespace`. `known` tells
// whether an operation of that name exists. A request that is not a
// well-formed envelope of the version its media type announces, or names no
// known operation, answers a fault.
std::variant<SoapCall, SoapFault> readSoapCall(const SoapHeaders &headers, std::string_view body,
                                               std::string_view serviceNamespace,
                                               bool (*known)(std::string_view operation));

struct SoapAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};

// `<operation>Response` holding `<operation>Result` with `result`.
SoapAnswer soapResult(SoapVersion version, std::string_view serviceNamespace,
                      std::string_view operation, std::string_view result);

SoapAnswer soapFault(const SoapFault &fault);

} // namespace qm::sms
