#pragma once
// The service description of RidoziWS, in the shape ASP.NET gives an .asmx
// service: wrapped document/literal, a SOAP 1.1 and a SOAP 1.2 binding, the
// default namespace http://tempuri.org/.

#include <string>
#include <string_view>

namespace qm::sms {

inline constexpr std::string_view kServiceNamespace = "http://tempuri.org/";
inline constexpr std::string_view kServiceName = "RidoziWS";

// Whether the port type declares an operation of that name.
bool isDeclaredOperation(std::string_view name);

// The WSDL document; both ports carry `location`.
std::string serviceDescription(std::string_view location);

} // namespace qm::sms
