#pragma once
// The SMS gateway's SOAP interface RidoziWSSoap (operation BatchSend2), called over SOAP 1.2
// document/literal.
//
// Each call runs its exchanges off the GUI thread (RunOffGuiThread): the windows keep
// painting, user input waits. Failures (no answer within the transport's timeout, an HTTP
// error, a SOAP Fault, an unreadable description or answer) are error values with a message
// fit for the user.

#include <QString>

#include <memory>

#include "query/HTTPRIO.h"
#include "wire/result.h"

class RidoziWSSoap {
public:
    virtual ~RidoziWSSoap() = default;
    // The gateway's answer: a text that begins with "-" when the send failed.
    virtual wire::Result<QString> BatchSend2(const QString &CorpID, const QString &Pwd,
                                             const QString &Mobile, const QString &Content,
                                             const QString &Cell, const QString &SendTime) = 0;
};

// Where the gateway is when no address is given: the local machine's web server.
inline constexpr const char *kDefaultRidoziWSDL = "http://localhost/WSS/RidoziWS.asmx?WSDL";
inline constexpr const char *kDefaultRidoziURL = "http://localhost/WSS/RidoziWS.asmx";

// With UseWSDL, Addr is the location of the service description: each call reads it and
// posts to the SOAP 1.2 address of port "RidoziWSSoap12" of service "RidoziWS", with the
// description's namespace and the operation's SOAP action. Without it, Addr is the
// endpoint itself and the namespace the ASP.NET default. An empty Addr stands for the
// defaults above. Without a transport, one with Global's proxy settings is made; the
// interface keeps its transport alive.
std::shared_ptr<RidoziWSSoap> GetRidoziWSSoap(bool UseWSDL = false, const QString &Addr = {},
                                              std::shared_ptr<THTTPRIO> HTTPRIO = nullptr);
