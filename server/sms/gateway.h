#pragma once
// RidoziWS: the local SMS gateway qmserver serves beside the channel, on the
// path an ASP.NET service of that name has. GET ...?WSDL describes it; POST
// takes SOAP 1.2 and 1.1 requests for BatchSend2 (and HelloWorld).
//
// BatchSend2 answers a text: a positive batch id when the batch was recorded
// in the outbox, otherwise a negative code:
//   -1  the gateway has no account configured
//   -3  wrong account or password
//   -6  SendTime neither empty nor yyyyMMddHHmmss
//   -8  no content, or more characters than the configured maximum
//   -9  no number, or a number that is not 1 to 20 digits
// Requests it cannot read answer SOAP faults. The account's password is
// compared and forgotten: it is never logged or written into an answer.

#include <cstddef>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "backends/backend.h"
#include "http/http_server.h"
#include "soap.h"

namespace qm::sms {

inline constexpr std::string_view kGatewayPath = "/WSS/RidoziWS.asmx";

struct GatewayOptions {
    std::string corpId;   // sms_corp_id; the gateway sends nothing while it is empty
    std::string password; // sms_password
    std::size_t maxChars = 500;
    // Holds the outbox table (port 1's database); none: every send fails.
    std::shared_ptr<Database> outbox;
    // host:port put into the description when a request carries no usable Host.
    std::string fallbackHost = "127.0.0.1";
    std::ostream *log = nullptr;
};

class Gateway {
public:
    explicit Gateway(GatewayOptions options);

    // The description for "?wsdl" (any letter case), a short help page otherwise.
    http::PlainResponse get(const http::PlainRequest &request) const;
    // One SOAP request.
    http::PlainResponse post(const http::PlainRequest &request);

    // The answer of BatchSend2 to these arguments. Fails only when the outbox
    // cannot record an accepted batch.
    Result<std::string> batchSend2(const SoapCall &call);

private:
    bool accountMatches(std::string_view corpId, std::string_view password) const;
    void logLine(const std::string &line);

    GatewayOptions m_options;
    std::mutex m_logMutex;
};

// Serves the gateway on `server` (GET and POST on kGatewayPath). The gateway
// must outlive the server.
void addGatewayRoutes(http::HttpServer &server, Gateway &gateway);

} // namespace qm::sms
