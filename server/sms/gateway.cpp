/*
 * Serves a SOAP SMS gateway on two HTTP routes: GET answers a service description or a help page,
 * and POST reads one SOAP call and answers a result or a fault. BatchSend2 checks its arguments in
 * a fixed order (account configured, account matching, numbers, content length, send time) and
 * answers the first failing check as a negative code in an ordinary result. Only an accepted batch
 * reaches the outbox database, where it is recorded and its id answered. Log lines go through one
 * mutex-guarded stream and never include the password.
 */
#include "gateway.h"

#include <algorithm>
#include <cctype>
#include <variant>
#include <vector>

#include "outbox.h"
#include "wsdl.h"

namespace qm::sms {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal gives false for strings of different length.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

std::string header(const http::PlainRequest &request, std::string_view name) {
    // The first header whose name matches in any case wins; none gives an empty string.
    for (const auto &[key, value] : request.headers)
        if (equalsIgnoreCase(key, name))
            return value;
    return {};
}

// A Host header is the client's word; only a plain host[:port] is put into
// the description, anything else gives way to the configured address.
bool plainHost(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    // Anything outside this set, such as '/', '@', '"' or '<', makes the caller use the configured
    // host instead, so none of those reach the description's address.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
               c == ':' || c == '[' || c == ']';
    });
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The numbers of a Mobile argument (separated by commas; empty entries, as
// from a trailing comma, are skipped); nothing when one is not a number.
std::optional<std::vector<std::string>> splitNumbers(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Using <= makes the piece after the last comma count too. Traced on "123, 456,": "123", then
    // " 456" trimmed to "456", then an empty tail that is skipped, after which start passes the
    // end.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view n = trim(text.substr(start, end - start));
        if (!n.empty()) {
            // One bad entry rejects the whole list; an empty input gives an empty list, which the
            // caller answers with -9.
            if (n.size() > 20 || !allDigits(n))
                return std::nullopt;
            out.emplace_back(n);
        }
        start = end + 1;
    }
    return out;
}

// Characters as SMS providers count them: UTF-16 units, so a character
// outside the basic plane (an emoji) counts twice. The text is valid UTF-8
// (the request was checked).
std::size_t smsLength(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes of multi-byte sequences add nothing; only lead bytes count.
        if ((c & 0xC0) == 0x80)
            continue;
        // Lead bytes from 0xF0 start four-byte sequences, which need two UTF-16 units. Example:
        // "aé" counts 2, and one four-byte emoji counts 2.
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a guess was right.
bool sameSecret(std::string_view given, std::string_view secret) {
    // An unset secret matches nothing, not even an empty input.
    if (secret.empty())
        return false;
    // A length mismatch is recorded up front, and the loop still runs over all of the given input.
    unsigned char diff = given.size() == secret.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ secret[i % secret.size()]);
    return diff == 0;
}

http::PlainResponse plain(const SoapAnswer &a) {
    http::PlainResponse r;
    r.status = a.status;
    r.contentType = a.contentType;
    r.body = a.body;
    return r;
}

constexpr std::string_view kHelpPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>RidoziWS</title></head><body>"
    "<h1>RidoziWS</h1><p>The SMS gateway of qmserver. Its service description is at "
    "<a href=\"RidoziWS.asmx?WSDL\">RidoziWS.asmx?WSDL</a>; it takes SOAP 1.2 and SOAP 1.1 "
    "requests for BatchSend2.</p></body></html>";

} // namespace

Gateway::Gateway(GatewayOptions options) : m_options(std::move(options)) {}

http::PlainResponse Gateway::get(const http::PlainRequest &request) const {
    // Any parameter named wsdl in any letter case asks for the description; its value is ignored.
    const bool wantsWsdl = std::any_of(request.params.begin(), request.params.end(),
                                       [](const auto &p) { return equalsIgnoreCase(p.first, "wsdl"); });
    http::PlainResponse r;
    if (!wantsWsdl) {
        r.contentType = "text/html; charset=utf-8";
        r.body = kHelpPage;
        return r;
    }
    std::string host = header(request, "Host");
    // A missing Host header gives an empty string, which also falls back.
    if (!plainHost(host))
        host = m_options.fallbackHost;
    r.contentType = "text/xml; charset=utf-8";
    r.body = serviceDescription("http://" + host + std::string(kGatewayPath));
    return r;
}

http::PlainResponse Gateway::post(const http::PlainRequest &request) {
    SoapHeaders headers{header(request, "Content-Type"), header(request, "SOAPAction")};
    // The callback limits the calls readSoapCall accepts to the operations the description
    // declares; anything else comes back as a fault.
    auto read = readSoapCall(headers, request.body, kServiceNamespace,
                             [](std::string_view op) { return isDeclaredOperation(op); });
    if (auto *f = std::get_if<SoapFault>(&read))
        return plain(soapFault(*f));
    const SoapCall &call = std::get<SoapCall>(read);
    if (call.operation == "HelloWorld")
        return plain(soapResult(call.version, kServiceNamespace, call.operation, "Hello World"));
    // Other declared operations are read but refused with a Receiver fault that names them.
    if (call.operation != "BatchSend2")
        return plain(soapFault({call.version, "Receiver",
                                "This gateway serves only BatchSend2 and HelloWorld; " +
                                    call.operation + " is not available here."}));
    auto answer = batchSend2(call);
    if (!answer)
        return plain(soapFault({call.version, "Receiver", "The gateway could not record the batch."}));
    return plain(soapResult(call.version, kServiceNamespace, call.operation, *answer));
}

bool Gateway::accountMatches(std::string_view corpId, std::string_view password) const {
    // Both compared in full, whatever the first says.
    const bool id = sameSecret(corpId, m_options.corpId);
    const bool pass = sameSecret(password, m_options.password);
    return id && pass;
}

Result<std::string> Gateway::batchSend2(const SoapCall &call) {
    // With no account configured nothing is compared, so any credentials get -1.
    if (m_options.corpId.empty() || m_options.password.empty())
        return std::string("-1");
    if (!accountMatches(call.arg("CorpID").value_or(""), call.arg("Pwd").value_or(""))) {
        logLine("sms: refused a batch: wrong account or password");
        return std::string("-3");
    }
    auto numbers = splitNumbers(call.arg("Mobile").value_or(""));
    // An empty Mobile and an unparsable one both give -9.
    if (!numbers || numbers->empty())
        return std::string("-9");
    const std::string_view content = call.arg("Content").value_or("");
    const std::size_t length = smsLength(content);
    // Length counts UTF-16 units; with the default maximum of 500, a text of 501 units gives -8.
    if (length == 0 || length > m_options.maxChars)
        return std::string("-8");
    const std::string_view sendTime = trim(call.arg("SendTime").value_or(""));
    // Empty means no scheduled time; otherwise exactly 14 digits are required, with no check of
    // their values.
    if (!sendTime.empty() && (sendTime.size() != 14 || !allDigits(sendTime)))
        return std::string("-6");
    if (!m_options.outbox) {
        logLine("sms: no outbox database (port 1) is configured");
        // A missing outbox is an error, not a negative code, so post answers a fault.
        return wire::fail("no outbox");
    }
    // The configured account id is recorded, not the one the request sent; the password is not
    // part of the batch.
    OutboxBatch batch{m_options.corpId, std::move(*numbers), std::string(content),
                      std::string(trim(call.arg("Cell").value_or(""))), std::string(sendTime)};
    auto lease = m_options.outbox->acquire();
    if (!lease) {
        logLine("sms: the outbox database is unavailable: " + lease.error().message);
        return lease.error();
    }
    auto id = recordBatch(**lease, batch);
    if (!id) {
        logLine("sms: the outbox refused a batch: " + id.error().message);
        return id.error();
    }
    logLine("sms: batch " + std::to_string(*id) + ": " + std::to_string(batch.numbers.size()) +
            " number(s), " + std::to_string(length) + " character(s)");
    // The recorded batch's id is the answer text.
    return std::to_string(*id);
}

void Gateway::logLine(const std::string &line) {
    if (!m_options.log)
        return;
    // The mutex keeps lines from concurrent requests from interleaving on the shared stream.
    std::lock_guard lock(m_logMutex);
    *m_options.log << line << '\n';
}

void addGatewayRoutes(http::HttpServer &server, Gateway &gateway) {
    const std::string path(kGatewayPath);
    // The handlers hold the gateway by reference.
    server.addRoute("GET", path, [&gateway](const http::PlainRequest &r) { return gateway.get(r); });
    server.addRoute("POST", path, [&gateway](const http::PlainRequest &r) { return gateway.post(r); });
}

} // namespace qm::sms
